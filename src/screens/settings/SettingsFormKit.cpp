#include "screens/settings/SettingsFormKit.h"

#include "core/theme/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace SettingsFormKit {

QString literal(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QFrame* card(QWidget* parent, QVBoxLayout** layout)
{
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    if (layout)
        *layout = column;
    return frame;
}

QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(4, 12, 12, 16);
    layout->setSpacing(16);
    scroll->setWidget(inner);
    *column = layout;
    return scroll;
}

QWidget* heading(const QString& title, const QString& line, QWidget* parent, int titleSize)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(titleSize));
    column->addWidget(titleLabel);
    if (!line.isEmpty()) {
        auto* lineLabel = new QLabel(line, box);
        lineLabel->setWordWrap(true);
        lineLabel->setProperty("fieldLabel", true);
        column->addWidget(lineLabel);
    }
    return box;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    return line;
}

QPushButton* filledButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

TextField::TextField(const QString& label, const QString& hint, QString* target, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(literal(label), this)), m_edit(new QLineEdit(this)), m_error(new QLabel(this)),
      m_row(new QHBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label->setProperty("fieldLabel", true);
    m_label->setWordWrap(true);
    m_label->setBuddy(m_edit);
    column->addWidget(m_label);
    m_row->setSpacing(6);
    m_row->addWidget(m_edit, 1);
    column->addLayout(m_row);
    m_error->setStyleSheet(QStringLiteral("color: #EF4444; font-size: 12px;"));
    m_error->setVisible(false);
    column->addWidget(m_error);

    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(hint);
    if (target) {
        m_edit->setText(*target);
        connect(m_edit, &QLineEdit::textChanged, this, [this, target](const QString& text) {
            *target = text;
            setError(QString());
        });
    }
}

void TextField::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QString TextField::error() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void TextField::makeSecret()
{
    m_edit->setEchoMode(QLineEdit::Password);
    auto* eye = new QToolButton(this);
    eye->setObjectName(QStringLiteral("secretToggle"));
    eye->setAccessibleName(QStringLiteral("Mostrar u ocultar ") + m_edit->accessibleName());
    eye->setIcon(Icons::icon(Icons::Icon::Eye, palette().color(QPalette::WindowText)));
    eye->setCheckable(true);
    eye->setCursor(Qt::PointingHandCursor);
    connect(eye, &QToolButton::toggled, this, [this, eye](bool shown) {
        m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(Icons::icon(shown ? Icons::Icon::EyeOff : Icons::Icon::Eye, palette().color(QPalette::WindowText)));
    });
    m_row->addWidget(eye);
}

void TextField::setPrefix(const QString& prefix)
{
    auto* label = new QLabel(prefix, this);
    m_row->insertWidget(0, label);
}

void TextField::setSuffix(const QString& suffix)
{
    auto* label = new QLabel(suffix, this);
    m_row->addWidget(label);
}

void TextField::setText(const QString& text)
{
    m_edit->setText(text);
}

TextArea::TextArea(const QString& label, const QString& hint, QString* target, int lines, QWidget* parent)
    : QWidget(parent), m_edit(new QPlainTextEdit(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(literal(label), this);
    caption->setProperty("fieldLabel", true);
    caption->setWordWrap(true);
    caption->setBuddy(m_edit);
    column->addWidget(caption);
    column->addWidget(m_edit);
    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(hint);
    m_edit->setTabChangesFocus(true);
    const int lineHeight = m_edit->fontMetrics().lineSpacing();
    m_edit->setFixedHeight(lineHeight * lines + 24);
    if (target) {
        m_edit->setPlainText(*target);
        connect(m_edit, &QPlainTextEdit::textChanged, this, [this, target] { *target = m_edit->toPlainText(); });
    }
}

SwitchRow::SwitchRow(const QString& title, const QString& text, bool* target, QWidget* parent,
                     std::function<void(bool)> onToggled)
    : QWidget(parent), m_box(new QCheckBox(literal(title), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_box->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_box->setChecked(target ? *target : false);
    column->addWidget(m_box);
    if (!text.isEmpty()) {
        auto* line = new QLabel(text, this);
        line->setWordWrap(true);
        line->setProperty("fieldLabel", true);
        line->setContentsMargins(26, 0, 0, 0);
        column->addWidget(line);
        m_box->setAccessibleDescription(text);
    }
    connect(m_box, &QCheckBox::toggled, this, [target, onToggled = std::move(onToggled)](bool on) {
        if (target)
            *target = on;
        if (onToggled)
            onToggled(on);
    });
}

QWidget* row(std::initializer_list<QWidget*> widgets, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget, 1, Qt::AlignTop);
    }
    return box;
}

} // namespace SettingsFormKit
