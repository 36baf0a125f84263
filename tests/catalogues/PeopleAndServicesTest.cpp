/*
 * Drives the services and staff screens the way a user does: open the screen, press a button in a
 * row, fill the dialog, then compare the message, the row and the store's list. Records with
 * irregular texts are written straight through the store first, so the tests show where those
 * texts are tidied: on the row they appear as stored, and the edit dialog replaces them when it
 * saves. Results that arrive after a click are polled with the QTRY macros or awaited by draining
 * started work.
 */
#include "CatalogueFixture.h"

#include "models/FormRules.h"
#include "providers/CatalogueRules.h"
#include "screens/masters/ServiceDialog.h"
#include "screens/masters/ServicesScreen.h"
#include "screens/masters/StaffDialog.h"
#include "screens/masters/StaffPhoto.h"
#include "screens/masters/StaffScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Catalogues;

// Apart from the normalisers pair, each slot builds its own Environment and sets up the records it
// changes, so none depends on what an earlier slot left in its variables.
class PeopleAndServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalisers_data();
    void normalisers();
    void serviceRowAndEdit();
    void serviceDeleteUnused();
    void failedDeleteIsShown();
    void staffSearchNarrows();
    void staffListKeepsItsSearch();
    void staffCataloguePositionCopiesPay();
    void staffCustomPositionCreatesPosition();
    void staffEditNormalisesAndPhoto();
    void staffActiveCannotBeDeleted();
};

void PeopleAndServicesTest::normalisers_data()
{
    // Each text goes through both normalisers, so a text that suits one of them usually shows the
    // other's fallback: "Otros Servicios" for the category, "Por Servicio" for the pricing.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("pricing");
    QTest::newRow("exact ignoring case") << u"lavandería"_s << u"Lavandería"_s << u"Por Servicio"_s;
    QTest::newRow("keywords") << u"Alquileres"_s << u"Alquileres & Equipos"_s << u"Por Servicio"_s;
    // The bracketed minutes are dropped and the plain mode remains, while the category finds
    // nothing to match and falls back.
    QTest::newRow("mode with minutes") << u"Por Sesión (45 min)"_s << u"Otros Servicios"_s << u"Por Sesión"_s;
    QTest::newRow("exact mode") << u"por hora"_s << u"Otros Servicios"_s << u"Por Hora"_s;
    // Compare with the next row: "lancha" in small letters matches nothing, while "Lancha" does.
    // Whole names ignore case, as "lavandería" shows, but keywords do not.
    QTest::newRow("keywords keep case") << u"paseo en lancha"_s << u"Otros Servicios"_s << u"Por Servicio"_s;
    // Several words compete here, and the expected values fix which one wins: the boats category
    // and the group price, whatever "Spa" or "Día" might suggest.
    QTest::newRow("order decides") << u"Tour Spa Lancha Día"_s << u"Tours & Lanchas"_s << u"Por Grupo / Lancha"_s;
    QTest::newRow("general") << u"General"_s << u"Otros Servicios"_s << u"Por Servicio"_s;
    // Not a whole category name and, in small letters, not a keyword either, so it falls back.
    // serviceRowAndEdit relies on this same result.
    QTest::newRow("tours") << u"tours"_s << u"Otros Servicios"_s << u"Por Servicio"_s;
}

void PeopleAndServicesTest::normalisers()
{
    QFETCH(QString, text);
    QFETCH(QString, category);
    QFETCH(QString, pricing);
    QCOMPARE(CatalogueRules::normalizeServiceCategory(text), category);
    QCOMPARE(CatalogueRules::normalizeServicePricing(text), pricing);
}

void PeopleAndServicesTest::serviceRowAndEdit()
{
    Environment env;
    // Category and pricing are given as loose texts through the store, which keeps them as they
    // are; the badge below still reads "tours".
    NewService tour;
    tour.name = u"Paseo a Los Testigos"_s;
    tour.category = u"tours"_s;
    tour.pricingType = u"por hora"_s;
    tour.priceUsd = 45.0;
    syncAwait(env.store->catalogues().addService(tour));
    auto* screen = env.show<ServicesScreen>();
    const auto stored = find(env.store->catalogues().services(), [&](const ServiceModel& s) { return s.name == tour.name; });
    QVERIFY(stored);
    CatalogueRow* row = screen->rowFor(stored->id);
    QCOMPARE(row->findChild<QLabel*>(u"priceTop"_s)->text(), u"$45.00"_s);
    // The amount follows from a rate of 42.5 per dollar in the test data: 45.00 × 42.5 = 1912.50.
    // Another rate in the fixture would change this text.
    QCOMPARE(row->findChild<QLabel*>(u"priceBottom"_s)->text(), u"Bs. 1912.50"_s);
    QCOMPARE(row->findChild<QLabel*>(u"badge"_s)->text(), u"tours"_s);

    click(rowButton(row, u"editButton"_s));
    auto* dialog = env.dialog<ServiceDialog>();
    QVERIFY(dialog);
    // The dialog already shows the tidied mode for the stored "por hora", before anything is
    // saved.
    QCOMPARE(dialog->findChild<QComboBox*>(u"pricingField"_s)->currentText(), u"Por Hora"_s);
    // A decimal comma must be refused with a hint and not read as 1250 or 12. The dialog stays
    // open, so the same field can then be corrected to "12.50".
    setText(dialog, u"costField"_s, u"12,50"_s);
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"costField"_s)),
             u"Escriba un número con punto decimal (ej. 45.50)"_s);
    setText(dialog, u"costField"_s, u"12.50"_s);
    submit(dialog);
    QCOMPARE(env.message(), u"Servicio \"Paseo a Los Testigos\" actualizado."_s);
    const auto saved = find(env.store->catalogues().services(), [&](const ServiceModel& s) { return s.id == stored->id; });
    // Saving replaces "tours" with the fallback category although the user touched nothing but the
    // cost; the commission, also untouched, must come through unchanged.
    QCOMPARE(saved->category, u"Otros Servicios"_s);
    QCOMPARE(saved->pricingType, u"Por Hora"_s);
    QCOMPARE(saved->costUsd, 12.5);
    QCOMPARE(saved->commissionPercentage, stored->commissionPercentage);
}

namespace {
// Opens the services screen and confirms the delete of the laundry service; `laundry` stays empty
// when a step fails.
void confirmLaundryDelete(Environment& env, ServicesScreen*& screen, std::optional<ServiceModel>& laundry)
{
    // Results go out through references because QVERIFY needs a function that returns void. On
    // failure it leaves just this helper, not the test, which is why callers check `laundry`
    // again.
    screen = env.show<ServicesScreen>();
    const auto found = find(env.store->catalogues().services(),
                            [](const ServiceModel& s) { return s.name == u"Servicio de Lavandería Express"_s; });
    QVERIFY(found);
    click(rowButton(screen->rowFor(found->id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    click(confirm->confirmButton());
    // Set last, so a value here means that the confirm button was reached and clicked. The outcome
    // of the delete is left for the caller to wait for.
    laundry = *found;
}
} // namespace

void PeopleAndServicesTest::serviceDeleteUnused()
{
    Environment env;
    ServicesScreen* screen = nullptr;
    std::optional<ServiceModel> laundry;
    confirmLaundryDelete(env, screen, laundry);
    QVERIFY(laundry);
    // The delete ends some time after the click, so both the message and the vanished row are
    // polled.
    QTRY_COMPARE(env.message(), u"Servicio \"Servicio de Lavandería Express\" eliminado correctamente."_s);
    QTRY_VERIFY(!screen->rowFor(laundry->id));
}

// The file refuses the delete: the user reads why, and the row stays.
void PeopleAndServicesTest::failedDeleteIsShown()
{
    Environment env;
    // The trigger makes SQLite abort a DELETE on this table, which produces a real database error.
    // It must be in place before the confirmation is clicked.
    exec(u"CREATE TRIGGER refuse_delete BEFORE DELETE ON services BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    ServicesScreen* screen = nullptr;
    std::optional<ServiceModel> laundry;
    confirmLaundryDelete(env, screen, laundry);
    QVERIFY(laundry);
    // Only the start is compared, because the rest carries the reason for the failure.
    QTRY_VERIFY2(env.message().startsWith(u"Error al eliminar servicio: "_s), qPrintable(env.message()));
    QVERIFY(screen->rowFor(laundry->id));
    QVERIFY(find(env.store->catalogues().services(), [&](const ServiceModel& s) { return s.id == laundry->id; }));
}

void PeopleAndServicesTest::staffSearchNarrows()
{
    Environment env;
    auto* screen = env.show<StaffScreen>();
    const qsizetype all = screen->rows().size();
    // With a single employee, narrowing to one row would prove nothing.
    QVERIFY(all > 1);
    auto* search = screen->findChild<QLineEdit*>(u"searchField"_s);
    QTest::keyClicks(search, u"Marcano"_s);
    QTRY_COMPARE(screen->rows().size(), 1);
    QCOMPARE(search->text(), u"Marcano"_s);
    search->clear();
    QTRY_COMPARE(screen->rows().size(), all);
    // A search without matches has to show the empty text, not a blank list.
    QTest::keyClicks(search, u"zzzz"_s);
    QTRY_VERIFY(screen->showsEmptyText());
}

// A write while a search is shown reads the list back with that search; a screen built again
// shows the search in its box beside the rows it narrowed, and a full load clears both.
void PeopleAndServicesTest::staffListKeepsItsSearch()
{
    Environment env;
    auto* screen = env.show<StaffScreen>();
    const qsizetype all = screen->rows().size();
    auto* search = screen->findChild<QLineEdit*>(u"searchField"_s);
    QTest::keyClicks(search, u"Marcano"_s);
    QTRY_COMPARE(screen->rows().size(), 1);

    // The store's list is itself narrowed by the search, so first() is the employee that matched
    // "Marcano". Changing the phone leaves that match intact, and the list read back still has one
    // entry.
    StaffModel edited = env.store->catalogues().staff().first();
    edited.phone = u"+584140000000"_s;
    syncAwait(env.store->catalogues().updateStaff(edited));
    QCOMPARE(env.store->catalogues().staff().size(), 1);
    QTRY_COMPARE(screen->rows().size(), 1);
    QCOMPARE(search->text(), u"Marcano"_s);

    // Another section and back: a new screen over the same store.
    auto* again = env.show<StaffScreen>();
    QCOMPARE(again->findChild<QLineEdit*>(u"searchField"_s)->text(), u"Marcano"_s);
    QCOMPARE(again->rows().size(), 1);

    // Loading everything again drops the search from the store, so the next screen starts with an
    // empty box and the full number of rows.
    syncAwait(env.store->loadAll());
    auto* afterLoad = env.show<StaffScreen>();
    QCOMPARE(afterLoad->findChild<QLineEdit*>(u"searchField"_s)->text(), QString());
    QCOMPARE(afterLoad->rows().size(), all);
}

void PeopleAndServicesTest::staffCataloguePositionCopiesPay()
{
    Environment env;
    JobPositionModel guide;
    RecordStamp::asNew(guide);
    // The leading "AAA" is meant to put this title ahead of the others, since the dialog
    // preselects the first one.
    guide.title = u"AAA Guía Turístico"_s;
    guide.baseSalary = 333.0;
    guide.salaryType = u"Quincenal"_s;
    syncAwait(env.store->catalogues().addJobPosition(guide));
    auto* screen = env.show<StaffScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<StaffDialog>();
    QVERIFY(dialog);
    // The first title is chosen at opening and lends its pay.
    QCOMPARE(dialog->positionText(), guide.title);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"salaryField"_s)->text(), u"333.00"_s);
    QCOMPARE(dialog->findChild<QComboBox*>(u"payModeField"_s)->currentData().toString(), u"Quincenal"_s);
    // The literal date holds as long as the test environment fixes the current day; with the real
    // date it would fail on any other day.
    QCOMPARE(dialog->findChild<QLineEdit*>(u"hireDateField"_s)->text(), u"2026-06-10"_s);
    // isVisibleTo asks whether the field would show once the dialog does, so the answer does not
    // depend on the dialog's own visibility.
    QVERIFY(!dialog->findChild<QLineEdit*>(u"customPositionField"_s)->isVisibleTo(dialog));
}

void PeopleAndServicesTest::staffCustomPositionCreatesPosition()
{
    Environment env;
    auto* screen = env.show<StaffScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<StaffDialog>();
    QVERIFY(dialog);
    auto* position = dialog->findChild<QComboBox*>(u"positionField"_s);
    // The last entry is the one for a position typed by hand. setCurrentIndex does not emit
    // activated, which Qt reserves for a user's choice, so the signal is emitted explicitly.
    position->setCurrentIndex(position->count() - 1);
    Q_EMIT position->activated(position->count() - 1);
    auto* custom = dialog->findChild<QLineEdit*>(u"customPositionField"_s);
    QVERIFY(custom->isVisibleTo(dialog));
    QCOMPARE(custom->text(), QString());
    setText(dialog, u"firstNameField"_s, u"Ana"_s);
    setText(dialog, u"lastNameField"_s, u"Rivas"_s);
    setText(dialog, u"docNumberField"_s, u"12345678"_s);
    setText(dialog, u"phoneField"_s, u"+584140000000"_s);
    // Submitted with the custom title still blank, to show that choosing the entry makes that
    // field mandatory.
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QCOMPARE(dialog->messageFor(custom), u"Requerido"_s);
    QTest::keyClicks(custom, u"Sommelier"_s);
    setText(dialog, u"salaryField"_s, u"410"_s);
    submit(dialog);
    // The new position takes its base salary from the pay entered for the employee, 410, and gets
    // "Operaciones" as department although the test entered none.
    const auto created =
        find(env.store->catalogues().jobPositions(), [](const JobPositionModel& p) { return p.title == u"Sommelier"_s; });
    QVERIFY(created);
    QCOMPARE(created->department, u"Operaciones"_s);
    QCOMPARE(created->baseSalary, 410.0);
    QVERIFY(find(env.store->catalogues().staff(), [](const StaffModel& s) { return s.roleTitle == u"Sommelier"_s; }));
}

void PeopleAndServicesTest::staffEditNormalisesAndPhoto()
{
    Environment env;
    // Gives the employee an unknown document type, a pay label instead of its stored value, a
    // status in capitals and a photo path that leads nowhere. The dialog has to cope with all
    // four.
    StaffModel odd = env.store->catalogues().staff().first();
    odd.docType = u"x"_s;
    odd.salaryType = u"Por Comisión"_s;
    odd.status = u"ACTIVE"_s;
    odd.photoPath = u"/nonexistent/photo.png"_s;
    syncAwait(env.store->catalogues().updateStaff(odd));
    auto* screen = env.show<StaffScreen>();
    CatalogueRow* row = screen->rowFor(odd.id);
    QVERIFY(row);
    // A photo that cannot be loaded leaves the avatar with the initial of the first name.
    QCOMPARE(row->findChild<QLabel*>(u"avatar"_s)->text(), StaffPhoto::initial(odd.firstName));
    click(rowButton(row, u"editButton"_s));
    auto* dialog = env.dialog<StaffDialog>();
    QVERIFY(dialog);
    // The unknown "x" falls back to "V". For pay, the label "Por Comisión" is what the user sees,
    // while "Comisión" is what gets saved further down.
    QCOMPARE(dialog->findChild<QComboBox*>(u"docTypeField"_s)->currentData().toString(), u"V"_s);
    QCOMPARE(dialog->findChild<QComboBox*>(u"payModeField"_s)->currentText(), u"Por Comisión"_s);
    QCOMPARE(dialog->findChild<QComboBox*>(u"statusField"_s)->currentData().toString(), u"active"_s);

    // A real picture chosen through the file chooser.
    QTemporaryDir pictures;
    // The folder is deleted when `pictures` goes out of scope, so it has to live until the row has
    // shown the photo at the end of the test.
    const QString picture = QDir(pictures.path()).filePath(u"cara.png"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    click(dialog->findChild<QPushButton*>(u"photoButton"_s));
    auto* chooser = dialog->findChild<QFileDialog*>(u"photoChooser"_s);
    QVERIFY(chooser);
    // Emitting the signal stands in for the user's pick in the chooser, which is then closed with
    // reject(); the chosen path must survive that.
    Q_EMIT chooser->fileSelected(picture);
    chooser->reject();
    QCOMPARE(dialog->photoPath(), std::optional<QString>(picture));
    QVERIFY(dialog->findChild<QToolButton*>(u"avatarButton"_s)->property("showsPhoto").toBool());
    submit(dialog);
    const auto saved = find(env.store->catalogues().staff(), [&](const StaffModel& s) { return s.id == odd.id; });
    QCOMPARE(saved->docType, u"V"_s);
    QCOMPARE(saved->salaryType, u"Comisión"_s);
    QCOMPARE(saved->status, u"active"_s);
    QCOMPARE(saved->photoPath, std::optional<QString>(picture));
    QCOMPARE(env.message(), u"Empleado \"%1 %2\" actualizado correctamente."_s.arg(odd.firstName, odd.lastName));
    // The row is looked up again on each poll, because the list may be rebuilt after the save and
    // the earlier `row` pointer would then be stale. The null check covers the moment in between.
    QTRY_VERIFY(screen->rowFor(odd.id) &&
                screen->rowFor(odd.id)->findChild<QLabel*>(u"avatar"_s)->property("showsPhoto").toBool());
}

void PeopleAndServicesTest::staffActiveCannotBeDeleted()
{
    Environment env;
    auto* screen = env.show<StaffScreen>();
    const StaffModel employee = env.store->catalogues().staff().first();
    // States the precondition: the refusal below depends on this employee being active.
    QCOMPARE(employee.status, u"active"_s);
    click(rowButton(screen->rowFor(employee.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    click(confirm->confirmButton());
    // The confirmation can be accepted as usual; the refusal comes afterwards in a second dialog,
    // which is polled for.
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    QVERIFY(env.dialog<DeleteBlockedDialog>()->message().startsWith(
        u"El empleado \"%1 %2\" se encuentra actualmente en estado Activo."_s.arg(employee.firstName,
                                                                                  employee.lastName)));
    // A blocked delete must also leave the employee in the store, not just show the dialog.
    QVERIFY(find(env.store->catalogues().staff(), [&](const StaffModel& s) { return s.id == employee.id; }));
}

TAVELO_TEST(PeopleAndServicesTest)
#include "PeopleAndServicesTest.moc"
