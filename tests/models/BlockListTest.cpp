#include "models/BlockList.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

// The guest list's blocks: read like the list they came from, an insert copies one block and leaves
// every copy taken before as it was, and a list made by one insert tells where its new row went.
class BlockListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsLikeTheList_data();
    void readsLikeTheList();
    void insert_data();
    void insert();
    void insertedAfterOnlyForOneInsert();
    void removeAt_data();
    void removeAt();
};

namespace {

QList<QString> numbered(qsizetype count, qsizetype from = 0)
{
    QList<QString> rows;
    for (qsizetype n = from; n < from + count; ++n)
        rows << QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    return rows;
}

void checkReads(const BlockList<QString>& list, const QList<QString>& expected)
{
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.isEmpty(), expected.isEmpty());
    QCOMPARE(list.toList(), expected);
    QList<QString> iterated;
    for (const QString& row : list)
        iterated << row;
    QCOMPARE(iterated, expected);
    for (qsizetype i = 0; i < list.size(); i += 37) {
        QCOMPARE(list.at(i), expected.at(i));
        QCOMPARE(&*(list.begin() + i), &list.at(i));
        QCOMPARE(list.end() - (list.begin() + i), list.size() - i);
    }
    QList<QString> backwards;
    for (auto it = list.end(); it != list.begin();) {
        --it;
        backwards.prepend(*it);
    }
    QCOMPARE(backwards, expected);
    if (!expected.isEmpty()) {
        QCOMPARE(list.first(), expected.first());
        QCOMPARE(list.last(), expected.last());
    }
}

} // namespace

void BlockListTest::readsLikeTheList_data()
{
    QTest::addColumn<qsizetype>("count");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one") << qsizetype(1);
    QTest::newRow("one block") << BlockList<QString>::kBlockRows;
    QTest::newRow("the most one block holds") << 2 * BlockList<QString>::kBlockRows;
    QTest::newRow("several blocks") << 5 * BlockList<QString>::kBlockRows + 3;
}

void BlockListTest::readsLikeTheList()
{
    QFETCH(qsizetype, count);
    const QList<QString> rows = numbered(count);
    const BlockList<QString> list(rows);
    checkReads(list, rows);
    // A search over the iterators finds what a search over the list finds.
    const QString middle = QStringLiteral("%1").arg(count / 2, 6, 10, QLatin1Char('0'));
    QCOMPARE(std::upper_bound(list.begin(), list.end(), middle) - list.begin(),
             std::upper_bound(rows.begin(), rows.end(), middle) - rows.begin());
    const BlockList<QString> copy = list;
    QVERIFY(copy.isSharedWith(list));
}

void BlockListTest::insert_data()
{
    const qsizetype block = BlockList<QString>::kBlockRows;
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("at");      // where every insert goes
    QTest::addColumn<qsizetype>("inserts"); // one after another, each at `at`
    QTest::newRow("into an empty list") << qsizetype(0) << qsizetype(0) << qsizetype(3);
    QTest::newRow("first row") << 4 * block << qsizetype(0) << qsizetype(1);
    QTest::newRow("last row") << 4 * block << 4 * block << qsizetype(1);
    QTest::newRow("a block's first row") << 4 * block << 2 * block << qsizetype(1);
    QTest::newRow("inside a block") << 4 * block << 2 * block + 5 << qsizetype(1);
    // Enough rows into one block to split it, at its start, inside it and at the list's end.
    QTest::newRow("a block split at the start") << 4 * block << qsizetype(0) << block + 2;
    QTest::newRow("a block split inside") << 4 * block << block + 7 << block + 2;
    QTest::newRow("a block split at the end") << 4 * block << 4 * block << block + 2;
}

void BlockListTest::insert()
{
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, inserts);

    const QList<QString> rows = numbered(count);
    const BlockList<QString> original(rows);
    QList<QString> expected = rows;
    BlockList<QString> list = original;
    for (qsizetype n = 0; n < inserts; ++n) {
        const BlockList<QString> before = list;
        const QString row = QStringLiteral("new%1").arg(n);
        list.insert(at, row);
        expected.insert(at, row);
        QCOMPARE(list.insertedAfter(before).value_or(-1), at);
        QVERIFY(!list.isSharedWith(before));
        QCOMPARE(before.size(), expected.size() - 1);
    }
    checkReads(list, expected);
    // The copy taken before the inserts still reads the rows it had.
    checkReads(original, rows);
}

void BlockListTest::removeAt_data()
{
    const qsizetype block = BlockList<QString>::kBlockRows;
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("at");       // where every removal takes its row
    QTest::addColumn<qsizetype>("removals"); // one after another, each at `at`
    QTest::newRow("the only row") << qsizetype(1) << qsizetype(0) << qsizetype(1);
    QTest::newRow("first row") << 4 * block << qsizetype(0) << qsizetype(1);
    QTest::newRow("last row") << 4 * block << 4 * block - 1 << qsizetype(1);
    QTest::newRow("inside a block") << 4 * block << 2 * block + 5 << qsizetype(1);
    // Every row of one block: the block goes, the rows after it keep their order.
    QTest::newRow("a whole first block") << 4 * block << qsizetype(0) << block;
    QTest::newRow("a whole middle block") << 4 * block << 2 * block << block;
    QTest::newRow("a whole last block") << 4 * block << 3 * block << block;
}

// A row taken out: the list reads as the QList with that row removed, and a copy taken before
// still reads every row it had.
void BlockListTest::removeAt()
{
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, removals);

    const QList<QString> rows = numbered(count);
    const BlockList<QString> original(rows);
    QList<QString> expected = rows;
    BlockList<QString> list = original;
    for (qsizetype n = 0; n < removals; ++n) {
        list.removeAt(at);
        expected.removeAt(at);
    }
    checkReads(list, expected);
    checkReads(original, rows);
    // Rows go in again where they were taken from.
    list.insert(at, QStringLiteral("again"));
    expected.insert(at, QStringLiteral("again"));
    checkReads(list, expected);
}

void BlockListTest::insertedAfterOnlyForOneInsert()
{
    const QList<QString> rows = numbered(3 * BlockList<QString>::kBlockRows);
    const BlockList<QString> original(rows);
    // The same rows read again, with one more: nothing is shared, so nothing is told.
    QList<QString> reread = rows;
    reread.insert(10, QStringLiteral("new"));
    QVERIFY(!BlockList<QString>(reread).insertedAfter(original));
    // Two inserts, in one block or in two.
    for (const qsizetype second : {qsizetype(11), qsizetype(700)}) {
        BlockList<QString> twice = original;
        twice.insert(10, QStringLiteral("a"));
        twice.insert(second, QStringLiteral("b"));
        QVERIFY(!twice.insertedAfter(original));
    }
    // The list itself, and the list before the insert asked about the one after.
    BlockList<QString> once = original;
    once.insert(10, QStringLiteral("a"));
    QVERIFY(!original.insertedAfter(original));
    QVERIFY(!original.insertedAfter(once));
    QCOMPARE(once.insertedAfter(original).value_or(-1), qsizetype(10));
}

TAVELO_TEST(BlockListTest)
#include "BlockListTest.moc"
