#pragma once

#include "models/DayRows.h"
#include "models/IdText.h"
#include "models/Reservation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class TaveloProvider;

// The local API's reservation search: a stay matches a text (lower-cased and trimmed) when the
// text is empty or its code, guest name, guest phone or room number, lower-cased, contains it.
namespace ReservationSearchRule {
bool matches(const Reservation& stay, const QString& lowered);
// Whether `text`.toLower() contains `lowered` (an ASCII text is not copied to say so).
bool lowerContains(const QString& text, const QString& lowered);
} // namespace ReservationSearchRule

// An index of the store's reservations for that search: the stays that hold each run of three
// characters of those four texts (each lower-cased as the rule does). A text of three characters
// or more is answered from it by the stays of its rarest run, not by a look at every stay; a text
// none of whose runs is held matches nothing at once. Built on the thread pool when first asked for
// (and again after a complete read of the list); a write's reload changes only the entries of the
// days it read again. Its entries are kept per check-in day, as the list's rows are, so that a day
// read again replaces exactly that day's entries whatever else changed.
class ReservationSearch : public QObject {
    Q_OBJECT
public:
    // A stay the index holds for a text: where to find it in the list (its check-in date) and its id.
    struct Candidate {
        QString day;
        IdText id;
    };
    // More candidates than this are no help: the list is looked through in order instead, which
    // finds enough matches early when that many stays hold the text's rarest run.
    static constexpr qsizetype kMostCandidates = 4096;

    explicit ReservationSearch(TaveloProvider& store, QObject* parent = nullptr);
    ~ReservationSearch() override;

    // At most this many of a text's runs are looked up (a longer text is answered by its first
    // runs: still a superset of the stays that hold it all).
    static constexpr qsizetype kMostRunsAsked = 64;

    // The stays that may match `lowered` (a superset of those that do), for the store's current
    // list; nothing when the index cannot say (not built yet or behind the list, a text shorter
    // than three, too many candidates): then the caller looks through the list. Starts the
    // index's build when needed. Cheap: meant for the UI thread, the candidates checked elsewhere.
    std::optional<QList<Candidate>> candidates(const QString& lowered);

    // The first `limit` stays of `list`, in its order, that match `lowered`: from `candidates`
    // when given (each looked up by its day, then checked by the rule in the list's order until
    // `limit` match), else by a look through the list. Any thread.
    static QList<Reservation> find(const DayRows<Reservation>& list, const QString& lowered, qsizetype limit,
                                   const std::optional<QList<Candidate>>& candidates);

    // Whether the index is built and follows the store's list (for tests and the benchmark).
    bool isReady() const;

Q_SIGNALS:
    // The build asked for has ended (the index follows the list unless it changed whole meanwhile,
    // or was replaced whole and the store has not told of it yet).
    void built();

public:
    // The index proper: an entry per row of the list, the live entries of each check-in day, and
    // three-character runs to entries. Plain data.
    struct Core {
        // The entries that hold one run, ascending, each as its gap from the one before in seven-bit
        // groups: a run of a long history is held by many stays a few entries apart, a byte each.
        struct Postings {
            std::vector<quint8> gaps;
            quint32 last = 0;
            quint32 count = 0;

            void append(quint32 slot);
            template <typename F>
            void forEach(F&& f) const
            {
                quint32 slot = 0;
                for (size_t at = 0; at < gaps.size();) {
                    quint32 gap = 0;
                    for (int shift = 0;; shift += 7) {
                        const quint8 byte = gaps[at++];
                        gap |= quint32(byte & 0x7F) << shift;
                        if (!(byte & 0x80))
                            break;
                    }
                    slot += gap;
                    f(slot);
                }
            }
        };
        struct Slot {
            IdText id;
            quint32 day = 0; // in `days`
            bool live = true;
        };
        std::vector<Slot> entries;
        // The check-in days entries are filed under, each numbered once.
        QList<QString> days;
        QHash<QString, quint32> dayNumbers;
        QHash<quint32, std::vector<quint32>> slotsOn;
        QHash<quint64, Postings> runs;
        qsizetype live = 0;
        qsizetype dead = 0;

        quint32 dayNumber(const QString& day);
        // An entry for the row, its runs filed (the caller files it under its day): its number.
        quint32 add(const Reservation& stay, quint32 day);
        // The day's rows were `was` and are `is` now: its entries become those of `is` (a row the
        // search sees alike keeps its entry).
        void replaceDay(const QString& day, const QList<Reservation>& was, const QList<Reservation>& is);
    };

private:
    void follow();
    QCoro::Task<void> build();
    void drop();

    TaveloProvider& m_store;
    // The list the index is of (shared with the store's while it follows it).
    DayRows<Reservation> m_list;
    std::unique_ptr<Core> m_core;
    // A build under way: the list it reads, the last list of the store's it was told of, and the
    // days that list has been patched on since the build began (or that it changed whole: then the
    // build's answer is dropped).
    bool m_building = false;
    DayRows<Reservation> m_buildFrom;
    DayRows<Reservation> m_buildTip;
    QStringList m_daysSinceBuild;
    bool m_changedWholeSinceBuild = false;
};
