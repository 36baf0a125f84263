/*
 * Exercises the seasons screen and its dialog from the user's side: listing, adding, editing,
 * cancelling and deleting, with the results read back from the store or straight from the table.
 * Each test builds its own environment with three seasons, which is why the counts 3 and 4 recur.
 * A season is either a date range or a set of recurring days, and several tests check that only
 * the fields of the chosen type are stored. Saves and deletions finish later than the click, so
 * the tests wait with submit, a drain or a QTRY check before they compare.
 */
#include "CatalogueFixture.h"

#include "models/FormRules.h"
#include "screens/masters/SeasonDialog.h"
#include "screens/masters/SeasonsScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/DatePickerField.h"
#include "widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace Catalogues;

class SeasonsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsSeasonsInStoreOrder();
    void newSeasonProposesCodeAndSavesDefaults();
    void requiredFieldsBlockSaving_data();
    void requiredFieldsBlockSaving();
    void recurringDaysKeepLastChip();
    void editStoresOnlyChosenTypeAndKeepsIdentity();
    void cancelSavesNothing();
    void deleteRefusedWithStoreMessage();
    void deleteAllowedShowsFeminineMessage();
};

void SeasonsScreenTest::listsSeasonsInStoreOrder()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    const QList<CatalogueRow*> rows = screen->rows();
    // Sizes are compared first because the loop indexes the stored list by row number.
    QCOMPARE(rows.size(), env.store->catalogues().seasons().size());
    for (int index = 0; index < rows.size(); ++index)
        QCOMPARE(rows.at(index)->recordId(), env.store->catalogues().seasons().at(index).id);
    QVERIFY(!screen->showsEmptyText());
    QCOMPARE(rowButton(rows.first(), u"editButton"_s)->toolTip(), u"Editar Temporada"_s);
    QCOMPARE(rowButton(rows.first(), u"deleteButton"_s)->accessibleName(), u"Eliminar Temporada"_s);
}

void SeasonsScreenTest::newSeasonProposesCodeAndSavesDefaults()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    // Three seasons are stored, so the proposed code ends in 4. The proposed range runs seven days
    // from its start, 10 to 17 June.
    QCOMPARE(env.store->catalogues().seasons().size(), 3);
    click(screen->addButton());
    auto* dialog = env.dialog<SeasonDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"codeField"_s)->text(), u"TEMP-2026-4"_s);
    QCOMPARE(dialog->findChild<DatePickerField*>(u"startDateField"_s)->date(), QDate(2026, 6, 10));
    QCOMPARE(dialog->findChild<DatePickerField*>(u"endDateField"_s)->date(), QDate(2026, 6, 17));
    // Two entries are typed to be corrected on saving: the blanks around the name are dropped, and
    // the priority 2.5, not being a whole number, is stored as 10.
    setText(dialog, u"nameField"_s, u"  Vacaciones  "_s);
    setText(dialog, u"priorityField"_s, u"2.5"_s);
    submit(dialog);

    const auto saved = find(env.store->catalogues().seasons(), [](const SeasonModel& s) { return s.code == u"TEMP-2026-4"_s; });
    QVERIFY(saved);
    QCOMPARE(saved->name, u"Vacaciones"_s);
    QCOMPARE(saved->priority, 10);
    QCOMPARE(saved->type, u"date_range"_s);
    QCOMPARE(saved->startDate, std::optional<QString>(u"2026-06-10"_s));
    QCOMPARE(saved->endDate, std::optional<QString>(u"2026-06-17"_s));
    // A date range leaves the days of the week unset, the reverse of what a recurring season
    // stores.
    QVERIFY(!saved->daysOfWeek);
    QVERIFY(saved->isActive);
    QCOMPARE(saved->createdAt, saved->updatedAt);
    // The screen follows the store without being rebuilt.
    QTRY_VERIFY(screen->rowFor(saved->id));
    QCOMPARE(screen->rowFor(saved->id)->secondaryLabel()->text(), u"Sin notas adicionales"_s);
    const QVariantMap row = Catalogues::row(u"SELECT is_synced FROM seasons WHERE id = ?"_s, {saved->id});
    QCOMPARE(row.value(u"is_synced"_s).toInt(), 0);
}

void SeasonsScreenTest::requiredFieldsBlockSaving_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("recurring");
    QTest::addColumn<QString>("codeMessage");
    QTest::addColumn<QString>("nameMessage");
    QTest::addColumn<QString>("endMessage");

    const QDate day(2026, 7, 1);
    const QString none;
    const QString required = u"Requerido"_s;
    const QString reversed = u"La fecha de fin no puede ser anterior a la de inicio"_s;
    // Both messages are expected from a single press: the code's failure does not hide the name's.
    QTest::newRow("empty code and name") << QString() << QString() << day << day.addDays(7) << false << required
                                         << required << none;
    // Blanks would store an empty name that sorts first and takes the season of its dates.
    QTest::newRow("blanks") << u"   "_s << u"   "_s << day << day.addDays(7) << false << required << required << none;
    // The end falls on 30 June, one day before the start.
    QTest::newRow("end before start") << u"T-1"_s << u"Alta"_s << day << day.addDays(-1) << false << none << none
                                      << reversed;
    // The limit case of the order rule: an end equal to the start is accepted as a season of one
    // day.
    QTest::newRow("one-day range") << u"T-1"_s << u"Alta"_s << day << day << false << none << none << none;
    // The same reversed dates as above raise no message once the season is recurring, since its
    // dates are not stored.
    QTest::newRow("reversed dates of a recurring season are not saved") << u"T-1"_s << u"Alta"_s << day
                                                                        << day.addDays(-1) << true << none << none
                                                                        << none;
}

void SeasonsScreenTest::requiredFieldsBlockSaving()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, recurring);
    QFETCH(QString, codeMessage);
    QFETCH(QString, nameMessage);
    QFETCH(QString, endMessage);
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<SeasonDialog>();
    QVERIFY(dialog);
    setText(dialog, u"codeField"_s, code);
    setText(dialog, u"nameField"_s, name);
    auto* startField = dialog->findChild<DatePickerField*>(u"startDateField"_s);
    auto* endField = dialog->findChild<DatePickerField*>(u"endDateField"_s);
    startField->setDate(start);
    endField->setDate(end);
    // The type is switched after the dates are set, so the dialog already holds a reversed range
    // when it becomes recurring.
    if (recurring)
        click(dialog->findChild<QRadioButton*>(u"recurringRadio"_s));
    // Three empty messages mean the entries are valid: the save must go through and take the count
    // from 3 to 4.
    if (codeMessage.isEmpty() && nameMessage.isEmpty() && endMessage.isEmpty()) {
        submit(dialog);
        QCOMPARE(env.store->catalogues().seasons().size(), 4);
        return;
    }
    click(dialog->primaryButton());
    // Lets any save the press may have started finish first; otherwise the count at the end could
    // still be 3 only because a write was pending.
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"codeField"_s)), codeMessage);
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"nameField"_s)), nameMessage);
    QCOMPARE(dialog->messageFor(endField), endMessage);
    QCOMPARE(env.store->catalogues().seasons().size(), 3);
}

void SeasonsScreenTest::recurringDaysKeepLastChip()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<SeasonDialog>();
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, u"Fines"_s);
    click(dialog->findChild<QRadioButton*>(u"recurringRadio"_s));
    // A recurring season starts with days 5, 6 and 7 chosen.
    QVERIFY(dialog->findChild<QPushButton*>(u"dayChip5"_s)->isChecked());
    QVERIFY(!dialog->findChild<QPushButton*>(u"dayChip1"_s)->isChecked());
    click(dialog->findChild<QPushButton*>(u"dayChip1"_s));
    // The days are kept in the order they were pressed, not sorted, so day 1 comes last.
    QCOMPARE(dialog->days(), (QList<int>{5, 6, 7, 1}));
    // Pressing a checked chip takes its day out, which leaves day 1 alone. The press after the
    // loop tries to take out that one too and must change nothing, so a recurring season cannot
    // end up without days.
    for (const int day : {5, 6, 7})
        click(dialog->findChild<QPushButton*>(u"dayChip%1"_s.arg(day)));
    click(dialog->findChild<QPushButton*>(u"dayChip1"_s));
    QCOMPARE(dialog->days(), QList<int>{1});
    QVERIFY(dialog->findChild<QPushButton*>(u"dayChip1"_s)->isChecked());
    submit(dialog);
    const auto saved = find(env.store->catalogues().seasons(), [](const SeasonModel& s) { return s.name == u"Fines"_s; });
    QVERIFY(saved);
    // Days are stored as text, a single one without a separator; the untouched default is stored
    // as 5,6,7 in the edit test.
    QCOMPARE(saved->daysOfWeek, std::optional<QString>(u"1"_s));
    // The dialog proposed dates when it opened, yet none are stored once the type is recurring.
    QVERIFY(!saved->startDate && !saved->endDate);
}

void SeasonsScreenTest::editStoresOnlyChosenTypeAndKeepsIdentity()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    const auto range = find(env.store->catalogues().seasons(), [](const SeasonModel& s) { return s.type == u"date_range"_s; });
    QVERIFY(range);
    // Time stands still in the environment, so the clock is moved on an hour; without that the new
    // update stamp could equal the old one and the last check would prove nothing.
    env.clock.set(fixedNow().addSecs(3600));
    click(rowButton(screen->rowFor(range->id), u"editButton"_s));
    auto* dialog = env.dialog<SeasonDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->primaryButton()->text(), u"Guardar Cambios"_s);
    // An edit shows the stored code instead of proposing a new one.
    QCOMPARE(dialog->findChild<QLineEdit*>(u"codeField"_s)->text(), range->code);
    click(dialog->findChild<QRadioButton*>(u"recurringRadio"_s));
    dialog->findChild<QCheckBox*>(u"activeSwitch"_s)->setChecked(false);
    submit(dialog);

    const auto saved = find(env.store->catalogues().seasons(), [&](const SeasonModel& s) { return s.id == range->id; });
    QVERIFY(saved);
    QCOMPARE(saved->type, u"recurring_days"_s);
    // No chip was pressed: switching the type is enough to store the default days, and the old
    // dates are cleared with it.
    QCOMPARE(saved->daysOfWeek, std::optional<QString>(u"5,6,7"_s));
    QVERIFY(!saved->startDate && !saved->endDate);
    QVERIFY(!saved->isActive);
    // The creation stamp must survive the edit; only the update stamp moves.
    QCOMPARE(saved->createdAt, range->createdAt);
    QVERIFY(saved->updatedAt != range->updatedAt);
}

void SeasonsScreenTest::cancelSavesNothing()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    const SeasonModel first = env.store->catalogues().seasons().first();
    // Both ways out of the dialog are tried on the same season, each after changing its name and
    // its type.
    for (const QString& button : {u"cancelButton"_s, u"closeButton"_s}) {
        click(rowButton(screen->rowFor(first.id), u"editButton"_s));
        auto* dialog = env.dialog<SeasonDialog>();
        QVERIFY(dialog);
        setText(dialog, u"nameField"_s, u"Otro"_s);
        click(dialog->findChild<QRadioButton*>(u"recurringRadio"_s));
        QPointer<SeasonDialog> open(dialog);
        click(dialog->findChild<QAbstractButton*>(button));
        // Waits until the dialog is really deleted, so that the next pass finds its own dialog and
        // not the one just closed.
        QTRY_VERIFY(!open);
    }
    // Asks the table itself, so a change that reached the database without showing in the store's
    // lists would be noticed too.
    const QVariantMap row = Catalogues::row(u"SELECT name, type FROM seasons WHERE id = ?"_s, {first.id});
    QCOMPARE(row.value(u"name"_s).toString(), first.name);
    QCOMPARE(row.value(u"type"_s).toString(), first.type);
}

void SeasonsScreenTest::deleteRefusedWithStoreMessage()
{
    Environment env;
    auto* screen = env.show<SeasonsScreen>();
    const SeasonModel season = env.store->catalogues().seasons().first();
    click(rowButton(screen->rowFor(season.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), u"Eliminar Temporada"_s);
    click(confirm->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    const QString message = env.dialog<DeleteBlockedDialog>()->message();
    // The check stops at "porque tiene", leaving the text that follows, the store's reason, open.
    QVERIFY2(message.startsWith(u"No es posible eliminar la temporada \""_s + season.name + u"\" porque tiene"_s),
             qPrintable(message));
    QCOMPARE(env.store->catalogues().seasons().size(), 3);
    // No notice may appear in the window, because nothing was deleted.
    QVERIFY(env.message().isEmpty());
}

void SeasonsScreenTest::deleteAllowedShowsFeminineMessage()
{
    Environment env;
    SeasonModel spare;
    // The season is stamped before it is added, as its id is what finds its row further down.
    RecordStamp::asNew(spare);
    spare.name = u"Sin uso"_s;
    spare.code = u"X"_s;
    // Waits for the insert before the screen is shown, so the row is there from the first drawing.
    // Nothing refers to the new season, which is what lets it be deleted.
    syncAwait(env.store->catalogues().addSeason(spare));
    auto* screen = env.show<SeasonsScreen>();
    click(rowButton(screen->rowFor(spare.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    click(confirm->confirmButton());
    // The Spanish participle has to agree with the noun: "eliminada" for temporada.
    QTRY_COMPARE(env.message(), u"Temporada \"Sin uso\" eliminada correctamente."_s);
    QTRY_VERIFY(!screen->rowFor(spare.id));
    // Three stored, one added and one deleted leaves three.
    QCOMPARE(env.store->catalogues().seasons().size(), 3);
}

TAVELO_TEST(SeasonsScreenTest)
#include "SeasonsScreenTest.moc"
