/*
 * Drives the guest directory with simulated clicks and typing, then checks the outcome in the
 * widgets, in the store and in the guests table itself. Each test function builds its own Fixture,
 * which holds the window, the screen and the store it works on. A dialog is fetched with
 * Screens::modal after the action that opens it, and cleanup() closes what a test leaves open.
 * Saves and deletes may finish after the click returns, so a test waits for a visible effect or
 * drains the started work before it reads the table. The two data-driven tests take their cases
 * from the _data slot of the same name.
 */
#include "directories/ScreenFixture.h"
#include "providers/GuestTableModel.h"
#include "screens/GuestRowDelegate.h"
#include "screens/GuestsScreen.h"
#include "screens/guests/GuestFormDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ConfirmDeleteDialog.h"
#include "widgets/DeleteBlockedDialog.h"
#include "widgets/MessageBar.h"

#include <algorithm>

#include <QAccessible>
#include <QAction>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
using Fixture = Screens::Fixture<GuestsScreen>;

// The view's model holds the rows left by the search, while f.store->guests() is the full list.
// The tests compare both to tell a narrowed view from a deleted guest.
QListView* list(Fixture& f)
{
    return Screens::child<QListView>(f.screen, QStringLiteral("guestsList"));
}

// Clicks the edit or delete button drawn in the row of that guest.
void clickRowButton(Fixture& f, const QString& fullName, bool edit)
{
    // The buttons are painted by the delegate and are no widgets of their own, so there is nothing
    // to look up by name. Their place is worked out from the row's rectangle with the delegate's
    // own functions, which keeps this helper right when the drawing moves.
    QListView* view = list(f);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        // The whole display text must match, and the first row that does is used.
        if (index.data().toString() != fullName)
            continue;
        // visualRect answers in viewport coordinates, which is why the click goes to viewport()
        // and not to the view. The row has to be scrolled into view for the click to land on it.
        const QRect rect = view->visualRect(index);
        const QRect button = edit ? GuestRowDelegate::editButtonRect(rect) : GuestRowDelegate::deleteButtonRect(rect);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        return;
    }
    // QFAIL marks the test as failed and returns from this helper; the calling test function goes
    // on with its next statement.
    QFAIL(qPrintable(QStringLiteral("no row for ") + fullName));
}

// Gives the four fields that the form insists on a value it accepts. The document number is also
// the key by which tests find the saved row, so a test that saves two guests has to overwrite it
// for at least one of them.
void fillRequired(QDialog* dialog)
{
    // The blanks around the name are deliberate: addGuestChecksAndDefaults expects "Ana" in the
    // table, which shows that the form trims what was typed.
    Screens::child<QLineEdit>(dialog, QStringLiteral("firstNameField"))->setText(QStringLiteral(" Ana "));
    Screens::child<QLineEdit>(dialog, QStringLiteral("lastNameField"))->setText(QStringLiteral("Pérez"));
    Screens::child<QLineEdit>(dialog, QStringLiteral("documentNumberField"))->setText(QStringLiteral("12345678"));
    Screens::child<QLineEdit>(dialog, QStringLiteral("phoneField"))->setText(QStringLiteral("+584145550199"));
}
} // namespace

// QTest runs the private slots as tests. One whose name ends in _data is no test itself but
// supplies the rows for its namesake, which then runs once per row with a new Fixture.
class GuestsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this after each test function and each data row, failed ones included, so no
    // modal dialog stays behind to swallow the clicks of the next one. The test's local Fixture is
    // already destroyed by then.
    void cleanup() { Screens::closeDialogs(); }

    void searchNarrowsOnlyTheDirectory();
    void addGuestChecksAndDefaults();
    void guestFormRefuses_data();
    void guestFormRefuses();
    void birthDateFromThePicker();
    void birthDateFromTheCalendarIsStored();
    void editClearsOptionalFields();
    void editShowsStoredChoices();
    void guardedDelete();
    void refusedWritesAreTold_data();
    void refusedWritesAreTold();
    void rowActionsForAssistiveTechnology();
};

void GuestsScreenTest::searchNarrowsOnlyTheDirectory()
{
    Fixture f;
    // The fixture starts with three guests. The counts of 3 and 2 in the other tests build on this
    // number, so a guest added to the seed changes them too.
    QCOMPARE(list(f)->model()->rowCount(), 3);
    auto* box = Screens::child<QLineEdit>(f.screen, QStringLiteral("guestSearch"));
    // The term is all digits, so the match has to come from a field other than the name that the
    // row displays.
    QTest::keyClicks(box, QStringLiteral("5550122"));
    QTRY_COMPARE(list(f)->model()->rowCount(), 1);
    QCOMPARE(list(f)->model()->index(0, 0).data().toString(), QStringLiteral("Luis Alberto Guerrero"));
    // The search narrows the view's list and leaves the store's list whole.
    QCOMPARE(f.store->guests().size(), 3);
    box->setText(QStringLiteral("nadie"));
    QTRY_VERIFY(Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->isVisible());
    QCOMPARE(Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->text(),
             QStringLiteral("No se encontraron huéspedes registrados"));
    box->findChild<QAction*>(QStringLiteral("clearSearch"))->trigger();
    // Compared without waiting, unlike the typed search above: the clear action has to bring all
    // rows back before trigger() returns.
    QCOMPARE(list(f)->model()->rowCount(), 3);
}

void GuestsScreenTest::addGuestChecksAndDefaults()
{
    Fixture f;
    auto* box = Screens::child<QLineEdit>(f.screen, QStringLiteral("guestSearch"));
    // The search is in force before the guest exists, so the end of the test can show that a newly
    // saved guest passes through it into the list.
    box->setText(QStringLiteral("Pérez"));
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, so the test can still ask about the form
    // after it has closed.
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    QVERIFY(dialog && !dialog->isEdit());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Nuevo Huésped"));
    QCOMPARE(Screens::child<QComboBox>(dialog, QStringLiteral("documentTypeField"))->currentText(), QStringLiteral("V-"));
    QCOMPARE(Screens::child<QLineEdit>(dialog, QStringLiteral("nationalityField"))->text(), QStringLiteral("Venezolana"));
    auto* save = Screens::child<QPushButton>(dialog, QStringLiteral("saveButton"));
    QCOMPARE(save->text(), QStringLiteral("Registrar Huésped"));
    // Saving the untouched form has to mark all four required fields in one go and not stop at the
    // first. The labels are read right after the click, so the check must run within it.
    QTest::mouseClick(save, Qt::LeftButton);
    for (const char* field : {"firstNameFieldError", "lastNameFieldError", "documentNumberFieldError", "phoneFieldError"})
        QCOMPARE(Screens::child<QLabel>(dialog, QString::fromLatin1(field))->text(), QStringLiteral("Requerido"));
    QVERIFY(dialog->isVisible());

    fillRequired(dialog);
    // Blanks are treated in two ways: a blank nationality falls back to the default "Venezolana",
    // while blank allergies are stored as NULL and not as empty text.
    Screens::child<QLineEdit>(dialog, QStringLiteral("nationalityField"))->setText(QStringLiteral("   "));
    Screens::child<QLineEdit>(dialog, QStringLiteral("allergiesField"))->setText(QStringLiteral("  "));
    auto* diet = Screens::child<QComboBox>(dialog, QStringLiteral("dietField"));
    // The entry is picked by the value it stores, not by its label, and that same value is
    // expected in dietary_preference below.
    diet->setCurrentIndex(diet->findData(QStringLiteral("Vegano")));
    Screens::child<QCheckBox>(dialog, QStringLiteral("vipField"))->setChecked(true);
    QTest::mouseClick(save, Qt::LeftButton);
    // Either outcome counts as closed: the form is hidden, or it is already deleted and the
    // QPointer is null. Testing the pointer first avoids a call on a deleted dialog.
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // Read from the table and not from the store, so the checks cover what was really written.
    const QVariantMap row = Ops::row(QStringLiteral("SELECT * FROM guests WHERE document_number = '12345678'"));
    QCOMPARE(row.value(QStringLiteral("first_name")).toString(), QStringLiteral("Ana"));
    QCOMPARE(row.value(QStringLiteral("nationality")).toString(), QStringLiteral("Venezolana"));
    QVERIFY(row.value(QStringLiteral("allergies")).isNull());
    QVERIFY(row.value(QStringLiteral("birth_date")).isNull());
    QCOMPARE(row.value(QStringLiteral("dietary_preference")).toString(), QStringLiteral("Vegano"));
    // The combo box shows "V-", but the dash belongs to the display: the column holds the bare
    // letter.
    QCOMPARE(row.value(QStringLiteral("document_type")).toString(), QStringLiteral("V"));
    QCOMPARE(row.value(QStringLiteral("is_vip")).toInt(), 1);
    // The box keeps its text and the list still follows it.
    QCOMPARE(box->text(), QStringLiteral("Pérez"));
    // Ana Pérez is the one guest who matches the search that was typed before she was added.
    QTRY_COMPARE(list(f)->model()->rowCount(), 1);
}

void GuestsScreenTest::guestFormRefuses_data()
{
    // The object name of the input to overwrite. The label that shows its message has the same
    // name with "Error" appended, so one column serves both lookups.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // Names the guest that the test body saves first: fillRequired supplies "Ana Pérez", the body
    // sets 30999111 and the form's default type gives the "V-". Changing any of these means
    // changing this text.
    const QString duplicate = QStringLiteral("Ya existe el huésped \"Ana Pérez\" con el documento V-30999111.");
    QTest::newRow("blank first name") << "firstNameField" << "   " << "Requerido";
    QTest::newRow("blank last name") << "lastNameField" << " " << "Requerido";
    QTest::newRow("blank document") << "documentNumberField" << "  " << "Requerido";
    // A tab counts as blank just as spaces do.
    QTest::newRow("blank phone") << "phoneField" << "\t" << "Requerido";
    QTest::newRow("same document") << "documentNumberField" << "30999111" << duplicate;
    // The number has to be trimmed before it is compared with the stored ones; otherwise the
    // blanks would let the same document in twice.
    QTest::newRow("same document, blanks around") << "documentNumberField" << " 30999111 " << duplicate;
}

// Blanks are no name, and a second guest with the same identity document is not created: the form
// names the guest who holds it and offers to open him instead.
void GuestsScreenTest::guestFormRefuses()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    Fixture f;
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    fillRequired(dialog);
    // This first guest becomes the holder of the document that the duplicate rows run into.
    Screens::child<QLineEdit>(dialog, QStringLiteral("documentNumberField"))->setText(QStringLiteral("30999111"));
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // Counted after the first save, so any increase found later can come only from the second
    // form.
    const int before = int(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests")));

    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
    dialog = Screens::modal<GuestFormDialog>();
    QVERIFY(dialog);
    fillRequired(dialog);
    // A free number comes first, so that the field under test is the sole reason for a refusal.
    // The order matters: in the duplicate rows the next line overwrites this same field with
    // 30999111.
    Screens::child<QLineEdit>(dialog, QStringLiteral("documentNumberField"))->setText(QStringLiteral("87654321"));
    Screens::child<QLineEdit>(dialog, field)->setText(typed);
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    // A refused save leaves the form open, just as it was before the click, so waiting for "still
    // visible" would succeed at once and prove nothing. The started work is drained first, and
    // only then is the form examined.
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(Screens::child<QLabel>(dialog, field + QStringLiteral("Error"))->text(), error);
    QCOMPARE(int(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests"))), before);
    auto* useExisting = Screens::child<QPushButton>(dialog, QStringLiteral("useExistingGuestButton"));
    // The offer to open the existing guest belongs to the duplicate case; for a blank field there
    // is no such guest to open.
    QCOMPARE(useExisting->isVisible(), error != QLatin1String("Requerido"));
    if (!useExisting->isVisible())
        return;
    QTest::mouseClick(useExisting, Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QPointer<GuestFormDialog> edit;
    // Waits for a form other than the first one, since that one could still be the modal dialog
    // for a moment. If it is already deleted, its QPointer is null and any form found differs from
    // it.
    QTRY_VERIFY((edit = Screens::modal<GuestFormDialog>()) && edit != dialog);
    QVERIFY(edit->isEdit());
    // The edit form shows the stored, trimmed name and not the " Ana " that was typed.
    QCOMPARE(Screens::child<QLineEdit>(edit, QStringLiteral("firstNameField"))->text(), QStringLiteral("Ana"));
}

void GuestsScreenTest::birthDateFromThePicker()
{
    Fixture f;
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    auto* field = Screens::child<QLineEdit>(dialog, QStringLiteral("birthDateField"));
    // The field takes no typing, so the user can set a date just through the picker, with its
    // limits.
    QVERIFY(field->isReadOnly());
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("birthDateButton")), Qt::LeftButton);
    QPointer<QDialog> picker;
    // The guest form is a modal QDialog as well, so the cast alone would accept it. The object
    // name tells the picker from the form underneath.
    QTRY_VERIFY((picker = qobject_cast<QDialog*>(QApplication::activeModalWidget())) &&
                picker->objectName() == QLatin1String("birthDatePicker"));
    // From 1915-01-01 through today, opening 9125 days back.
    auto* calendar = Screens::child<QCalendarWidget>(picker, QStringLiteral("birthDateCalendar"));
    QCOMPARE(calendar->minimumDate(), QDate(1915, 1, 1));
    // The limit follows the fixed test clock, not the machine's date, so the result is the same on
    // any day.
    QCOMPARE(calendar->maximumDate(), Ops::fixedNow().date());
    QCOMPARE(calendar->selectedDate(), Ops::fixedNow().date().addDays(-9125));
    // Cancelled, even after a date was picked: the field stays empty.
    calendar->setSelectedDate(QDate(1990, 5, 17));
    picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    // The pointer becoming null shows that the picker was deleted and not merely hidden. After
    // that the guest form has to be the active modal widget again.
    QTRY_VERIFY(!picker);
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dialog.data()));
    QCOMPARE(field->text(), QString());
}

void GuestsScreenTest::birthDateFromTheCalendarIsStored()
{
    // The real calendar dialog, which deletes itself when it closes.
    Fixture f;
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    auto* field = Screens::child<QLineEdit>(dialog, QStringLiteral("birthDateField"));
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("birthDateButton")), Qt::LeftButton);
    // A plain pointer is enough here because the picker is not touched again after its OK button
    // is clicked.
    QDialog* picker = nullptr;
    QTRY_VERIFY((picker = qobject_cast<QDialog*>(QApplication::activeModalWidget())) &&
                picker->objectName() == QLatin1String("birthDatePicker"));
    // February 29 exists only in leap years such as 1988 (4 × 497), so a date shifted or rebuilt
    // on the way to the table would show up. Field and column both use the year-month-day text.
    Screens::child<QCalendarWidget>(picker, QStringLiteral("birthDateCalendar"))->setSelectedDate(QDate(1988, 2, 29));
    picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QTRY_COMPARE(field->text(), QStringLiteral("1988-02-29"));

    // Filled after the date was chosen; the helper leaves the birth date alone.
    fillRequired(dialog);
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(Ops::row(QStringLiteral("SELECT birth_date FROM guests WHERE document_number = '12345678'"))
                 .value(QStringLiteral("birth_date"))
                 .toString(),
             QStringLiteral("1988-02-29"));

    // Searches ignore accents and case both ways.
    auto* box = Screens::child<QLineEdit>(f.screen, QStringLiteral("guestSearch"));
    for (const QString& search : {QStringLiteral("perez"), QStringLiteral("PÉREZ"), QStringLiteral("Pérez")}) {
        box->setText(search);
        QTRY_COMPARE(list(f)->model()->rowCount(), 1);
    }
}

void GuestsScreenTest::editClearsOptionalFields()
{
    Fixture f;
    // The full record is fetched, since updateGuest receives a whole Guest and the id is needed
    // for the checks at the end.
    Guest carolina = Ops::guestByDocument(*f.store, QStringLiteral("18456723"));
    carolina.allergies = QStringLiteral("Mariscos");
    carolina.specialConditions = QStringLiteral("Silla de ruedas");
    syncAwait(f.store->updateGuest(carolina));
    // The model may follow the store with a delay. Waiting for the tag makes sure that the row,
    // and the form opened from it, start from the new values.
    QTRY_COMPARE(f.screen->model()->index(f.screen->model()->rowOf(carolina.id), 0)
                     .data(GuestTableModel::AllergyTagRole)
                     .toString(),
                 QStringLiteral("Alergia: Mariscos"));

    clickRowButton(f, QStringLiteral("Carolina Mendoza"), true);
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    QVERIFY(dialog && dialog->isEdit());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Editar Ficha de Huésped"));
    QCOMPARE(Screens::child<QLineEdit>(dialog, QStringLiteral("allergiesField"))->text(), QStringLiteral("Mariscos"));
    Screens::child<QLineEdit>(dialog, QStringLiteral("allergiesField"))->clear();
    // Both ways of emptying a field are covered: a lone blank here, cleared inputs around it. Each
    // has to end as NULL.
    Screens::child<QLineEdit>(dialog, QStringLiteral("conditionsField"))->setText(QStringLiteral(" "));
    Screens::child<QPlainTextEdit>(dialog, QStringLiteral("notesField"))->clear();
    Screens::child<QLineEdit>(dialog, QStringLiteral("nationalityField"))->clear();
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // The message is looked up on the main window, because the form that caused it has closed.
    QCOMPARE(MessageBar::currentText(f.window.get()), QStringLiteral("Huésped \"Carolina Mendoza\" actualizado."));
    const QVariantMap row = Ops::row(QStringLiteral("SELECT * FROM guests WHERE id = ?"), {carolina.id});
    QVERIFY(row.value(QStringLiteral("allergies")).isNull());
    QVERIFY(row.value(QStringLiteral("special_conditions")).isNull());
    QVERIFY(row.value(QStringLiteral("notes")).isNull());
    QCOMPARE(row.value(QStringLiteral("nationality")).toString(), QStringLiteral("Venezolana"));
    // An edit must leave the creation time as it was.
    QCOMPARE(row.value(QStringLiteral("created_at")).toString(), carolina.createdAt);
    // The row is looked up by id again, since the save may have rebuilt or reordered the list.
    const QModelIndex index = f.screen->model()->index(f.screen->model()->rowOf(carolina.id), 0);
    // Without allergies the tag is empty text, not a bare "Alergia: " prefix.
    QCOMPARE(index.data(GuestTableModel::AllergyTagRole).toString(), QString());
    QCOMPARE(index.data(GuestTableModel::NotesRole).toString(), QString());
}

void GuestsScreenTest::editShowsStoredChoices()
{
    Fixture f;
    // Stores a diet and a document type that the form has no entry for. They are written by SQL
    // behind the store's back, so loadAll() has to run before the store can hand them to the form.
    Ops::exec(QStringLiteral("UPDATE guests SET dietary_preference = 'Crudivegano', document_type = 'X' "
                             "WHERE document_number = '20987451'"));
    syncAwait(f.store->loadAll());
    const Guest luis = Ops::secondGuest(*f.store);
    GuestFormDialog::openEdit(f.screen, *f.store, luis);
    QPointer<GuestFormDialog> dialog = Screens::modal<GuestFormDialog>();
    auto* diet = Screens::child<QComboBox>(dialog, QStringLiteral("dietField"));
    // The two unknown values are shown differently: the diet falls into the "Otro régimen" entry,
    // whereas the document type selects nothing (index -1).
    QCOMPARE(diet->currentText(), QStringLiteral("Otro régimen"));
    QCOMPARE(Screens::child<QComboBox>(dialog, QStringLiteral("documentTypeField"))->currentIndex(), -1);
    // Saved with no field touched, so any difference in the row comes from the form itself.
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    const QVariantMap row = Ops::row(QStringLiteral("SELECT * FROM guests WHERE id = ?"), {luis.id});
    // The diet is replaced by the entry that was shown, so "Crudivegano" becomes "Otro". The type
    // had no selection, and its stored "X" is kept.
    QCOMPARE(row.value(QStringLiteral("dietary_preference")).toString(), QStringLiteral("Otro"));
    QCOMPARE(row.value(QStringLiteral("document_type")).toString(), QStringLiteral("X"));
}

void GuestsScreenTest::guardedDelete()
{
    Fixture f;
    // Carolina has a reservation, so her deletion is refused, but only after the user has
    // confirmed it: the question comes first, the explanation second.
    clickRowButton(f, QStringLiteral("Carolina Mendoza"), false);
    auto* confirm = Screens::modal<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QVERIFY(confirm->questionText().contains(QStringLiteral("Carolina Mendoza")));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(Screens::modal<DeleteBlockedDialog>());
    QCOMPARE(Screens::modal<DeleteBlockedDialog>()->message(),
             QStringLiteral("No es posible eliminar al huésped \"Carolina Mendoza\" porque posee 1 reservación(es) "
                            "registrada(s) en la tavelo.\n\nPara garantizar la trazabilidad de auditoría e historial "
                            "contable, los huéspedes con estancias pasadas o activas deben conservarse."));
    Screens::closeDialogs();
    // The refusal left the list whole. The dialogs had to be closed first, or the next row click
    // would be blocked by a modal one.
    QCOMPARE(f.store->guests().size(), 3);

    // Emily's deletion goes through, which takes the list from 3 rows to 2.
    clickRowButton(f, QStringLiteral("Emily Carter"), false);
    QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(list(f)->model()->rowCount(), 2);
    QCOMPARE(MessageBar::currentText(f.window.get()), QStringLiteral("Huésped \"Emily Carter\" eliminado correctamente."));
}

void GuestsScreenTest::refusedWritesAreTold_data()
{
    // The SQL event that is made to fail; it also chooses the path through the screen in the test
    // body.
    QTest::addColumn<QString>("event");
    // Just the beginning of the message: the reason is appended to it, and the test checks that
    // something follows.
    QTest::addColumn<QString>("message");
    // Tells whether the form has to stay open. A failed delete has no form, so it is reported on
    // the window.
    QTest::addColumn<bool>("onDialog");
    QTest::newRow("delete") << QStringLiteral("DELETE") << QStringLiteral("Error al eliminar huésped: ") << false;
    QTest::newRow("edit") << QStringLiteral("UPDATE") << QStringLiteral("Error al actualizar huésped: ") << true;
    QTest::newRow("new guest") << QStringLiteral("INSERT") << QStringLiteral("Error al registrar huésped: ") << true;
}

// The file refuses the write: the list stays as stored and the user reads why (on the form, which
// stays open with its entries, for a save).
void GuestsScreenTest::refusedWritesAreTold()
{
    QFETCH(QString, event);
    QFETCH(QString, message);
    QFETCH(bool, onDialog);
    Fixture f;
    // The SQLite trigger aborts every statement of the chosen kind on the table, so the failure
    // comes from the database and passes through the real error path. It is created after the
    // fixture, whose own inserts are done by then.
    Ops::exec(QStringLiteral("CREATE TRIGGER refuse_guests BEFORE %1 ON guests BEGIN SELECT RAISE(ABORT, 'refused'); END")
                  .arg(event));
    // The widget whose message bar is read: the window for a delete, replaced below by the form
    // for a save.
    QWidget* told = f.window.get();
    if (event == QStringLiteral("DELETE")) {
        clickRowButton(f, QStringLiteral("Emily Carter"), false);
        QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->confirmButton(), Qt::LeftButton);
    } else {
        if (event == QStringLiteral("UPDATE")) {
            // The form is saved unchanged, and the case relies on that still issuing an UPDATE.
            clickRowButton(f, QStringLiteral("Emily Carter"), true);
        } else {
            QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newGuestButton")), Qt::LeftButton);
            fillRequired(Screens::modal<GuestFormDialog>());
        }
        told = Screens::modal<GuestFormDialog>();
        QVERIFY(told);
        QTest::mouseClick(Screens::child<QPushButton>(told, QStringLiteral("saveButton")), Qt::LeftButton);
    }
    // On a timeout the text actually shown is printed, which tells a wrong message from a missing
    // one.
    QTRY_VERIFY2(MessageBar::currentText(told).startsWith(message), qPrintable(MessageBar::currentText(told)));
    QVERIFY(MessageBar::currentText(told).size() > message.size());
    if (onDialog)
        QVERIFY(told->isVisible());
    // The refused write may not show in the store or in the view: no guest gone, none added.
    QCOMPARE(f.store->guests().size(), 3);
    QCOMPARE(list(f)->model()->rowCount(), 3);
}

void GuestsScreenTest::rowActionsForAssistiveTechnology()
{
    Fixture f;
    QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list(f));
    QVERIFY(listFace);
    QCOMPARE(listFace->role(), QAccessible::List);
    QCOMPARE(listFace->childCount(), 3);
    // Finds a row by the start of its accessible name, because the name goes on with further
    // details after the guest's. Gives null when no row fits, so callers check before use.
    const auto rowOf = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < listFace->childCount(); ++i) {
            QAccessibleInterface* row = listFace->child(i);
            if (row && row->text(QAccessible::Name).startsWith(name))
                return row;
        }
        return nullptr;
    };

    // Each row is a list item named after its guest, with the drawn buttons as its actions.
    QAccessibleInterface* carolina = rowOf(QStringLiteral("Carolina Mendoza"));
    QVERIFY(carolina);
    QCOMPARE(carolina->role(), QAccessible::ListItem);
    QCOMPARE(carolina->parent(), listFace);
    // indexOfChild and child have to undo each other, as assistive tools walk the tree both ways.
    QCOMPARE(listFace->child(listFace->indexOfChild(carolina)), carolina);
    QAccessibleActionInterface* actions = carolina->actionInterface();
    QVERIFY(actions);
    // The order is part of the check: edit first, then delete. The same texts are the keys passed
    // to doAction below.
    QCOMPARE(actions->actionNames(), QStringList({QStringLiteral("Editar Huésped"), QStringLiteral("Eliminar Huésped")}));

    // The name holds all the row shows, also what the row cuts: nationality and notes included.
    const Guest stored = *std::find_if(f.store->guests().cbegin(), f.store->guests().cend(),
                                       [](const Guest& g) { return g.fullName() == QStringLiteral("Carolina Mendoza"); });
    const QString name = carolina->text(QAccessible::Name);
    QVERIFY2(name.contains(stored.nationality), qPrintable(name));
    QVERIFY2(name.contains(stored.phone), qPrintable(name));
    // Notes are optional, so the check applies when the stored guest has some.
    if (stored.notes && !stored.notes->isEmpty())
        QVERIFY2(name.contains(*stored.notes), qPrintable(name));

    // Invoked twice (the form is modal to the mouse, not to assistive technology), it opens one form.
    actions->doAction(QStringLiteral("Editar Huésped"));
    QPointer<GuestFormDialog> edit;
    QTRY_VERIFY((edit = Screens::modal<GuestFormDialog>()));
    actions->doAction(QStringLiteral("Editar Huésped"));
    // The forms are counted below the window, so a second one opened by the repeated action would
    // be found even if it were not the active one.
    QCOMPARE(f.window->findChildren<GuestFormDialog*>().size(), 1);
    QVERIFY(edit->isEdit());
    QCOMPARE(Screens::child<QLineEdit>(edit, QStringLiteral("firstNameField"))->text(), QStringLiteral("Carolina"));
    Screens::closeDialogs();

    actions->doAction(QStringLiteral("Eliminar Huésped"));
    QTRY_VERIFY(Screens::modal<ConfirmDeleteDialog>());
    QVERIFY(Screens::modal<ConfirmDeleteDialog>()->questionText().contains(QStringLiteral("Carolina Mendoza")));
    Screens::closeDialogs();

    // The rows follow the search: the one row left is the guest found, and its actions act on him.
    Screens::child<QLineEdit>(f.screen, QStringLiteral("guestSearch"))->setText(QStringLiteral("emily"));
    // The interface obtained at the start is still used: its child count has to follow the model.
    QTRY_COMPARE(listFace->childCount(), 1);
    // Fetched anew, because child 0 now stands for a different guest than before the search.
    QAccessibleInterface* emily = listFace->child(0);
    QVERIFY(emily->text(QAccessible::Name).startsWith(QStringLiteral("Emily Carter")));
    emily->actionInterface()->doAction(QStringLiteral("Eliminar Huésped"));
    QTRY_VERIFY(Screens::modal<ConfirmDeleteDialog>());
    QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->confirmButton(), Qt::LeftButton);
    // The store drops from 3 guests to 2, while the list, still searching for "emily", goes from 1
    // row to none. The list is compared without waiting, so it must already be up to date when the
    // store is.
    QTRY_COMPARE(f.store->guests().size(), 2);
    QCOMPARE(listFace->childCount(), 0);
}

// The include that follows pulls in the moc output, needed because a class with Q_OBJECT is
// declared in a .cpp file.
TAVELO_TEST(GuestsScreenTest)
#include "GuestsScreenTest.moc"
