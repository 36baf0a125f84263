/*
 * Runs the include check as a separate CMake script over one-line or two-line samples and compares
 * its verdict with the expected one. Each row's source goes into a temporary folder, its path into
 * a list file, and both reach the script as definitions. The verdict is read three ways that have
 * to agree: the exit code, the stamp file and, on a refusal, the name in the output.
 */
#include "support/TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The include check each library runs before it compiles (cmake/IncludesInView.cmake): a header
// is named by its folder from the include root, written out; a path that climbs out of the roots,
// an absolute one and one a macro supplies are refused, and the refusal names the file.
class IncludeCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data();
    void check();
};

void IncludeCheckTest::check_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("folder from the root") << QByteArray("#include \"providers/TaveloProvider.h\"\n") << true;
    QTest::newRow("angle brackets, spaces, comment")
        << QByteArray("#  include <QString> // text\n#pragma once\n") << true;
    QTest::newRow("climbs out") << QByteArray("#include \"../providers/TaveloProvider.h\"\n") << false;
    // The climb sits in the middle of the path, so looking at its first characters alone would let
    // this one through.
    QTest::newRow("climbs through a link") << QByteArray("#include <models/../bot/X.h>\n") << false;
    QTest::newRow("absolute") << QByteArray("#include \"/usr/include/x.h\"\n") << false;
    QTest::newRow("through a macro")
        << QByteArray("#define HEADER \"../providers/TaveloProvider.h\"\n#include HEADER\n") << false;
    QTest::newRow("through a function-like macro") << QByteArray("# include\tSTRINGIFY(x)\n") << false;
}

void IncludeCheckTest::check()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, accepted);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Sample.cpp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source);
    file.close();
    QFile list(dir.filePath(QStringLiteral("sources.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(file.fileName().toUtf8() + '\n');
    list.close();
    const QString stamp = dir.filePath(QStringLiteral("checked"));

    QProcess cmake;
    // A script's error text goes to standard error; merged, it is in the output that is searched
    // for the file's name below.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // The definitions stand before -P because cmake hands a script just those that come ahead of
    // it.
    cmake.start(QStringLiteral(TAVELO_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCES=") + list.fileName(), QStringLiteral("-DROOT=") + dir.path(),
                 QStringLiteral("-DSTAMP=") + stamp, QStringLiteral("-P"), QStringLiteral(TAVELO_INCLUDE_CHECK)});
    QVERIFY(cmake.waitForFinished(TestWaits::kCeilingMs));
    const QString output = QString::fromUtf8(cmake.readAll());
    QVERIFY2((cmake.exitCode() == 0) == accepted, qPrintable(output));
    // A refusal must leave no stamp behind.
    QCOMPARE(QFile::exists(stamp), accepted);
    if (!accepted)
        QVERIFY2(output.contains(QStringLiteral("Sample.cpp")), qPrintable(output));
}

TAVELO_TEST(IncludeCheckTest)
#include "IncludeCheckTest.moc"
