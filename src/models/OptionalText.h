/*
 * Keeps an optional QString behind one owned heap pointer, where null means unset. Copies allocate
 * a QString of their own and moves pass the pointer on, so no two objects share one and each
 * destructor can delete what it holds. Assigning a text to an object that already has one reuses
 * its allocation.
 */
#pragma once

#include <QString>
#include <optional>
#include <utility>

// An optional text that costs one pointer while unset. The large lists hold a few texts that
// most rows leave empty (notes, plans, references); as std::optional<QString> each cost 32
// bytes in every row. Same use as std::optional<QString>: has_value(), *, ->, value_or(),
// = std::nullopt, comparison with a text or with nullopt.
class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    // An empty or null QString still counts as a value: has_value() is true afterwards. Unset
    // comes from nullopt or from an unset source.
    OptionalText(const QString& text) : m_text(new QString(text)) {}
    OptionalText(QString&& text) : m_text(new QString(std::move(text))) {}
    OptionalText(const std::optional<QString>& text) : m_text(text ? new QString(*text) : nullptr) {}
    OptionalText(const OptionalText& other) : m_text(other.m_text ? new QString(*other.m_text) : nullptr) {}
    // The source is left unset, so its destructor deletes nothing.
    OptionalText(OptionalText&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    ~OptionalText() { delete m_text; }

    OptionalText& operator=(const OptionalText& other)
    {
        if (this != &other)
            assign(other.m_text);
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept
    {
        // After the swap `other` holds the old text and frees it when it is destroyed. Unlike
        // after move construction, a moved-from object may therefore still have a value.
        std::swap(m_text, other.m_text);
        return *this;
    }
    OptionalText& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    OptionalText& operator=(const QString& text)
    {
        assign(&text);
        return *this;
    }
    OptionalText& operator=(QString&& text)
    {
        if (m_text)
            *m_text = std::move(text);
        else
            m_text = new QString(std::move(text));
        return *this;
    }
    OptionalText& operator=(const std::optional<QString>& text)
    {
        // The pointer leads into the caller's optional; assign() copies the text before it returns
        // and does not keep the pointer.
        assign(text ? &*text : nullptr);
        return *this;
    }

    bool has_value() const noexcept { return m_text != nullptr; }
    explicit operator bool() const noexcept { return m_text != nullptr; }
    // The dereferencing operators do not check, so a value must be present; value() is the form
    // that throws when there is none.
    const QString& operator*() const noexcept { return *m_text; }
    QString& operator*() noexcept { return *m_text; }
    const QString* operator->() const noexcept { return m_text; }
    QString* operator->() noexcept { return m_text; }
    const QString& value() const
    {
        if (!m_text)
            throw std::bad_optional_access();
        return *m_text;
    }
    // Returns a copy, not a reference. The fallback is converted to QString only when no text is
    // held.
    template <typename Fallback>
    QString value_or(Fallback&& fallback) const
    {
        return m_text ? *m_text : QString(std::forward<Fallback>(fallback));
    }
    void reset() noexcept
    {
        delete m_text;
        // Null marks the object as unset and keeps the destructor from deleting the same text a
        // second time.
        m_text = nullptr;
    }

    std::optional<QString> toOptional() const { return m_text ? std::optional<QString>(*m_text) : std::nullopt; }
    operator std::optional<QString>() const { return toOptional(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b)
    {
        // Equal pointers cover two unset objects and an object compared with itself; otherwise
        // both must hold texts, and those are compared.
        return a.m_text == b.m_text || (a.m_text && b.m_text && *a.m_text == *b.m_text);
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a.m_text; }
    // An unset object differs from every text, the empty one included.
    friend bool operator==(const OptionalText& a, const QString& b) { return a.m_text && *a.m_text == b; }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b)
    {
        // An empty optional equals only an unset object; otherwise the comparison with a text
        // above decides.
        return b ? a == *b : !a.m_text;
    }

private:
    // Takes null as "unset". The source may be the very text held here, as in a = *a, because the
    // held QString is assigned to and not deleted first.
    void assign(const QString* text)
    {
        if (!text)
            reset();
        else if (m_text)
            *m_text = *text;
        else
            m_text = new QString(*text);
    }

    // Owned; null while unset.
    QString* m_text = nullptr;
};
