#include "providers/ReservationSearch.h"

#include "providers/OffThreadRelease.h"
#include "providers/PoolJob.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace ReservationSearchRule {

bool lowerContains(const QString& text, const QString& lowered)
{
    const QChar* from = text.constData();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        if (from[at].unicode() >= 0x80)
            return text.toLower().contains(lowered);
    }
    // ASCII, which toLower() changes only from A-Z: compared as it goes, without a copy.
    const QChar* wanted = lowered.constData();
    const qsizetype length = lowered.size();
    for (qsizetype start = 0; start + length <= size; ++start) {
        qsizetype at = 0;
        for (; at < length; ++at) {
            char16_t c = from[start + at].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != wanted[at].unicode())
                break;
        }
        if (at == length)
            return true;
    }
    return false;
}

bool matches(const Reservation& stay, const QString& lowered)
{
    return lowered.isEmpty() || lowerContains(stay.reservationCode, lowered) ||
           lowerContains(stay.guestName, lowered) || lowerContains(stay.guestPhone, lowered) ||
           lowerContains(stay.roomNumber, lowered);
}

} // namespace ReservationSearchRule

namespace {

quint64 runKey(const QChar* at)
{
    return (quint64(at[0].unicode()) << 32) | (quint64(at[1].unicode()) << 16) | quint64(at[2].unicode());
}

// The distinct three-character runs of a lower-cased text, added to `into` (at most `most` of them).
void runsOf(const QString& lowered, QSet<quint64>& into, qsizetype most = -1)
{
    for (qsizetype at = 0; at + 3 <= lowered.size() && (most < 0 || into.size() < most); ++at)
        into.insert(runKey(lowered.constData() + at));
}

// The fields as the rule compares them: each lower-cased on its own (a run never spans two).
QSet<quint64> runsOf(const Reservation& stay)
{
    QSet<quint64> runs;
    runsOf(stay.reservationCode.toLower(), runs);
    runsOf(stay.guestName.toLower(), runs);
    runsOf(stay.guestPhone.toLower(), runs);
    runsOf(stay.roomNumber.toLower(), runs);
    return runs;
}

bool sameForTheSearch(const Reservation& a, const Reservation& b)
{
    return a.reservationCode == b.reservationCode && a.guestName == b.guestName && a.guestPhone == b.guestPhone &&
           a.roomNumber == b.roomNumber && a.checkInDate == b.checkInDate;
}

// Dead entries past this share of the live ones: the index is built again when next asked for.
bool tooManyDead(const ReservationSearch::Core& core)
{
    return core.dead > 1024 && core.dead > core.live / 2;
}

std::unique_ptr<ReservationSearch::Core> buildCore(const DayRows<Reservation>& list)
{
    auto core = std::make_unique<ReservationSearch::Core>();
    core->entries.reserve(size_t(list.size()));
    core->slotsOn.reserve(list.dayCount());
    for (qsizetype block = 0; block < list.dayCount(); ++block) {
        const quint32 day = core->dayNumber(list.dayAt(block));
        std::vector<quint32>& filed = core->slotsOn[day];
        auto row = list.begin() + list.dayStart(block);
        for (qsizetype i = 0; i < list.dayRows(block); ++i, ++row)
            filed.push_back(core->add(*row, day));
    }
    for (auto it = core->runs.begin(); it != core->runs.end(); ++it)
        it->gaps.shrink_to_fit();
    return core;
}

} // namespace

void ReservationSearch::Core::Postings::append(quint32 slot)
{
    quint32 gap = slot - last;
    while (gap >= 0x80) {
        gaps.push_back(quint8(gap | 0x80));
        gap >>= 7;
    }
    gaps.push_back(quint8(gap));
    last = slot;
    ++count;
}

quint32 ReservationSearch::Core::dayNumber(const QString& day)
{
    const auto known = dayNumbers.constFind(day);
    if (known != dayNumbers.constEnd())
        return *known;
    const quint32 number = quint32(days.size());
    days.append(day);
    dayNumbers.insert(day, number);
    return number;
}

quint32 ReservationSearch::Core::add(const Reservation& stay, quint32 day)
{
    const quint32 slot = quint32(entries.size());
    entries.push_back(Slot{stay.id, day, true});
    ++live;
    for (const quint64 run : runsOf(stay))
        runs[run].append(slot);
    return slot;
}

void ReservationSearch::Core::replaceDay(const QString& dayText, const QList<Reservation>& was,
                                         const QList<Reservation>& is)
{
    const quint32 day = dayNumber(dayText);
    // Whatever the day held before goes, but for the entries of rows the search sees alike.
    std::vector<quint32> before = slotsOn.take(day);
    std::vector<quint32> after;
    after.reserve(size_t(is.size()));
    for (const Reservation& stay : is) {
        const auto wasRow = std::find_if(was.cbegin(), was.cend(),
                                         [&stay](const Reservation& row) { return row.id == stay.id; });
        const auto kept = wasRow == was.cend() || !sameForTheSearch(*wasRow, stay)
                              ? before.end()
                              : std::find_if(before.begin(), before.end(), [this, &stay](quint32 slot) {
                                    return entries[slot].live && entries[slot].id == stay.id;
                                });
        if (kept != before.end()) {
            after.push_back(*kept);
            before.erase(kept);
        } else {
            after.push_back(add(stay, day));
        }
    }
    for (const quint32 slot : before) {
        if (entries[slot].live) {
            entries[slot].live = false;
            --live;
            ++dead;
        }
    }
    if (!after.empty())
        slotsOn.insert(day, std::move(after));
}

ReservationSearch::ReservationSearch(TaveloProvider& store, QObject* parent) : QObject(parent), m_store(store)
{
    connect(&store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Reservations)
            follow();
    });
}

ReservationSearch::~ReservationSearch()
{
    drop();
}

bool ReservationSearch::isReady() const
{
    return m_core && m_list.isSharedWith(m_store.reservations());
}

void ReservationSearch::drop()
{
    if (m_core)
        releaseOffThread(std::move(m_core));
    m_core.reset();
    releaseOffThread(std::exchange(m_list, {}));
}

void ReservationSearch::follow()
{
    const DayRows<Reservation>& now = m_store.reservations();
    const TaveloProvider::ReservationsPatch& patch = m_store.lastReservationsPatch();
    if (m_building) {
        if (patch.base && patch.base == m_buildTip.identity())
            m_daysSinceBuild << patch.checkInDates;
        else if (!m_buildTip.isSharedWith(now))
            m_changedWholeSinceBuild = true;
        releaseOffThread(std::exchange(m_buildTip, now));
    }
    if (!m_core || m_list.isSharedWith(now))
        return;
    if (!patch.base || patch.base != m_list.identity() || tooManyDead(*m_core)) {
        // Read whole (a load, a restore): built again when next asked for.
        drop();
        return;
    }
    // Only the rows of the days read again change their entries.
    QStringList days = patch.checkInDates;
    days.removeDuplicates();
    for (const QString& day : std::as_const(days))
        m_core->replaceDay(day, m_list.rowsOn(day), now.rowsOn(day));
    releaseOffThread(std::exchange(m_list, now));
}

QCoro::Task<void> ReservationSearch::build()
{
    if (m_building)
        co_return;
    QPointer<ReservationSearch> self(this);
    m_building = true;
    m_buildFrom = m_store.reservations();
    m_buildTip = m_buildFrom;
    m_daysSinceBuild.clear();
    m_changedWholeSinceBuild = false;
    PoolJob<std::unique_ptr<Core>> job([list = m_buildFrom] { return buildCore(list); });
    co_await job.done();
    std::unique_ptr<Core> core = job.take();
    if (!self) {
        releaseOffThread(std::move(core));
        co_return;
    }
    m_building = false;
    DayRows<Reservation> from = std::exchange(m_buildFrom, {});
    // The list the index is to follow: the last one the store told of. The store's list of this
    // moment may be newer than that (replaced whole, its notice still to come): the index then
    // waits for that notice rather than take a list its entries are not of.
    DayRows<Reservation> tip = std::exchange(m_buildTip, {});
    QStringList days = std::exchange(m_daysSinceBuild, {});
    if (m_changedWholeSinceBuild) {
        releaseOffThread(std::move(core));
        releaseOffThread(std::move(from));
        releaseOffThread(std::move(tip));
        Q_EMIT built();
        co_return;
    }
    drop();
    m_core = std::move(core);
    // The writes stored while it was built: their days as one patch.
    days.removeDuplicates();
    for (const QString& day : std::as_const(days))
        m_core->replaceDay(day, from.rowsOn(day), tip.rowsOn(day));
    m_list = std::move(tip);
    releaseOffThread(std::move(from));
    Q_EMIT built();
}

std::optional<QList<ReservationSearch::Candidate>> ReservationSearch::candidates(const QString& lowered)
{
    if (!isReady()) {
        build();
        return std::nullopt;
    }
    if (lowered.size() < 3)
        return std::nullopt;
    QSet<quint64> wanted;
    runsOf(lowered, wanted, kMostRunsAsked);
    const Core::Postings* rarest = nullptr;
    for (const quint64 run : std::as_const(wanted)) {
        const auto found = m_core->runs.constFind(run);
        if (found == m_core->runs.constEnd())
            return QList<Candidate>(); // no stay holds this run: nothing matches
        if (!rarest || found->count < rarest->count)
            rarest = &*found;
    }
    if (!rarest || qsizetype(rarest->count) > kMostCandidates)
        return std::nullopt;
    QList<Candidate> found;
    found.reserve(qsizetype(rarest->count));
    rarest->forEach([this, &found](quint32 slot) {
        const Core::Slot& entry = m_core->entries[slot];
        if (entry.live)
            found.append(Candidate{m_core->days.at(entry.day), entry.id});
    });
    return found;
}

QList<Reservation> ReservationSearch::find(const DayRows<Reservation>& list, const QString& lowered, qsizetype limit,
                                           const std::optional<QList<Candidate>>& candidates)
{
    QList<Reservation> found;
    if (!candidates) {
        for (const Reservation& stay : list) {
            if (found.size() >= limit)
                break;
            if (ReservationSearchRule::matches(stay, lowered))
                found.append(stay);
        }
        return found;
    }
    // Each candidate at its place in the list; then checked by the rule in the list's order, until
    // `limit` match.
    std::vector<qsizetype> rows;
    rows.reserve(size_t(candidates->size()));
    for (const Candidate& candidate : *candidates) {
        const qsizetype block = list.blockOf(candidate.day);
        qsizetype at = -1;
        if (block < list.dayCount() && list.dayAt(block) == candidate.day) {
            const qsizetype start = list.dayStart(block);
            auto row = list.begin() + start;
            for (qsizetype i = 0; i < list.dayRows(block) && at < 0; ++i, ++row) {
                if (row->id == candidate.id)
                    at = start + i;
            }
        }
        // A stay not where its day says (a stored day the list does not order as text): the list
        // is looked through instead.
        if (at < 0)
            return find(list, lowered, limit, std::nullopt);
        rows.push_back(at);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const qsizetype row : rows) {
        if (found.size() >= limit)
            break;
        const Reservation& stay = list.at(row);
        if (ReservationSearchRule::matches(stay, lowered))
            found.append(stay);
    }
    return found;
}
