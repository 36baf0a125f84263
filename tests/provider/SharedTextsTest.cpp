#include "providers/SharedTexts.h"
#include "support/TestRegistry.h"

#include <QTest>

// A column's shared texts: the same bytes give the same string, built once; different bytes
// never give another value's string, however many values the table grows to hold.
class SharedTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repeatsShareOneString_data();
    void repeatsShareOneString();
    void manyValuesKeepTheirOwnTexts();
};

namespace {
QString textOf(SharedTexts& texts, const QByteArray& utf8)
{
    return texts.text(utf8.constData(), utf8.size());
}

// One string, not two equal ones (empty strings hold no data to share).
bool same(const QString& a, const QString& b)
{
    return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}
} // namespace

void SharedTextsTest::repeatsShareOneString_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("other");
    QTest::newRow("ascii") << QByteArray("confirmed") << QByteArray("cancelled");
    QTest::newRow("last byte differs") << QByteArray("2026-01-02") << QByteArray("2026-01-03");
    QTest::newRow("one is a prefix") << QByteArray("H01") << QByteArray("H011");
    QTest::newRow("empty") << QByteArray("") << QByteArray(" ");
    QTest::newRow("longer than a word") << QByteArray("9f1c2d3e-0000-4000-8000-000000000001")
                                        << QByteArray("9f1c2d3e-0000-4000-8000-000000000002");
    QTest::newRow("utf-8") << QByteArray("Pago Móvil (VES)") << QByteArray("Pago Movil (VES)");
    QTest::newRow("zero byte inside") << QByteArray("a\0b", 3) << QByteArray("a\0c", 3);
}

void SharedTextsTest::repeatsShareOneString()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, other);
    SharedTexts texts;
    const QString a = textOf(texts, first);
    const QString b = textOf(texts, other);
    QCOMPARE(a, QString::fromUtf8(first));
    QCOMPARE(b, QString::fromUtf8(other));
    // A repeat after another value, and right after itself, is the very same string.
    const QString again = textOf(texts, first);
    QCOMPARE(again, a);
    QVERIFY(same(again, a));
    QVERIFY(same(textOf(texts, first), a));
    QVERIFY(same(textOf(texts, other), b));
    QCOMPARE(texts.entryCount(), 2);
}

void SharedTextsTest::manyValuesKeepTheirOwnTexts()
{
    // Far more values than the table starts with, read twice in different orders: each read must
    // answer its own value, and the second round must build nothing new.
    SharedTexts texts;
    QList<QString> firstRound;
    for (int i = 0; i < 5000; ++i)
        firstRound << textOf(texts, QByteArray::number(i * 7919 % 5000).rightJustified(8, '0'));
    QCOMPARE(texts.entryCount(), 5000);
    for (int i = 4999; i >= 0; --i) {
        const QByteArray bytes = QByteArray::number(i * 7919 % 5000).rightJustified(8, '0');
        const QString text = textOf(texts, bytes);
        QCOMPARE(text, QString::fromLatin1(bytes));
        QVERIFY(same(text, firstRound.at(i)));
    }
    QCOMPARE(texts.entryCount(), 5000);
}

TAVELO_TEST(SharedTextsTest)
#include "SharedTextsTest.moc"
