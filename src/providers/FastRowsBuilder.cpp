#include "providers/FastRowsBuilder.h"

#include "core/database/AppDatabase.h"

namespace FastRows {

std::exception_ptr stepInto(Statement& statement, BatchHandoff& handoff)
{
    try {
        std::unique_ptr<CapturedRows> batch = handoff.emptyBatch();
        while (!handoff.stopped() && statement.next()) {
            batch->capture(statement);
            if (batch->full()) {
                handoff.hand(std::move(batch));
                // A write made meanwhile (a payment at the desk, a booking from outside) need not
                // wait for the whole table: it runs here, between two batches.
                if (!statement.inTransaction())
                    AppDatabase::serveUrgentJobs();
                batch = handoff.emptyBatch();
            }
        }
        if (batch->rows() > 0)
            handoff.hand(std::move(batch));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

bool startBuilder(QThread& thread)
{
    thread.setObjectName(QStringLiteral("tavelo-rows"));
    thread.start();
    return thread.isRunning() || thread.isFinished();
}

int builderCount()
{
    return QThread::idealThreadCount() >= 4 ? 2 : 1;
}

} // namespace FastRows
