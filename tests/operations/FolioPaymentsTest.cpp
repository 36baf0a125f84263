/*
 * Runs the store's folio, payment, companion, vehicle and receipt writes against seeded data and
 * checks what each leaves behind in the database, in the store's own copy and in the recorded
 * guest notices. A test sets up an Environment, loads a store on it, picks the seeded stay and
 * then awaits the writes one by one. Expected sums build on that stay, which starts with 285
 * charged and 200 paid, so a change to the seed moves them. The clock is under the tests' control,
 * which lets dates, timestamps and receipt file names be compared exactly.
 */
#include "OperationsFixture.h"

#include "models/Clock.h"
#include "models/Money.h"
#include "models/Uuid.h"
#include "providers/PaymentReceipts.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

using namespace Ops;

namespace {

// Creates the missing parent folders first, because QFile::open does not make them. The file is
// closed and flushed when the local QFile goes out of scope, so the content is on disk once this
// returns.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The flag raised and lowered by every full load (and by nothing else).
struct LoadWatch {
    // Latches: once a load has been seen it stays true, so a test may look at it after the load
    // has ended.
    bool sawLoading = false;
    QMetaObject::Connection connection;

    // The lambda keeps both this and the store by reference, so the watch must stay where it was
    // built and must not outlive the store. Declared after the store in a test, it is destroyed
    // before it.
    explicit LoadWatch(TaveloProvider& store)
    {
        connection = QObject::connect(&store, &TaveloProvider::changed, [this, &store] {
            if (store.isLoading())
                sawLoading = true;
        });
    }
    // Without the disconnect, a later changed signal would run the lambda on a destroyed watch.
    ~LoadWatch() { QObject::disconnect(connection); }
};

} // namespace

// Qt Test ties a slot to its table by name: X_data fills the rows, then X runs once for each row.
// A renamed test needs its _data slot renamed with it, or QFETCH finds no data.
class FolioPaymentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chargeRaisesTotalAndNotifies_data();
    void chargeRaisesTotalAndNotifies();
    void chargeNoticeConditions_data();
    void chargeNoticeConditions();
    void paymentNotice_data();
    void paymentNotice();
    void readersListTheStaysRows();
    void companionsAndVehiclesOnlyNotify();
    void receiptMustLieInTheReceiptsFolder_data();
    void receiptMustLieInTheReceiptsFolder();
    void newReceiptReplacesThePath();
    void pickedReceiptIsCopiedUnderItsName_data();
    void pickedReceiptIsCopiedUnderItsName();
};

void FolioPaymentsTest::chargeRaisesTotalAndNotifies_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("total");

    QTest::newRow("three at 12.50") << 3 << 12.5 << 37.5;
    QTest::newRow("one") << 1 << 18.0 << 18.0;
    // 3 x 0.3333 is 0.9999, which must be stored and announced as 1.0. The unit price itself keeps
    // its four decimals; only the total is rounded.
    QTest::newRow("cents rounded") << 3 << 0.3333 << 1.0;
}

void FolioPaymentsTest::chargeRaisesTotalAndNotifies()
{
    QFETCH(int, quantity);
    QFETCH(double, unitPrice);
    QFETCH(double, total);

    // The order of these locals matters: they are destroyed in reverse, so the store goes first,
    // while the recorder and the environment it was built on still exist.
    Environment env;
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    const Reservation stay = seededStay(*store); // 285 charged, 200 paid
    // Built after loadedStore, so the initial load does not count as one caused by the charge.
    LoadWatch load(*store);

    syncAwait(
        store->addFolioItem(QStringLiteral("Tours"), QStringLiteral("Paseo en lancha"), quantity, stay.id, unitPrice));

    // Only the touched lists are read again; the loader stays down.
    QVERIFY(!load.sawLoading);
    QCOMPARE(reservationById(*store, stay.id).totalAmount, 285.0 + total);
    // The seeded stay already has a folio line, so the category picks out the new one.
    const QVariantMap item =
        row(QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = ? AND category = 'Tours'"), {stay.id.text()});
    QCOMPARE(item.value("description").toString(), QStringLiteral("Paseo en lancha"));
    QCOMPARE(item.value("quantity").toInt(), quantity);
    QCOMPARE(item.value("unit_price").toDouble(), unitPrice);
    QCOMPARE(item.value("total").toDouble(), total);
    QCOMPARE(item.value("date").toString(), today());
    QCOMPARE(item.value("status").toString(), QStringLiteral("charged"));
    // Pins the stored text format as well as the moment: ISO date and time with milliseconds and
    // no zone. A new row carries the same stamp in both columns.
    QCOMPARE(item.value("created_at").toString(), QStringLiteral("2027-03-10T10:30:00.000"));
    QCOMPARE(item.value("updated_at").toString(), item.value("created_at").toString());

    // The database row is checked before drain() and the notice after it: the row must be there as
    // soon as the write's task completes.
    drain();
    QCOMPARE(notices.count(), 1);
    const QVariantMap sent = notices.last().values;
    QCOMPARE(notices.last().kind, QStringLiteral("charge"));
    QCOMPARE(sent.value("category").toString(), QStringLiteral("Tours"));
    QCOMPARE(sent.value("quantity").toInt(), quantity);
    QCOMPARE(sent.value("unitPriceUsd").toDouble(), unitPrice);
    QCOMPARE(sent.value("chargeTotalUsd").toDouble(), total);
    // For the first row the folio goes from 285 to 322.5, and the balance from 85 to 122.5, as 200
    // is already paid.
    QCOMPARE(sent.value("folioTotalUsd").toDouble(), 285.0 + total);
    QCOMPARE(sent.value("balanceUsd").toDouble(), Money::round2(85.0 + total));
    QCOMPARE(sent.value("guestName").toString(), QStringLiteral("Carolina Mendoza"));
    QCOMPARE(sent.value("phone").toString(), QStringLiteral("+584145550111"));
    QCOMPARE(sent.value("roomNumber").toString(), QStringLiteral("101"));
    QCOMPARE(sent.value("propertyName").toString(), QStringLiteral("Tavelo Brisolta"));
}

void FolioPaymentsTest::chargeNoticeConditions_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("directoryFilter");
    // Notices expected for each write, 0 or 1; the test makes two writes.
    QTest::addColumn<int>("sent");

    QTest::newRow("setting off") << "false"
                                 << "+584145550111"
                                 << "all" << 0;
    // Two spaces rather than an empty text: a phone made only of blanks counts as no phone.
    QTest::newRow("blank phone") << "true"
                                 << "  "
                                 << "all" << 0;
    // The directory's filter narrows only its own view; the notice finds the stay all the same.
    QTest::newRow("directory filtered away") << "true"
                                             << "+584145550111"
                                             << "cancelled" << 1;
}

void FolioPaymentsTest::chargeNoticeConditions()
{
    QFETCH(QString, setting);
    QFETCH(QString, phone);
    QFETCH(QString, directoryFilter);
    QFETCH(int, sent);

    Environment env;
    // Written before the store loads, so the store starts out with this phone. There is no WHERE
    // clause, so the seeded stay is covered whichever row it is.
    exec(QStringLiteral("UPDATE reservations SET guest_phone = ?"), {phone});
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    // Charges and payments have separate switches. Both take the same value here, so one row
    // covers both kinds of notice.
    syncAwait(store->settings().saveSetting(QStringLiteral("whatsapp_notify_charges"), setting));
    syncAwait(store->settings().saveSetting(QStringLiteral("whatsapp_notify_payment"), setting));
    store->setReservationFilter(directoryFilter);
    const QString stayId = seededStay(*store).id;

    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Agua"), 1, stayId, 1.5));
    // The three numbers are the original amount, its value in USD and the exchange rate, in that
    // order.
    PaymentEntry entry{stayId, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 10.0, 10.0, 1.0};
    syncAwait(store->addPayment(entry));
    drain();
    // One charge and one payment were made, so the count is either 0 or 2, never one kind without
    // the other.
    QCOMPARE(notices.count(), 2 * sent);
}

void FolioPaymentsTest::paymentNotice_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("usd");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("reference"); // empty: none
    QTest::addColumn<double>("balance");

    // The balance is 85 - 50 = 35. The rate of 42.5 is stored with the payment but does not
    // convert an amount already in dollars.
    QTest::newRow("dollars, part of the balance") << "USD" << 50.0 << 50.0 << 42.5 << "" << 35.0;
    // 1062.5 / 42.5 = 25 USD, which leaves 85 - 25 = 60. The notice carries both amounts, the
    // bolívares as "amount" and the dollars as "amountUsd".
    QTest::newRow("bolívares") << "VES" << 1062.5 << 25.0 << 42.5 << "PM-0099" << 60.0;
    // 85 - 120 would be -35; the notice tells a balance of 0 instead of a negative one. The stay's
    // paid amount still grows by the full 120, to 320.
    QTest::newRow("more than owed") << "USD" << 120.0 << 120.0 << 1.0 << "" << 0.0;
}

void FolioPaymentsTest::paymentNotice()
{
    QFETCH(QString, currency);
    QFETCH(double, original);
    QFETCH(double, usd);
    QFETCH(double, rate);
    QFETCH(QString, reference);
    QFETCH(double, balance);

    Environment env;
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    const Reservation stay = seededStay(*store); // owes 85
    PaymentEntry entry{
        stay.id,  currency == QLatin1String("VES") ? QStringLiteral("Pago Móvil (VES)") : QStringLiteral("Zelle"),
        currency, original,
        usd,      rate};
    // Left unset for an empty text, so that the column must be NULL and not an empty string.
    if (!reference.isEmpty())
        entry.reference = reference;
    // Marks this payment, so the query below does not pick up the one the seed already holds for
    // the stay.
    entry.notes = QStringLiteral("Caja");
    syncAwait(store->addPayment(entry));

    QCOMPARE(reservationById(*store, stay.id).paidAmount, 200.0 + usd);
    const QVariantMap stored =
        row(QStringLiteral("SELECT * FROM payments WHERE reservation_id = ? AND notes = 'Caja'"), {stay.id.text()});
    QCOMPARE(stored.value("currency").toString(), currency);
    QCOMPARE(stored.value("amount_original").toDouble(), original);
    QCOMPARE(stored.value("amount_usd").toDouble(), usd);
    QCOMPARE(stored.value("exchange_rate").toDouble(), rate);
    QCOMPARE(stored.value("date").toString(), today());
    QCOMPARE(stored.value("reference").isNull(), reference.isEmpty());

    drain();
    QCOMPARE(notices.count(), 1);
    const QVariantMap sent = notices.last().values;
    QCOMPARE(notices.last().kind, QStringLiteral("payment"));
    QCOMPARE(sent.value("currency").toString(), currency);
    QCOMPARE(sent.value("amount").toDouble(), original);
    QCOMPARE(sent.value("amountUsd").toDouble(), usd);
    QCOMPARE(sent.value("balanceUsd").toDouble(), balance);
    // A QVariantMap answers an absent key with a null QVariant, so this holds whether the
    // reference was left out or sent as null.
    QCOMPARE(sent.value("reference").isNull(), reference.isEmpty());
}

void FolioPaymentsTest::readersListTheStaysRows()
{
    Environment env;
    auto store = loadedStore();
    const Reservation stay = seededStay(*store);
    // Moves the new charge and payment to the day after the seeded ones. With equal dates, "latest
    // first" would not decide which row comes first.
    env.clock.set(fixedNow().addDays(1));
    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Ron"), 1, stay.id, 18.0));
    PaymentEntry entry{stay.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 5.0, 5.0, 1.0};
    syncAwait(store->addPayment(entry));
    const QList<FolioItem> items = syncAwait(store->getFolioItems(stay.id));
    // One seeded line and the one just added; the payments below count up the same way.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.first().description, QStringLiteral("Ron")); // latest date first
    const QList<Payment> payments = syncAwait(store->getReservationPayments(stay.id));
    QCOMPARE(payments.size(), 2);
    QCOMPARE(payments.first().amountUsd, 5.0);
    // An unknown stay gives an empty list, not an exception.
    QVERIFY(syncAwait(store->getFolioItems(QStringLiteral("nope"))).isEmpty());
}

void FolioPaymentsTest::companionsAndVehiclesOnlyNotify()
{
    Environment env;
    auto store = loadedStore();
    const QString stayId = seededStay(*store).id;
    LoadWatch load(*store);
    QSignalSpy changed(store.get(), &TaveloProvider::changed);

    QStringList companionIds;
    // Zoe is added before Ana although the list must later begin with Ana, so insertion order
    // cannot pass for name order. Both share a document number, which must not stop the second.
    for (const QString& name : {QStringLiteral("Zoe Pérez"), QStringLiteral("Ana Pérez")}) {
        CompanionModel companion;
        companion.id = newUuid();
        companion.reservationId = stayId;
        companion.fullName = name;
        companion.docNumber = QStringLiteral("123");
        companion.createdAt = Clock::nowIso();
        syncAwait(store->addCompanion(companion));
        companionIds << companion.id;
    }
    VehicleModel vehicle;
    vehicle.id = newUuid();
    vehicle.reservationId = stayId;
    vehicle.brand = QStringLiteral("Toyota");
    vehicle.model = QStringLiteral("Corolla");
    vehicle.color = QStringLiteral("Gris");
    vehicle.plate = QStringLiteral("AB123CD");
    vehicle.createdAt = Clock::nowIso();
    syncAwait(store->addVehicle(vehicle));
    // One signal for each write: two companions and one vehicle.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!load.sawLoading);

    const QList<CompanionModel> companions = syncAwait(store->getCompanions(stayId));
    QCOMPARE(companions.size(), 2);
    QCOMPARE(companions.first().fullName, QStringLiteral("Ana Pérez"));
    QCOMPARE(syncAwait(store->getVehicles(stayId)).size(), 1);

    // This removes Zoe, the first one added, not the first one listed.
    syncAwait(store->deleteCompanion(companionIds.first()));
    syncAwait(store->deleteVehicle(vehicle.id));
    // 3 + 2 deletes = 5, so the reads in between must not have emitted changed.
    QCOMPARE(changed.count(), 5);
    QVERIFY(!load.sawLoading);
    QCOMPARE(syncAwait(store->getCompanions(stayId)).size(), 1);
    QVERIFY(syncAwait(store->getVehicles(stayId)).isEmpty());
}

void FolioPaymentsTest::receiptMustLieInTheReceiptsFolder_data()
{
    QTest::addColumn<QString>("relative"); // to the application-data folder
    QTest::addColumn<bool>("accepted");

    QTest::newRow("inside") << "payment_receipts/comprobante_RES-2026-001_1.png" << true;
    QTest::newRow("nested inside") << "payment_receipts/viejos/comprobante.png" << true;
    // The text begins with the right folder, but the ".." leads out of it again; the path has to
    // be resolved before it is judged.
    QTest::newRow("climbing out") << "payment_receipts/../tavelo_database.db" << false;
    QTest::newRow("the folder itself") << "payment_receipts" << false;
    // Shares its first letters with the receipts folder, so a comparison of prefixes without the
    // separator would let it through.
    QTest::newRow("a look-alike folder") << "payment_receipts_old/comprobante.png" << false;
    QTest::newRow("elsewhere") << "backups/comprobante.png" << false;
}

void FolioPaymentsTest::receiptMustLieInTheReceiptsFolder()
{
    QFETCH(QString, relative);
    QFETCH(bool, accepted);

    Environment env;
    auto store = loadedStore();
    const QString stayId = seededStay(*store).id;
    const QString path = env.data.path() + QLatin1Char('/') + relative;

    if (accepted) {
        // No file is written at the path in this test; what decides here is where the path lies.
        syncAwait(store->attachPaymentReceipt(path, stayId));
        QCOMPARE(reservationById(*store, stayId).paymentReceiptPath, std::optional<QString>(path));
    } else {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, syncAwait(store->attachPaymentReceipt(path, stayId)));
        // A refused path must leave the stay as it was, without a receipt.
        QVERIFY(!reservationById(*store, stayId).paymentReceiptPath);
    }
    // Repeated for each row, so an absolute path outside the data folder is also refused after a
    // receipt was accepted.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             syncAwait(store->attachPaymentReceipt(QStringLiteral("/etc/passwd"), stayId)));
}

void FolioPaymentsTest::newReceiptReplacesThePath()
{
    Environment env;
    auto store = loadedStore();
    const QString stayId = seededStay(*store).id;
    QTemporaryDir picked;
    writeFile(picked.filePath(QStringLiteral("uno.png")), "first");
    writeFile(picked.filePath(QStringLiteral("dos.jpg")), "second");

    const QString first = syncAwait(store->attachPickedPaymentReceipt(picked.filePath("uno.png"), stayId));
    // The copy's name carries the clock's milliseconds, so five seconds later the stamp differs by
    // 5000.
    env.clock.set(fixedNow().addSecs(5));
    const QString second = syncAwait(store->attachPickedPaymentReceipt(picked.filePath("dos.jpg"), stayId));

    QCOMPARE(reservationById(*store, stayId).paymentReceiptPath, std::optional<QString>(second));
    // Attaching a second receipt only moves the stay's path; the first copy stays on disk.
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(second));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             syncAwait(store->attachPickedPaymentReceipt(picked.filePath("uno.png"), "nope")));
}

void FolioPaymentsTest::pickedReceiptIsCopiedUnderItsName_data()
{
    QTest::addColumn<QString>("pickedRelative");
    QTest::addColumn<QString>("suffix"); // after "comprobante_RES-2026-001_<ms>"

    QTest::newRow("photo") << "foto.JPG"
                           << ".JPG";
    // The dot belongs to the folder, so the file has no extension and the copy gets none.
    QTest::newRow("dotted folder, plain name") << "recibos.2027/recibo"
                                               << "";
    QTest::newRow("several dots") << "pago.marzo.pdf"
                                  << ".pdf";
    // The slash splits this into a folder "pago.p" and a file "n g", which again has no extension.
    QTest::newRow("odd extension") << "pago.p/n g"
                                   << "";
    // The space and the dollar sign are dropped from "j p$g", which leaves "jpg".
    QTest::newRow("extension with odd characters") << "pago.j p$g"
                                                   << ".jpg";
}

void FolioPaymentsTest::pickedReceiptIsCopiedUnderItsName()
{
    QFETCH(QString, pickedRelative);
    QFETCH(QString, suffix);

    Environment env;
    auto store = loadedStore();
    const QString stayId = seededStay(*store).id;
    QTemporaryDir picked;
    const QString source = picked.filePath(pickedRelative);
    // Also creates the subfolders that some of the rows name.
    writeFile(source, "recibo");

    const QString stored = syncAwait(store->attachPickedPaymentReceipt(source, stayId));

    // Only the suffix comes from the picked file; the rest of the name is built from the
    // reservation number and the clock.
    const QString expected = env.data.path() + QStringLiteral("/payment_receipts/comprobante_RES-2026-001_") +
                             QString::number(fixedNow().toMSecsSinceEpoch()) + suffix;
    QCOMPARE(stored, expected);
    QVERIFY(PaymentReceipts::isInside(stored));
    QFile copy(stored);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("recibo"));
    QCOMPARE(reservationById(*store, stayId).paymentReceiptPath, std::optional<QString>(stored));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for Q_OBJECT to link.
TAVELO_TEST(FolioPaymentsTest)
#include "FolioPaymentsTest.moc"
