#include "providers/OffThreadRelease.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QThreadPool>

#include <memory>
#include <vector>

// Lists dropped off the UI thread are always freed: by the pool at once, or, while records are
// being built, by the builder in its idle moments, with what it leaves going to the pool when it
// ends. A list another copy still shares is only dropped, so that the copy is freed in turn.
class OffThreadReleaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutBuilderThePoolFreesIt();
    void builderFreesInStepsAndLeavesTheRestToThePool();
    void aLoadKeepsWhatItReplacesForItsBuilders();
    void aSharedListIsDroppedSoItsCopyIsFreedInSteps();
};

namespace {

using Records = QList<std::shared_ptr<int>>;

// `count` records and a way to tell how many of them are still alive.
struct Watched {
    Records records;
    std::vector<std::weak_ptr<int>> watch;

    explicit Watched(int count)
    {
        for (int i = 0; i < count; ++i) {
            records.append(std::make_shared<int>(i));
            watch.push_back(records.constLast());
        }
    }
    int alive() const
    {
        int count = 0;
        for (const std::weak_ptr<int>& record : watch)
            count += record.expired() ? 0 : 1;
        return count;
    }
};

} // namespace

void OffThreadReleaseTest::withoutBuilderThePoolFreesIt()
{
    Watched list(5000);
    releaseOffThread(std::exchange(list.records, {}));
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(list.alive(), 0);
}

void OffThreadReleaseTest::builderFreesInStepsAndLeavesTheRestToThePool()
{
    Watched list(5000);
    {
        OffThreadRelease::FreeingWhileIdle builder;
        releaseOffThread(std::exchange(list.records, {}));
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(list.alive(), 5000); // waits for the builder

        QVERIFY(builder.freeSome());
        const int afterOneStep = list.alive();
        QVERIFY(afterOneStep < 5000);
        QVERIFY(afterOneStep > 0); // a step, not the whole list
        QVERIFY(builder.freeSome());
        QVERIFY(list.alive() < afterOneStep);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(list.alive(), 0);

    // Nothing waits any more: a builder finds no work.
    OffThreadRelease::FreeingWhileIdle builder;
    QVERIFY(!builder.freeSome());
}

void OffThreadReleaseTest::aLoadKeepsWhatItReplacesForItsBuilders()
{
    Watched first(3000);
    Watched second(3000);
    OffThreadRelease::WaitingForBuilders load;
    // Replaced before any builder has started: it waits for one.
    releaseOffThread(std::exchange(first.records, {}));
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(first.alive(), 3000);
    {
        OffThreadRelease::FreeingWhileIdle builder;
        QVERIFY(builder.freeSome());
        QVERIFY(first.alive() < 3000);
    }
    // What that builder left went to the pool when it ended.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(first.alive(), 0);

    // What waits when the load ends is answered to it, and freed where it says.
    releaseOffThread(std::exchange(second.records, {}));
    std::vector<std::shared_ptr<OffThreadRelease::Pending>> left = load.end();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(second.alive(), 3000);
    OffThreadRelease::freeHere(*left.front());
    QCOMPARE(second.alive(), 0);

    // Ended, the load keeps nothing waiting.
    Watched third(10);
    releaseOffThread(std::exchange(third.records, {}));
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(third.alive(), 0);
}

void OffThreadReleaseTest::aSharedListIsDroppedSoItsCopyIsFreedInSteps()
{
    Watched list(5000);
    Records view = list.records; // the same records, shared
    OffThreadRelease::FreeingWhileIdle builder;
    releaseOffThread(std::exchange(list.records, {}));
    releaseOffThread(std::move(view));

    QVERIFY(builder.freeSome()); // the first is shared: dropped, nothing freed
    QCOMPARE(list.alive(), 5000);
    QVERIFY(builder.freeSome()); // the second now holds them alone: a step is freed
    QVERIFY(list.alive() < 5000);
    while (builder.freeSome()) {
    }
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(list.alive(), 0);
}

TAVELO_TEST(OffThreadReleaseTest)
#include "OffThreadReleaseTest.moc"
