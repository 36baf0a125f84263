/*
 * Checks the small parts that front-desk dialogs share: the message bar, the busy guard and the
 * date picker, each on widgets made in the test, and then the button names of the whole window
 * through FrontDesk::Shell. The tests share no state. The message bar test depends on real time,
 * with two messages whose times overlap, so its durations have to be changed together.
 */
#include "FrontDeskFixture.h"
#include "screens/LoginScreen.h"
#include "support/TestRegistry.h"
#include "widgets/BusyGuard.h"
#include "widgets/DatePickerField.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// The shared pieces every front-desk screen and dialog is built from.
class FrontDeskKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageBarOutlivesTheDialogThatShowedIt();
    void busyGuardRestoresWhatItFound();
    void datePickerKeepsInsideItsRange();
    void shellButtonsHaveNames();
};

void FrontDeskKitTest::messageBarOutlivesTheDialogThatShowedIt()
{
    QMainWindow window;
    auto* section = new QWidget(&window);
    window.setCentralWidget(section);
    window.resize(800, 600);
    window.show();

    // The host is looked up from a widget inside the window, so the dialog hangs on the main
    // window and not on the section, which is deleted further down.
    auto* dialog = new QDialog(DialogHost::mainWindow(section));
    QCOMPARE(dialog->parentWidget(), &window);
    auto* field = new QLineEdit(dialog);
    dialog->open();
    // The lookup also has to pass through the dialog: a field inside it still leads to the main
    // window, not to the dialog.
    QCOMPARE(DialogHost::mainWindow(field), &window);

    // Shown through the field, which dies with the dialog below. The text can only stay readable
    // if the bar belongs to the window.
    MessageBar::show(field, QStringLiteral("Reservación creada exitosamente"), MessageBar::Tone::Success, 200);
    // A witness of the first message's time, started after it: it fires once that time is over
    // and before the time of a message shown later for longer, and notes what the bar shows then.
    bool firstTimeOver = false;
    QString shownWhenFirstTimeOver;
    QTimer::singleShot(200, Qt::PreciseTimer, &window, [&] {
        shownWhenFirstTimeOver = MessageBar::currentText(&window);
        firstTimeOver = true;
    });
    delete dialog;
    delete section; // a section rebuilt after a full load
    window.setCentralWidget(new QWidget(&window));
    QCOMPARE(MessageBar::currentText(&window), QStringLiteral("Reservación creada exitosamente"));
    auto* bar = window.findChild<QWidget*>(QStringLiteral("messageBar"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(window.rect().contains(bar->geometry()));

    // A new message replaces the one shown and starts its own time.
    MessageBar::show(&window, QStringLiteral("Pre-Reserva RES-2026-002 registrada exitosamente"),
                     MessageBar::Tone::Warning, 300);
    // The same bar is reused, which is also why the pointer taken above still serves for the last
    // check.
    QCOMPARE(window.findChildren<QWidget*>(QStringLiteral("messageBar")).size(), 1);
    QTRY_VERIFY(firstTimeOver);
    // The witness fires about 200 ms after the first message, while the second runs for 300 ms
    // from its own start. If the first message's timer were still running, it would have cleared
    // the bar by then and the text would be empty.
    QCOMPARE(shownWhenFirstTimeOver, QStringLiteral("Pre-Reserva RES-2026-002 registrada exitosamente"));
    QTRY_VERIFY(MessageBar::currentText(&window).isEmpty());
    QVERIFY(!bar->isVisible());
}

void FrontDeskKitTest::busyGuardRestoresWhatItFound()
{
    QWidget form;
    auto* save = new QPushButton(QStringLiteral("Guardar"), &form);
    auto* other = new QPushButton(QStringLiteral("Otra"), &form);
    other->setEnabled(false); // disabled for its own reason (capacity exceeded)
    auto* gone = new QPushButton(QStringLiteral("Se va"), &form);
    {
        // The list mixes four cases: an enabled button, one already disabled, one deleted while
        // guarded, and a null pointer, which the guard has to accept.
        BusyGuard guard{save, other, gone, nullptr};
        QVERIFY(!save->isEnabled());
        QVERIFY(BusyGuard::isBusy(save));
        delete gone; // the dialog closed under the awaited work
    }
    // The guard has left its scope. It gives back the state it found, so save is enabled again
    // while other stays disabled; enabling each button blindly would fail on other.
    QVERIFY(save->isEnabled());
    QVERIFY(!BusyGuard::isBusy(save));
    QVERIFY(!other->isEnabled());
}

void FrontDeskKitTest::datePickerKeepsInsideItsRange()
{
    DatePickerField field(QDate(2026, 7, 1));
    QCOMPARE(field.text(), QStringLiteral("01/07/2026"));
    QVERIFY(field.calendarPopup());
    // The field holds 1 July, one day before the new minimum, so setting the range moves it to 2
    // July.
    field.setRange(QDate(2026, 7, 2), QDate(2027, 7, 2));
    QCOMPARE(field.date(), QDate(2026, 7, 2));
    // An opening date beyond the range is drawn back to the nearest end: 2030 becomes 2 July 2027.
    // One inside it, such as 24 December 2026, is kept as given.
    field.setOpeningDate(QDate(2030, 1, 1));
    QCOMPARE(field.date(), QDate(2027, 7, 2));
    field.setOpeningDate(QDate(2026, 12, 24));
    QCOMPARE(field.date(), QDate(2026, 12, 24));
}

void FrontDeskKitTest::shellButtonsHaveNames()
{
    auto hooks = FrontDesk::quietHooks();
    // Reports an update so that the notice button appears and its name is checked with the rest.
    hooks.checkForUpdates = []() -> QCoro::Task<std::optional<AppVersionInfo>> {
        AppVersionInfo info;
        info.latestVersion = QStringLiteral("9.9.9");
        info.latestBuild = 999;
        co_return info;
    };
    FrontDesk::Shell shell(hooks);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    LoginScreen* login = LayoutProbe::loginScreen(shell.layout());
    // A line edit can hold several tool buttons, so the names are gathered and one of them has to
    // match.
    const auto eyes = login->passwordField()->findChildren<QToolButton*>();
    QStringList eyeNames;
    for (QToolButton* eye : eyes)
        eyeNames << FrontDesk::accessibleName(eye);
    QVERIFY2(eyeNames.contains(QStringLiteral("Mostrar contraseña")), qPrintable(eyeNames.join(u',')));

    QVERIFY(shell.signInAs(QStringLiteral("admin")));
    // Waits for the notice first, because unnamedButtons() passes over buttons that are not
    // visible yet.
    QTRY_VERIFY(shell.layout()->findChild<QPushButton*>(QStringLiteral("updateNotice"))->isVisible());
    const QStringList unnamed = FrontDesk::unnamedButtons(shell.window.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u',')));
}

// The .moc include below is needed because a class with Q_OBJECT is declared in this .cpp; without
// it the meta-object code would be missing when linking.
TAVELO_TEST(FrontDeskKitTest)
#include "FrontDeskKitTest.moc"
