#include "FileFixture.h"
#include "frontdesk/FrontDeskFixture.h"

#include "core/theme/ShellPalette.h"
#include "models/ReservationFileRules.h"
#include "providers/PaymentReceipts.h"
#include "screens/frontdesk/CreateFolioItemDialog.h"
#include "screens/frontdesk/CreatePaymentDialog.h"
#include "screens/frontdesk/ReceiptViewerDialog.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "screens/frontdesk/RoomTransferDialog.h"
#include "screens/frontdesk/StayPartyForms.h"
#include "support/FocusStops.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextLayout>

#include <algorithm>
#include <memory>

using namespace FileTest;

using namespace Qt::StringLiterals;

namespace {

// A stand-in for the main window: the file's parent and the home of the message bar.
struct Host {
    Host()
    {
        window.resize(1280, 800);
        window.show();
    }
    QWidget window;
};

ReservationDetailDialog* openFile(TaveloProvider& store, Host& host, const Reservation& reservation)
{
    ReservationDetailDialog* dialog = ReservationDetailDialog::open(store, &host.window, reservation);
    if (!QTest::qWaitFor([&] { return !dialog->isLoading(); }, 30000))
        qFatal("reservation file: the first load did not end");
    return dialog;
}

QString text(const QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void click(QWidget* root, const QString& buttonText)
{
    QAbstractButton* button = buttonWithText(root, buttonText);
    if (!button)
        QFAIL(qPrintable(QStringLiteral("no button ") + buttonText));
    QVERIFY(button->isEnabled());
    button->click();
}

template <typename T> T* waitForChild(QWidget* parent)
{
    T* child = nullptr;
    static_cast<void>(QTest::qWaitFor([&] {
        for (T* candidate : parent->findChildren<T*>()) {
            if (candidate->isVisible())
                child = candidate;
        }
        return child != nullptr;
    }));
    return child;
}

QStringList visibleButtons(const QWidget* root)
{
    QStringList texts;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

} // namespace

class ReservationDetailDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stayFromCheckInToCheckOut();
    void headerFactsAndNotes();
    void rightToLeftNameKeepsTheHeaderOrder();
    void actionsByStatus_data();
    void actionsByStatus();
    void declinedCheckOutKeepsTheGuestIn();
    void confirmingAPreReservationKeepsTheFileOpen();
    void invoiceOnlyOnce();
    void readOnlyForARoleWithoutRights();
    void transferMovesTheStay();
    void receiptFromAFolderWithADot();
    void receiptViewerNotices();
    void companionsAndVehicles();
    void survivesTheStoreReplacingItsLists();
    void everyActionReachableByTab();
    void actionsOnAStayRemovedMeanwhile_data();
    void actionsOnAStayRemovedMeanwhile();
};

void ReservationDetailDialogTest::stayFromCheckInToCheckOut()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation created = bookSecondStay(*store);
    QCOMPARE(created.reservationCode, QStringLiteral("RES-2027-002"));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, created);
    QCOMPARE(file->parentWidget(), &host.window);
    QCOMPARE(file->size(), QSize(1050, 736));
    QCOMPARE(text(file, "totalLabel"), QStringLiteral("$409.50 (Bs. 17403.75)"));
    QCOMPARE(file->folioItems().size(), 2);
    QCOMPARE(FrontDesk::unnamedButtons(file), QStringList());

    click(file, QStringLiteral("Registrar Entrada (Check-In)"));
    QTRY_VERIFY(buttonWithText(file, QStringLiteral("Check-Out (Con Saldo)")));
    QTRY_VERIFY(!file->isLoading());
    QCOMPARE(reservationById(*store, created.id).status, QStringLiteral("checked_in"));

    click(file, QStringLiteral("Cargar Extra"));
    auto* charge = waitForChild<CreateFolioItemDialog>(file);
    QVERIFY(charge);
    charge->findChild<QComboBox*>(QStringLiteral("categoryField"))->setCurrentText(QStringLiteral("Bar / Bebidas"));
    charge->findChild<QLineEdit*>(QStringLiteral("descriptionField"))->setText(QStringLiteral("Cerveza Polar"));
    charge->findChild<QComboBox*>(QStringLiteral("quantityField"))->setCurrentIndex(1);
    charge->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("1.75"));
    charge->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    QTRY_COMPARE(file->folioItems().size(), 3);
    QTRY_COMPARE(text(file, "totalLabel"), QStringLiteral("$413.00 (Bs. 17552.50)"));
    QCOMPARE(text(file, "balanceLabel"), QStringLiteral("$313.00 (Bs. 13302.50)"));

    click(file, QStringLiteral("Registrar Cobro"));
    auto* payment = waitForChild<CreatePaymentDialog>(file);
    QVERIFY(payment);
    payment->findChild<QComboBox*>(QStringLiteral("methodField"))->setCurrentText(QStringLiteral("Pago Móvil (VES)"));
    QCOMPARE(payment->findChild<QLineEdit*>(QStringLiteral("amountField"))->text(), QStringLiteral("13302.50"));
    payment->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QTRY_COMPARE(file->payments().size(), 2);
    QTRY_COMPARE(text(file, "paidLabel"), QStringLiteral("$413.00 (Bs. 17552.50)"));
    QCOMPARE(text(file, "balanceLabel"), QStringLiteral("$0.00"));
    QVERIFY(file->findChild<QLabel*>(QStringLiteral("balanceLabel"))->styleSheet().contains(
        ShellPalette::emerald().name()));

    click(file, QStringLiteral("Dar Salida (Check-Out)"));
    QTRY_VERIFY(!file);
    const Reservation stored = reservationById(*store, created.id);
    QCOMPARE(stored.status, QStringLiteral("checked_out"));
    QCOMPARE(stored.paidAmount, 413.0);
    QCOMPARE(roomByNumber(*store, QStringLiteral("102")).status, QStringLiteral("cleaning"));
    const QList<QVariantMap> invoices = rows(QStringLiteral("SELECT invoice_number FROM invoices"));
    QCOMPARE(invoices.size(), 1);
    QCOMPARE(invoices[0].value("invoice_number").toString(), QStringLiteral("FAC-000001"));
}

void ReservationDetailDialogTest::headerFactsAndNotes()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    Reservation created = bookSecondStay(*store);
    exec(QStringLiteral("UPDATE reservations SET notes = '   ', paid_amount = 414.5 WHERE id = ?"), {created.id.text()});
    syncAwait(store->loadAll());
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, created);
    QCOMPARE(text(file, "reservationCode"), QStringLiteral("RES-2027-002"));
    QCOMPARE(text(file, "guestLine"),
             QStringLiteral("Huésped: \u2068Luis Alberto Guerrero\u2069 (\u2068+584245550122\u2069) "
                            "• Habitación \u2068102\u2069"));
    QCOMPARE(text(file, "factStay"), QStringLiteral("3 Noches"));
    QCOMPARE(text(file, "factOccupants"), QStringLiteral("2 Ad. • 1 Niños"));
    QCOMPARE(text(file, "factCompanions"), QStringLiteral("0 Reg."));
    QCOMPARE(FocusStops::unnamed(file), QStringList());
    // The summary strip and what lies in it read as what they are, none as a bare filler.
    QWidget* facts = file->findChild<QWidget*>(QStringLiteral("quickFacts"));
    QVERIFY2(FocusStops::namelessParts(facts).isEmpty(), qPrintable(FocusStops::namelessParts(facts).join(u'|')));
    QVERIFY(!file->findChild<QWidget*>(QStringLiteral("notesBanner"))->isVisible());
    QVERIFY(file->findChild<QLabel*>(QStringLiteral("planChip"))->isVisible());
    QVERIFY(!file->findChild<QWidget*>(QStringLiteral("receiptChip"))->isVisible());
    // Overpaid by five dollars: a green negative balance without a bolívar figure.
    QCOMPARE(text(file, "balanceLabel"), QStringLiteral("$-5.00"));
    QVERIFY(file->findChild<QLabel*>(QStringLiteral("balanceLabel"))->styleSheet().contains(
        ShellPalette::emerald().name()));

    exec(QStringLiteral("UPDATE reservations SET notes = 'Llega tarde' WHERE id = ?"), {created.id.text()});
    syncAwait(store->loadAll());
    QTRY_VERIFY(file->findChild<QWidget*>(QStringLiteral("notesBanner"))->isVisible());
    QCOMPARE(text(file, "notesText"), QStringLiteral("Observación: Llega tarde"));
    file->close();
}

void ReservationDetailDialogTest::actionsByStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("blocked") << "blocked" << QStringList{"Adjuntar Comprobante", "Desbloquear Habitación", "Cerrar"};
    QTest::newRow("pre") << "pre_reservation"
                         << QStringList{"Transferir Habitación", "Adjuntar Comprobante", "Cancelar Pre-Reserva",
                                        "Confirmar Reservación", "Cerrar"};
    QTest::newRow("confirmed") << "confirmed"
                               << QStringList{"Transferir Habitación", "Adjuntar Comprobante",
                                              "Registrar Entrada (Check-In)", "Cerrar"};
    QTest::newRow("in house") << "checked_in"
                              << QStringList{"Transferir Habitación", "Emitir Factura", "Adjuntar Comprobante",
                                             "Check-Out (Con Saldo)", "Cerrar"};
    QTest::newRow("checked out") << "checked_out" << QStringList{"Emitir Factura", "Adjuntar Comprobante", "Cerrar"};
    QTest::newRow("cancelled") << "cancelled" << QStringList{"Adjuntar Comprobante", "Cerrar"};
}

void ReservationDetailDialogTest::actionsByStatus()
{
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation created = bookSecondStay(*store);
    exec(QStringLiteral("UPDATE reservations SET status = ? WHERE id = ?"), {status, created.id.text()});
    syncAwait(store->loadAll());
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, created);
    QStringList shown;
    for (QAbstractButton* button : file->findChild<QWidget*>(QStringLiteral("actionBar"))->findChildren<QAbstractButton*>()) {
        if (button->isVisible())
            shown << button->text();
    }
    QCOMPARE(shown, buttons);
    file->close();
}

void ReservationDetailDialogTest::declinedCheckOutKeepsTheGuestIn()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation stay = seededStay(*store);
    QCOMPARE(stay.status, QStringLiteral("checked_in"));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, stay);
    for (const QString& answer : {QStringLiteral("Cancelar"), QString()}) {
        click(file, QStringLiteral("Check-Out (Con Saldo)"));
        auto* confirm = waitForChild<QMessageBox>(file);
        QVERIFY(confirm);
        QVERIFY(confirm->informativeText().startsWith(QStringLiteral("La reserva aún tiene un saldo de $")));
        if (answer.isEmpty())
            confirm->reject(); // dismissed
        else
            buttonWithText(confirm, answer)->click();
        TestWaits::drainStartedWork();
        QVERIFY(file && file->isVisible());
        QCOMPARE(reservationById(*store, stay.id).status, QStringLiteral("checked_in"));
    }
    click(file, QStringLiteral("Check-Out (Con Saldo)"));
    auto* confirm = waitForChild<QMessageBox>(file);
    buttonWithText(confirm, QStringLiteral("Proceder"))->click();
    QTRY_VERIFY(!file);
    QCOMPARE(reservationById(*store, stay.id).status, QStringLiteral("checked_out"));
}

void ReservationDetailDialogTest::confirmingAPreReservationKeepsTheFileOpen()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    NewReservation request = bookingFor(*store);
    request.initialStatus = QStringLiteral("pre_reservation");
    const Reservation pre = create(*store, request);
    QVERIFY(pre.reservationCode.startsWith(QStringLiteral("PRE-")));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, pre);
    click(file, QStringLiteral("Confirmar Reservación"));
    QTRY_VERIFY(buttonWithText(file, QStringLiteral("Registrar Entrada (Check-In)")));
    QCOMPARE(text(file, "reservationCode"), QStringLiteral("RES-") + pre.reservationCode.mid(4));
    QVERIFY(file->isVisible());

    click(file, QStringLiteral("Registrar Entrada (Check-In)"));
    QTRY_VERIFY(buttonWithText(file, QStringLiteral("Check-Out (Con Saldo)")));
    file->close();
}

void ReservationDetailDialogTest::invoiceOnlyOnce()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, seededStay(*store));
    QAbstractButton* invoice = buttonWithText(file, QStringLiteral("Emitir Factura"));
    QVERIFY(invoice);
    QTest::mouseClick(invoice, Qt::LeftButton);
    QTest::mouseClick(invoice, Qt::LeftButton);
    QTRY_COMPARE(MessageBar::currentText(file),
                 QStringLiteral("Factura FAC-000001 generada y registrada exitosamente."));
    QTRY_VERIFY(invoice->isEnabled());
    drain();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), 1);

    invoice->click();
    QTRY_COMPARE(MessageBar::currentText(file),
                 QStringLiteral("No se pudo emitir la factura: Esta reservación ya tiene una factura emitida."));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), 1);
    QVERIFY(file->isVisible());
    file->close();
}

void ReservationDetailDialogTest::readOnlyForARoleWithoutRights()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("maintenance"));
    QVERIFY(!store->session().hasPermission(QStringLiteral("payments")));
    QVERIFY(!store->session().hasPermission(QStringLiteral("reservations")));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, seededStay(*store));
    QCOMPARE(visibleButtons(file->findChild<QWidget*>(QStringLiteral("actionBar"))), QStringList{"Cerrar"});
    for (const QString& hidden : {QStringLiteral("Cargar Extra"), QStringLiteral("Registrar Cobro"),
                                  QStringLiteral("Adjuntar")}) {
        QVERIFY2(!buttonWithText(file, hidden), qPrintable(hidden));
    }
    file->findChild<QTabBar*>(QStringLiteral("fileTabs"))->setCurrentIndex(1);
    QVERIFY(!buttonWithText(file, QStringLiteral("Agregar Acompañante")));
    file->close();
}

void ReservationDetailDialogTest::transferMovesTheStay()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation stay = seededStay(*store);
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, stay);
    click(file, QStringLiteral("Transferir Habitación"));
    auto* transfer = waitForChild<RoomTransferDialog>(file);
    QVERIFY(transfer);
    auto* confirm = transfer->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QVERIFY(!confirm->isEnabled());
    for (const Room& room : transfer->candidates()) {
        QVERIFY(room.id != stay.roomId);
        QVERIFY(room.status == QLatin1String("available") || room.status == QLatin1String("cleaning"));
    }
    QVERIFY(!transfer->candidates().isEmpty());
    const Room target = transfer->candidates().first();
    transfer->findChild<QComboBox*>(QStringLiteral("roomField"))->setCurrentIndex(0);
    QVERIFY(confirm->isEnabled());
    confirm->click();
    QTRY_COMPARE(MessageBar::currentText(file),
                 QStringLiteral("Huésped y cuenta transferidos exitosamente a Habitación ") + target.roomNumber +
                     QLatin1Char('.'));
    QTRY_COMPARE(text(file, "guestLine").section(QLatin1Char(' '), -1),
                 ReservationFileRules::isolated(target.roomNumber));
    QCOMPARE(roomByNumber(*store, target.roomNumber).status, QStringLiteral("occupied"));
    QTRY_VERIFY(!file->isLoading());
    QVERIFY(file->folioItems().size() >= 2);
    file->close();
}

void ReservationDetailDialogTest::receiptFromAFolderWithADot()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation created = bookSecondStay(*store);
    QTemporaryDir outside;
    const QString folder = outside.filePath(QStringLiteral("recibos.marzo"));
    QVERIFY(QDir().mkpath(folder));
    const QString picked = folder + QStringLiteral("/scan.JPG");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picked, "JPG"));

    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, created);
    click(file, QStringLiteral("Adjuntar Comprobante"));
    auto* picker = waitForChild<QFileDialog>(file);
    QVERIFY(picker);
    QCOMPARE(picker->windowTitle(), QStringLiteral("Seleccionar Comprobante o Captura de Pago"));
    picker->selectFile(picked);
    static_cast<QDialog*>(picker)->accept();
    QTRY_COMPARE(MessageBar::currentText(file),
                 QStringLiteral("Comprobante de pago adjuntado y guardado exitosamente."));

    const QString stored = reservationById(*store, created.id).paymentReceiptPath.value_or(QString());
    QVERIFY(PaymentReceipts::isInside(stored));
    const QString name = QFileInfo(stored).fileName();
    QVERIFY2(name.startsWith(QStringLiteral("comprobante_RES-2027-002_")), qPrintable(name));
    QVERIFY2(name.endsWith(QStringLiteral(".JPG")), qPrintable(name));
    QVERIFY(QFileInfo::exists(stored));
    QTRY_VERIFY(file->findChild<QWidget*>(QStringLiteral("receiptChip"))->isVisible());
    // The receipt strip is drawn again once the file has read its lists after the attach.
    QTRY_VERIFY(!file->isLoading());
    QTRY_VERIFY(buttonWithText(file, QStringLiteral("Ver Comprobante")));

    click(file, QStringLiteral("Ver Comprobante"));
    auto* viewer = waitForChild<ReceiptViewerDialog>(file);
    QVERIFY(viewer);
    QVERIFY(!viewer->image().isNull());
    QCOMPARE(viewer->notice(), QString());
    QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("receiptPath"))->text(), QStringLiteral("Ruta: ") + name);
    const double fitted = viewer->zoom();
    viewer->zoomBy(2.0);
    QCOMPARE(viewer->zoom(), fitted * 2.0);
    viewer->fitToFrame();
    QCOMPARE(viewer->zoom(), fitted);
    viewer->reject();
    file->close();
}

void ReservationDetailDialogTest::receiptViewerNotices()
{
    TestAppData data;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recibo.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
    file.close();

    ReceiptViewerDialog missing(dir.filePath(QStringLiteral("gone.png")), true);
    QCOMPARE(missing.notice(), QStringLiteral("El archivo del comprobante no fue encontrado en el disco local."));
    ReceiptViewerDialog notAnImage(pdf, false);
    QCOMPARE(notAnImage.notice(), QStringLiteral("No fue posible renderizar el comprobante (formato no soportado)"));
    QVERIFY(!notAnImage.findChild<QPushButton*>(QStringLiteral("replaceButton")));

    if (!QImageReader::supportedImageFormats().contains("webp"))
        QSKIP("the WebP image plugin is not installed");
    const QString webp = dir.filePath(QStringLiteral("captura.webp"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(webp, "WEBP"));
    ReceiptViewerDialog shown(webp, true);
    QCOMPARE(shown.image().size(), QSize(40, 30));
    QCOMPARE(shown.notice(), QString());
}

void ReservationDetailDialogTest::companionsAndVehicles()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation stay = seededStay(*store);
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, stay);
    auto* tabs = file->findChild<QTabBar*>(QStringLiteral("fileTabs"));
    const int companionsBefore = static_cast<int>(file->companions().size());

    tabs->setCurrentIndex(1);
    click(file, QStringLiteral("Agregar Acompañante"));
    auto* companion = waitForChild<CompanionFormDialog>(file);
    QVERIFY(companion);
    companion->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    QVERIFY(companion->findChild<QLabel*>(QStringLiteral("fullNameError"))->isVisible());
    companion->findChild<QLineEdit*>(QStringLiteral("fullNameField"))->setText(QStringLiteral("  sofía Guerrero "));
    companion->findChild<QComboBox*>(QStringLiteral("ageGroupField"))->setCurrentText(QStringLiteral("Niño / Menor"));
    companion->findChild<QComboBox*>(QStringLiteral("dietField"))->setCurrentText(QStringLiteral("Keto / Low Carb"));
    companion->findChild<QLineEdit*>(QStringLiteral("phoneField"))->setText(QStringLiteral("   "));
    companion->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    QTRY_COMPARE(file->companions().size(), companionsBefore + 1);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Acompañantes (%1)").arg(companionsBefore + 1));
    const QVariantMap storedCompanion =
        row(QStringLiteral("SELECT * FROM reservation_companions WHERE full_name = 'sofía Guerrero'"));
    QCOMPARE(storedCompanion.value("age_group").toString(), QStringLiteral("Niño"));
    QCOMPARE(storedCompanion.value("dietary_preference").toString(), QStringLiteral("Keto / Bajo en Carbohidratos"));
    QCOMPARE(storedCompanion.value("doc_type").toString(), QStringLiteral("V"));
    QCOMPARE(storedCompanion.value("relationship").toString(), QStringLiteral("Familiar"));
    for (const char* column : {"phone", "allergies", "special_conditions", "birth_date"})
        QVERIFY2(storedCompanion.value(QString::fromLatin1(column)).isNull(), column);

    tabs->setCurrentIndex(2);
    click(file, QStringLiteral("Registrar Vehículo"));
    auto* vehicle = waitForChild<VehicleFormDialog>(file);
    QVERIFY(vehicle);
    vehicle->findChild<QLineEdit*>(QStringLiteral("brandField"))->setText(QStringLiteral("Toyota"));
    vehicle->findChild<QLineEdit*>(QStringLiteral("modelField"))->setText(QStringLiteral("Corolla"));
    vehicle->findChild<QLineEdit*>(QStringLiteral("colorField"))->setText(QStringLiteral("Gris"));
    vehicle->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    QVERIFY(vehicle->findChild<QLabel*>(QStringLiteral("plateFieldError"))->isVisible());
    vehicle->findChild<QLineEdit*>(QStringLiteral("plateField"))->setText(QStringLiteral(" abc-123 "));
    vehicle->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    QTRY_COMPARE(file->vehicles().size(), 1);
    QCOMPARE(file->vehicles().first().plate, QStringLiteral("ABC-123"));
    QVERIFY(!file->vehicles().first().parkingSpot);
    QCOMPARE(text(file, "factVehicles"), QStringLiteral("1 Reg."));

    auto* vehiclesTab = file->findChild<QWidget*>(QStringLiteral("vehiclesTab"));
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : vehiclesTab->findChildren<QAbstractButton*>(QStringLiteral("deleteButton"))) {
        if (button->isVisible())
            remove = button;
    }
    QVERIFY(remove);
    QCOMPARE(remove->toolTip(), QStringLiteral("Eliminar Vehículo"));
    remove->click();
    QTRY_COMPARE(file->vehicles().size(), 0);
    QCOMPARE(tabs->tabText(2), QStringLiteral("Vehículos (0)"));
    QVERIFY(vehiclesTab->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    file->close();
}

void ReservationDetailDialogTest::survivesTheStoreReplacingItsLists()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation stay = seededStay(*store);
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, stay);
    exec(QStringLiteral("UPDATE reservations SET total_amount = 1000 WHERE id = ?"), {stay.id.text()});
    syncAwait(store->loadAll());
    QVERIFY(file);
    QTRY_VERIFY(text(file, "totalLabel").startsWith(QStringLiteral("$1000.00")));

    // Gone from the store: the file keeps working on the copy it was opened with.
    exec(QStringLiteral("DELETE FROM reservations WHERE id = ?"), {stay.id.text()});
    syncAwait(store->loadAll());
    QTRY_COMPARE(text(file, "reservationCode"), stay.reservationCode);
    QCOMPARE(file->currentReservation().totalAmount, stay.totalAmount);

    // Two loads at once: the indicator goes once the second has ended.
    file->loadDetails();
    file->loadDetails();
    QTRY_VERIFY(!file->isLoading());
    QCOMPARE(file->folioItems().size(), 1);
    file->close();
}

void ReservationDetailDialogTest::everyActionReachableByTab()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, seededStay(*store));
    file->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(file));
    QTRY_VERIFY(file->focusWidget());

    // Tab goes round the whole file and comes back where it started; each table is one stop.
    QWidget* start = file->focusWidget();
    QStringList order;
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(file->focusWidget(), Qt::Key_Tab);
        QWidget* now = file->focusWidget();
        if (now == start)
            break;
        order << (now->objectName().isEmpty() ? QString::fromLatin1(now->metaObject()->className()) : now->objectName());
    }
    QCOMPARE(file->focusWidget(), start);
    QCOMPARE(order.count(QStringLiteral("folioView")), 1);
    QCOMPARE(order.count(QStringLiteral("paymentView")), 1);
    // Charges and payments come before the file's actions, which end with "Cerrar".
    const auto statusAction = std::find_if(order.cbegin(), order.cend(),
                                           [](const QString& name) { return name.startsWith(u"statusAction"); });
    QVERIFY(statusAction != order.cend());
    const QStringList reachable{QStringLiteral("addChargeButton"), QStringLiteral("addPaymentButton"),
                                QStringLiteral("invoiceButton"), *statusAction, QStringLiteral("closeFileButton")};
    qsizetype previous = -1;
    for (const QString& name : reachable) {
        const qsizetype at = order.indexOf(name);
        QVERIFY2(at > previous, qPrintable(name + QStringLiteral(" in ") + order.join(QLatin1Char(' '))));
        previous = at;
    }

    // From inside a table, Tab and Shift+Tab leave it.
    auto* folio = file->findChild<QWidget*>(QStringLiteral("folioView"));
    folio->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folio, Qt::Key_Tab);
    QVERIFY(file->focusWidget() != folio);
    folio->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folio, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(file->focusWidget() != folio);
    file->close();
}

// A guest name written right to left stays one field of the header: the phone is drawn after the
// whole name and the room after the phone, as for any name.
void ReservationDetailDialogTest::rightToLeftNameKeepsTheHeaderOrder()
{
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    Reservation created = bookSecondStay(*store);
    const QString name = QStringLiteral("محمد علي");
    const QString phone = QStringLiteral("+584245550122");
    exec(QStringLiteral("UPDATE reservations SET guest_name = ?, guest_phone = ? WHERE id = ?"),
         {name, phone, created.id.text()});
    syncAwait(store->loadAll());
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, created);
    auto* line = file->findChild<QLabel*>(QStringLiteral("guestLine"));
    const QString shown = line->text();
    QVERIFY2(shown.contains(ReservationFileRules::isolated(name)) &&
                 shown.contains(ReservationFileRules::isolated(phone)),
             qPrintable(shown));

    QTextLayout layout(shown, line->font());
    layout.beginLayout();
    QTextLine drawn = layout.createLine();
    drawn.setLineWidth(100000);
    layout.endLayout();
    const auto xOf = [&](qsizetype index) { return drawn.cursorToX(int(index)); };
    const qsizetype nameAt = shown.indexOf(name);
    qreal nameRight = 0;
    for (qsizetype i = nameAt; i <= nameAt + name.size(); ++i)
        nameRight = std::max(nameRight, xOf(i));
    const qsizetype phoneAt = shown.indexOf(phone);
    QVERIFY2(xOf(phoneAt) > nameRight, qPrintable(u"phone at %1, name up to %2"_s.arg(xOf(phoneAt)).arg(nameRight)));
    QVERIFY(xOf(shown.lastIndexOf(QStringLiteral("102"))) > xOf(phoneAt + phone.size()));
    file->close();
}

void ReservationDetailDialogTest::actionsOnAStayRemovedMeanwhile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("checkedIn");
    QTest::newRow("Check-In") << "Registrar Entrada (Check-In)" << false;
    QTest::newRow("Check-Out") << "Check-Out (Con Saldo)" << true;
    QTest::newRow("invoice") << "Emitir Factura" << true;
    QTest::newRow("payment") << "Registrar Cobro" << true;
    QTest::newRow("charge") << "Cargar Extra" << true;
}

// Another program removes the stay while its file is open: each action tells the clerk the stay is
// gone, on the screen where it was asked for, and writes nothing (no invoice number used up).
void ReservationDetailDialogTest::actionsOnAStayRemovedMeanwhile()
{
    QFETCH(QString, action);
    QFETCH(bool, checkedIn);
    Environment env;
    auto store = loadedStore();
    signInAs(*store, QStringLiteral("admin"));
    const Reservation created = bookSecondStay(*store);
    if (checkedIn)
        syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    Host host;
    QPointer<ReservationDetailDialog> file = openFile(*store, host, reservationById(*store, created.id));
    const auto roomStatuses = [] {
        return row(QStringLiteral("SELECT group_concat(status) FROM (SELECT status FROM rooms ORDER BY id)"))
            .first()
            .toString();
    };
    const QString rooms = roomStatuses();
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const qint64 lines = scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items"));
    QVERIFY(removeElsewhere(QStringLiteral("reservations"), created.id));
    const QString gone = RecordGone(QStringLiteral("reservations"), created.id).message();

    click(file, action);
    QWidget* told = file;
    if (action == QLatin1String("Check-Out (Con Saldo)")) {
        auto* confirm = waitForChild<QMessageBox>(file);
        QVERIFY(confirm);
        buttonWithText(confirm, QStringLiteral("Proceder"))->click();
    } else if (action == QLatin1String("Registrar Cobro")) {
        auto* payment = waitForChild<CreatePaymentDialog>(file);
        QVERIFY(payment);
        payment->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        told = payment;
    } else if (action == QLatin1String("Cargar Extra")) {
        auto* charge = waitForChild<CreateFolioItemDialog>(file);
        QVERIFY(charge);
        charge->findChild<QLineEdit*>(QStringLiteral("descriptionField"))->setText(QStringLiteral("Cerveza"));
        charge->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("10"));
        charge->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        told = charge;
    }
    QTRY_VERIFY2(MessageBar::currentText(told).endsWith(gone), qPrintable(MessageBar::currentText(told)));
    QVERIFY(file);
    QVERIFY(told->isVisible());

    drain();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE id = ?"), {created.id.text()}), qint64(0));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), qint64(0));
    QCOMPARE(row(QStringLiteral("SELECT value FROM app_settings WHERE key = 'invoice_current_number'"))
                 .value(QStringLiteral("value"), QStringLiteral("1"))
                 .toString(),
             QStringLiteral("1"));
    QCOMPARE(roomStatuses(), rooms);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), payments);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")), lines);
    if (told != file)
        told->close();
    file->close();
}

TAVELO_TEST(ReservationDetailDialogTest)
#include "ReservationDetailDialogTest.moc"
