#include "providers/ReservationSearch.h"

#include "providers/OffThreadRelease.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace ReservationSearchRule {

bool matches(const Reservation& stay, const QString& lowered)
{
    return lowered.isEmpty() || stay.reservationCode.toLower().contains(lowered) ||
           stay.guestName.toLower().contains(lowered) || stay.guestPhone.toLower().contains(lowered) ||
           stay.roomNumber.toLower().contains(lowered);
}

} // namespace ReservationSearchRule

namespace {

quint64 runKey(const QChar* at)
{
    return (quint64(at[0].unicode()) << 32) | (quint64(at[1].unicode()) << 16) | quint64(at[2].unicode());
}

// The distinct three-character runs of a lower-cased text, added to `into`.
void runsOf(const QString& lowered, QSet<quint64>& into)
{
    for (qsizetype at = 0; at + 3 <= lowered.size(); ++at)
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
    return core.dead > 1024 && core.dead > qsizetype(core.slotOf.size()) / 2;
}

std::unique_ptr<ReservationSearch::Core> buildCore(const DayRows<Reservation>& list)
{
    auto core = std::make_unique<ReservationSearch::Core>();
    core->entries.reserve(size_t(list.size()));
    core->slotOf.reserve(list.size());
    for (const Reservation& stay : list)
        core->add(stay);
    for (auto it = core->runs.begin(); it != core->runs.end(); ++it)
        it->shrink_to_fit();
    return core;
}

} // namespace

void ReservationSearch::Core::add(const Reservation& stay)
{
    const quint32 slot = quint32(entries.size());
    entries.push_back(Slot{stay.id, stay.checkInDate, true});
    if (const auto was = slotOf.constFind(stay.id); was != slotOf.constEnd()) {
        entries[*was].live = false;
        ++dead;
    }
    slotOf.insert(stay.id, slot);
    for (const quint64 run : runsOf(stay))
        runs[run].push_back(slot);
}

void ReservationSearch::Core::remove(const QString& id)
{
    const auto found = slotOf.constFind(id);
    if (found == slotOf.constEnd())
        return;
    entries[*found].live = false;
    ++dead;
    slotOf.erase(found);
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
    // Only the rows of the days read again change their entries; a row the search sees alike
    // (a payment changed its balance) keeps its own.
    for (const QString& day : patch.checkInDates) {
        const QList<Reservation> was = m_list.rowsOn(day);
        const QList<Reservation> is = now.rowsOn(day);
        QHash<QString, const Reservation*> kept;
        for (const Reservation& stay : is)
            kept.insert(stay.id, &stay);
        for (const Reservation& stay : was) {
            const Reservation* after = kept.value(stay.id);
            if (after && sameForTheSearch(stay, *after))
                kept.remove(stay.id);
            else
                m_core->remove(stay.id);
        }
        for (const Reservation& stay : is) {
            if (kept.contains(stay.id))
                m_core->add(stay);
        }
    }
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
    // The answer goes into a box rather than into the future's results, which stay with the
    // future's watcher until the UI thread deletes it.
    auto box = std::make_shared<std::unique_ptr<Core>>();
    QFuture<void> job = QtConcurrent::run([box, list = m_buildFrom] { *box = buildCore(list); });
    co_await job;
    if (!self) {
        releaseOffThread(std::move(*box));
        co_return;
    }
    m_building = false;
    DayRows<Reservation> from = std::exchange(m_buildFrom, {});
    releaseOffThread(std::exchange(m_buildTip, {}));
    if (m_changedWholeSinceBuild) {
        releaseOffThread(std::move(*box));
        releaseOffThread(std::move(from));
        Q_EMIT built();
        co_return;
    }
    drop();
    m_core = std::move(*box);
    m_list = std::move(from);
    // The writes stored while it was built: their days as one patch.
    if (!m_daysSinceBuild.isEmpty()) {
        const DayRows<Reservation>& now = m_store.reservations();
        for (const QString& day : std::as_const(m_daysSinceBuild)) {
            for (const Reservation& stay : m_list.rowsOn(day))
                m_core->remove(stay.id);
            for (const Reservation& stay : now.rowsOn(day))
                m_core->add(stay);
        }
        m_daysSinceBuild.clear();
        releaseOffThread(std::exchange(m_list, now));
    }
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
    runsOf(lowered, wanted);
    const std::vector<quint32>* rarest = nullptr;
    for (const quint64 run : std::as_const(wanted)) {
        const auto found = m_core->runs.constFind(run);
        if (found == m_core->runs.constEnd())
            return QList<Candidate>(); // no stay holds this run: nothing matches
        if (!rarest || found->size() < rarest->size())
            rarest = &*found;
    }
    if (!rarest || qsizetype(rarest->size()) > kMostCandidates)
        return std::nullopt;
    QList<Candidate> found;
    found.reserve(qsizetype(rarest->size()));
    for (const quint32 slot : *rarest) {
        const Core::Slot& entry = m_core->entries[slot];
        if (entry.live)
            found.append(Candidate{entry.day, entry.id});
    }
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
    // Each candidate at its place in the list, then the first `limit` in the list's order.
    std::vector<std::pair<qsizetype, const Reservation*>> placed;
    placed.reserve(size_t(candidates->size()));
    for (const Candidate& candidate : *candidates) {
        const qsizetype block = list.blockOf(candidate.day);
        bool found = false;
        if (block < list.dayCount() && list.dayAt(block) == candidate.day) {
            const qsizetype start = list.dayStart(block);
            for (qsizetype row = start; row < start + list.dayRows(block) && !found; ++row) {
                const Reservation& stay = list.at(row);
                found = stay.id == candidate.id;
                if (found && ReservationSearchRule::matches(stay, lowered))
                    placed.emplace_back(row, &stay);
            }
        }
        // A stay not where its day says (a stored day the list does not order as text): the list
        // is looked through instead.
        if (!found)
            return find(list, lowered, limit, std::nullopt);
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, stay] : placed) {
        if (found.size() >= limit)
            break;
        found.append(*stay);
    }
    return found;
}
