#include "core/database/WorkerAnswer.h"
#include "support/TestRegistry.h"

#include <QPromise>
#include <QStringList>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <stdexcept>

// The order in which awaited database answers reach their callers.
class WorkerAnswerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersArriveInTheOrderTheyFinished();
    void failureReachesTheCaller();
};

namespace {

QCoro::Task<void> record(QFuture<QString> future, QStringList* seen)
{
    const QString text = co_await inWorkerOrder(std::move(future));
    seen->append(text);
}

QCoro::Task<void> recordFailure(QFuture<void> future, QString* seen)
{
    try {
        co_await inWorkerOrder(std::move(future));
        *seen = QStringLiteral("no failure");
    } catch (const std::runtime_error& error) {
        *seen = QString::fromUtf8(error.what());
    }
}

} // namespace

void WorkerAnswerTest::answersArriveInTheOrderTheyFinished()
{
    // A search is awaited, then answered; before that answer is delivered, a second search is
    // answered and only then awaited (it had finished before its caller looked). The first
    // answer still arrives first, so the last one shown is the second's.
    QStringList seen;
    QPromise<QString> typed;
    typed.start();
    auto first = record(typed.future(), &seen);
    typed.addResult(QStringLiteral("Marcano"));
    typed.finish();

    QPromise<QString> cleared;
    cleared.start();
    cleared.addResult(QStringLiteral("todos"));
    cleared.finish();
    auto second = record(cleared.future(), &seen);

    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen, (QStringList{QStringLiteral("Marcano"), QStringLiteral("todos")}));
}

void WorkerAnswerTest::failureReachesTheCaller()
{
    QPromise<void> job;
    job.start();
    job.setException(std::make_exception_ptr(std::runtime_error("disco lleno")));
    job.finish();
    QString seen;
    auto task = recordFailure(job.future(), &seen);
    QTRY_COMPARE(seen, QStringLiteral("disco lleno"));
}

TAVELO_TEST(WorkerAnswerTest)
#include "WorkerAnswerTest.moc"
