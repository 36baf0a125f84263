#include "operations/OperationsFixture.h"

#include "support/TestRegistry.h"

#include "providers/StoreSettings.h"

#include <exception>

// The store destroyed while callers wait on it (the program closing while the bot's API or the
// sign-in screen wait): every wait ends, none touches what is gone. Run under the address
// sanitizer too; in a plain build the old faults were crashes as well (a result read from a future
// that had none; a wait that never ended and held the test to its time-out).
class StoreEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void botTokenCallersOutliveTheStore();
    void signInWaitEndsWithTheStore();
};

namespace {

// Runs `task` to its end on its own and records that it ended (and how).
template <typename T> QCoro::Task<void> recordEnd(QCoro::Task<T> task, bool& ended, bool& threw)
{
    try {
        co_await std::move(task);
    } catch (...) {
        threw = true;
    }
    ended = true;
}

} // namespace

// Two callers wait for the bot token's keyring lookup; the store goes before the keyring answers.
void StoreEndTest::botTokenCallersOutliveTheStore()
{
    Ops::Environment env;
    auto store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
    bool firstEnded = false;
    bool secondEnded = false;
    bool firstThrew = false;
    bool secondThrew = false;
    auto first = recordEnd(store->settings().ensureAiBotApiToken(), firstEnded, firstThrew);
    auto second = recordEnd(store->settings().ensureAiBotApiToken(), secondEnded, secondThrew);
    // Both wait on the keyring, which answers through the session bus.
    QVERIFY(!firstEnded);
    QVERIFY(!secondEnded);
    store.reset();
    QTRY_VERIFY(firstEnded && secondEnded);
    QVERIFY(!firstThrew);
    QVERIFY(!secondThrew);
    Ops::drain();
}

// The sign-in screen waits for the first part of a full load; the store goes while it is read.
void StoreEndTest::signInWaitEndsWithTheStore()
{
    Ops::Environment env;
    auto store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
    bool ended = false;
    bool threw = false;
    auto waiting = recordEnd(store->loadUntilSignIn(), ended, threw);
    QVERIFY(!ended);
    store.reset();
    QTRY_VERIFY(ended);
    Ops::drain();
}

TAVELO_TEST(StoreEndTest)
#include "StoreEndTest.moc"
