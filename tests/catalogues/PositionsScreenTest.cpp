/*
 * Exercises the job position screen, its dialog and the store rule behind it. Most tests go
 * through the dialog and then look the position up in the store; one adds a duplicate straight to
 * the store, and one empties the table with SQL to see the text for an empty catalogue. The salary
 * test is driven by a table whose rows state the input and either the expected message or the
 * stored amount. Work started by a click may finish later, so the checks that follow either drain
 * it or retry until the state arrives.
 */
#include "CatalogueFixture.h"

#include "models/FormRules.h"
#include "screens/masters/PositionDialog.h"
#include "screens/masters/PositionsScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"

#include <QComboBox>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace Catalogues;

class PositionsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addUsesDefaults();
    void salaryParsing_data();
    void salaryParsing();
    void storeRefusesDuplicateTitle();
    void editKeepsIdentityAndShowsCommissionLabel();
    void deleteShowsMessage();
    void emptyCatalogueShowsText();
};

void PositionsScreenTest::addUsesDefaults()
{
    Environment env;
    auto* screen = env.show<PositionsScreen>();
    const qsizetype before = env.store->catalogues().jobPositions().size();
    click(screen->addButton());
    auto* dialog = env.dialog<PositionDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Nuevo Cargo / Puesto de Trabajo"_s);
    QCOMPARE(dialog->findChild<QComboBox*>(u"payModeField"_s)->currentText(), u"Quincenal"_s);
    // The surrounding blanks must be gone after saving, because the lookup below searches for the
    // exact title "Jardinero". The description of blanks alone must end up as no value instead of
    // as an empty text.
    setText(dialog, u"titleField"_s, u" Jardinero "_s);
    setText(dialog, u"descriptionField"_s, u"   "_s);
    submit(dialog);
    QCOMPARE(env.store->catalogues().jobPositions().size(), before + 1);
    const auto saved =
        find(env.store->catalogues().jobPositions(), [](const JobPositionModel& p) { return p.title == u"Jardinero"_s; });
    QVERIFY(saved);
    // Department, salary and pay mode were not touched in the dialog, so these values are its
    // defaults.
    QCOMPARE(saved->department, u"Operaciones"_s);
    QCOMPARE(saved->baseSalary, 250.0);
    QCOMPARE(saved->salaryType, u"Quincenal"_s);
    QVERIFY(!saved->description);
    QVERIFY(saved->isActive);
    QTRY_VERIFY(screen->rowFor(saved->id));
    CatalogueRow* row = screen->rowFor(saved->id);
    QCOMPARE(row->secondaryLabel()->text(), u"Sin descripción de funciones"_s);
    QCOMPARE(row->findChild<QLabel*>(u"salaryTop"_s)->text(), u"$250.00"_s);
    QVERIFY(env.message().isEmpty());
}

// A row with both messages empty expects a save and uses the stored amount. A row with either
// message expects a refusal, and its 0.0 is not read.
void PositionsScreenTest::salaryParsing_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("typed");
    // The message under the refused field (title or salary), or empty when the position is saved.
    QTest::addColumn<QString>("titleMessage");
    QTest::addColumn<QString>("salaryMessage");
    QTest::addColumn<double>("stored");

    const QString number = u"Escriba un número con punto decimal (ej. 45.50)"_s;
    const QString none;
    QTest::newRow("empty salary") << u"Prueba"_s << QString() << none << none << 0.0;
    QTest::newRow("blanks around") << u"Prueba"_s << u" 312.75 "_s << none << none << 312.75;
    // The limit itself is allowed: 10000000 is saved, while 10000000.01 further down is refused.
    QTest::newRow("ceiling") << u"Prueba"_s << u"10000000"_s << none << none << 10000000.0;
    QTest::newRow("letters") << u"Prueba"_s << u"abc"_s << none << number << 0.0;
    // A comma is neither a decimal sign nor a thousands separator here, so "12,50" must not be
    // read as 12.5 or 1250.
    QTest::newRow("decimal comma") << u"Prueba"_s << u"12,50"_s << none << number << 0.0;
    QTest::newRow("negative") << u"Prueba"_s << u"-100"_s << none << u"No puede ser negativo"_s << 0.0;
    QTest::newRow("above the ceiling") << u"Prueba"_s << u"10000000.01"_s << none
                                       << u"Debe ser como máximo $10,000,000"_s << 0.0;
    // This is about 1e308, which still fits in a double, whose largest value is about 1.8e308. It
    // therefore parses as a number and has to be caught by the upper limit instead of by the
    // number check.
    QTest::newRow("308 nines") << u"Prueba"_s << QString(308, u'9') << none << u"Debe ser como máximo $10,000,000"_s
                               << 0.0;
    QTest::newRow("blank title") << u"   "_s << u"100"_s << u"Requerido"_s << none << 0.0;
    // Titles match regardless of case and outer blanks. The message quotes the title as stored,
    // with its department, not as typed.
    QTest::newRow("duplicate title") << u" recepcionista "_s << u"100"_s
                                     << u"Ya existe el cargo \"Recepcionista\" (Atención & Recepción)."_s << none << 0.0;
    // Runs of blanks inside the title count as one, so two blanks before "de" and three after it
    // still give the existing title.
    QTest::newRow("duplicate with repeated inner blanks")
        << u"técnico  de   MANTENIMIENTO"_s << u"100"_s
        << u"Ya existe el cargo \"Técnico de Mantenimiento\" (Servicios Generales)."_s << none << 0.0;
}

void PositionsScreenTest::salaryParsing()
{
    QFETCH(QString, title);
    QFETCH(QString, typed);
    QFETCH(QString, titleMessage);
    QFETCH(QString, salaryMessage);
    QFETCH(double, stored);
    Environment env;
    // The seeded catalogue holds "Recepcionista".
    const qsizetype before = env.store->catalogues().jobPositions().size();
    auto* screen = env.show<PositionsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<PositionDialog>();
    QVERIFY(dialog);
    setText(dialog, u"titleField"_s, title);
    setText(dialog, u"salaryField"_s, typed);
    // No expected message means that the dialog must accept the input.
    if (titleMessage.isEmpty() && salaryMessage.isEmpty()) {
        submit(dialog);
        // Looked up by the trimmed title, the form in which it is stored.
        const auto saved = find(env.store->catalogues().jobPositions(),
                                [&](const JobPositionModel& p) { return p.title == title.trimmed(); });
        QVERIFY(saved);
        QCOMPARE(saved->baseSalary, stored);
        return;
    }
    // Started work is drained before the checks, so a save that slipped through would show up in
    // the count below.
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    // Both fields are compared in each refused case, so a bad salary must not also mark the title,
    // nor the other way round.
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"titleField"_s)), titleMessage);
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"salaryField"_s)), salaryMessage);
    QCOMPARE(env.store->catalogues().jobPositions().size(), before);
}

// Skips the dialog, whose own check would stop the duplicate earlier, to prove that the store
// refuses it as well.
void PositionsScreenTest::storeRefusesDuplicateTitle()
{
    Environment env;
    QVERIFY(!env.store->catalogues().jobPositions().isEmpty());
    const JobPositionModel first = env.store->catalogues().jobPositions().first();
    JobPositionModel copy;
    RecordStamp::asNew(copy);
    // Differs from the existing title in case and trailing blanks alone, so an exact text
    // comparison would let it in.
    copy.title = first.title.toUpper() + u"  "_s;
    copy.department = u"Otro"_s;
    copy.salaryType = u"Mensual"_s;
    const qsizetype before = env.store->catalogues().jobPositions().size();
    // The type of exception is left open; the two counts after it matter as much, since neither
    // the list in memory nor the table may have gained a row.
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(env.store->catalogues().addJobPosition(copy)));
    QCOMPARE(env.store->catalogues().jobPositions().size(), before);
    QCOMPARE(row(u"SELECT COUNT(*) AS n FROM job_positions"_s).value(u"n"_s).toInt(), int(before));
}

void PositionsScreenTest::editKeepsIdentityAndShowsCommissionLabel()
{
    Environment env;
    JobPositionModel position;
    RecordStamp::asNew(position);
    position.title = u"Vendedor"_s;
    position.department = u"Ventas"_s;
    position.salaryType = u"Comisión"_s;
    position.baseSalary = 12.5;
    // New positions start active, so an inactive one reveals whether editing resets the flag.
    position.isActive = false;
    syncAwait(env.store->catalogues().addJobPosition(position));
    auto* screen = env.show<PositionsScreen>();
    QCOMPARE(screen->rowFor(position.id)->findChild<QLabel*>(u"salaryBottom"_s)->text(), u"Comisión"_s);
    // The test clock stands still unless it is set. Without this minute the edit could carry the
    // same time as the creation, and the updatedAt check at the end would fail.
    env.clock.set(fixedNow().addSecs(60));
    click(rowButton(screen->rowFor(position.id), u"editButton"_s));
    auto* dialog = env.dialog<PositionDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Editar Cargo / Puesto"_s);
    // The dialog shows "Por Comisión" for the stored value "Comisión". Saving must turn the label
    // back into the stored value, which is checked below.
    QCOMPARE(dialog->findChild<QComboBox*>(u"payModeField"_s)->currentText(), u"Por Comisión"_s);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"salaryField"_s)->text(), u"12.50"_s);
    // An empty department is refused first; the same dialog is then corrected and saved, so a
    // refusal must not block a later attempt.
    setText(dialog, u"departmentField"_s, QString());
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"departmentField"_s)), u"Requerido"_s);
    setText(dialog, u"departmentField"_s, u"Comercial"_s);
    submit(dialog);
    const auto saved = find(env.store->catalogues().jobPositions(), [&](const JobPositionModel& p) { return p.id == position.id; });
    QVERIFY(saved);
    QCOMPARE(saved->department, u"Comercial"_s);
    QCOMPARE(saved->salaryType, u"Comisión"_s);
    QVERIFY(!saved->isActive);
    QCOMPARE(saved->createdAt, position.createdAt);
    QVERIFY(saved->updatedAt != position.updatedAt);
}

void PositionsScreenTest::deleteShowsMessage()
{
    Environment env;
    auto* screen = env.show<PositionsScreen>();
    // A copy, because the list entry disappears with the deletion while the title and id are still
    // needed for the checks.
    const JobPositionModel position = env.store->catalogues().jobPositions().first();
    click(rowButton(screen->rowFor(position.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), u"Eliminar Cargo"_s);
    click(confirm->confirmButton());
    QTRY_COMPARE(env.message(), u"Cargo \""_s + position.title + u"\" eliminado correctamente."_s);
    QVERIFY(!find(env.store->catalogues().jobPositions(), [&](const JobPositionModel& p) { return p.id == position.id; }));
}

void PositionsScreenTest::emptyCatalogueShowsText()
{
    Environment env;
    // The SQL goes past the store, which keeps its loaded list until loadAll runs. The reload must
    // come before the screen is shown.
    Catalogues::exec(u"DELETE FROM job_positions"_s);
    syncAwait(env.store->loadAll());
    auto* screen = env.show<PositionsScreen>();
    QVERIFY(screen->showsEmptyText());
    QCOMPARE(screen->findChild<QLabel*>(u"emptyText"_s)->text(), u"No hay cargos registrados"_s);
}

TAVELO_TEST(PositionsScreenTest)
#include "PositionsScreenTest.moc"
