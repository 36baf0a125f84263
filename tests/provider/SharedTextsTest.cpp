#include "providers/DayTexts.h"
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
    void daysShareOneStringEach_data();
    void daysShareOneStringEach();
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

void SharedTextsTest::daysShareOneStringEach_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("day");
    QTest::newRow("day") << QByteArray("2019-03-04") << true;
    QTest::newRow("first day of the table") << QByteArray("1900-01-01") << true;
    QTest::newRow("last day of the table") << QByteArray("2299-12-31") << true;
    QTest::newRow("no such day, same shape") << QByteArray("2019-02-31") << true;
    QTest::newRow("before the table") << QByteArray("1899-12-31") << false;
    QTest::newRow("after the table") << QByteArray("2300-01-01") << false;
    QTest::newRow("month 13") << QByteArray("2019-13-01") << false;
    QTest::newRow("day 0") << QByteArray("2019-03-00") << false;
    QTest::newRow("day 32") << QByteArray("2019-03-32") << false;
    QTest::newRow("stamp") << QByteArray("2019-03-04T10:00:00") << false;
    QTest::newRow("short") << QByteArray("2019-3-4") << false;
    QTest::newRow("letters in the year") << QByteArray("20a9-03-04") << false;
    QTest::newRow("slashes") << QByteArray("2019/03/04") << false;
    QTest::newRow("utf-8 in the month") << QByteArray("2019-\xc3\xa9-04") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void SharedTextsTest::daysShareOneStringEach()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, day);
    DayTexts texts;
    const QString first = texts.text(value.constData(), value.size());
    QCOMPARE(first, QString::fromUtf8(value));
    // Another day in between: a repeat is still that day's string, never the other's.
    const QString other = texts.text("2019-03-05", 10);
    QCOMPARE(other, QStringLiteral("2019-03-05"));
    const QString again = texts.text(value.constData(), value.size());
    QCOMPARE(again, QString::fromUtf8(value));
    if (day)
        QVERIFY(again.isSharedWith(first));
}

TAVELO_TEST(SharedTextsTest)
#include "SharedTextsTest.moc"
