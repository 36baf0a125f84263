/*
 * Drives the settings screen as a user would: fields are typed into, buttons clicked, tabs
 * switched, and the outcome is read back from the screen, the loaded store and the test database.
 * Most tests build their own Console from the fixture, optionally seeding settings rows before the
 * store loads, then wait for the message bar or the store because saves finish asynchronously.
 * Refusals by validation are checked at once on the field, then again in storage after pending
 * work is drained. A few tests call the validators, the invoicing diagnosis or the backup text
 * helper directly, with no window.
 */
#include "ConsoleFixture.h"
#include "core/platform/CredentialStore.h"
#include "core/theme/ThemeManager.h"
#include "models/RowReader.h"
#include "providers/LoadedValueChecks.h"
#include "providers/SettingsEditState.h"
#include "screens/settings/BackupTab.h"
#include "screens/settings/SettingsFormKit.h"
#include "screens/settings/SettingsScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <QFile>

using namespace ProviderFixture;
using namespace ConsoleFixture;
using SettingsFormKit::TextField;

namespace {
// The colour an icon is drawn in: its most opaque pixel at the size the console shows it.
QColor inkOf(const QIcon& icon)
{
    // The pixmap may come back larger than 22 x 22 on a high-density display, so the loops below
    // take their bounds from the image and not from the size asked for.
    const QImage image = icon.pixmap(QSize(22, 22)).toImage();
    // Starting fully transparent means any pixel with some opacity replaces it. An icon that draws
    // nothing returns this colour, whose alpha is 0.
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Strictly greater, so among equally opaque pixels the first in row order wins. Edge
            // pixels softened by antialiasing carry a lower alpha and lose to the solid stroke.
            if (pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    }
    return ink;
}

// Compares the three colour channels with a tolerance of 8 each and ignores alpha. Red 200 against
// 208 still matches, 200 against 209 does not; the slack absorbs the rounding that comes with
// drawing a colour and reading it back.
bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}
} // namespace


// Qt Test runs each private slot as a test; a slot with the same name and the ending _data first
// fills a table, and the test then runs once per row. The check macros return from the slot on
// failure, so later lines may not run. QCOMPARE and QVERIFY look once and suit what a click does
// immediately, while the QTRY forms keep the event loop running until the condition holds or time
// runs out, which asynchronous saves and dialogs need.
class SettingsConsoleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seedsStoredValuesWithFallbacks()
    {
        // The callback runs inside the Console constructor, after the environment exists and
        // before the store is loaded. Seeded any later, the rows would miss the load and the
        // screen would be built from other values.
        Console console([] {
            seedSettings({{QStringLiteral("bank_account_holder"), QString()},
                          {QStringLiteral("invoice_digital_company_rif"), QString()}});
        });
        const SettingsEditState& state = console.screen->editState();
        // This reference points into the store, so it is the same record the edit state was seeded
        // from, and the test needs no fixed property name or tax id.
        const Property& record = *console.store->property();
        QCOMPARE(state.name, record.name);
        // The rate becomes text with two decimals: a stored 36.4567 would be shown as 36.46. The
        // edit state holds text, not a number.
        QCOMPARE(state.rateText, QString::number(record.exchangeRate, 'f', 2));
        // Empty holder and company RIF fall back to the property's name and tax id.
        QCOMPARE(state.bank.bankAccountHolder, record.name);
        QCOMPARE(state.invoiceDigitalCompanyRif, record.taxId);
        // The percentage is seeded with two decimals and the first invoice number without any, the
        // same forms in which the billing save writes them.
        QCOMPARE(state.invoiceIvaText, QStringLiteral("16.00"));
        QCOMPARE(state.invoiceStartText, QStringLiteral("1"));
        // Flags that default to off keep their blocks hidden.
        QVERIFY(!state.bank.bankEnableInt);
        // The opposite default to the line above: Zelle is on when nothing was seeded for it. The
        // banking test further down relies on this, as its single click must switch Zelle off.
        QVERIFY(state.bank.bankEnableZelle);
    }

    // Three texts that are unusual for the rate field and one plain number. The last row matters
    // as much as the others: even a perfectly readable rate must not be carried along by the
    // identity save.
    void identitySaveNeverWritesTheRate_data()
    {
        QTest::addColumn<QString>("rateText");
        QTest::newRow("decimal comma") << QStringLiteral("36,5");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("blanks around a number") << QStringLiteral(" 36.5 ");
        QTest::newRow("a rate that reads") << QStringLiteral("12.34");
    }

    // The rate field belongs to the appearance tab: whatever it holds unsaved, the identity save
    // stores the rate as it was, with its source and stamp.
    void identitySaveNeverWritesTheRate()
    {
        QFETCH(QString, rateText);
        Console console;
        // The rate and the whole settings map are copied before any edit. They are the baseline
        // for the checks after the save, including the two keys for the rate's source and stamp.
        const double rate = console.store->exchangeRate();
        const QMap<QString, QString> before = console.store->settings().values();
        // Set straight in the edit state rather than through the appearance tab's field, so the
        // identity tab stays current and no question about leaving a tab comes up.
        console.screen->editState().rateText = rateText;
        type(console.field(QStringLiteral("identityTab"), QStringLiteral("Eslogan / Lema de la Tavelo")),
             QStringLiteral("  Frente al mar  "));
        console.click(QStringLiteral("saveIdentityButton"));
        // Waiting for the success message makes sure the save is over. Reading the store or the
        // database earlier could see the old values and pass without proving anything.
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Información de la tavelo guardada correctamente"));
        QCOMPARE(console.store->exchangeRate(), rate);
        // The store's copy in memory and the row in the database are checked separately, since a
        // wrong write to one of them would not show in the other.
        QCOMPARE(onDatabase([](QSqlDatabase& db) { return Queries::getProperty(db)->exchangeRate; }), rate);
        QCOMPARE(storedSetting(QStringLiteral("property_slogan")), std::optional<QString>(QStringLiteral("Frente al mar")));
        // Either key may be absent. An absent row becomes an empty text through value_or, and
        // QMap::value also gives an empty text for a missing key, so absent before and absent
        // after compare as equal.
        for (const char* key : {"exchange_rate_source", "exchange_rate_last_sync"})
            QCOMPARE(storedSetting(QString::fromLatin1(key)).value_or(QString()), before.value(QString::fromLatin1(key)));
    }

    void identityNameIsRequired()
    {
        Console console;
        auto* name = console.find<TextField>(QStringLiteral("propertyNameField"));
        type(name->editor(), QString());
        console.click(QStringLiteral("saveIdentityButton"));
        // Checked with no wait: the refusal happens within the click itself, before any save
        // starts.
        QCOMPARE(name->error(), QStringLiteral("Requerido"));
        // Editing the field clears its message.
        name->editor()->insert(QStringLiteral("B"));
        QCOMPARE(name->error(), QString());
    }

    // A saved edit, or one typed back to the stored value, lets the tab go without a question.
    void editsSurviveTabSwitches()
    {
        Console console;
        auto* city = console.field(QStringLiteral("identityTab"), QStringLiteral("Ciudad / Población"));
        const QString stored = city->text();
        type(city, QStringLiteral("Porlamar"));
        // The text now differs from the stored one only by two trailing blanks. That must not
        // count as an edit, so the switch to the billing tab goes through with no dialog.
        type(city, stored + QStringLiteral("  "));
        console.showTab(QStringLiteral("billingTab"));
        QVERIFY(!QApplication::activeModalWidget());
        console.showTab(QStringLiteral("identityTab"));
        type(city, QStringLiteral("Porlamar"));
        console.click(QStringLiteral("saveIdentityButton"));
        // The save has to land in the store before the tab is left. Until then the field still
        // differs from the stored city, and leaving would bring up the question.
        QTRY_COMPARE(console.store->property()->city, QStringLiteral("Porlamar"));
        console.showTab(QStringLiteral("billingTab"));
        QVERIFY(!QApplication::activeModalWidget());
        console.showTab(QStringLiteral("identityTab"));
        // Coming back must show the saved city both in the field and in the edit state behind it;
        // a tab that was seeded again from old values would fail here.
        QCOMPARE(city->text(), QStringLiteral("Porlamar"));
        QCOMPARE(console.screen->editState().city, QStringLiteral("Porlamar"));
    }

    // One row for each of four tabs with a text field to edit. The third column is the caption the
    // user sees on the tab, which the question has to mention so that it is clear whose edits are
    // at stake.
    void leavingATabWithUnsavedEditsAsks_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tabText");
        QTest::newRow("identity") << QStringLiteral("identityTab") << QStringLiteral("Ciudad / Población")
                                  << QStringLiteral("Identidad de Tavelo");
        QTest::newRow("appearance rate") << QStringLiteral("appearanceTab") << QStringLiteral("Factor Tasa (Bs.)")
                                         << QStringLiteral("Apariencia & Moneda");
        QTest::newRow("billing") << QStringLiteral("billingTab") << QStringLiteral("Prefijo de Factura")
                                 << QStringLiteral("Facturación");
        QTest::newRow("smtp") << QStringLiteral("smtpTab") << QStringLiteral("Servidor SMTP (Host)")
                              << QStringLiteral("Servidor SMTP");
    }

    // An unsaved field asks before its tab goes: "Seguir Editando" keeps the tab and the edit;
    // "Descartar Cambios" shows the other tab, and the first one shows the stored value again.
    // Nothing is written either way, and no other tab's save writes the field.
    void leavingATabWithUnsavedEditsAsks()
    {
        QFETCH(QString, tab);
        QFETCH(QString, label);
        QFETCH(QString, tabText);
        // Automatic rate sync is switched off before the load, so no fetch started by the load can
        // change the rate or its settings while the test compares them with the copies taken
        // below.
        Console console([] { seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}}); });
        auto* tabs = console.find<QTabWidget>(QStringLiteral("settingsTabs"));
        console.showTab(tab);
        // The field's own text is kept, not the stored setting, because after discarding the test
        // compares what is displayed.
        const QString stored = console.field(tab, label)->text();
        const QMap<QString, QString> settings = console.store->settings().values();
        const Property property = *console.store->property();
        // The same text serves all four rows. For the rate it is also a valid number, so the
        // question is asked because of the unsaved edit and not because of a validation error.
        type(console.field(tab, label), QStringLiteral("12.34"));

        // The target must differ from the tab under test, or no switch would take place. All
        // present rows go to the backup tab; a row for the backup tab itself would go to the
        // identity tab.
        const QString other = tab == QStringLiteral("backupTab") ? QStringLiteral("identityTab")
                                                                  : QStringLiteral("backupTab");
        console.showTab(other);
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget* question = QApplication::activeModalWidget();
        QCOMPARE(question->objectName(), QStringLiteral("leaveSettingsTabConfirm"));
        bool named = false;
        for (QLabel* text : question->findChildren<QLabel*>())
            named = named || text->text().contains(tabText);
        QVERIFY(named);
        // While the question is open the tab widget must still show the tab with the edit,
        // although showTab has already asked for the other one.
        QCOMPARE(tabs->currentWidget(), console.find<QWidget>(tab));
        question->findChild<QPushButton*>(QStringLiteral("stayButton"))->click();
        // The dialog has to be gone before the next step. Otherwise the later wait for a modal
        // window could be satisfied by this old one, and the click would go to the wrong dialog.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(tabs->currentWidget(), console.find<QWidget>(tab));
        QCOMPARE(console.field(tab, label)->text(), QStringLiteral("12.34"));

        // The section asks too before it is replaced.
        auto leaving = console.screen->confirmLeave();
        // confirmLeave has started but not finished: its result depends on the answer given here.
        // The question is therefore found and answered first, and the result collected afterwards.
        QTRY_VERIFY(QApplication::activeModalWidget());
        QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("stayButton"))->click();
        // False means the user stays. Awaiting the result before clicking would wait for an answer
        // that nothing in the test could give any more.
        QVERIFY(!syncAwait(std::move(leaving)));

        console.showTab(other);
        QTRY_VERIFY(QApplication::activeModalWidget());
        QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("proceedButton"))->click();
        QTRY_COMPARE(tabs->currentWidget(), console.find<QWidget>(other));
        QVERIFY(!QApplication::activeModalWidget());
        // Discarding puts the stored text back into the field although its tab is no longer the
        // one shown.
        QCOMPARE(console.field(tab, label)->text(), stored);
        // All four tabs with rows in the table are asked, not only the edited one, so an edit that
        // leaked into another tab's state would be found as well.
        for (SettingsTab each : {SettingsTab::Identity, SettingsTab::Appearance, SettingsTab::Billing, SettingsTab::Smtp})
            QVERIFY(!console.screen->hasUnsavedEdits(each));
        // The complete settings map is compared, which catches a write to any key. The rate and
        // the city are compared apart from it because they are read from the property record.
        QCOMPARE(console.store->settings().values(), settings);
        QCOMPARE(console.store->property()->exchangeRate, property.exchangeRate);
        QCOMPARE(console.store->property()->city, property.city);
    }

    // Two actions that take a while, each on its own tab, with the caption the button must carry
    // again once the work is over.
    void busyStateEndsAfterATabSwitch_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("idleText");
        QTest::newRow("backup") << QStringLiteral("backupTab") << QStringLiteral("createBackupButton")
                                << QStringLiteral("Crear Respaldo Ahora");
        QTest::newRow("invoicing test") << QStringLiteral("billingTab") << QStringLiteral("digitalDiagnosisButton")
                                        << QStringLiteral("Probar Conexión Imprenta");
    }

    void busyStateEndsAfterATabSwitch()
    {
        QFETCH(QString, tab);
        QFETCH(QString, button);
        QFETCH(QString, idleText);
        Console console;
        console.showTab(tab);
        auto* action = console.find<QPushButton>(button);
        action->click();
        // The click must disable the button at once. This also proves that the work was under way
        // before the switch of tab, without which the rest of the test would show nothing.
        QVERIFY(!action->isEnabled());
        console.showTab(QStringLiteral("identityTab"));
        // The button now belongs to a hidden tab, yet the end of the work must still enable it;
        // otherwise it would be found stuck on return.
        QTRY_VERIFY(action->isEnabled());
        QCOMPARE(action->text(), idleText);
        // Nothing opened over the tab the user went to.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Each text goes through both checks, with the message expected from each; an empty message
    // means accepted. The text 2.5 shows the difference: it is a good decimal but is refused as a
    // whole number, with a message of its own and not the one for letters.
    void billingValidators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wholeError");
        QTest::addColumn<QString>("decimalError");
        QTest::newRow("empty") << QString() << QStringLiteral("Requerido") << QStringLiteral("Requerido");
        QTest::newRow("blanks") << QStringLiteral("  ") << QStringLiteral("Requerido") << QStringLiteral("Requerido");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("Debe ser numérico") << QStringLiteral("Inválido");
        QTest::newRow("decimal") << QStringLiteral("2.5") << QStringLiteral("Debe ser un número entero") << QString();
        // A number beyond the whole range is a number: its domain says the ceiling.
        QTest::newRow("beyond the whole range") << QStringLiteral("99999999999") << QString() << QString();
        QTest::newRow("comma") << QStringLiteral("16,5") << QStringLiteral("Debe ser numérico") << QStringLiteral("Inválido");
        QTest::newRow("leading zeros") << QStringLiteral("0012") << QString() << QString();
        // The sign is not a matter of form, so both checks let -3 through. A negative value is
        // refused later by the domain of the setting, as the rows of numbersOutsideTheirDomain
        // show.
        QTest::newRow("negative passes") << QStringLiteral("-3") << QString() << QString();
    }

    void billingValidators()
    {
        QFETCH(QString, text);
        QFETCH(QString, wholeError);
        QFETCH(QString, decimalError);
        // Both checks are static and look only at the text, so neither a console nor a store is
        // needed.
        QCOMPARE(SettingsEditState::wholeNumberError(text), wholeError);
        QCOMPARE(SettingsEditState::decimalError(text), decimalError);
    }

    void billingSaveStoresNormalisedValuesAndTheKeySecretly()
    {
        Console console;
        console.showTab(QStringLiteral("billingTab"));
        // The two fields show both kinds of normalisation. The whole number loses its leading
        // zeros, 0012 to 12, and the percentage gains two decimals, 16 to 16.00.
        type(console.find<TextField>(QStringLiteral("invoiceCurrentField"))->editor(), QStringLiteral("0012"));
        type(console.find<TextField>(QStringLiteral("invoiceIvaField"))->editor(), QStringLiteral("16"));
        type(console.field(QStringLiteral("billingTab"), QStringLiteral("Token / API Key del Emisor")),
             QStringLiteral("  tok-123  "));
        console.click(QStringLiteral("saveBillingButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Ajustes de facturación guardados exitosamente."));
        QCOMPARE(storedSetting(QStringLiteral("invoice_current_number")), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(storedSetting(QStringLiteral("invoice_tax_iva")), std::optional<QString>(QStringLiteral("16.00")));
        // The key reaches the credential store only, trimmed.
        QCOMPARE(console.store->settings().invoiceDigitalApiKey(), QStringLiteral("tok-123"));
        // Counts rows in the plain settings table under the key's name. Zero is required, since
        // one row would mean the key was also kept there in clear text.
        const qint64 clearRows = scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = ?"),
                                        {QStringLiteral("invoice_digital_api_key")});
        QCOMPARE(clearRows, 0);
        // The field keeps the text as typed.
        QCOMPARE(console.find<TextField>(QStringLiteral("invoiceIvaField"))->editor()->text(), QStringLiteral("16"));
    }

    // One table of the numbers with a domain, through both doors: the tab that saves the setting
    // refuses a value outside it with its message under the field (and stores nothing), and the
    // full load's check reports the same value found stored. An empty message: within the domain,
    // saved and loaded.
    void numbersOutsideTheirDomain_data()
    {
        // Columns: the tab, the field and the save button to use, the settings key to read back,
        // the text to type and the message expected under the field.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString billing = QStringLiteral("billingTab");
        const QString saveBilling = QStringLiteral("saveBillingButton");
        const QString iva = QStringLiteral("invoiceIvaField");
        const QString ivaKey = QStringLiteral("invoice_tax_iva");
        const QString percent = QStringLiteral("Debe estar entre 0 y 100");
        QTest::newRow("IVA below 0") << billing << iva << saveBilling << ivaKey << "-5" << percent;
        QTest::newRow("IVA above 100") << billing << iva << saveBilling << ivaKey << "250" << percent;
        // The smallest step above the limit that two decimals can express. Together with the row
        // of exactly 100 below, it pins the upper bound as inclusive.
        QTest::newRow("IVA just above 100") << billing << iva << saveBilling << ivaKey << "100.01" << percent;
        // This value does not fit a 64-bit integer. It must still be read as a number and refused
        // for its range, not reported as something that is no number.
        QTest::newRow("IVA of twenty-one digits") << billing << iva << saveBilling << ivaKey
                                                  << "100000000000000000000" << percent;
        // The lower bound is inclusive too. The typed 0 is stored as 0.00, which is why the test
        // does not require the stored text to equal the typed one.
        QTest::newRow("IVA of 0") << billing << iva << saveBilling << ivaKey << "0" << QString();
        QTest::newRow("IVA of 100") << billing << iva << saveBilling << ivaKey << "100" << QString();
        QTest::newRow("IGTF below 0") << billing << "invoiceIgtfField" << saveBilling << "invoice_tax_igtf" << "-0.5"
                                      << percent;
        QTest::newRow("a negative next invoice number") << billing << "invoiceCurrentField" << saveBilling
                                                        << "invoice_current_number" << "-7"
                                                        << "No puede ser negativo";
        QTest::newRow("a negative first invoice number") << billing << "invoiceStartField" << saveBilling
                                                         << "invoice_start_number" << "-1" << "No puede ser negativo";
        // Zero is allowed for the invoice counter, as its rule only forbids negative numbers. The
        // answer tokens below have a floor of 1, so there the same text is refused.
        QTest::newRow("invoice number 0") << billing << "invoiceCurrentField" << saveBilling
                                          << "invoice_current_number" << "0" << QString();
        const QString ai = QStringLiteral("aiAgentTab");
        const QString saveAi = QStringLiteral("saveAiAgentButton");
        QTest::newRow("no answer tokens") << ai << "aiMaxTokensField" << saveAi << "ai_max_tokens" << "0"
                                          << "Debe ser al menos 1";
        QTest::newRow("a negative context") << ai << "aiContextField" << saveAi << "ai_context_window_messages"
                                            << "-3" << "No puede ser negativo";
        QTest::newRow("no earlier messages") << ai << "aiContextField" << saveAi << "ai_context_window_messages"
                                             << "0" << QString();
        const QString backup = QStringLiteral("backupTab");
        const QString saveDestination = QStringLiteral("saveBackupDestinationButton");
        // The FTP port is bounded on both sides, so one row lies just below the range, one above
        // it and one inside.
        QTest::newRow("FTP port 0") << backup << "ftpPortField" << saveDestination << "ftp_port" << "0"
                                    << "Debe estar entre 1 y 65535";
        QTest::newRow("FTP port above 65535") << backup << "ftpPortField" << saveDestination << "ftp_port" << "70000"
                                              << "Debe estar entre 1 y 65535";
        QTest::newRow("FTP port 2121") << backup << "ftpPortField" << saveDestination << "ftp_port" << "2121"
                                       << QString();
    }

    // A refused number is told why: above the whole numbers kept, or not whole, rather than a rule
    // it meets or "not a number".
    void refusalSaysTheCause_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString ai = QStringLiteral("aiAgentTab");
        const QString saveAi = QStringLiteral("saveAiAgentButton");
        // The ceiling is the largest value of a signed 32-bit integer.
        const QString ceiling = QStringLiteral("Debe ser como máximo 2147483647");
        QTest::newRow("tokens above the whole range") << ai << "aiMaxTokensField" << saveAi << "ai_max_tokens"
                                                      << "99999999999" << ceiling;
        // One past the ceiling. An integer conversion would fail on this text just as it does on
        // letters, but the message must speak of the maximum.
        QTest::newRow("tokens one above the last kept") << ai << "aiMaxTokensField" << saveAi << "ai_max_tokens"
                                                        << "2147483648" << ceiling;
        QTest::newRow("context above the whole range") << ai << "aiContextField" << saveAi
                                                       << "ai_context_window_messages" << "99999999999" << ceiling;
        // 2.5 satisfies the floor of 1, so being a fraction is the only thing wrong with it, and
        // that is what the message must say.
        QTest::newRow("tokens of two and a half") << ai << "aiMaxTokensField" << saveAi << "ai_max_tokens" << "2.5"
                                                  << "Debe ser un número entero";
        // 0.5 breaks two rules at once: it is a fraction and it is below 1. The floor is reported
        // first, so the order of the checks is part of what this row fixes.
        QTest::newRow("tokens below one still names the floor") << ai << "aiMaxTokensField" << saveAi
                                                                << "ai_max_tokens" << "0.5" << "Debe ser al menos 1";
        const QString billing = QStringLiteral("billingTab");
        const QString saveBilling = QStringLiteral("saveBillingButton");
        QTest::newRow("invoice counter above the whole range")
            << billing << "invoiceCurrentField" << saveBilling << "invoice_current_number" << "99999999999" << ceiling;
        QTest::newRow("first invoice number of a fraction") << billing << "invoiceStartField" << saveBilling
                                                            << "invoice_start_number" << "12.5"
                                                            << "Debe ser un número entero";
        QTest::newRow("invoice counter in words") << billing << "invoiceCurrentField" << saveBilling
                                                  << "invoice_current_number" << "doce" << "Debe ser numérico";
    }

    void refusalSaysTheCause()
    {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Console console;
        console.showTab(tab);
        // The value may be absent, and the optional keeps that apart from an empty text: a refused
        // save must not create the row either.
        const std::optional<QString> before = storedSetting(key);
        auto* edit = console.find<TextField>(field);
        type(edit->editor(), text);
        console.click(button);
        QCOMPARE(edit->error(), message);
        // Lets anything the click may have started run to its end. Without this, a save started by
        // mistake could still be pending, and the comparison below would pass too early.
        TestWaits::drainStartedWork();
        QCOMPARE(storedSetting(key), before);
    }

    void numbersOutsideTheirDomain()
    {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Console console;
        console.showTab(tab);
        // The port is among the fields for an FTP destination, so that destination is chosen
        // first. setCurrentIndex does not emit activated, which Qt keeps for choices made by the
        // user, so the signal is sent by hand to make the tab react.
        if (tab == QLatin1String("backupTab")) {
            auto* kind = console.find<QComboBox>(QStringLiteral("backupDestinationBox"));
            kind->setCurrentIndex(1);
            Q_EMIT kind->activated(1);
        }
        const std::optional<QString> before = storedSetting(key);
        auto* edit = console.find<TextField>(field);
        type(edit->editor(), text);
        console.click(button);
        if (message.isEmpty()) {
            // An accepted save is noticed by the stored text changing, for instance from 16.00 to
            // 0.00 when 0 is typed. The second condition covers a value that was already stored
            // exactly as typed, where no change would ever be seen.
            QTRY_VERIFY(storedSetting(key) != before || storedSetting(key) == std::optional<QString>(text));
            QCOMPARE(edit->error(), QString());
            // Feeds the text just saved, in its normalised form, to the check used by the full
            // load. It throws on a bad value, so returning normally is the proof that the two
            // sides agree.
            LoadedValueChecks::checkSettings({{key, *storedSetting(key)}});
            return;
        }
        QCOMPARE(edit->error(), message);
        TestWaits::drainStartedWork();
        QCOMPARE(storedSetting(key), before);
        // Found stored, the same value fails the load's check, naming the rule.
        QString reported;
        // If the check lets the value pass, nothing is thrown, reported stays empty and the
        // comparison below fails.
        try {
            LoadedValueChecks::checkSettings({{key, text}});
        } catch (const RecordError& error) {
            reported = error.message();
        }
        // The rule is the field's message with its first letter in lower case. For the row of IVA
        // below 0 the text ends in "(id invoice_tax_iva): Valor dañado en la columna value: -5
        // (debe estar entre 0 y 100)". One arg call with three texts fills all the places in a
        // single pass, so a percent sign inside a text would not be taken for a place.
        QCOMPARE(reported, QStringLiteral("Fila dañada en la tabla app_settings (id %1): Valor dañado en la columna "
                                          "value: %2 (%3)")
                               .arg(key, text, message.left(1).toLower() + message.mid(1)));
    }

    // Saved numbers are compared as they were stored, in every tab: 15.5 saved as 15.50, 010 saved
    // as 10, let the tab go.
    void savedNumbersLetTheTabGo_data()
    {
        // The text is what the user types and the last column what is expected in the database.
        // Each pair is equal as a number but different as text, so a plain comparison of texts
        // would take the saved tab for an edited one.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        const QString billing = QStringLiteral("billingTab");
        QTest::newRow("IVA with one decimal") << billing << "invoiceIvaField" << "15.5" << "invoice_tax_iva" << "15.50";
        QTest::newRow("IGTF without decimals") << billing << "invoiceIgtfField" << " 4 " << "invoice_tax_igtf"
                                               << "4.00";
        QTest::newRow("an invoice number with zeros") << billing << "invoiceCurrentField" << "0012"
                                                      << "invoice_current_number" << "12";
        const QString ai = QStringLiteral("aiAgentTab");
        QTest::newRow("answer tokens with a zero") << ai << "aiMaxTokensField" << "010" << "ai_max_tokens" << "10";
        QTest::newRow("context with zeros and blanks") << ai << "aiContextField" << " 007 "
                                                       << "ai_context_window_messages" << "7";
        QTest::newRow("FTP port with a zero") << QStringLiteral("backupTab") << "ftpPortField" << "021" << "ftp_port"
                                              << "21";
    }

    void savedNumbersLetTheTabGo()
    {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        struct Face {
            const char* button;
            const char* saved;
            SettingsTab which;
        };
        // Keeps what depends only on the tab out of the data rows: the save button, the message
        // that tells the save is done, and the tab's enum value. A row for a further tab needs an
        // entry here, since value() would otherwise return a Face with null texts.
        const QHash<QString, Face> faces{
            {QStringLiteral("billingTab"),
             {"saveBillingButton", "Ajustes de facturación guardados exitosamente.", SettingsTab::Billing}},
            {QStringLiteral("aiAgentTab"),
             {"saveAiAgentButton", "Configuración avanzada del Agente IA guardada exitosamente", SettingsTab::AiAgent}},
            {QStringLiteral("backupTab"),
             {"saveBackupDestinationButton", "Parámetros de destino de respaldo guardados.", SettingsTab::Backup}},
        };
        const Face face = faces.value(tab);
        Console console;
        auto* tabs = console.find<QTabWidget>(QStringLiteral("settingsTabs"));
        console.showTab(tab);
        // Same steps as in numbersOutsideTheirDomain: the FTP destination has to be picked, and
        // the signal sent by hand, before the port is edited.
        if (tab == QLatin1String("backupTab")) {
            auto* kind = console.find<QComboBox>(QStringLiteral("backupDestinationBox"));
            kind->setCurrentIndex(1);
            Q_EMIT kind->activated(1);
        }
        type(console.find<TextField>(field)->editor(), text);
        console.click(QString::fromLatin1(face.button));
        // The message must be there before the tab is left, as an unfinished save would rightly
        // bring up the question. fromUtf8 is needed for the accented letters in the literal.
        QTRY_COMPARE(MessageBar::currentText(console.screen), QString::fromUtf8(face.saved));
        QCOMPARE(storedSetting(key), std::optional<QString>(stored));
        console.showTab(QStringLiteral("identityTab"));
        // Checked right after the switch and together with the absence of a dialog: the tab has to
        // go at once.
        QCOMPARE(tabs->currentWidget(), console.find<QWidget>(QStringLiteral("identityTab")));
        QVERIFY(!QApplication::activeModalWidget());
        // Compares the edit state with one freshly seeded from the store. Typed 15.5 and stored
        // 15.50 must count as the same here, or the tab would go on reporting unsaved edits after
        // a successful save.
        QVERIFY(!console.screen->editState().differsIn(face.which, SettingsEditState::seed(*console.store)));
    }

    void billingSaveRefusedByValidatorsStoresNothing()
    {
        Console console;
        console.showTab(QStringLiteral("billingTab"));
        auto* start = console.find<TextField>(QStringLiteral("invoiceStartField"));
        // One bad field and, below, one good one on the same tab. The save must be refused as a
        // whole, so the valid prefix B- may not be stored either.
        type(start->editor(), QStringLiteral("uno"));
        type(console.field(QStringLiteral("billingTab"), QStringLiteral("Prefijo de Factura")), QStringLiteral("B-"));
        console.click(QStringLiteral("saveBillingButton"));
        QCOMPARE(start->error(), QStringLiteral("Debe ser numérico"));
        TestWaits::drainStartedWork();
        // The prefix in the store is still the one from the load. Reading it only after the drain
        // gives a partial save the time to show itself.
        QCOMPARE(console.store->settings().invoicePrefix(), QStringLiteral("FAC-"));
    }

    void providerFillsOnlyAnEmptyAddress()
    {
        Console console;
        console.showTab(QStringLiteral("billingTab"));
        auto* box = console.find<QComboBox>(QStringLiteral("digitalProviderBox"));
        QLineEdit* url = console.find<TextField>(QStringLiteral("digitalApiUrlField"))->editor();
        const QString stored = url->text();
        // Makes sure there is an address to protect. With an empty field the first half of the
        // test would be about the wrong case.
        QVERIFY(!stored.isEmpty());
        box->setCurrentIndex(1);
        Q_EMIT box->activated(1);
        // Choosing a provider must leave an address that is already there alone.
        QCOMPARE(url->text(), stored);
        url->clear();
        // Sent again for the entry that is already selected. Now that the field is empty, the same
        // choice fills in that provider's address.
        Q_EMIT box->activated(1);
        // Only the end of the address is compared, so the test does not depend on the host in
        // front of it.
        QVERIFY(url->text().endsWith(QStringLiteral("/seniat/v2")));
        QCOMPARE(console.screen->editState().invoiceDigitalProvider, QStringLiteral("facturatek"));
        url->clear();
        // Entry 3 brings no address of its own, so the emptied field stays empty.
        Q_EMIT box->activated(3);
        QCOMPARE(url->text(), QString());
    }

    // A blank text and an empty one are told apart in the RIF line: two blanks are shown as they
    // are, while an empty value reads "No configurado". For completeness both count as not filled
    // in.
    void diagnosisSpeaksOnlyOfTheParameters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("rif");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("rifLine");
        QTest::newRow("both") << QStringLiteral("k") << QStringLiteral("J-1") << true << QStringLiteral("• RIF Emisor: J-1");
        QTest::newRow("blank key") << QStringLiteral("   ") << QStringLiteral("J-1") << false
                                   << QStringLiteral("• RIF Emisor: J-1");
        QTest::newRow("blank rif shows the blanks") << QStringLiteral("k") << QStringLiteral("  ") << false
                                                    << QStringLiteral("• RIF Emisor:   ");
        QTest::newRow("empty rif") << QStringLiteral("k") << QString() << false
                                   << QStringLiteral("• RIF Emisor: No configurado");
    }

    void diagnosisSpeaksOnlyOfTheParameters()
    {
        QFETCH(QString, key);
        QFETCH(QString, rif);
        QFETCH(bool, complete);
        QFETCH(QString, rifLine);
        SettingsEditState state;
        // A provider code that is not recognised gives the general name in the title, which is why
        // the expected title repeats "Imprenta Digital" in its brackets.
        state.invoiceDigitalProvider = QStringLiteral("unknown");
        state.invoiceDigitalApiKey = key;
        state.invoiceDigitalCompanyRif = rif;
        const InvoiceDiagnosis diagnosis = diagnoseDigitalInvoicing(state);
        QCOMPARE(diagnosis.complete, complete);
        QCOMPARE(diagnosis.title, QStringLiteral("Diagnóstico de Imprenta Digital (Imprenta Digital)"));
        // The RIF line is the fourth one. Adding a line before it would move it and break this
        // check.
        QCOMPARE(diagnosis.lines.at(3), rifLine);
        // The diagnosis is computed from the edit state alone, so its verdict may not claim that
        // anything was validated, not even when all the parameters are filled in.
        QVERIFY(!diagnosis.verdict.contains(QStringLiteral("validada")));
        QVERIFY(!diagnosis.verdict.contains(key.trimmed().isEmpty() ? QStringLiteral("@@") : key + QLatin1Char(' ')));
    }

    void bankingSaveKeepsHiddenFieldsAndFallbacks()
    {
        Console console([] {
            seedSettings({{QStringLiteral("bank_zelle_email"), QStringLiteral("zelle@example.com")},
                          {QStringLiteral("bank_pm_phone"), QString()}});
        });
        console.showTab(QStringLiteral("bankingTab"));
        auto* tab = console.find<QWidget>(QStringLiteral("bankingTab"));
        // The box is looked up by its visible caption within the tab. The check after the loop
        // stops the test if the caption changes, before a null pointer is used.
        QCheckBox* zelle = nullptr;
        for (auto* box : tab->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("Zelle (USD)"))
                zelle = box;
        }
        QVERIFY(zelle);
        // Switches Zelle off, which hides its block. The address seeded above must still be stored
        // after the save; hiding a block must not empty its fields.
        zelle->click();
        // A field the user empties is stored empty. This differs from the mobile payment phone,
        // which was already empty at the load and so took the property's phone as its fallback.
        type(console.field(QStringLiteral("bankingTab"), QStringLiteral("Banco Emisor")), QString());
        console.click(QStringLiteral("saveBankingButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración bancaria y métodos de pago guardados exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("bank_enable_zelle")), std::optional<QString>(QStringLiteral("false")));
        QCOMPARE(storedSetting(QStringLiteral("bank_zelle_email")),
                 std::optional<QString>(QStringLiteral("zelle@example.com")));
        QCOMPARE(storedSetting(QStringLiteral("bank_name")), std::optional<QString>(QString()));
        // The fallback was shown in the form, so the save writes it as a real value: the row
        // seeded as empty now holds the property's phone.
        QCOMPARE(storedSetting(QStringLiteral("bank_pm_phone")), std::optional<QString>(console.store->property()->phone));
    }

    void rateSaveAndThemeFollowTheStore()
    {
        Console console;
        console.showTab(QStringLiteral("appearanceTab"));
        // Four decimals tell apart what is shown and what is kept. The message rounds to 36.46,
        // while the store must still hold 36.4567.
        type(console.find<TextField>(QStringLiteral("rateField"))->editor(), QStringLiteral("36.4567"));
        console.click(QStringLiteral("saveRateButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración cambiaria guardada: 1 USD = Bs. 36.46"));
        QCOMPARE(console.store->exchangeRate(), 36.4567);
        QCOMPARE(console.find<QLabel>(QStringLiteral("rateSourceBadge"))->text(), QStringLiteral("Fuente: Manual"));
        QVERIFY(console.find<QLabel>(QStringLiteral("rateLastSync"))->text().startsWith(
            QStringLiteral("Última sincronización: ")));

        console.click(QStringLiteral("themeCard_light"));
        // Choosing a card saves the theme with no separate save button, so the test waits for the
        // stored setting and only then looks at the cards.
        QTRY_COMPARE(storedSetting(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("light")));
        QVERIFY(console.find<QPushButton>(QStringLiteral("themeCard_light"))->isChecked());
        QVERIFY(!console.find<QPushButton>(QStringLiteral("themeCard_dark"))->isChecked());
    }

    // A switch of theme draws the console's icons again in the new text colour: left in the dark
    // theme's light grey they would all but vanish on the light theme's white page.
    void iconsFollowTheTheme()
    {
        // Dark mode is set before the console is built, so that its icons are first drawn in the
        // dark theme's text colour and a later change can be seen.
        ThemeManager theme;
        theme.setMode(QStringLiteral("dark"));
        // Runs on every way out of the test, including the early return of a failed check, so the
        // light theme is not left on for the tests that follow. Declared after the theme manager,
        // it is destroyed before it and can still use it.
        auto restore = qScopeGuard([&theme] { theme.setMode(QStringLiteral("dark")); });
        Console console;
        console.showTab(QStringLiteral("appearanceTab"));
        auto* tabs = console.find<QTabWidget>(QStringLiteral("settingsTabs"));
        // A sample of each kind of button. The update button must stay last, because the loop
        // below picks it out by that position to expect a different palette colour.
        const QList<QAbstractButton*> buttons = {
            console.find<QPushButton>(QStringLiteral("themeCard_light")),
            console.find<QPushButton>(QStringLiteral("syncRateButton")),
            console.find<QPushButton>(QStringLiteral("manualUpdateCheck")),
        };
        // Copied by value, as the palette will have changed by the time this colour is compared
        // again.
        const QColor darkText = tabs->palette().color(QPalette::WindowText);
        QVERIFY(sameColour(inkOf(tabs->tabIcon(0)), darkText));

        theme.setMode(QStringLiteral("light"));
        const QColor lightText = tabs->palette().color(QPalette::WindowText);
        // If both themes had nearly the same text colour, the comparisons below would also pass
        // with icons that were never redrawn.
        QVERIFY(!sameColour(lightText, darkText));
        for (int index = 0; index < tabs->count(); ++index)
            QVERIFY2(sameColour(inkOf(tabs->tabIcon(index)), lightText), qPrintable(tabs->tabText(index)));
        for (QAbstractButton* button : buttons) {
            // The last button draws its icon in the palette's button text colour, the others in
            // the window text colour.
            const QColor expected = button->palette().color(button == buttons.last() ? QPalette::ButtonText
                                                                                      : QPalette::WindowText);
            QVERIFY2(sameColour(inkOf(button->icon()), expected), qPrintable(button->objectName()));
            // A second check against the old colour, because the button's expected colour may come
            // from a different palette role than the one the test has shown to change.
            QVERIFY2(!sameColour(inkOf(button->icon()), darkText), qPrintable(button->objectName()));
        }
    }

    // The three ways a rate can be refused, each with its own message: not readable with a decimal
    // point, below 0.01, and above one million.
    void rateOutsideItsRangeStoresNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("decimal comma") << QStringLiteral("36,5")
                                       << QStringLiteral("Escriba un número con punto decimal (ej. 45.50)");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("Debe ser al menos Bs. 0.01");
        QTest::newRow("above the ceiling") << QStringLiteral("4503599627370497")
                                           << QStringLiteral("Debe ser como máximo Bs. 1,000,000");
    }

    void rateOutsideItsRangeStoresNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Console console;
        const double before = console.store->exchangeRate();
        // Taken along with the rate itself, as both must come out of the refused save unchanged.
        const quint64 generation = console.store->rateGeneration();
        console.showTab(QStringLiteral("appearanceTab"));
        auto* field = console.find<TextField>(QStringLiteral("rateField"));
        type(field->editor(), text);
        console.click(QStringLiteral("saveRateButton"));
        // Refused on the field, before anything reaches the store.
        QCOMPARE(field->error(), message);
        QCOMPARE(console.store->rateGeneration(), generation);
        QCOMPARE(console.store->exchangeRate(), before);
        // The message belongs under the field only. An empty bar shows that the refusal did not go
        // through the path for failed saves either.
        QCOMPARE(MessageBar::currentText(console.screen), QString());
    }

    // Each row names one settings key that its save writes. Refusing that single row must make the
    // whole save fail, with the message that belongs to that tab.
    void failedSavesAreShown_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusedKey");
        QTest::addColumn<QString>("message");
        QTest::newRow("theme") << QStringLiteral("appearanceTab") << QStringLiteral("themeCard_light")
                               << QStringLiteral("theme_mode") << QStringLiteral("Error al guardar el tema: ");
        // The key refused here is the rate's source, not the rate. The rate must remain as it was
        // all the same, so the row shows that the two are stored together or not at all.
        QTest::newRow("rate") << QStringLiteral("appearanceTab") << QStringLiteral("saveRateButton")
                              << QStringLiteral("exchange_rate_source")
                              << QStringLiteral("Error al guardar la configuración cambiaria: ");
        QTest::newRow("identity") << QStringLiteral("identityTab") << QStringLiteral("saveIdentityButton")
                                  << QStringLiteral("property_slogan")
                                  << QStringLiteral("Error al guardar la información de la propiedad: ");
        QTest::newRow("billing") << QStringLiteral("billingTab") << QStringLiteral("saveBillingButton")
                                 << QStringLiteral("invoice_prefix")
                                 << QStringLiteral("Error al guardar los ajustes de facturación: ");
        QTest::newRow("banking") << QStringLiteral("bankingTab") << QStringLiteral("saveBankingButton")
                                 << QStringLiteral("bank_name") << QStringLiteral("Error al guardar los ajustes: ");
        QTest::newRow("backup policy") << QStringLiteral("backupTab") << QStringLiteral("saveBackupPolicyButton")
                                       << QStringLiteral("backup_frequency")
                                       << QStringLiteral("Error al guardar la configuración de respaldos: ");
    }

    // The file refuses the save's row: the user reads why on the message bar, and what the
    // console shows from the store is what is stored.
    void failedSavesAreShown()
    {
        QFETCH(QString, tab);
        QFETCH(QString, button);
        QFETCH(QString, refusedKey);
        QFETCH(QString, message);
        Console console([] { seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}}); });
        // Created after the console is built, so that seeding and loading are not affected. From
        // then on SQLite aborts an insert into app_settings for this one key and lets the other
        // keys through.
        exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT ON app_settings WHEN NEW.key = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(refusedKey));
        const QMap<QString, QString> before = console.store->settings().values();
        const double rate = console.store->exchangeRate();
        console.showTab(tab);
        console.click(button);
        // Only the beginning is compared, since the cause of the failure follows it. On failure
        // the current text of the bar is printed, which tells a wrong message from one that never
        // came.
        QTRY_VERIFY2(MessageBar::currentText(console.screen).startsWith(message),
                     qPrintable(MessageBar::currentText(console.screen)));
        // The store must not run ahead of the database: values the save tried to write may not
        // remain in memory after the refusal.
        QCOMPARE(console.store->settings().values(), before);
        QCOMPARE(console.store->exchangeRate(), rate);
        // The theme cards show the stored theme again.
        QVERIFY(!console.find<QPushButton>(QStringLiteral("themeCard_light"))->isChecked());
    }

    void autoSyncSwitchShowsAFailedSave()
    {
        Console console;
        exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT ON app_settings WHEN NEW.key = 'rate_auto_sync' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        console.showTab(QStringLiteral("appearanceTab"));
        auto* box = console.find<QCheckBox>(QStringLiteral("rateAutoSyncSwitch"));
        // The state before the click is remembered instead of assuming on or off. The click flips
        // the box at once, and the failed save has to flip it back.
        const bool was = box->isChecked();
        box->click();
        QTRY_VERIFY(MessageBar::currentText(console.screen)
                        .startsWith(QStringLiteral("Error al guardar la sincronización automática: ")));
        QCOMPARE(box->isChecked(), was);
    }

    // The clerk saves a manual rate while the official answer is on its way: the answer is dropped,
    // and neither the field nor the store take it.
    void rateFieldNeverTakesAnOlderAnswer()
    {
        // No fetch of the load's own: the only question is the sync button's.
        Console console([] { seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}}); });
        // The delay of 300 ms keeps the answer on its way long enough for the manual save to come
        // in between. Its value of 99.5 is far from 45.00, so a late answer that was taken could
        // not be missed.
        FakeHttpServer::Reply slow;
        slow.body = R"({"promedio":99.5})";
        slow.delayMs = 300;
        console.env.rates.setReply(kRatePath, slow);
        auto* field = console.find<TextField>(QStringLiteral("rateField"));
        console.showTab(QStringLiteral("appearanceTab"));
        // The manual save is started by the arrival of the request at the fake server, which fixes
        // the order: question sent, rate saved by hand, answer received. The connection must exist
        // before the sync button is clicked. Passing the field as context ends the connection
        // together with the field.
        connect(&console.env.rates, &FakeHttpServer::requestReceived, field, [&] {
            type(field->editor(), QStringLiteral("45.00"));
            console.click(QStringLiteral("saveRateButton"));
        });
        console.click(QStringLiteral("syncRateButton"));
        QTRY_COMPARE(console.env.rates.requestCount(kRatePath), 1);
        // The sync button is enabled again only when the fetch is over. Checking the rate before
        // that would prove nothing, as the answer might still be coming.
        QTRY_VERIFY(console.find<QPushButton>(QStringLiteral("syncRateButton"))->isEnabled());
        QTRY_COMPARE(console.store->exchangeRate(), 45.0);
        // Checked after the fetch has ended, so an answer of 99.50 written into the field would be
        // seen here.
        QCOMPARE(field->editor()->text(), QStringLiteral("45.00"));
        QCOMPARE(console.store->settings().exchangeRateSource(), QStringLiteral("manual"));
        QCOMPARE(onDatabase([](QSqlDatabase& db) { return Queries::getProperty(db)->exchangeRate; }), 45.0);
    }

    // A stamp that is missing, one in ISO form and one that is no date at all. The ISO form loses
    // its fraction and has the T replaced by a blank, while a text such as "ayer" is shown
    // unchanged.
    void lastRunText_data()
    {
        QTest::addColumn<std::optional<QString>>("stamp");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << std::optional<QString>() << QStringLiteral("Nunca generado");
        QTest::newRow("iso with fractions") << std::optional<QString>(QStringLiteral("2026-12-14T09:04:07.123"))
                                            << QStringLiteral("2026-12-14 09:04:07");
        QTest::newRow("short as stored") << std::optional<QString>(QStringLiteral("ayer")) << QStringLiteral("ayer");
    }

    void lastRunText()
    {
        QFETCH(std::optional<QString>, stamp);
        QFETCH(QString, text);
        QCOMPARE(BackupTab::lastRunText(stamp), text);
    }

    void backupsAreCreatedListedAndDeleted()
    {
        Console console;
        console.showTab(QStringLiteral("backupTab"));
        // Removes the backups that already exist, so that the counts of 0 and 1 expected below are
        // exact.
        for (const BackupInfo& backup : console.store->backups().list())
            syncAwait(console.store->backups().deleteBackup(backup.filePath));
        // The screen is searched directly because Console::find ends the program when a widget is
        // missing, while here the widget may appear only after some retries.
        QTRY_VERIFY(console.screen->findChild<QLabel*>(QStringLiteral("noBackupsNotice")));
        QVERIFY(console.find<QLabel>(QStringLiteral("backupSummary"))->text().contains(
            QStringLiteral("Total almacenados: 0 archivo(s)")));

        console.click(QStringLiteral("createBackupButton"));
        QTRY_VERIFY(MessageBar::currentText(console.screen).startsWith(QStringLiteral("Respaldo creado exitosamente: ")));
        QTRY_COMPARE(console.screen->findChildren<QFrame*>(QStringLiteral("backupRow")).size(), 1);
        QVERIFY(console.find<QLabel>(QStringLiteral("backupSummary"))->text().contains(
            QStringLiteral("Total almacenados: 1 archivo(s)")));
        // Taken before the deletion, as the name and path are needed afterwards, when the list no
        // longer has the entry.
        const BackupInfo backup = console.store->backups().list().first();

        console.find<QToolButton>(QStringLiteral("deleteBackupButton"))->click();
        QDialog* dialog = nullptr;
        // The assignment is repeated with each retry, so once the wait succeeds the variable holds
        // the open dialog. The inner brackets mark it as an intended assignment within a
        // condition.
        QTRY_VERIFY((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Archivo \"") + backup.fileName + QStringLiteral("\" eliminado."));
        // The file itself must be gone from the disk, not only its row from the list.
        QVERIFY(!QFile::exists(backup.filePath));
        QTRY_VERIFY(console.screen->findChild<QLabel*>(QStringLiteral("noBackupsNotice")));
    }

    void restoreReportsAMissingFile()
    {
        Console console;
        console.showTab(QStringLiteral("backupTab"));
        // The backup is made through the store and not with the button, so the bar has no success
        // message that could be mixed up with the one expected at the end.
        const BackupInfo backup = syncAwait(console.store->backups().createManualBackup());
        QTRY_VERIFY(!console.screen->findChildren<QFrame*>(QStringLiteral("backupRow")).isEmpty());
        // The file is removed behind the store's back. The row is still listed, so the restore can
        // be started and only then finds nothing to read.
        QVERIFY(QFile::remove(backup.filePath));
        console.find<QPushButton>(QStringLiteral("restoreBackupButton"))->click();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Error al restaurar: El archivo de respaldo seleccionado no existe."));
    }

    void destinationSaveTrimsAndFallsBackToPort21()
    {
        Console console;
        console.showTab(QStringLiteral("backupTab"));
        auto* kind = console.find<QComboBox>(QStringLiteral("backupDestinationBox"));
        kind->setCurrentIndex(1);
        Q_EMIT kind->activated(1);
        // A port that is no number is replaced by 21 and the save goes on. A number outside the
        // range is treated differently: numbersOutsideTheirDomain shows that 0 or 70000 refuses
        // the save.
        type(console.field(QStringLiteral("backupTab"), QStringLiteral("Puerto")), QStringLiteral("veintiuno"));
        type(console.field(QStringLiteral("backupTab"), QStringLiteral("Servidor / Host FTP")),
             QStringLiteral("  ftp.example.com "));
        // The blanks around the password are dropped as well. It is read back through the settings
        // accessor and not from the settings table, unlike the host and the port.
        type(console.field(QStringLiteral("backupTab"), QStringLiteral("Contraseña FTP")), QStringLiteral(" s3cret "));
        console.click(QStringLiteral("saveBackupDestinationButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Parámetros de destino de respaldo guardados."));
        QCOMPARE(storedSetting(QStringLiteral("ftp_port")), std::optional<QString>(QStringLiteral("21")));
        QCOMPARE(storedSetting(QStringLiteral("ftp_host")), std::optional<QString>(QStringLiteral("ftp.example.com")));
        QCOMPARE(storedSetting(QStringLiteral("backup_destination_type")), std::optional<QString>(QStringLiteral("ftp")));
        QCOMPARE(console.store->settings().ftpPassword(), QStringLiteral("s3cret"));
    }

    void everyControlHasAName()
    {
        Console console;
        // The names are written out, so a tab added to the console has to be added here too.
        // Hidden blocks are covered as well, since findChildren does not look at visibility.
        for (const QString& tab : {QStringLiteral("identityTab"), QStringLiteral("appearanceTab"),
                                   QStringLiteral("billingTab"), QStringLiteral("bankingTab"),
                                   QStringLiteral("smtpTab"), QStringLiteral("whatsAppTab"),
                                   QStringLiteral("aiAgentTab"), QStringLiteral("backupTab")}) {
            for (auto* widget : console.find<QWidget>(tab)->findChildren<QWidget*>()) {
                // A text field or drop-down has no caption of its own for a screen reader, so the
                // accessible name is required. Buttons below may rely on their text instead, and
                // only those showing just an icon need a name.
                if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
                    QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
                }
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(),
                             qPrintable(tab + QLatin1Char('/') + button->objectName()));
                }
            }
        }
    }

    // At 1280x800 no field, drop-down or button of a tab is narrower than it needs to be shown
    // whole. Each tab is also saved as a picture in the temporary folder for a look by eye.
    // In the main window the console has the width left beside the sidebar (1280 - 270 at the
    // smallest window): no tab may need a sideways scroll there, whatever the agent's state.
    void tabsFitBesideTheSidebar()
    {
        Console console;
        // 1010 is the width left beside the sidebar, 1280 - 270. The resize comes after the
        // constructor, which has already set 1280 x 800.
        console.window->resize(1010, 736);
        for (const QString& tab : {QStringLiteral("smtpTab"), QStringLiteral("whatsAppTab"),
                                   QStringLiteral("aiAgentTab")}) {
            console.showTab(tab);
            // Showing a tab can start work, such as the WhatsApp tab asking the gateway for its
            // state. The width is measured once that has ended, with the content it leaves behind.
            TestWaits::drainStartedWork();
            auto* page = console.find<QWidget>(tab);
            // The tab's page scrolls inside the console's scroll area, or is one itself.
            auto* area = qobject_cast<QScrollArea*>(page);
            // Walks from the page up through its parents and stops at the first scroll area. If
            // neither the page nor a parent is one, the search goes down into the page instead.
            for (QWidget* up = page; up && !area; up = up->parentWidget())
                area = qobject_cast<QScrollArea*>(up);
            if (!area)
                area = page->findChild<QScrollArea*>();
            QVERIFY2(area, qPrintable(tab));
            QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(tab));
            // The widest state of the bridge panel: listener listening, tunnel badge shown.
            for (QLabel* badge : page->findChildren<QLabel*>(QStringLiteral("listenerCardBadge")))
                badge->setText(QStringLiteral("Escucha Activa (Sync)"));
            TestWaits::drainStartedWork();
            // Measured a second time because the longer badge text can widen the panel; passing
            // with the short text says nothing about this state.
            QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(tab));
        }
    }

    void tabsFitTheSmallestWindow()
    {
        Console console;
        for (const QString& tab : {QStringLiteral("smtpTab"), QStringLiteral("whatsAppTab"),
                                   QStringLiteral("aiAgentTab")}) {
            console.showTab(tab);
            TestWaits::drainStartedWork();
            auto* page = console.find<QWidget>(tab);
            for (auto* widget : page->findChildren<QWidget*>()) {
                // isVisibleTo asks whether the widget would show together with the page. Controls
                // in hidden blocks are skipped, as their size has not been settled by the layout.
                if (!widget->isVisibleTo(page))
                    continue;
                const bool control = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                     qobject_cast<QPushButton*>(widget);
                // Fields, drop-downs and push buttons must have at least their minimum size. The
                // message joins tab, object name and accessible name, because some controls may
                // lack one of them.
                if (control)
                    QVERIFY2(widget->width() >= widget->minimumSizeHint().width(),
                             qPrintable(tab + QLatin1Char('/') + widget->objectName() + QLatin1Char('/') +
                                        widget->accessibleName()));
                // Push buttons are held to the stricter preferred width, which includes the full
                // caption; at the minimum width the text could be cut off.
                if (auto* button = qobject_cast<QPushButton*>(widget))
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(tab + QLatin1Char('/') + button->text()));
            }
            // Takes the whole window, not just the page. The files are named after the tab, for
            // example tavelo-settings-smtpTab.png, so a new run replaces the pictures of the last
            // one.
            console.window->grab().save(QDir::temp().filePath(QStringLiteral("tavelo-settings-") + tab +
                                                              QStringLiteral(".png")));
        }
    }
};

// Must stay outside the class and name it exactly. The .moc include that follows is needed because
// a class with Q_OBJECT is defined here in a source file and not in a header.
TAVELO_TEST(SettingsConsoleTest)
#include "SettingsConsoleTest.moc"
