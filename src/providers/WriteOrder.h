#pragma once

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

#include <memory>

// Keeps the writes of one record in the order they were asked for, before they reach the worker
// (which keeps the order they are posted in: AppDatabase.h, above JobKind). A write that does slow
// work before it queues its database job (a password hashed on the pool) would otherwise be
// overtaken by a later write of the same record that queues at once. Each write takes a turn when it is
// asked for, awaits `previous` before queueing its job, and holds the turn until it ends. Lives
// on the UI thread.
class WriteOrder {
public:
    class Turn {
    public:
        Turn(QFuture<void> previous, std::shared_ptr<QPromise<void>> done)
            : previous(std::move(previous)), m_done(std::move(done))
        {
        }
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // Ends the turn, whichever way the write ended: the next write of the record goes on.
        ~Turn();

        // Finished once every earlier write of the record has ended.
        QFuture<void> previous;

    private:
        std::shared_ptr<QPromise<void>> m_done;
    };

    // The next turn for `key`, behind those already taken.
    Turn next(const QString& key);

private:
    QHash<QString, QFuture<void>> m_last;
};
