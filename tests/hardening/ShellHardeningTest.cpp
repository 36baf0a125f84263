/*
 * Checks that the main window and its data store hold up in awkward moments: a dialog deleted
 * while awaited, a window at its smallest size, a store destroyed while a task still waits. The
 * window tests share one order of steps: app data, open database, quiet settings, changed rows,
 * and only then the Shell, so that it starts on the prepared data. They wait for the Login page
 * before signing in and for the Work page before looking at its widgets. Results that arrive
 * through the event loop are polled with QTRY macros or pumped for, not read at once.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "providers/TaveloProvider.h"
#include "screens/LoginScreen.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/ElidedLabel.h"

#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace HardeningSupport;
using namespace ShellSupport;

namespace {
// Takes the first admin in the session's user list and gives an empty optional if there is none.
// The tests below dereference the result directly, so they call it only once the Login page is up
// and rely on an admin being listed.
std::optional<UserModel> administrator(const TaveloProvider& provider)
{
    for (const UserModel& user : provider.session().users()) {
        if (user.role == QLatin1String("admin"))
            return user;
    }
    return std::nullopt;
}

// The widget's full width lies inside its parent (nothing cut at either edge) and it has at
// least the width it asks for.
bool whole(const QWidget* widget)
{
    const QRect box = widget->geometry();
    // QRect::right() is left + width - 1, hence the strict comparison: a box at 60 that is 40 wide
    // ends at 99 and still fits a parent 100 wide. The widget must have a parent.
    return box.left() >= 0 && box.right() < widget->parentWidget()->width() &&
           box.width() >= widget->sizeHint().width();
}
} // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the test
// of the same name.
class ShellHardeningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destroyedDialogAnswersNothing();
    void loginFocusesTheEmailField();
    void headerTitleWholeWhenItFits();
    void minimumSizeKeepsHeaderWhole();
    void sidebarShowsTheActiveItemAfterSignIn();
    void storeGoneWhileATaskWaits_data();
    void storeGoneWhileATaskWaits();
};

void ShellHardeningTest::destroyedDialogAnswersNothing()
{
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    dialog->open();
    bool done = false;
    // Starts with a value no dialog gives here, so an empty result proves that the coroutine wrote
    // it.
    std::optional<int> answer = 42;
    // The coroutine keeps references to done and answer, so both must outlive it. It captures
    // nothing, which lets the same lambda serve both dialogs.
    auto wait = [](QDialog* d, bool& finished, std::optional<int>& out) -> QCoro::Task<void> {
        out = co_await DialogAwaiter::finished(d);
        finished = true;
    };
    // The coroutine runs at once up to its co_await, so done being false shows that it is
    // suspended on the open dialog.
    auto task = wait(dialog, done, answer);
    QVERIFY(!done);
    delete dialog;
    TestDetail::pumpUntil(done);
    // Empty is not the same as a rejected dialog, which would give QDialog::Rejected, that is 0.
    QCOMPARE(answer, std::optional<int>());

    // And a dialog that answers gives its code.
    auto* answered = new QDialog(&window);
    answered->open();
    done = false;
    auto second = wait(answered, done, answer);
    answered->accept();
    TestDetail::pumpUntil(done);
    QCOMPARE(answer, std::optional<int>(QDialog::Accepted));
    delete answered;
}

void ShellHardeningTest::loginFocusesTheEmailField()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    // The hash has to be in place before the Shell is built, as the test expects the normal
    // sign-in form and not the first-run one.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("UPDATE users SET password_hash = 'x' WHERE role = 'admin'"));
    }));
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    LoginScreen* login = LayoutProbe::loginScreen(shell.layout());
    // Which form is shown is asked only after the administrator check has ended.
    QTRY_VERIFY(login->administratorChecked());
    QVERIFY(!login->isFirstRunFormShown());
    // QWidget::focusWidget() names the child that holds focus within this window even when the
    // window is not active, so the check does not depend on the desktop activating it.
    QTRY_COMPARE(shell.window->focusWidget(), login->identifierField());

    // Back on the screen after a session: the e-mail field again.
    shell.provider().session().loginAs(*administrator(shell.provider()));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    shell.provider().session().logout();
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QTRY_COMPARE(shell.window->focusWidget(), LayoutProbe::loginScreen(shell.layout())->identifierField());
}

void ShellHardeningTest::headerTitleWholeWhenItFits()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls), QSize(1280, 800));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // The page is chosen before sign-in, so the Work page opens on item 16, whose title is the
    // long one compared below.
    shell.layout()->onNavigate(16);
    shell.provider().session().loginAs(*administrator(shell.provider()));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    auto* title = shell.layout()->findChild<ElidedLabel*>(QStringLiteral("headerTitle"));
    QVERIFY(title);
    QTRY_COMPARE(title->displayedLines(), QStringList{QStringLiteral("Roles de Usuario & Matriz de Permisos")});
}

void ShellHardeningTest::minimumSizeKeepsHeaderWhole()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    // A long property name and a wide rate compete with the title for the header's width.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("UPDATE properties SET name = 'Posada Turística de los Siete Picos Nevados de "
                                     "la Sierra', exchange_rate = 999999.99"));
    }));
    AppVersionInfo update;
    update.latestVersion = QStringLiteral("v10.20.30");
    update.latestBuild = 999;
    auto calls = std::make_shared<Calls>();
    // The requested size is below the minimum on both axes, so the window has to grow to its
    // minimum.
    Shell shell(recordingHooks(calls, update), QSize(400, 300));
    QCOMPARE(shell.window->minimumSize(), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
    QTRY_COMPARE(shell.window->size(), shell.window->minimumSize());
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    shell.layout()->onNavigate(16);
    shell.provider().session().loginAs(*administrator(shell.provider()));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    MainLayout* layout = shell.layout();
    // The update button takes header width too, so nothing is measured until it is visible.
    QTRY_VERIFY(layout->findChild<QPushButton*>(QStringLiteral("updateButton"))->isVisible());

    auto* rate = layout->findChild<QFrame*>(QStringLiteral("rateBox"));
    auto* sidebar = layout->findChild<QFrame*>(QStringLiteral("sidebar"));
    QVERIFY(rate && sidebar);
    QTRY_VERIFY2(whole(rate), qPrintable(QStringLiteral("rate %1 of %2").arg(rate->width()).arg(rate->sizeHint().width())));
    QVERIFY(whole(layout->findChild<QPushButton*>(QStringLiteral("supportButton"))));
    QVERIFY(whole(layout->findChild<QPushButton*>(QStringLiteral("updateButton"))));
    QCOMPARE(layout->findChild<QPushButton*>(QStringLiteral("updateButton"))->text(),
             QStringLiteral("Actualizar a v10.20.30"));
    QCOMPARE(sidebar->width(), 270);
    QVERIFY(whole(sidebar));
    auto* logout = layout->findChild<QToolButton*>(QStringLiteral("logoutButton"));
    QVERIFY(logout->isVisible());
    QVERIFY(logout->geometry().right() < logout->parentWidget()->width());
    // Only the title gives way, and then with an ellipsis.
    auto* title = layout->findChild<ElidedLabel*>(QStringLiteral("headerTitle"));
    // With no lines displayed, value(0) gives an empty string, which fails both conditions below
    // instead of reading out of range.
    const QString shown = title->displayedLines().value(0);
    QVERIFY2(shown == QLatin1String("Roles de Usuario & Matriz de Permisos") || shown.endsWith(QChar(0x2026)),
             qPrintable(shown));
}

void ShellHardeningTest::sidebarShowsTheActiveItemAfterSignIn()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    shell.layout()->onNavigate(17);
    shell.provider().session().loginAs(*administrator(shell.provider()));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QScrollArea* scroll = shell.layout()->findChild<QScrollArea*>(QStringLiteral("navScroll"));
    QPushButton* active = shell.layout()->findChild<QPushButton*>(QStringLiteral("nav17"));
    QVERIFY(scroll && active);
    // The list is taller than the sidebar at this size, so showing the last item means scrolling.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
    // The button's position is translated into viewport coordinates, which already include the
    // scroll offset: a button 900 down a list scrolled by 500 lies at 400. Containment then means
    // that it is visible in full.
    const QRect inViewport(active->mapTo(scroll->viewport(), QPoint(0, 0)), active->size());
    QVERIFY(scroll->viewport()->rect().contains(inViewport));
}

void ShellHardeningTest::storeGoneWhileATaskWaits_data()
{
    // The row names are only labels; the string picks the branch, and "saver" is the case left
    // after the other two.
    QTest::addColumn<QString>("task");
    QTest::newRow("scheduled backup") << "backup";
    QTest::newRow("rate saved by the fetch") << "currency";
    QTest::newRow("settings saver") << "saver";
}

void ShellHardeningTest::storeGoneWhileATaskWaits()
{
    QFETCH(QString, task);
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    auto store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
    syncAwait(store->loadAll());

    // Started without waiting, as the timers and the fire-and-forget fetch do; then the store
    // goes while the task waits for the database.
    bool done = false;
    // Owns the inner task in its own frame and sets the flag even if that task throws, so the pump
    // below can end. Success is judged from the database, not from here.
    auto run = [](QCoro::Task<void> inner, bool& finished) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
        }
        finished = true;
    };
    // This outer lambda is no coroutine: it only picks and starts a task, so its reference
    // captures are used just during the call.
    QCoro::Task<void> inner = [&]() -> QCoro::Task<void> {
        if (task == QLatin1String("backup"))
            return [](TaveloProvider* s) -> QCoro::Task<void> {
                // The store comes in as a parameter because the lambda object is gone once the
                // call returns, while the coroutine goes on. The wrapper also drops the backup's
                // result, giving a Task<void> like the other branches.
                co_await s->backups().createManualBackup(QStringLiteral("auto"));
            }(store.get());
        if (task == QLatin1String("currency"))
            return store->saveCurrencyConfig(QStringLiteral("USD"), QStringLiteral("USD"), QStringLiteral("VES"),
                                             QStringLiteral("bcv_oficial"), 51.25);
        return store->backups().saveBackupSettings(QStringLiteral("every_6h"), false);
    }();
    auto running = run(std::move(inner), done);
    // Destroyed before the event loop is pumped again, so whatever the task still has to do
    // happens without the store.
    store.reset();
    TestDetail::pumpUntil(done);

    // The writes themselves went through; nothing touched the store that is gone.
    if (task == QLatin1String("backup")) {
        // Read through the database, which outlives the store; exactly one entry also rules out a
        // second backup.
        QCOMPARE(syncAwait(testDatabase().getBackupList()).size(), 1);
    } else if (task == QLatin1String("currency")) {
        QCOMPARE(syncAwait(testDatabase().getSetting(QStringLiteral("exchange_rate_source"))),
                 std::optional<QString>(QStringLiteral("bcv_oficial")));
    } else {
        QCOMPARE(syncAwait(testDatabase().getSetting(QStringLiteral("backup_frequency"))),
                 std::optional<QString>(QStringLiteral("every_6h")));
    }
}

TAVELO_TEST(ShellHardeningTest)
#include "ShellHardeningTest.moc"
