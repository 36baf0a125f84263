/*
 * Starts the application window on database files that cannot be used and checks what the error
 * page shows and does. Each test prepares its data folder while the window does not yet exist, so
 * that the Shell meets the bad file on its first open and lands on the error page. One test
 * compares the texts and buttons for five kinds of damage and checks that the file keeps its
 * bytes. The other two leave the page, by a retry or by a restored backup, and both must end at
 * the login page.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "screens/DatabaseErrorView.h"
#include "screens/LoginScreen.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace HardeningSupport;
using namespace ShellSupport;

// The cells of a QTest data table are stored by metatype, so the enum needs one to serve as a
// column.
Q_DECLARE_METATYPE(HardeningSupport::Spoil)

class DatabaseErrorPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageNamesFileAndReason_data();
    void pageNamesFileAndReason();
    void retryOpensOnceTheFileIsSound();
    void restoreFromTheList();
};

void DatabaseErrorPageTest::pageNamesFileAndReason_data()
{
    // The reasons are compared whole, so a changed word or full stop on the page fails its row.
    // The first two rows expect the restore controls, the other three expect them hidden.
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("restoreOffered"); // only where a backup can mend the file
    QTest::newRow("text file") << Spoil::TextFile << "El archivo no es una base de datos de Velmora." << true;
    QTest::newRow("truncated database") << Spoil::Truncated << "La base de datos está dañada." << true;
    QTest::newRow("read-only folder") << Spoil::ReadOnlyFolder
                                      << "La carpeta de datos o el archivo son de solo lectura; no se puede guardar "
                                         "nada."
                                      << false;
    QTest::newRow("user_version 99") << Spoil::NewerVersion
                                     << "El archivo fue creado por una versión más reciente del programa." << false;
    // SQLite forms the journal's name by adding "-journal" to the database file's name, so a
    // folder of that name blocks the journal while the database file itself may be sound.
    QTest::newRow("a folder where the journal goes")
        << Spoil::FolderAsJournal
        << "Junto a la base de datos, tavelo_database.db-journal (el nombre de su diario) es una carpeta, y SQLite no "
           "puede usar el archivo mientras esté allí. Cámbielo de sitio o de nombre y pulse «Reintentar»."
        << false;
}

void DatabaseErrorPageTest::pageNamesFileAndReason()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, reason);
    QFETCH(bool, restoreOffered);
    // Locals are destroyed in reverse order: the shell goes first, then the read-only guard, and
    // the data folder last, after everything that uses it.
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    const QByteArray before = spoilDatabase(spoil);
    // Filled for the read-only row alone, which also brings its own database object; the other
    // rows go through testDatabase().
    std::optional<ReadOnlyFolder> readOnly;
    if (spoil == Spoil::ReadOnlyFolder)
        readOnly.emplace(data.path(), path);

    // Shared with the hooks, which note the requests to open a folder or to quit, so the clicks
    // further down can be counted while the test process goes on running.
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls), QSize(1280, 800), readOnly ? readOnly->database() : testDatabase());
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    // A widget counts as visible only when its parents are too. Checking the page first makes a
    // hidden restore button below mean that the button itself was hidden.
    QVERIFY(page && page->isVisible());
    // Nobody signs in on a file that could not be opened: no login screen is left in the window.
    QTRY_VERIFY(!shell.layout()->findChild<LoginScreen*>());
    QCOMPARE(page->fileLabel()->text(), path);
    QCOMPARE(page->reasonLabel()->text(), reason);
    QCOMPARE(page->retryButton()->text(), QStringLiteral("Reintentar"));
    QCOMPARE(page->restoreButton()->text(), QStringLiteral("Restaurar respaldo seleccionado"));
    QCOMPARE(page->openFolderButton()->text(), QStringLiteral("Abrir carpeta de datos"));
    QCOMPARE(page->quitButton()->text(), QStringLiteral("Salir"));
    QCOMPARE(page->restoreButton()->isVisible(), restoreOffered);
    QCOMPARE(page->backupList()->isVisible(), restoreOffered);
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("databaseErrorNote"))
                ->text()
                .startsWith(QStringLiteral("El archivo no se ha modificado.")));

    QTest::mouseClick(page->openFolderButton(), Qt::LeftButton);
    // Comparing the whole list checks both the folder and the number of calls: one click must give
    // exactly one entry.
    QCOMPARE(calls->openedFolders, QStringList{data.path()});
    QTest::mouseClick(page->quitButton(), Qt::LeftButton);
    QCOMPARE(calls->quits, 1);
    // The window is destroyed before the file is hashed, so a write made while closing would be
    // noticed as well.
    shell.window.reset();
    if (readOnly)
        readOnly->lift();
    // Here before is the digest spoilDatabase returned for the damaged file; an equal digest means
    // that showing the page and using its buttons changed no byte.
    QCOMPARE(sha256(path), before);
}

void DatabaseErrorPageTest::retryOpensOnceTheFileIsSound()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    spoilDatabase(Spoil::TextFile);
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());

    // Nothing has been mended yet, so this try must fail: the page stays and its status line
    // appears.
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(page->statusLabel()->isVisible());
    QCOMPARE(page->statusLabel()->text(), QStringLiteral("La base de datos sigue sin poder abrirse."));
    QVERIFY(shell.onPage(MainLayout::Page::DatabaseError));

    // The user moved the stray file away: the next try makes a new database and signs in works.
    QVERIFY(QFile::rename(path, path + QStringLiteral(".txt")));
    // Looked up again so that the click reaches the page now in the layout, whether or not the
    // failed retry replaced it.
    page = LayoutProbe::databaseErrorView(shell.layout());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QTRY_VERIFY(!shell.layout()->findChild<DatabaseErrorView*>());
    // The bad file is gone from the path, so these users come from the database the retry created;
    // an empty list would leave nobody able to sign in.
    QVERIFY(!shell.provider().session().users().isEmpty());
}

void DatabaseErrorPageTest::restoreFromTheList()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    quietSettings();
    // Written before the backup is taken, so the backup holds it. Once the file is overwritten,
    // the backup is where this value can still be found.
    syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("respaldo")));
    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    // Closed before the file is overwritten, so that no open connection is working on the bytes
    // replaced below.
    syncAwait(testDatabase().close());
    // These 23 bytes are shorter than SQLite's 100-byte header, so nothing in them can pass for a
    // database.
    const QByteArray spoiled("no es una base de datos");
    QVERIFY(writeFile(path, spoiled));

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    QTRY_COMPARE(page->backupList()->count(), 1);
    // Each entry carries the backup's path as its data, and the one backup made above must already
    // be selected without a click.
    QCOMPARE(page->backupList()->currentData().toString(), backup.filePath);
    QVERIFY(page->restoreButton()->isEnabled());

    // The user is asked first; saying no leaves everything as it was.
    const auto answer = [](const QString& button) {
        // The question is answered after the click that raised it has returned. A dialog that
        // blocked inside that click would never let the test reach this point.
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QCOMPARE(question->objectName(), QStringLiteral("restoreConfirmDialog"));
        QTest::mouseClick(question->findChild<QPushButton*>(button), Qt::LeftButton);
    };
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    answer(QStringLiteral("cancelButton"));
    // The button has to be usable again after the refusal, as the second round clicks it once
    // more.
    QTRY_VERIFY(page->restoreButton()->isEnabled());
    QVERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    QCOMPARE(readFile(path), spoiled);

    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    answer(QStringLiteral("confirmButton"));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QCOMPARE(syncAwait(testDatabase().getSetting(QStringLiteral("zz_marker"))),
             std::optional<QString>(QStringLiteral("respaldo")));
    // The file that could not be opened is kept aside, as it was.
    const QStringList kept = QDir(data.path()).entryList({QStringLiteral("tavelo_database.db.unusable-*")});
    // Exactly one file also shows that the cancelled round set nothing aside; a copy made then
    // would bring the count to two.
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readFile(QDir(data.path()).filePath(kept.first())), spoiled);
}

TAVELO_TEST(DatabaseErrorPageTest)
#include "DatabaseErrorPageTest.moc"
