/*
 * Opens five data-entry dialogs, sends them simulated key presses and checks where the focus goes,
 * when a save happens and what Escape does. openForm builds a dialog from a short key and fills
 * its fields, and tableFor maps the same key to the table whose rows are counted before and after
 * a save. The last test builds its dialog by hand instead, because it needs a parent window.
 * Dialogs delete themselves on close, so the tests watch them through QPointer and read signal
 * spies once they are gone.
 */
#include "reservationfile/FileFixture.h"

#include "screens/frontdesk/CreateFolioItemDialog.h"
#include "screens/frontdesk/CreatePaymentDialog.h"
#include "screens/frontdesk/StayPartyForms.h"
#include "screens/guests/GuestFormDialog.h"
#include "screens/masters/ServiceDialog.h"
#include "support/FocusStops.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace FileTest;

namespace {

// One form of the desk or the back office, as a test opens it: the dialog, filled so that a save
// would pass its checks, its primary button and the table a save adds a row to.
struct Form {
    // Turns null by itself once the dialog is deleted, which is how a test sees that the form has
    // closed.
    QPointer<QDialog> dialog;
    // Owned by the dialog and not tracked, so read it only while the dialog is alive.
    QPushButton* primary = nullptr;
    QString table;
};

// An unknown key gives an empty string, which would leave the row-count query without a table
// name. A new form needs an entry here and a branch in openForm.
QString tableFor(const QString& which)
{
    static const QHash<QString, QString> tables{
        {QStringLiteral("guest"), QStringLiteral("guests")},
        {QStringLiteral("payment"), QStringLiteral("payments")},
        {QStringLiteral("charge"), QStringLiteral("folio_items")},
        {QStringLiteral("companion"), QStringLiteral("reservation_companions")},
        {QStringLiteral("service"), QStringLiteral("services")},
    };
    return tables.value(which);
}

// The dialog has no parent, so its lifetime hangs on WA_DeleteOnClose. Any key not matched by the
// earlier branches opens the service dialog, but only the exact key "service" gets its fields
// filled.
Form openForm(const QString& which, TaveloProvider& store)
{
    Form form;
    form.table = tableFor(which);
    Reservation stay = seededStay(store);
    if (which == QLatin1String("payment")) {
        // A stay that owes $100, so that a small payment needs no question.
        exec(QStringLiteral("UPDATE reservations SET paid_amount = ? WHERE id = ?"), {stay.totalAmount - 100, stay.id.text()});
        // The update above goes straight to the database, so the store is reloaded and the stay
        // fetched again before the dialog receives it. With a total of 250, paid becomes 150 and
        // 100 is still owed.
        syncAwait(store.loadAll());
        stay = seededStay(store);
    }
    // Call this only after form.dialog is set. The name must be that of a QLineEdit in the dialog,
    // because the lookup result is used unchecked.
    const auto text = [&form](const char* name, const QString& value) {
        form.dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
    };
    if (which == QLatin1String("guest")) {
        form.dialog = new GuestFormDialog(store, std::nullopt);
        form.primary = form.dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    } else if (which == QLatin1String("payment")) {
        form.dialog = new CreatePaymentDialog(stay, store);
        form.primary = form.dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    } else if (which == QLatin1String("charge")) {
        form.dialog = new CreateFolioItemDialog(stay.id, stay.roomNumber, store);
        form.primary = form.dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    } else if (which == QLatin1String("companion")) {
        form.dialog = new CompanionFormDialog(stay.id, store);
        form.primary = form.dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    } else {
        form.dialog = new ServiceDialog(store.catalogues(), std::nullopt, nullptr);
        form.primary = form.dialog->findChild<QPushButton*>(QStringLiteral("primaryButton"));
    }
    form.dialog->setAttribute(Qt::WA_DeleteOnClose);
    form.dialog->show();
    // Filling comes after show() and uses setText, which does not move the focus, so
    // formsOpenOnTheirFirstField still sees the focus the dialog opened with. The payment form
    // gets no text here, which lets the Escape test treat it as untouched.
    if (which == QLatin1String("guest")) {
        text("firstNameField", QStringLiteral("Ana"));
        text("lastNameField", QStringLiteral("Pérez"));
        text("documentNumberField", QStringLiteral("24555111"));
        text("phoneField", QStringLiteral("+584141112233"));
    } else if (which == QLatin1String("charge")) {
        text("descriptionField", QStringLiteral("Cerveza Polar"));
        text("priceField", QStringLiteral("1.75"));
    } else if (which == QLatin1String("companion")) {
        text("fullNameField", QStringLiteral("Luis Pérez"));
    } else if (which == QLatin1String("service")) {
        text("nameField", QStringLiteral("Lavandería Express"));
        text("priceField", QStringLiteral("12"));
    }
    return form;
}

// A null widget counts as not a button, since qobject_cast passes null through.
bool isButton(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) && !qobject_cast<const QComboBox*>(widget);
}

} // namespace

class FormKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterMovesOnAndCtrlEnterSaves_data();
    void enterMovesOnAndCtrlEnterSaves();
    void formsOpenOnTheirFirstField_data();
    void formsOpenOnTheirFirstField();
    void escapeWithTypedDataAsks();
    void keyboardStaysInAWindowAfterTheQuestion();
};

// The first column is a key for openForm, the second the object name of the field that receives
// Enter. The rows cover three paths in the test: single-line fields, a multi-line field and a
// combo box.
void FormKeysTest::enterMovesOnAndCtrlEnterSaves_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("field");

    QTest::newRow("guest, Alergias") << "guest" << "allergiesField";
    QTest::newRow("guest, Nacionalidad") << "guest" << "nationalityField";
    QTest::newRow("guest, Cédula") << "guest" << "documentNumberField";
    QTest::newRow("guest, Notas (multi-line)") << "guest" << "notesField";
    QTest::newRow("payment, Notas") << "payment" << "notesField";
    QTest::newRow("payment, method by the arrows") << "payment" << "methodField";
    QTest::newRow("charge, price") << "charge" << "priceField";
    QTest::newRow("companion, allergies") << "companion" << "allergiesField";
    QTest::newRow("catalogue, name") << "service" << "nameField";
}

void FormKeysTest::enterMovesOnAndCtrlEnterSaves()
{
    QFETCH(QString, form);
    QFETCH(QString, field);
    // Declared before the store, so it is destroyed after it.
    Environment env;
    auto store = loadedStore();
    // Counted before the form opens, hence the direct call to tableFor.
    const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM ") + tableFor(form));
    Form opened = openForm(form, *store);
    QSignalSpy accepted(opened.dialog.data(), &QDialog::accepted);
    QWidget* target = opened.dialog->findChild<QWidget*>(field);
    QVERIFY(target);
    target->setFocus();
    if (auto* method = qobject_cast<QComboBox*>(target)) {
        // Choosing with the arrows writes the balance in the method's currency.
        QTest::keyClick(method, Qt::Key_Down);
        QVERIFY(method->currentIndex() > 0);
    }

    QTest::keyClick(target, Qt::Key_Return);
    // Return and the keypad's Enter are different key codes in Qt, so both are tried. The second
    // goes to whichever widget has the focus by then, normally the field after the target.
    QTest::keyClick(opened.dialog->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    // Nothing was saved and no button took the key.
    QVERIFY(opened.dialog->isVisible());
    QCOMPARE(accepted.count(), 0);
    QVERIFY(opened.primary->isEnabled());
    QVERIFY(!isButton(opened.dialog->focusWidget()));
    if (auto* multiLine = qobject_cast<QPlainTextEdit*>(target)) {
        // A multi-line field keeps Enter for its new lines.
        QCOMPARE(opened.dialog->focusWidget(), target);
        QVERIFY(multiLine->toPlainText().contains(QLatin1Char('\n')));
    } else {
        QVERIFY(opened.dialog->focusWidget() != target);
    }
    // QDialog clicks its default button when Enter reaches it, so a single default button could
    // turn a plain Enter into a save.
    for (QPushButton* button : opened.dialog->findChildren<QPushButton*>())
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));

    // Ctrl+Enter saves from any field, once.
    QTest::keyClick(opened.dialog->focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    // The deletion happens in the event loop, so this waits for the pointer to clear. The spy and
    // the table name live outside the dialog and remain readable.
    QTRY_VERIFY(!opened.dialog);
    QCOMPARE(accepted.count(), 1);
    drain();
    // Exactly one new row: from 3 the count must reach 4, and 5 would mean that the key saved
    // twice.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + opened.table), before + 1);
}

void FormKeysTest::formsOpenOnTheirFirstField_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("first");
    QTest::newRow("guest") << "guest" << "firstNameField";
    QTest::newRow("payment") << "payment" << "methodField";
    QTest::newRow("charge") << "charge" << "categoryField";
    QTest::newRow("companion") << "companion" << "fullNameField";
    QTest::newRow("catalogue") << "service" << "nameField";
}

void FormKeysTest::formsOpenOnTheirFirstField()
{
    QFETCH(QString, form);
    QFETCH(QString, first);
    Environment env;
    auto store = loadedStore();
    Form opened = openForm(form, *store);
    // Checked first because the next line dereferences it; a failed QVERIFY leaves the function.
    QVERIFY(opened.dialog->focusWidget());
    QCOMPARE(opened.dialog->focusWidget()->objectName(), first);
    opened.dialog->reject();
}

void FormKeysTest::escapeWithTypedDataAsks()
{
    Environment env;
    auto store = loadedStore();

    // Nothing typed: Escape closes at once.
    Form untouched = openForm(QStringLiteral("payment"), *store);
    QTest::keyClick(untouched.dialog->findChild<QLineEdit*>(QStringLiteral("notesField")), Qt::Key_Escape);
    // Hidden or already deleted both count as closed, and the null test comes first so that a
    // deleted dialog is never dereferenced.
    QTRY_VERIFY(!untouched.dialog || !untouched.dialog->isVisible());

    // openForm has already put a name and a price into this form, so it has edits to lose.
    Form form = openForm(QStringLiteral("service"), *store);
    auto* name = form.dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    QSignalSpy rejected(form.dialog.data(), &QDialog::rejected);

    // Kept: the question's default answer keeps the form and what was typed.
    QTest::keyClick(name, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    // The assignment sits inside the condition, so the lookup repeats until the question appears
    // as a child of the form.
    QTRY_VERIFY((question = form.dialog->findChild<QMessageBox*>(QStringLiteral("discardEditsConfirm"))));
    QCOMPARE(question->defaultButton()->objectName(), QStringLiteral("stayButton"));
    question->defaultButton()->click();
    // Wait until the first question is gone, or the lookup after the second Escape could find the
    // old box.
    QTRY_VERIFY(!form.dialog->findChild<QMessageBox*>(QStringLiteral("discardEditsConfirm")));
    QVERIFY(form.dialog->isVisible());
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(name->text(), QStringLiteral("Lavandería Express"));

    // Discarded: the form closes and stores nothing.
    const qint64 services = scalar(QStringLiteral("SELECT COUNT(*) FROM services"));
    QTest::keyClick(name, Qt::Key_Escape);
    QTRY_VERIFY((question = form.dialog->findChild<QMessageBox*>(QStringLiteral("discardEditsConfirm"))));
    question->findChild<QPushButton*>(QStringLiteral("proceedButton"))->click();
    // The spy has counted from before the first Escape, so 1 means that only the discard rejected
    // the form.
    QTRY_COMPARE(rejected.count(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM services")), services);
}

// The question's answer leaves the keyboard in a window: back in the form when it is kept, in the
// window beneath it when its edits are discarded.
void FormKeysTest::keyboardStaysInAWindowAfterTheQuestion()
{
    Environment env;
    auto store = loadedStore();
    // Parent of the dialog and the window that should become active at the end. Being declared
    // first, it also deletes the dialog if a check ends the test early.
    QWidget host;
    host.resize(900, 700);
    host.show();
    host.activateWindow();
    // Activation is asynchronous, so each step waits for it; otherwise the later checks could
    // start with the wrong window active.
    QTRY_COMPARE(QApplication::activeWindow(), &host);
    QPointer<QDialog> dialog = new ServiceDialog(store->catalogues(), std::nullopt, &host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    name->setFocus();
    name->setText(QStringLiteral("Lavandería Express"));

    QTest::keyClick(name, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = dialog->findChild<QMessageBox*>(QStringLiteral("discardEditsConfirm"))));
    // Every stop of the question reads as something.
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(FocusStops::unnamed(question), QStringList());
    question->findChild<QPushButton*>(QStringLiteral("stayButton"))->click();
    QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
    // An active form is not enough: the focus must be back in the very field where Escape was
    // pressed.
    QCOMPARE(dialog->focusWidget(), name);

    QTest::keyClick(name, Qt::Key_Escape);
    QTRY_VERIFY((question = dialog->findChild<QMessageBox*>(QStringLiteral("discardEditsConfirm"))));
    question->findChild<QPushButton*>(QStringLiteral("proceedButton"))->click();
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &host);
}

// The .moc include that follows is needed because a Q_OBJECT class is defined in this .cpp, and it
// must come after the class definition.
TAVELO_TEST(FormKeysTest)
#include "FormKeysTest.moc"
