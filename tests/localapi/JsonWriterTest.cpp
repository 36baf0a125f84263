#include "services/JsonText.h"
#include "services/JsonWriter.h"
#include "support/TestRegistry.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>

// Answers written straight to bytes must be the bytes the ordered tree gives for the same
// values: strings and their escapes, integers against reals, reals' shortest form, nesting.
class JsonWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameBytesAsTheTree_data();
    void sameBytesAsTheTree();
};

void JsonWriterTest::sameBytesAsTheTree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("real");
    QTest::addColumn<qint64>("integer");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("ascii, whole real") << QStringLiteral("H001") << 75.0 << qint64(4);
    QTest::newRow("empty, zero") << QString() << 0.0 << qint64(0);
    QTest::newRow("accents, negative zero") << QStringLiteral("Plan Romántico & Tours Zeri, Ñandú") << -0.0 << qint64(-1);
    QTest::newRow("emoji, half") << QStringLiteral("Suite 🌊 vista al mar") << 3612.5 << qint64(20);
    QTest::newRow("quotes and backslash") << QStringLiteral("a \"b\" c\\d /e") << 0.1 << qint64(36500);
    QTest::newRow("controls") << QString::fromUtf8("l1\nl2\tx\r\b\f\x01\x1f\x7f") << 123.456 << qint64(-36500);
    QTest::newRow("controls beside non-ascii") << QString::fromUtf8("é\nñ\x02") << 1.0 / 3.0 << qint64(7);
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << 1e16 << qint64(1);
    QTest::newRow("tiny real") << QStringLiteral("x") << 1e-7 << std::numeric_limits<qint64>::min();
    QTest::newRow("huge real") << QStringLiteral("x") << std::numeric_limits<double>::max()
                               << std::numeric_limits<qint64>::max();
    QTest::newRow("denormal") << QStringLiteral("x") << std::numeric_limits<double>::denorm_min() << qint64(2);
    QTest::newRow("not a number") << QStringLiteral("x") << std::nan("") << qint64(2);
    QTest::newRow("infinity") << QStringLiteral("x") << -infinity << qint64(2);
    QTest::newRow("large money") << QStringLiteral("x") << 1234567.89 << qint64(2);
}

void JsonWriterTest::sameBytesAsTheTree()
{
    QFETCH(QString, text);
    QFETCH(double, real);
    QFETCH(qint64, integer);
    const std::uint64_t count = static_cast<std::uint64_t>(text.size());

    OrderedJson quote;
    quote["text"] = JsonText::utf8(text);
    quote["real"] = real;
    quote["integer"] = integer;
    quote["count"] = static_cast<size_t>(count);
    quote["int"] = static_cast<int>(integer % 1000);
    quote["none"] = nullptr;
    quote["flags"] = OrderedJson::array({true, false});
    OrderedJson tree;
    tree[JsonText::utf8(text)] = "key";
    tree["empty_list"] = OrderedJson::array();
    tree["empty_object"] = OrderedJson::object();
    tree["list"] = OrderedJson::array({quote, quote, OrderedJson::array(), OrderedJson::object()});
    tree["last"] = "Estándar";

    JsonWriter out;
    const auto writeQuote = [&] {
        out.beginObject();
        out.key("text").value(text);
        out.key("real").value(real);
        out.key("integer").value(static_cast<std::int64_t>(integer));
        out.key("count").value(count);
        out.key("int").value(static_cast<int>(integer % 1000));
        out.key("none").null();
        out.key("flags").beginArray().value(true).value(false).endArray();
        out.endObject();
    };
    out.beginObject();
    out.key(JsonText::utf8(text)).value("key");
    out.key("empty_list").beginArray().endArray();
    out.key("empty_object").beginObject().endObject();
    out.key("list").beginArray();
    writeQuote();
    writeQuote();
    out.beginArray().endArray();
    out.beginObject().endObject();
    out.endArray();
    out.key("last").value("Estándar");
    out.endObject();

    QCOMPARE(out.take(), JsonText::encode(tree));
}

TAVELO_TEST(JsonWriterTest)
#include "JsonWriterTest.moc"
