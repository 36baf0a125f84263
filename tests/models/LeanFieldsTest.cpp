/*
 * Checks that ids, stamps and optional texts return exactly the text they were given after
 * construction, copying, moving, assignment and reading from UTF-8 bytes. The id and stamp tables
 * pair the usual form with near misses, such as a moved dash or an impossible date, which must
 * survive without being corrected. The closing test sends such values through the maps of whole
 * records, where a changed field would make the two maps differ.
 */
#include "models/IdText.h"
#include "models/OptionalText.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/StampText.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The compact fields of the large lists: an id and a stamp read back exactly the text they were
// given whatever its form, and an optional text keeps unset apart from empty.
class LeanFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idRoundTrip_data();
    void idRoundTrip();
    void stampRoundTrip_data();
    void stampRoundTrip();
    void stampOrderAndCopies();
    void optionalText();
    void recordsKeepOddValues();
};

void LeanFieldsTest::idRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    // This id is new on each run, unlike the fixed texts in the other rows.
    QTest::newRow("a new id") << newUuid();
    QTest::newRow("usual form") << u"123e4567-e89b-42d3-a456-426614174000"_s;
    QTest::newRow("every digit zero") << u"00000000-0000-4000-0000-000000000000"_s;
    QTest::newRow("every digit f") << u"ffffffff-ffff-4fff-ffff-ffffffffffff"_s;
    // The digit opening the third group is the UUID version; 1 instead of 4 must come back as 1.
    QTest::newRow("version 1") << u"123e4567-e89b-12d3-a456-426614174000"_s;
    // Case belongs to the text: returning the id in lower case would fail here.
    QTest::newRow("upper case") << u"123E4567-E89B-42D3-A456-426614174000"_s;
    QTest::newRow("braces") << u"{123e4567-e89b-42d3-a456-426614174000}"_s;
    // The length is still 36 and each character is a hex digit or a dash, so only the dash
    // positions tell this from the usual form.
    QTest::newRow("dash moved") << u"123e4567e-89b-42d3-a456-426614174000"_s;
    QTest::newRow("not a hex digit") << u"123e4567-e89b-42d3-a456-42661417400g"_s;
    // This has 36 characters but 37 bytes in UTF-8, so the length depends on which of the two is
    // counted.
    QTest::newRow("letter beyond ASCII, packed length") << u"123e4567-e89b-42d3-a456-42661417400é"_s;
    QTest::newRow("one digit short") << u"123e4567-e89b-42d3-a456-42661417400"_s;
    QTest::newRow("short id") << u"p1"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("null") << QString();
}

void LeanFieldsTest::idRoundTrip()
{
    QFETCH(QString, text);

    const IdText id(text);
    QCOMPARE(id.text(), text);
    // QString treats null and empty as equal, so the comparison above cannot tell them apart and
    // null is checked separately.
    QCOMPARE(id.text().isNull(), text.isNull());
    QCOMPARE(id.isEmpty(), text.isEmpty());
    QCOMPARE(id.isNull(), text.isNull());
    QVERIFY(id == text);
    QVERIFY(text == id);

    // Only the same text is equal: one character more, or the last one changed.
    QVERIFY(!(id == text + u"0"_s));
    // An empty text has no last character to change, and calling back() on it is not allowed.
    if (!text.isEmpty()) {
        QString lastChanged = text;
        // Choosing 1 when the character is already 0 ensures the changed text really differs.
        lastChanged.back() = lastChanged.back() == u'0' ? u'1' : u'0';
        QVERIFY(!(id == lastChanged));
        QVERIFY(!(id == IdText(lastChanged)));
        QVERIFY(id != IdText(lastChanged));
    }

    // Copies, moves and assignments keep the text and leave the source as it was.
    const IdText copy = id;
    QVERIFY(copy == id);
    // Starting from a short text that is not a UUID makes the assignment replace a value of
    // another form in the rows with usual ids.
    IdText assigned(u"otro"_s);
    assigned = copy;
    QCOMPARE(assigned.text(), text);
    IdText moved = std::move(assigned);
    QCOMPARE(moved.text(), text);
    QCOMPARE(copy.text(), text);
    // Giving the moved-to object a new value must not reach the original through anything they
    // might share.
    moved = newUuid();
    QVERIFY(!(moved == id));
    QCOMPARE(id.text(), text);

    // Read straight from a file's UTF-8 bytes: the same id as of the string they spell.
    const QByteArray utf8 = text.toUtf8();
    const IdText read = IdText::fromUtf8(utf8.constData(), utf8.size());
    // Bytes cannot tell null from empty, so the comparison is with the string decoded from the
    // same bytes and not with the row's text.
    const IdText spelled(QString::fromUtf8(utf8.constData(), utf8.size()));
    QCOMPARE(read.text(), spelled.text());
    QVERIFY(read == spelled);
}

void LeanFieldsTest::stampRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("usual form") << u"2025-03-01T09:15:00.000"_s;
    QTest::newRow("last moment of a day") << u"1999-12-31T23:59:59.999"_s;
    QTest::newRow("leap day") << u"2024-02-29T00:00:00.001"_s;
    QTest::newRow("first year") << u"0001-01-01T00:00:00.000"_s;
    // QDate has no year 0, so this text would be lost on a way through a date object.
    QTest::newRow("year zero") << u"0000-01-01T00:00:00.000"_s;
    // Here and in the next three rows the layout is right but a field is out of its ordinary
    // range. Nothing may roll over, for instance to 1 March or to midnight of the next day.
    QTest::newRow("no such day") << u"2025-02-29T10:00:00.000"_s;
    QTest::newRow("month 13") << u"2025-13-01T10:00:00.000"_s;
    QTest::newRow("hour 24") << u"2025-03-01T24:00:00.000"_s;
    QTest::newRow("leap second") << u"2016-12-31T23:59:60.000"_s;
    QTest::newRow("without milliseconds") << u"2025-03-01T09:15:00"_s;
    QTest::newRow("with zone") << u"2025-03-01T09:15:00.000Z"_s;
    QTest::newRow("space separator") << u"2025-03-01 09:15:00.000"_s;
    // These are Arabic-Indic digits, which Unicode counts as digits; they must not come back as
    // ASCII 123.
    QTest::newRow("other digits") << u"2025-03-01T09:15:00.\u0661\u0662\u0663"_s;
    // Many integer readers accept "-1", and the length matches the usual form, so the sign itself
    // has to be noticed.
    QTest::newRow("sign in a field") << u"2025-03-01T09:15:-1.000"_s;
    QTest::newRow("words") << u"ayer por la tarde"_s;
    // The text has 22 characters but 23 bytes in UTF-8, the length of the usual form. Only the
    // byte reading meets that length.
    QTest::newRow("letters beyond ASCII, packed length") << u"2025-03-01T09:15:00.0é"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("null") << QString();
}

void LeanFieldsTest::stampRoundTrip()
{
    QFETCH(QString, text);

    const StampText stamp(text);
    QCOMPARE(stamp.text(), text);
    QCOMPARE(stamp.text().isNull(), text.isNull());
    QVERIFY(stamp == text);
    QCOMPARE(stamp.isEmpty(), text.isEmpty());
    // Ten characters are the date part of the usual form. QStringView::left stops at the end of a
    // shorter text, so the empty rows ask for an empty prefix.
    QVERIFY(stamp.startsWith(QStringView(text).left(10)));
    QCOMPARE(stamp.left(10), text.left(10));
    QVERIFY(!stamp.startsWith(u"x2025"));

    // Copies, moves and assignments keep the text and leave the source as it was.
    const StampText copy = stamp;
    QVERIFY(copy == stamp);
    // The starting value has the usual form, so rows with odd texts must replace it completely.
    StampText assigned(u"2000-01-01T00:00:00.000"_s);
    assigned = copy;
    QCOMPARE(assigned.text(), text);
    StampText moved = std::move(assigned);
    QCOMPARE(moved.text(), text);
    QCOMPARE(copy.text(), text);
    QVERIFY(!(stamp == StampText(text + u"0"_s)));

    // Read straight from a file's UTF-8 bytes: the same stamp as of the string they spell.
    const QByteArray utf8 = text.toUtf8();
    const StampText read = StampText::fromUtf8(utf8.constData(), utf8.size());
    const StampText spelled(QString::fromUtf8(utf8.constData(), utf8.size()));
    QCOMPARE(read.text(), spelled.text());
    QCOMPARE(read.text().isNull(), spelled.text().isNull());
    QVERIFY(read == spelled);
}

void LeanFieldsTest::stampOrderAndCopies()
{
    // The first two differ by one millisecond, the smallest step of the usual form. The third is
    // later by the clock but sorts first, because a space comes before T.
    const StampText earlier(u"2025-03-01T09:15:00.000"_s), later(u"2025-03-01T09:15:00.001"_s),
        odd(u"2025-03-01 10:00"_s);
    QVERIFY(earlier < later);
    QVERIFY(!(later < earlier));
    // Sorting needs a strict order, in which a value is not less than itself.
    QVERIFY(!(earlier < earlier));
    // Mixed forms order by their texts.
    QVERIFY(odd < earlier);
    // Null and empty read the same, as for QString.
    QVERIFY(StampText() == StampText(u""_s));
    QVERIFY(!(StampText() == earlier));
    // Releasing the old text before copying the new one would lose it in a self-assignment.
    StampText self(u"odd"_s);
    self = self;
    QCOMPARE(self.text(), u"odd"_s);
}

void LeanFieldsTest::optionalText()
{
    OptionalText unset;
    const OptionalText empty(u""_s);
    QVERIFY(!unset.has_value());
    QVERIFY(empty.has_value());
    QVERIFY(!(unset == empty));
    QVERIFY(unset == std::nullopt);
    QVERIFY(empty == u""_s);
    QCOMPARE(unset.value_or(u"nada"_s), u"nada"_s);
    QCOMPARE(unset.toOptional(), std::optional<QString>());
    QCOMPARE(empty.toOptional(), std::optional<QString>(u""_s));
    // Reading an unset text throws the same exception as std::optional.
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, unset.value());

    OptionalText notes(u"Llega tarde"_s);
    OptionalText copy = notes;
    *copy += u" (confirmado)"_s;
    QCOMPARE(*notes, u"Llega tarde"_s);
    // The added " (confirmado)" is 13 characters long, and the original must not have grown with
    // the copy.
    QCOMPARE(copy->size(), notes->size() + 13);
    copy = notes;
    QVERIFY(copy == notes);
    // An empty std::optional clears a text already held; it does not turn it into an empty one.
    copy = std::optional<QString>();
    QVERIFY(!copy.has_value());
    copy = std::move(notes);
    QCOMPARE(*copy, u"Llega tarde"_s);
    // The source is the very text that copy holds, so it has to be read before it is replaced.
    copy = *copy;
    QCOMPARE(*copy, u"Llega tarde"_s);
    copy = std::nullopt;
    QVERIFY(copy == unset);
}

void LeanFieldsTest::recordsKeepOddValues()
{
    // A stay and a payment with stamps the usual form does not cover and one empty optional
    // text: fromMap then toMap gives back the same row.
    QVariantMap stay = Reservation().toMap();
    // Starting from a default record's own map supplies the keys that toMap writes, so whole maps
    // can be compared and a missing or extra key would show.
    stay[u"id"_s] = u"no-es-un-uuid"_s;
    stay[u"reservation_code"_s] = u"RES-1"_s;
    stay[u"guest_id"_s] = u"g1"_s;
    stay[u"room_id"_s] = u"r1"_s;
    stay[u"check_in_date"_s] = u"2025-03-10"_s;
    stay[u"check_out_date"_s] = u"2025-03-11"_s;
    stay[u"notes"_s] = u""_s;
    stay[u"created_at"_s] = u"2025-03-01 09:15:00"_s;
    stay[u"updated_at"_s] = u"2025-03-02T18:40:00.123"_s;
    QCOMPARE(Reservation::fromMap(stay).toMap(), stay);
    // Null and empty strings compare equal inside a QVariant, so the field itself is asked whether
    // the empty note is still set.
    QVERIFY(Reservation::fromMap(stay).notes.has_value());
    QVERIFY(!Reservation::fromMap(stay).planId.has_value());

    QVariantMap payment = Payment().toMap();
    payment[u"id"_s] = u"p1"_s;
    payment[u"reservation_id"_s] = u"r1"_s;
    payment[u"method"_s] = u"Efectivo"_s;
    payment[u"date"_s] = u"2025-03-10"_s;
    // As with the notes above, an empty reference has to come back as it went in.
    payment[u"reference"_s] = u""_s;
    payment[u"created_at"_s] = u"2025-03-01T09:15:00.000Z"_s;
    payment[u"updated_at"_s] = u"2025-03-01T09:15:00.000"_s;
    QCOMPARE(Payment::fromMap(payment).toMap(), payment);
}

TAVELO_TEST(LeanFieldsTest)
#include "LeanFieldsTest.moc"
