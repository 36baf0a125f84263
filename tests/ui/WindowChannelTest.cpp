#include "core/platform/WindowChannel.h"
#include "screens/HostWindowChannel.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

using Reply = WindowChannel::Reply;

class WindowChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { WindowChannel::setHandler({}); }

    void withoutHandlerAnswersFalse();
    void answerOfTheHost_data();
    void answerOfTheHost();
    void handlerFailureReachesTheCaller();
    void hostShowsAHiddenWindow();
    void hostDoesNotImplementOtherMethods();
    void hostWithoutWindowAnswersNoValue();
};

void WindowChannelTest::withoutHandlerAnswersFalse()
{
    QVERIFY(!WindowChannel::hasHandler());
    QCOMPARE(syncAwait(WindowChannel::showMainWindow()), false);
    QCOMPARE(syncAwait(WindowChannel::invoke(QStringLiteral("showMainWindow"))).kind, Reply::Kind::NotImplemented);
}

void WindowChannelTest::answerOfTheHost_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << int(Reply::Kind::Success) << QVariant(true) << true;
    QTest::newRow("false value still an answer") << int(Reply::Kind::Success) << QVariant(false) << true;
    QTest::newRow("no value") << int(Reply::Kind::Success) << QVariant() << true;
    QTest::newRow("not implemented") << int(Reply::Kind::NotImplemented) << QVariant() << false;
    QTest::newRow("error") << int(Reply::Kind::Error) << QVariant() << false;
}

void WindowChannelTest::answerOfTheHost()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    QStringList calls;
    WindowChannel::setHandler([&calls, kind, value](const QString& method, const QVariant&) {
        calls << method;
        Reply reply;
        reply.kind = Reply::Kind(kind);
        reply.value = value;
        if (reply.kind == Reply::Kind::Error)
            reply.errorCode = QStringLiteral("failed");
        return reply;
    });
    QCOMPARE(syncAwait(WindowChannel::showMainWindow()), expected);
    QCOMPARE(calls, QStringList{QStringLiteral("showMainWindow")});
}

void WindowChannelTest::handlerFailureReachesTheCaller()
{
    WindowChannel::setHandler([](const QString&, const QVariant&) -> Reply { throw std::runtime_error("broken"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, syncAwait(WindowChannel::showMainWindow()));
}

void WindowChannelTest::hostShowsAHiddenWindow()
{
    QWidget window;
    window.resize(300, 200);
    HostWindowChannel::install(&window);
    QVERIFY(!window.isVisible());
    const Reply reply = syncAwait(WindowChannel::invoke(QStringLiteral("showMainWindow"), QVariantList{1, 2}));
    QCOMPARE(reply.kind, Reply::Kind::Success);
    QCOMPARE(reply.value, QVariant(true));
    QVERIFY(window.isVisible());

    window.showMinimized();
    QVERIFY(syncAwait(WindowChannel::showMainWindow()));
    QTRY_VERIFY(!window.isMinimized());
}

void WindowChannelTest::hostDoesNotImplementOtherMethods()
{
    QWidget window;
    HostWindowChannel::install(&window);
    QCOMPARE(syncAwait(WindowChannel::invoke(QStringLiteral("closeMainWindow"))).kind, Reply::Kind::NotImplemented);
    QVERIFY(!window.isVisible());
}

void WindowChannelTest::hostWithoutWindowAnswersNoValue()
{
    auto window = std::make_unique<QWidget>();
    HostWindowChannel::install(window.get());
    window.reset();
    for (const QString& method : {QStringLiteral("showMainWindow"), QStringLiteral("other")}) {
        const Reply reply = syncAwait(WindowChannel::invoke(method));
        QCOMPARE(reply.kind, Reply::Kind::Success);
        QVERIFY(!reply.value.isValid());
    }
    // An answer without a value is still an answer.
    QVERIFY(syncAwait(WindowChannel::showMainWindow()));
}

TAVELO_TEST(WindowChannelTest)
#include "WindowChannelTest.moc"
