/*
 * Checks shared widgets and drawing helpers by their visible result: painted or grabbed pixels are
 * compared with a reference drawing, geometry with the owning window, and a dialog's answer with
 * what its caller received. Slots ending in _data fill tables; Qt Test runs the slot of the same
 * name once per row, and QFETCH reads the columns by name, so names and types must agree in both.
 * The confirm dialog is driven through one helper, which starts a coroutine, finds the modal
 * dialog it opened, lets the test act on it and pumps events until the coroutine has ended. Most
 * slots build their own widgets and share nothing; the badge slot changes the look of the whole
 * application and resets it on leaving.
 */
#include "core/theme/Icons.h"
#include "core/theme/ThemeManager.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "widgets/ConfirmDeleteDialog.h"
#include "widgets/DeleteBlockedDialog.h"
#include "widgets/DeleteConfirmationDialog.h"
#include "widgets/DialogHost.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FocusReveal.h"
#include "widgets/LaidOutText.h"
#include "widgets/StatCard.h"
#include "widgets/StatusBadge.h"
#include "widgets/UniformRowListView.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {
// An empty answer alone is ambiguous: it is what a dialog that never appeared leaves, and also
// what a dismissed one leaves. The two flags tell these cases apart, so callers check them along
// with the answer.
struct ConfirmRun {
    bool shown = false;    // a confirm dialog was the active modal window
    bool answered = false; // the awaiting caller went on
    // True after the confirm button, false after cancel, empty when the dialog went away without a
    // choice (Escape, close, or its window destroyed).
    std::optional<bool> answer;
};

// Runs the confirm dialog, lets `act` answer it and returns what the caller got.
ConfirmRun confirmWith(QWidget* context, const std::function<void(ConfirmDeleteDialog*)>& act)
{
    ConfirmRun result;
    // The lambda captures nothing on purpose: a coroutine keeps its parameters in its own frame,
    // while captures stay in the lambda object and may be gone when it resumes. The reference
    // parameter still points at the caller's result.
    auto run = [](QWidget* ctx, ConfirmRun& out) -> QCoro::Task<void> {
        out.answer = co_await showConfirmDeleteDialog(ctx, QStringLiteral("Tiene reservas."),
                                                      QStringLiteral("101 (Suite)"), QStringLiteral("Habitación"));
        out.answered = true;
    };
    // A QCoro task starts at once and runs to its first suspension, so the dialog is looked up on
    // the next line without turning the event loop first.
    auto task = run(context, result);
    auto* dialog = qobject_cast<ConfirmDeleteDialog*>(QApplication::activeModalWidget());
    // Also taken when some other modal window is active, as the cast then gives null; shown stays
    // false and the act is not called.
    if (!dialog)
        return result;
    result.shown = true;
    // The dialog may no longer exist when this returns: one test deletes the window that owns it
    // from inside the act. Nothing after this line may use the pointer.
    act(dialog);
    // The coroutine may go on only from the event loop, and it writes its answer into the local
    // result by reference, so this function waits for the flag before it returns.
    TestDetail::pumpUntil(result.answered);
    return result;
}
} // namespace

// Qt Test runs these slots in the order declared here, whatever the order of their definitions. A
// _data slot is matched by name, so it need not stand next to its test.
class SharedWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badgeLooks_data();
    void badgeLooks();
    void badgeElidesWhenNarrow();
    void iconsAreDrawnOncePerLook_data();
    void iconsAreDrawnOncePerLook();
    void iconModesAreDrawnApart();
    void labelsLayOutTheirPresentText();
    void uniformListShowsItsFirstColumn();
    void uniformListLeavesSelectionToItsDelegate();
    void uniformListKeys_data();
    void uniformListScrollBarShowsItsRange_data();
    void laidOutTextDrawsAsDrawText_data();
    void laidOutTextDrawsAsDrawText();
    void uniformListScrollBarShowsItsRange();
    void uniformListKeys();
    void dialogsOpenCentredOnTheirWindow_data();
    void dialogsOpenCentredOnTheirWindow();
    void statCardCutsTitleNotValue();
    void statCardSubtitleWithEmojiLaysOutAsALabel_data();
    void statCardSubtitleWithEmojiLaysOutAsALabel();
    void elidedLabelReadsWholeToAssistiveTechnology_data();
    void elidedLabelReadsWholeToAssistiveTechnology();
    void confirmAnswers_data();
    void confirmAnswers();
    void confirmDialogTextsAndOwner();
    void blockedDialogReturnsAtOnce();
    void keyboardFocusEnteringAScrollAreaIsShown_data();
    void keyboardFocusEnteringAScrollAreaIsShown();
};

// A word is looked up exactly, within its own domain: "available" is known for rooms but not for
// reservations, "checked_in" the other way round, and "Confirmed" fails on its capital. An unknown
// word becomes its own label on the slate pill. badgeLooks recognises those rows by label being
// equal to status, so a row for a known word needs a label that differs from it.
void SharedWidgetsTest::badgeLooks_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("isReservation");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    const QColor slate(0x33, 0x41, 0x55);
    const QColor nearWhite(0xF8, 0xFA, 0xFC);
    QTest::newRow("pre-reservation") << "pre_reservation" << true << "Pre-Reserva" << QColor(0xF5, 0x9E, 0x0B)
                                     << QColor(0xF5, 0x9E, 0x0B, 40);
    QTest::newRow("blocked") << "blocked" << true << "Bloqueada" << QColor(0xF4, 0x3F, 0x5E)
                             << QColor(0xF4, 0x3F, 0x5E, 45);
    QTest::newRow("checked in") << "checked_in" << true << "En Casa (Huésped)" << QColor(0x38, 0xBD, 0xF8)
                                << QColor(0x0E, 0xA5, 0xE9, 40);
    QTest::newRow("checked out") << "checked_out" << true << "Completada" << QColor(0x94, 0xA3, 0xB8)
                                 << QColor(0x33, 0x41, 0x55, 60);
    QTest::newRow("room word on a reservation") << "available" << true << "available" << nearWhite << slate;
    QTest::newRow("reservation word on a room") << "checked_in" << false << "checked_in" << nearWhite << slate;
    QTest::newRow("capital letter") << "Confirmed" << true << "Confirmed" << nearWhite << slate;
    QTest::newRow("empty") << "" << true << "" << nearWhite << slate;
    QTest::newRow("available room") << "available" << false << "Disponible" << QColor(0x34, 0xD3, 0x99)
                                    << QColor(0x10, 0xB9, 0x81, 40);
    QTest::newRow("room in maintenance") << "maintenance" << false << "Mantenimiento" << QColor(0xFB, 0x71, 0x85)
                                         << QColor(0xF4, 0x3F, 0x5E, 40);
}

void SharedWidgetsTest::badgeLooks()
{
    QFETCH(QString, status);
    QFETCH(bool, isReservation);
    QFETCH(QString, label);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    ThemeManager theme;
    // Runs on each way out, including a failed QCOMPARE, which returns from the function. Without
    // it the dark or light look would reach the tests that run later in the same application.
    const auto plain = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    });
    theme.setMode(QStringLiteral("dark"));
    StatusBadge badge(status, isReservation);
    const auto pixels = [&badge] {
        QImage image(badge.sizeHint(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels and most pill backgrounds are translucent (alpha 40
        // of 255 is about 16 %), so a fixed opaque ground is needed before two drawings can be
        // compared.
        image.fill(Qt::white);
        QPainter painter(&image);
        StatusBadge::paintPill(&painter, image.rect(), badge.look(), badge.font());
        return image;
    };
    const QImage darkPixels = pixels();
    QCOMPARE(badge.look().label, label);
    QCOMPARE(badge.look().foreground, foreground);
    QCOMPARE(badge.look().background, background);
    // Compares two booleans, so it checks both directions: an unknown word gets the Info icon, and
    // a known one such as "blocked" must have another.
    QCOMPARE(badge.look().icon == Icons::Icon::Info, label == status);
    // The label shown depends on the widget's width, and a widget outside a layout does not take
    // its size hint by itself.
    badge.resize(badge.sizeHint());
    QCOMPARE(badge.displayedLabel(), label);

    // A badge already on screen follows a switch to the light theme: the light shades of the dark
    // theme would fade into the pale tint, so a status label turns deeper; the solid slate pill
    // of an unknown word reads on both and stays.
    badge.show();
    theme.setMode(QStringLiteral("light"));
    QCOMPARE(badge.look().background, background);
    // The margin is on QColor's 0 to 255 lightness scale. The amber F5 9E 0B has (245 + 11) / 2 =
    // 128, so its light-theme shade must come out below 98.
    if (label == status)
        QCOMPARE(badge.look().foreground, foreground);
    else
        QVERIFY2(badge.look().foreground.lightness() < foreground.lightness() - 30,
                 qPrintable(badge.look().foreground.name()));
    // The static lookup and the badge switched while on screen must agree, so neither may hold on
    // to a look from the dark theme.
    QCOMPARE(StatusBadge::lookFor(status, isReservation).foreground, badge.look().foreground);
    // Badges are drawn once per look and then copied: the copy follows the new look too.
    if (label != status)
        QVERIFY(pixels() != darkPixels);
}

void SharedWidgetsTest::dialogsOpenCentredOnTheirWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dialog") << "dialog";
    QTest::newRow("message box") << "message";
    QTest::newRow("dialog over a dialog") << "nested";
    QTest::newRow("opened again after the window moved") << "again";
}

// The centring is installed once, on the main window, yet it has to reach a message box, a dialog
// whose parent is another dialog, and a dialog opened for the second time.
void SharedWidgetsTest::dialogsOpenCentredOnTheirWindow()
{
    QFETCH(QString, kind);
    QMainWindow window;
    DialogHost::centreDialogsWhenShown(&window);
    window.setGeometry(40, 30, 620, 460);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // QRect::center() works in whole pixels, so even and odd sizes can round one pixel apart on
    // each axis. A sum of two pixels is therefore let through.
    auto centred = [](QWidget* dialog, QWidget* on) {
        const QPoint offset = dialog->frameGeometry().center() - on->frameGeometry().center();
        return offset.manhattanLength() <= 2;
    };
    // Each dialog starts in a corner, where Qt's own placement leaves a dialog that was moved
    // once (and, under a window manager that reports no frame, any tall one): only the
    // application's centring brings it over its window.
    if (kind == QLatin1String("message")) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Aviso"), QStringLiteral("Saldo pendiente por cobrar"),
                        QMessageBox::Ok, &window);
        box.move(0, 0);
        // open() shows the box and returns, where exec() would hold the test in its own event
        // loop. The position is read straight after, so the centring must have happened by the
        // time open() returns.
        box.open();
        QVERIFY2(centred(&box, &window), qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
        return;
    }
    QDialog dialog(&window);
    dialog.resize(300, 200);
    dialog.move(0, 0);
    dialog.open();
    QVERIFY2(centred(&dialog, &window), qPrintable(QStringLiteral("%1,%2").arg(dialog.x()).arg(dialog.y())));
    if (kind == QLatin1String("nested")) {
        // Growing the open dialog by 120 by 100 keeps its top left corner and so shifts its centre
        // by 60 and 50. A picker centred on the main window instead of on its parent dialog would
        // now miss by about 110 and fail.
        dialog.resize(420, 300);
        QDialog picker(&dialog);
        picker.resize(160, 120);
        picker.move(0, 0);
        picker.open();
        QVERIFY(centred(&picker, &dialog));
    } else if (kind == QLatin1String("again")) {
        dialog.hide();
        // The window moves by about 50 and 30 while the dialog is hidden. A dialog that merely
        // came back to its old place would be some 80 off, far over the tolerance.
        window.move(90, 60);
        dialog.open();
        QVERIFY(centred(&dialog, &window));
    }
}

// An icon is drawn once per look and copied after: a look that differs in anything is drawn apart.
void SharedWidgetsTest::iconsAreDrawnOncePerLook_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("same");
    const QColor emerald(0x10, 0xB9, 0x81);
    QTest::newRow("the same look") << emerald << false << 20 << 1.0 << true;
    QTest::newRow("another colour") << QColor(0xF4, 0x3F, 0x5E) << false << 20 << 1.0 << false;
    QTest::newRow("translucent") << QColor(0x10, 0xB9, 0x81, 90) << false << 20 << 1.0 << false;
    QTest::newRow("filled") << emerald << true << 20 << 1.0 << false;
    QTest::newRow("larger") << emerald << false << 24 << 1.0 << false;
    QTest::newRow("denser screen") << emerald << false << 20 << 2.0 << false;
}

void SharedWidgetsTest::iconsAreDrawnOncePerLook()
{
    QFETCH(QColor, colour);
    QFETCH(bool, filled);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(bool, same);
    // The reference look for each row. It leaves the filled argument out, and the first row, which
    // passes false, expects the very same pixmap.
    const QPixmap first = Icons::pixmap(Icons::Icon::Hotel, QColor(0x10, 0xB9, 0x81), 20, 1.0);
    const QPixmap second = Icons::pixmap(Icons::Icon::Hotel, colour, size, ratio, filled);
    QCOMPARE(second.devicePixelRatio(), ratio);
    // Pixmap sizes are in device pixels: 20 at ratio 2.0 gives 40 by 40, while 24 at 1.0 stays 24
    // by 24.
    QCOMPARE(second.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
    // Equal cache keys mean that both pixmaps share one set of data, which proves a copy and not
    // an identical second drawing. For differing looks the images are compared, since two keys can
    // differ even when the pictures are the same.
    if (same)
        QCOMPARE(second.cacheKey(), first.cacheKey());
    else
        QVERIFY(second.toImage() != first.toImage());
}

// A button's icon in each mode, and in each colour, is its own drawing.
void SharedWidgetsTest::iconModesAreDrawnApart()
{
    const QIcon emerald = Icons::icon(Icons::Icon::Hotel, QColor(0x10, 0xB9, 0x81));
    const QImage normal = emerald.pixmap(QSize(18, 18), 1.0, QIcon::Normal).toImage();
    QCOMPARE(emerald.pixmap(QSize(18, 18), 1.0, QIcon::Normal).toImage(), normal);
    QVERIFY(emerald.pixmap(QSize(18, 18), 1.0, QIcon::Disabled).toImage() != normal);
    const QIcon rose = Icons::icon(Icons::Icon::Hotel, QColor(0xF4, 0x3F, 0x5E));
    QVERIFY(rose.pixmap(QSize(18, 18), 1.0, QIcon::Normal).toImage() != normal);
    // QIcon's stock pixmap engine does not scale up, so getting the full 36 pixels shows that the
    // icon is not limited to the 18 pixel drawing already made.
    QCOMPARE(emerald.pixmap(QSize(36, 36), 1.0, QIcon::Normal).size(), QSize(36, 36));
}

// At half its preferred width the pill has no room for the whole label. Only the displayed text is
// cut and ends in an ellipsis (U+2026); the look keeps the full label, which the lengths compare.
void SharedWidgetsTest::badgeElidesWhenNarrow()
{
    StatusBadge badge(QStringLiteral("checked_in"), true);
    badge.resize(badge.sizeHint().width() / 2, badge.sizeHint().height());
    const QString shown = badge.displayedLabel();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.size() < badge.look().label.size());
}

// Labels keep their lines per width between layout passes; whatever changes the lines (the text,
// the line count, the font) is laid out afresh.
void SharedWidgetsTest::labelsLayOutTheirPresentText()
{
    const QString longText = QStringLiteral("Huéspedes que llegan hoy con la reserva confirmada por el bot");
    ElidedLabel label(QStringLiteral("Hoy"), 3);
    // The height of one line is the unit for the checks below: three lines must measure exactly
    // three times as much, with nothing added between them. The width stays 120 throughout, so
    // lines kept for that width from an earlier text, limit or font would be found out.
    const int oneLine = label.heightForWidth(120);
    QCOMPARE(label.linesFor(120), QStringList{QStringLiteral("Hoy")});
    label.setText(longText);
    QCOMPARE(label.linesFor(120).size(), 3);
    QCOMPARE(label.heightForWidth(120), 3 * oneLine);
    label.setMaxLines(1);
    QCOMPARE(label.heightForWidth(120), oneLine);
    const QString cut = label.linesFor(120).constFirst();
    QVERIFY(cut.endsWith(QChar(0x2026)));
    QFont larger = label.font();
    larger.setPixelSize(40);
    // Only the font changes here. Larger glyphs must give both a taller line and fewer characters
    // before the ellipsis.
    label.setFont(larger);
    QVERIFY(label.heightForWidth(120) > oneLine);
    QVERIFY(label.linesFor(120).constFirst().size() < cut.size());

    StatCard card(QStringLiteral("Confirmadas"), QStringLiteral("3"), QStringLiteral("Hoy"), Icons::Icon::Info,
                  Qt::darkGreen);
    QLabel* subtitle = card.subtitleLabel();
    const int shortHeight = subtitle->heightForWidth(120);
    // The card's subtitle has to follow its text both ways: it grows for the long text and then
    // returns to the exact height it had for the short one.
    subtitle->setText(longText);
    QVERIFY(subtitle->heightForWidth(120) > shortHeight);
    subtitle->setText(QStringLiteral("Hoy"));
    QCOMPARE(subtitle->heightForWidth(120), shortHeight);
}

void SharedWidgetsTest::statCardSubtitleWithEmojiLaysOutAsALabel_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::newRow("counts by origin") << QStringLiteral("🤖 Bot WhatsApp: 0   •   🚪 Puerta: 1")
                                      << QStringLiteral("🤖 Bot WhatsApp: 12   •   🚪 Puerta: 345");
    // This row goes from text without emoji to text with one, and the next row goes the opposite
    // way, so the same label has to change its way of laying out between the two texts.
    QTest::newRow("emoji last") << QStringLiteral("Hoy") << QStringLiteral("Llegadas del bot 🤖");
    QTest::newRow("emoji alone, then none") << QStringLiteral("🚪") << QStringLiteral("Habitaciones por desocupar");
    QTest::newRow("one long word") << QStringLiteral("🤖 Bot") << QStringLiteral("🤖 Reservaciones-confirmadas-hoy 🚪");
}

// A subtitle with colour emoji is laid out and drawn by the card itself (the emoji shaped once);
// at every width it takes the size a word-wrapped label takes and shows the same pixels, also
// after its text changed.
void SharedWidgetsTest::statCardSubtitleWithEmojiLaysOutAsALabel()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    StatCard card(QStringLiteral("Reservaciones Confirmadas Hoy"), QStringLiteral("1"), first,
                  Icons::Icon::VerifiedShield, Qt::darkCyan);
    QLabel* subtitle = card.subtitleLabel();
    // A plain label in the same place, with the same font, colour and wrapping.
    auto* plain = new QLabel(first, &card);
    // The reference label copies font and style sheet from the subtitle, so a difference in size
    // or pixels can come only from layout or drawing.
    plain->setFont(subtitle->font());
    plain->setTextFormat(Qt::PlainText);
    plain->setWordWrap(true);
    plain->setStyleSheet(subtitle->styleSheet());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    for (const QString& text : {first, then}) {
        subtitle->setText(text);
        plain->setText(text);
        QCOMPARE(subtitle->sizeHint(), plain->sizeHint());
        QCOMPARE(subtitle->minimumSizeHint(), plain->minimumSizeHint());
        // A line break can move at any single pixel of width, so the heights are compared at each
        // one, from no room at all upwards. The slower pixel comparison below takes samples.
        for (int width = 0; width <= 360; ++width)
            QCOMPARE(subtitle->heightForWidth(width), plain->heightForWidth(width));
        for (int width : {24, 60, 96, 140, 200, 320}) {
            // With 3 spare pixels the vertical centring has an odd remainder to split, so a
            // different rounding would move the text by one pixel and show up in the grab.
            for (int extra : {0, 3}) {
                const QSize size(width, plain->heightForWidth(width) + extra);
                subtitle->resize(size);
                plain->resize(size);
                // grab() renders just the widget it is called on, so it does not matter that the
                // two labels overlap inside the card.
                QCOMPARE(subtitle->grab().toImage(), plain->grab().toImage());
            }
        }
    }
}

// The row's delegate draws the whole record from the first column's index; the other columns stay
// hidden whatever the model does.
void SharedWidgetsTest::uniformListShowsItsFirstColumn()
{
    QStandardItemModel model(5, 3);
    UniformRowListView view(40);
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto onlyFirst = [&] {
        const QRect first = view.visualRect(model.index(0, 0));
        return first.width() == view.viewport()->width() && view.visualRect(model.index(0, 1)).isEmpty() &&
               view.visualRect(model.index(0, 2)).isEmpty();
    };
    QVERIFY(onlyFirst());
    // A header shows new sections by default. The two inserted columns become columns 1 and 2,
    // just the ones onlyFirst looks at, so the view must hide them as they arrive.
    model.insertColumns(1, 2);
    QVERIFY(onlyFirst());
    // clear() resets the model and drops its columns, so those added afterwards are new to the
    // header and the earlier hiding no longer covers them.
    model.clear();
    model.setRowCount(3);
    model.setColumnCount(4);
    QVERIFY(onlyFirst());
    QStandardItemModel other(2, 2);
    view.setModel(&other);
    QVERIFY(view.visualRect(other.index(0, 1)).isEmpty());
}

// The rows' delegates draw the selection themselves: the view paints nothing under a selected row.
void SharedWidgetsTest::uniformListLeavesSelectionToItsDelegate()
{
    // This delegate draws nothing, so whatever colour a row shows was put there by the view
    // itself.
    class Blank : public QAbstractItemDelegate {
    public:
        using QAbstractItemDelegate::QAbstractItemDelegate;
        void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 40}; }
    };
    QStringListModel model({QStringLiteral("Uno"), QStringLiteral("Dos")});
    UniformRowListView view(40);
    view.setModel(&model);
    view.setItemDelegate(new Blank(&view));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(model.index(0, 0));
    // Without a real selection the pixel comparison would pass and prove nothing.
    QVERIFY(view.selectionModel()->isSelected(model.index(0, 0)));
    const QImage shown = view.viewport()->grab().toImage();
    // Rows are 40 high, so y 20 is the middle of the selected row and y 60 the middle of the
    // unselected one. Equal colours mean that no highlight was painted.
    QCOMPARE(shown.pixelColor(150, 20), shown.pixelColor(150, 60));
}

void SharedWidgetsTest::uniformListKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("end") << int(Qt::Key_End) << 3 << 99;
    QTest::newRow("home") << int(Qt::Key_Home) << 50 << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << 3 << 4;
    QTest::newRow("up") << int(Qt::Key_Up) << 3 << 2;
    QTest::newRow("tab leaves the list") << int(Qt::Key_Tab) << 3 << 3;
}

void SharedWidgetsTest::uniformListKeys()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    QStringList rows;
    for (int row = 0; row < 100; ++row)
        rows << QStringLiteral("Fila %1").arg(row);
    QStringListModel model(rows);
    QWidget window;
    auto* view = new UniformRowListView(40, &window);
    view->setModel(&model);
    // Gives Tab somewhere to go. It is created after the list because the default tab order
    // follows the order of creation.
    auto* after = new QPushButton(QStringLiteral("Siguiente"), &window);
    after->move(0, 420);
    view->resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    view->setCurrentIndex(model.index(from, 0));
    QTest::keyClick(view, Qt::Key(key));
    QCOMPARE(view->currentIndex().row(), to);
    // Tab is the one key in the table that must give the focus away; the others move the current
    // row and keep it.
    QCOMPARE(view->hasFocus(), key != Qt::Key_Tab);
    // A row inserted above the current one keeps the same record current.
    const QString current = view->currentIndex().data().toString();
    // The insertion moves each record down by one: after End, "Fila 99" goes from row 99 to row
    // 100. The current index has to move with it, and the old first row, now row 1, keeps the
    // fixed height.
    model.insertRows(0, 1);
    QCOMPARE(view->currentIndex().data().toString(), current);
    QCOMPARE(view->visualRect(model.index(1, 0)).height(), 40);
}

void SharedWidgetsTest::uniformListScrollBarShowsItsRange_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("insertAt"); // -1: remove
    QTest::addColumn<int>("count");
    // The handle at its least length stays where it was: no repaint is owed, and none may be missed.
    QTest::newRow("long list, a row on top") << 5000 << false << 0 << 1;
    QTest::newRow("long list, rows at the end") << 5000 << false << 5000 << 3;
    QTest::newRow("long list, a row removed") << 5000 << false << -1 << 1;
    // The numbers keep the bar needed before and after: 14 rows of 40 are 560 pixels against a
    // view of 400, and 24 rows are 960. The next row goes down from 24 to 16, still 640.
    QTest::newRow("short list, the handle shrinks") << 14 << false << 0 << 10;
    QTest::newRow("short list, the handle grows") << 24 << false << -1 << 8;
    QTest::newRow("at the end, a row added below") << 5000 << true << 5000 << 1;
    QTest::newRow("at the end, a row removed") << 5000 << true << -1 << 1;
}

// After rows come or go, the scroll bar on screen is the bar as its range draws it now.
void SharedWidgetsTest::uniformListScrollBarShowsItsRange()
{
    QFETCH(int, rows);
    QFETCH(bool, atEnd);
    QFETCH(int, insertAt);
    QFETCH(int, count);
    QStringList texts;
    for (int row = 0; row < rows; ++row)
        texts << QStringLiteral("Fila %1").arg(row);
    QStringListModel model(texts);
    QWidget window;
    auto* view = new UniformRowListView(40, &window);
    view->setModel(&model);
    view->resize(400, 400);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = view->verticalScrollBar();
    if (atEnd)
        view->scrollToBottom();
    // Compares what the window system has on screen with the bar painted afresh by grab(), so a
    // repaint that was owed but never made shows as a difference. Both images are turned into
    // RGB32 so that format and alpha do not count.
    const auto shownMatches = [&] {
        const QRect place(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        return bar->isVisible() && shown == bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The bar has to match before the model changes; otherwise a later mismatch could not be put
    // down to the rows added or removed.
    QTRY_VERIFY(shownMatches());
    const int before = bar->maximum();
    if (insertAt < 0)
        model.removeRows(rows / 2, count);
    else
        model.insertRows(insertAt, count);
    // The range may be updated only once events run. Without this wait the next check could pass
    // on the old bar, still correct for the old range.
    QTRY_VERIFY(bar->maximum() != before);
    QTRY_VERIFY(shownMatches());
}

void SharedWidgetsTest::laidOutTextDrawsAsDrawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QSize>("box");
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QTest::newRow("code") << QStringLiteral("RES-2019-00123") << 13 << true << false << left << QSize(140, 20);
    QTest::newRow("name with accents") << QStringLiteral("González Pérez, María José") << 14 << true << false << left
                                       << QSize(250, 22);
    QTest::newRow("amount on the right") << QStringLiteral("$1,234.56 USD") << 13 << true << false << right
                                         << QSize(170, 20);
    QTest::newRow("small, spaces") << QStringLiteral("Bs. 52,468.80 VES") << 11 << false << false << right
                                   << QSize(170, 18);
    QTest::newRow("italic notes") << QStringLiteral("Pago regular a cuenta") << 11 << false << true << left
                                  << QSize(200, 18);
    QTest::newRow("arrow") << QStringLiteral("2026-12-18 → 2026-12-20") << 13 << false << false << left
                           << QSize(200, 20);
    QTest::newRow("centred") << QStringLiteral("VIP") << 11 << false << false << int(Qt::AlignCenter) << QSize(32, 16);
    QTest::newRow("spaces at both ends") << QStringLiteral("  Tasa: 42.50  ") << 12 << false << false << right
                                         << QSize(120, 18);
    QTest::newRow("wider than its box, clipped") << QStringLiteral("Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm") << 14 << true
                                                 << false << left << QSize(60, 20);
    QTest::newRow("taller than its box, clipped") << QStringLiteral("Ágil") << 14 << false << false << left
                                                  << QSize(80, 10);
    QTest::newRow("two lines go to drawText") << QStringLiteral("uno\ndos") << 12 << false << false << left
                                              << QSize(120, 40);
    QTest::newRow("empty") << QString() << 12 << false << false << left << QSize(120, 20);
}

// A list row's text drawn from a kept layout is drawText's text, pixel for pixel, every time; a text
// that fits is elided and measured as QFontMetrics would.
void SharedWidgetsTest::laidOutTextDrawsAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(int, flags);
    QFETCH(QSize, box);
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    const auto drawn = [&](bool kept) {
        // The box sits at 13, 17 in an image 40 pixels larger each way, which leaves a margin on
        // all four sides. Text that runs past the box where drawText would clip it therefore
        // spoils the comparison.
        QImage image(box + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 41, 59));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(QColor(226, 232, 240));
        const QRect place(QPoint(13, 17), box);
        if (kept)
            LaidOutText::draw(&painter, place, flags, text);
        else
            painter.drawText(place, flags, text);
        return image;
    };
    const QImage expected = drawn(false);
    QCOMPARE(drawn(true), expected);
    // Repeated on purpose: the first call may have to build the layout, and the second can draw
    // from the kept one. Both must give the same pixels.
    QCOMPARE(drawn(true), expected);
    const QFontMetrics metrics(font);
    // Covers the full box, a third of it (250 gives 83) and no room at all, where the result must
    // still be the one QFontMetrics gives.
    for (const int width : {box.width(), box.width() / 3, 0})
        QCOMPARE(LaidOutText::elided(font, text, width), metrics.elidedText(text, Qt::ElideRight, width));
    // LaidOutText measures in fractions of a pixel and QFontMetrics in whole ones, hence the
    // rounding.
    QCOMPARE(qRound(LaidOutText::advance(font, text)), metrics.horizontalAdvance(text));
}

// In a narrow card the title gives way and the figure does not: the title stops at two lines with
// an ellipsis, while the value keeps its text and a label wide enough to show all of it.
void SharedWidgetsTest::statCardCutsTitleNotValue()
{
    const QString title = QStringLiteral("Ingresos cobrados hoy en efectivo, transferencias, pagos móviles y punto de "
                                         "venta de todas las habitaciones del establecimiento");
    const QString value = QStringLiteral("$ 12,345,678.90");
    StatCard card(title, value, QStringLiteral("desde las 00:00"), Icons::Icon::PointOfSale, QColor(0x10, 0xB9, 0x81));
    card.resize(220, 180);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    const QStringList lines = card.titleLabel()->displayedLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));

    const QLabel* shown = card.valueLabel();
    QCOMPARE(shown->text(), value);
    QVERIFY(shown->width() >= shown->fontMetrics().horizontalAdvance(value));
}

void SharedWidgetsTest::elidedLabelReadsWholeToAssistiveTechnology_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("one line, room enough") << 1 << 900 << false;
    QTest::newRow("one line, cut") << 1 << 80 << true;
    QTest::newRow("two lines, cut") << 2 << 90 << true;
    // The address has no space: it is broken inside, never run past the edge.
    QTest::newRow("three lines, broken inside, whole") << 3 << 150 << false;
    QTest::newRow("three lines, broken inside, cut") << 3 << 60 << true;
}

void SharedWidgetsTest::elidedLabelReadsWholeToAssistiveTechnology()
{
    QFETCH(int, lines);
    QFETCH(int, width);
    QFETCH(bool, elided);
    const QString text = QStringLiteral("recepcion.principal@posada-los-medanos.example.com");
    QWidget host;
    auto* label = new ElidedLabel(text, lines, &host);
    // The label is in no layout, so its height has to be set from its width by hand; otherwise
    // there might not be room for the lines allowed.
    label->resize(width, label->heightForWidth(width));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(label->isElided(), elided);
    const QStringList shownLines = label->displayedLines();
    QVERIFY(shownLines.size() <= lines);
    for (const QString& line : shownLines)
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
    // Holds in both directions: a cut text must end in the ellipsis, and a whole one must not,
    // even when it was broken over several lines.
    QCOMPARE(shownLines.constLast().endsWith(QChar(0x2026)), elided);

    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
    QVERIFY(shown);
    QCOMPARE(shown->role(), QAccessible::StaticText);
    QCOMPARE(shown->text(QAccessible::Name), text);
    QAccessibleTextInterface* reading = shown->textInterface();
    QVERIFY(reading);
    QCOMPARE(reading->characterCount(), int(text.size()));
    QCOMPARE(reading->text(0, reading->characterCount()), text);
    // The tooltip offers the full text only where some of it is hidden.
    QCOMPARE(label->toolTip(), elided ? text : QString());

    // A new text is read at once; a tooltip given by the owner is kept.
    label->setText(QStringLiteral("a@b.c"));
    // Read through the interface obtained before the change, so the name has to come from the
    // label's present text and not from a copy.
    QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("a@b.c"));
    QCOMPARE(label->toolTip(), QString());
    label->setToolTip(QStringLiteral("Correo"));
    // In the cut rows the label is again too narrow for this text, so its own tooltip would be
    // due; the one set by the owner must win.
    label->setText(text);
    QCOMPARE(label->toolTip(), QStringLiteral("Correo"));
}

void SharedWidgetsTest::confirmAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected"); // 1 yes, 0 no, -1 none
    QTest::newRow("yes") << "yes" << 1;
    QTest::newRow("cancel") << "cancel" << 0;
    QTest::newRow("escape") << "escape" << -1;
    QTest::newRow("closed") << "close" << -1;
    QTest::newRow("window gone") << "destroy" << -1;
}

void SharedWidgetsTest::confirmAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    // Allocated on the heap because the "destroy" row deletes the window while its dialog is still
    // open.
    auto* window = new QWidget;
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<QWidget> guard(window);

    const ConfirmRun run = confirmWith(window, [&](ConfirmDeleteDialog* dialog) {
        if (action == QLatin1String("yes"))
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            dialog->close();
        else
            delete window;
    });
    // Placed before the checks, since a failed one returns and would leave the window behind.
    // After the "destroy" row the guard is already null, and deleting null does nothing.
    delete guard.data();
    QVERIFY(run.shown);
    QVERIFY(run.answered);
    // Folds the three outcomes into one number to match the table. An empty answer becomes -1 and
    // stays distinct from a plain no, which is 0.
    const int got = run.answer ? (*run.answer ? 1 : 0) : -1;
    QCOMPARE(got, expected);
}

void SharedWidgetsTest::confirmDialogTextsAndOwner()
{
    QWidget window;
    // The dialog is asked for from a child widget, yet its parent must be the top-level window
    // that contains that child.
    auto* screen = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const ConfirmRun run = confirmWith(screen, [&](ConfirmDeleteDialog* dialog) {
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Eliminar Habitación"));
        QVERIFY(dialog->questionText().startsWith(
            QStringLiteral("¿Está seguro de que desea eliminar permanentemente \"101 (Suite)\"?\n\n")));
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == QLatin1String("Tiene reservas."); }));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    QVERIFY(run.shown);
    QCOMPARE(run.answer, std::optional<bool>(false));
}

void SharedWidgetsTest::blockedDialogReturnsAtOnce()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showDeleteBlockedDialog(&window, QStringLiteral("Huésped"), QStringLiteral("Tiene una estadía activa."));
    // Looked up directly after the call: the function has opened the dialog and returned without
    // waiting for it to be closed.
    auto* dialog = qobject_cast<DeleteBlockedDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    QPointer<DeleteBlockedDialog> guard(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("No se puede eliminar Huésped"));
    QCOMPARE(dialog->message(), QStringLiteral("Tiene una estadía activa."));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The dialog has to delete itself once closed. Deferred deletion happens in the event loop, so
    // the check is retried while events run.
    QTRY_VERIFY(guard.isNull());
}

// The class with its slots is declared in this source file, so moc's output has to be included
// here as well. The slots defined below are already declared in the class and do not depend on
// this position.
TAVELO_TEST(SharedWidgetsTest)
#include "SharedWidgetsTest.moc"

void SharedWidgetsTest::keyboardFocusEnteringAScrollAreaIsShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Tab from the button above") << "tab" << true;
    QTest::newRow("Backtab from the button below") << "backtab" << true;
    QTest::newRow("a click leaves the scroll where it is") << "mouse" << false;
}

// A window with a button, a scroll area whose only focusable widget lies far below its visible
// part, and a button under it: the sidebar, a section and the header in small.
void SharedWidgetsTest::keyboardFocusEnteringAScrollAreaIsShown()
{
    QFETCH(QString, how);
    QFETCH(bool, shown);
    QWidget window;
    FocusReveal::watch(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* above = new QPushButton(QStringLiteral("Arriba"), &window);
    auto* scroll = new QScrollArea(&window);
    // Not a stop of its own, as the window's content area: Tab goes straight to the row.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget() makes the scroll area its owner.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    // In a window 300 high, 2000 pixels of empty space put the row far below the visible part, so
    // it can be seen only after scrolling.
    pageLayout->addSpacing(2000);
    auto* row = new QPushButton(QStringLiteral("Fila"), page);
    pageLayout->addWidget(row);
    scroll->setWidget(page);
    // The page follows the viewport's width but never shrinks below its minimum height, so the
    // spacing still has to be scrolled.
    scroll->setWidgetResizable(true);
    auto* below = new QPushButton(QStringLiteral("Abajo"), &window);
    layout->addWidget(above);
    layout->addWidget(scroll);
    layout->addWidget(below);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);

    if (how == QStringLiteral("tab")) {
        // Focus is placed here by code; the Tab press that follows is what carries it into the
        // scroll area with a keyboard reason.
        above->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(above, Qt::Key_Tab);
    } else if (how == QStringLiteral("backtab")) {
        below->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(below, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        // The row is out of sight and could not be clicked, so the focus is given directly with
        // the reason a click would carry. The scroll must then stay at the top.
        row->setFocus(Qt::MouseFocusReason);
    }
    QTRY_COMPARE(QApplication::focusWidget(), row);
    const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    // The whole row has to be inside the viewport, not just an edge of it. In the mouse case it
    // lies some 2000 pixels down, so the same test must give false.
    QCOMPARE(scroll->viewport()->rect().contains(inView), shown);
}
