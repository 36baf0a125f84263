/*
 * Drives the rooms screen and its dialogs through their own buttons, fields and menus, then checks
 * the outcome in the widgets, in the store and, where it matters, in the database rows or the
 * photo folder. A test of the screen builds a fixture, finds a card by room number, acts on it and
 * waits with the QTRY macros, because writes, photo copies and image loading finish later through
 * the event loop. Where a test sets up data with direct SQL it must reload the store before it
 * looks at rooms or cards. Cards are looked up again after a write, since a pointer taken earlier
 * may no longer belong to the screen. Tests that pick photos hand the fixture a chooser function
 * that returns prepared paths in place of a file dialog.
 */
#include "core/platform/AppPaths.h"
#include "directories/ScreenFixture.h"
#include "providers/RoomPhotos.h"
#include "screens/RoomsScreen.h"
#include "screens/rooms/PhotoView.h"
#include "screens/rooms/RoomFormDialog.h"
#include "screens/rooms/RoomPhotoPicker.h"
#include "screens/rooms/RoomPhotosDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ConfirmDeleteDialog.h"
#include "widgets/DeleteBlockedDialog.h"
#include "widgets/MessageBar.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QRegularExpression>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

namespace {
using Fixture = Screens::Fixture<RoomsScreen>;

// Matches on the card's roomNumber property, not on visible text. Null means that no card for the
// number exists now, either because the filter leaves it out or because the room is gone, and
// tests wait on that result to see a card appear or vanish.
QWidget* cardOf(QWidget* screen, const QString& number)
{
    for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("roomCard"))) {
        if (card->property("roomNumber").toString() == number)
            return card;
    }
    return nullptr;
}

// findChildren also returns hidden widgets, so a filter passes these counts only if the cards it
// leaves out stop being children of the screen.
int cardCount(QWidget* screen)
{
    return int(screen->findChildren<QWidget*>(QStringLiteral("roomCard")).size());
}

// The order of the list is fixed, so callers can pick a chip by index: 0 is all, 1 available, 2
// occupied, 3 cleaning and 4 maintenance.
QStringList chipTexts(QWidget* screen)
{
    QStringList texts;
    for (const char* value : {"all", "available", "occupied", "cleaning", "maintenance"})
        texts << Screens::child<QPushButton>(screen, QStringLiteral("chip_") + QString::fromLatin1(value))->text();
    return texts;
}

// The whole text must match, including the emoji and any count, so finding "Fotos (1)" also proves
// that the menu shows the right number. The result is null when the menu or the entry does not
// exist.
QAction* menuEntry(QWidget* card, const QString& menuName, const QString& text)
{
    auto* menu = card->findChild<QMenu*>(menuName);
    // A card without that menu gives an empty list, so the loop is skipped and the lookup ends in
    // null.
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The returned full path is what a chooser hands over and what a room keeps in its images. The
// QFile closes as the function ends, so the content is on disk before the caller uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Builds a real, decodable picture in memory, so photo tests need no image files beside the
// program. Tests that want a failing picture write plain text instead.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and only supplies
// rows; the slot without the suffix then runs once for each row.
class RoomsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test and every data row, even a failed one, so a dialog left
    // open cannot be taken for the next test's dialog.
    void cleanup() { Screens::closeDialogs(); }

    void chipsCountsAndHousekeeping();
    void statusMenuWritesTheChosenStatus();
    void cardMenusOnTheAccessibilityTree_data();
    void cardMenusOnTheAccessibilityTree();
    void capacityCheck_data();
    void capacityCheck();
    void addRoom();
    void editRoomKeepsFloorAndZeroesPrice();
    void duplicateRoomNumbersRefused_data();
    void duplicateRoomNumbersRefused();
    void photosAreCopiedAndManaged();
    void cancelledChooserCreatesNothing();
    void copiesOfAnEndedWindowAreRemoved_data();
    void copiesOfAnEndedWindowAreRemoved();
    void galleryPagesAndMissingFiles();
    void guardedDelete();
    void refusedWritesAreTold_data();
    void refusedWritesAreTold();
};

// Moves room 201 from cleaning to available while the cleaning filter is on, and follows the
// effect on the cards, the empty text and the chip counts.
void RoomsScreenTest::chipsCountsAndHousekeeping()
{
    Fixture f;
    QCOMPARE(chipTexts(f.screen), (QStringList{QStringLiteral("Todas (7)"), QStringLiteral("Disponibles (4)"),
                                               QStringLiteral("Ocupadas (1)"), QStringLiteral("En Limpieza (1)"),
                                               QStringLiteral("Mantenimiento (1)")}));
    // The counts arrive after the chips are built: each chip grows to its counted label.
    for (const char* value : {"all", "available", "occupied", "cleaning", "maintenance"})
        QVERIFY2(Screens::roomForBoldLabel(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_") + QLatin1String(value))), value);
    QCOMPARE(cardCount(f.screen), 7);
    // The booking button depends on the room: 102, which is available, offers it and 101 does not.
    QVERIFY(cardOf(f.screen, QStringLiteral("102"))->findChild<QPushButton*>(QStringLiteral("bookButton")));
    QVERIFY(!cardOf(f.screen, QStringLiteral("101"))->findChild<QPushButton*>(QStringLiteral("bookButton")));

    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_cleaning")), Qt::LeftButton);
    // There is no wait here, so the filter must take effect within the click itself.
    QCOMPARE(cardCount(f.screen), 1);
    auto* ready = cardOf(f.screen, QStringLiteral("201"))->findChild<QPushButton*>(QStringLiteral("readyButton"));
    QVERIFY(ready);
    QCOMPARE(ready->text(), QStringLiteral("Lista / Limpia"));
    QTest::mouseClick(ready, Qt::LeftButton);
    QTRY_COMPARE(Ops::roomByNumber(*f.store, QStringLiteral("201")).status, QStringLiteral("available"));
    // The filter stays on cleaning, so 201 drops out as soon as it is available. It was the only
    // match, which leaves no cards and brings up the empty text.
    QTRY_COMPARE(cardCount(f.screen), 0);
    QVERIFY(Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->isVisible());
    QCOMPARE(Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->text(),
             QStringLiteral("No hay habitaciones en este estado"));
    QCOMPARE(f.screen->filter(), QStringLiteral("cleaning"));
    // One room changed sides: available goes from 4 to 5 and cleaning from 1 to 0, while the
    // filter is still set.
    QCOMPARE(chipTexts(f.screen).value(1), QStringLiteral("Disponibles (5)"));
    QCOMPARE(chipTexts(f.screen).value(3), QStringLiteral("En Limpieza (0)"));
}

// Covers the menu's entries and two writes through it: one that repeats the current status and one
// that changes it.
void RoomsScreenTest::statusMenuWritesTheChosenStatus()
{
    Fixture f;
    // A copy taken before the first write, because its updatedAt is the only value that can show
    // that write happened.
    const Room before = Ops::roomByNumber(*f.store, QStringLiteral("102"));
    QWidget* card = cardOf(f.screen, QStringLiteral("102"));
    QCOMPARE(card->findChild<QToolButton*>(QStringLiteral("statusMenuButton"))->toolTip(),
             QStringLiteral("Cambiar estado rápido"));
    QStringList entries;
    for (QAction* action : card->findChild<QMenu*>(QStringLiteral("statusMenu"))->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("🟢 Marcar como Disponible"),
                                   QStringLiteral("🟡 Enviar a Limpieza (Housekeeping)"),
                                   QStringLiteral("🔵 Marcar Ocupada"), QStringLiteral("🔴 Mantenimiento")}));
    // The current status is written again.
    f.env.clock.set(Ops::fixedNow().addSecs(60));
    menuEntry(card, QStringLiteral("statusMenu"), QStringLiteral("🟢 Marcar como Disponible"))->trigger();
    // The status reads the same before and after, so the timestamp is compared instead. The test
    // clock was moved on by 60 seconds for this; with a clock standing still the two times could
    // be equal.
    QTRY_VERIFY(Ops::roomByNumber(*f.store, QStringLiteral("102")).updatedAt != before.updatedAt);
    // The card is looked up afresh, since the first write may have replaced the one held in card.
    menuEntry(cardOf(f.screen, QStringLiteral("102")), QStringLiteral("statusMenu"),
              QStringLiteral("🔴 Mantenimiento"))
        ->trigger();
    QTRY_COMPARE(Ops::roomByNumber(*f.store, QStringLiteral("102")).status, QStringLiteral("maintenance"));
    // One room was in maintenance at the start, so adding 102 makes two.
    QTRY_COMPARE(chipTexts(f.screen).value(4), QStringLiteral("Mantenimiento (2)"));
}

void RoomsScreenTest::cardMenusOnTheAccessibilityTree_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    // The %1 stands for the number of photos of room 103, which the test fills in from the store
    // once the fixture exists.
    QTest::newRow("options") << "roomMenuButton" << "Opciones de la habitación 103"
                             << QStringList{QStringLiteral("Fotos (%1)"), QStringLiteral("Editar Habitación"),
                                            QStringLiteral("Eliminar Habitación")};
    QTest::newRow("status") << "statusMenuButton" << "Estado"
                            << QStringList{QStringLiteral("🟢 Marcar como Disponible"),
                                           QStringLiteral("🟡 Enviar a Limpieza (Housekeeping)"),
                                           QStringLiteral("🔵 Marcar Ocupada"), QStringLiteral("🔴 Mantenimiento")};
}

// With its menu closed, a card's menu button lists the menu's entries to assistive technology,
// and pressing an entry there does what choosing it does.
void RoomsScreenTest::cardMenusOnTheAccessibilityTree()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    Fixture f;
    QWidget* card = cardOf(f.screen, QStringLiteral("103"));
    QVERIFY(card);
    // Replaces %1 wherever it occurs. The status row has no placeholder, so its entries pass
    // through unchanged.
    entries.replaceInStrings(QStringLiteral("%1"),
                             QString::number(Ops::roomByNumber(*f.store, QStringLiteral("103")).images.size()));
    auto* menuButton = card->findChild<QToolButton*>(button);
    QVERIFY(menuButton && menuButton->menu() && !menuButton->menu()->isVisible());

    // Interfaces obtained this way belong to Qt's accessibility cache and must not be deleted
    // here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menuButton);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ButtonMenu);
    QCOMPARE(face->text(QAccessible::Name), name);
    QVERIFY(face->state().hasPopup);
    QAccessibleInterface* menu = nullptr;
    // The menu is found by its role, because a button may have other accessible children and
    // child() may return null.
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child && child->role() == QAccessible::PopupMenu)
            menu = child;
    }
    QVERIFY(menu);
    // child() and indexOfChild() have to agree. The menu is expected as the last child, so with a
    // single child its index is 0.
    QCOMPARE(face->indexOfChild(menu), face->childCount() - 1);
    QStringList read;
    for (int i = 0; i < menu->childCount(); ++i)
        read << menu->child(i)->text(QAccessible::Name);
    QCOMPARE(read, entries);
    // The button reached from its card, as a screen reader walks the tree.
    QAccessibleInterface* cardFace = QAccessible::queryAccessibleInterface(card);
    // Climbs from the button through its parents until it meets the card or runs out of parents.
    // Comparing pointers works because the cache keeps one interface for each object.
    bool underCard = false;
    for (QAccessibleInterface* up = face->parent(); up && !underCard; up = up->parent())
        underCard = up == cardFace;
    QVERIFY(underCard);

    // The last entry, pressed through its accessible action while the menu stays closed.
    QAccessibleInterface* last = menu->child(menu->childCount() - 1);
    QVERIFY(last->actionInterface());
    QVERIFY(last->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The last entry differs by menu. For the options it is the delete entry, which must only open
    // the confirmation; for the status menu it is maintenance, which is written at once and so is
    // awaited in the store.
    if (button == QLatin1String("roomMenuButton")) {
        QVERIFY(Screens::modal<ConfirmDeleteDialog>());
    } else {
        QTRY_COMPARE(Ops::roomByNumber(*f.store, QStringLiteral("103")).status, QStringLiteral("maintenance"));
    }
}

// An empty error means that the text is accepted. The rows fix the limits on both sides: 0 fails
// and 50 passes, while 51 fails, and blanks around a number do not count.
void RoomsScreenTest::capacityCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << "Requerido";
    QTest::newRow("blanks") << "   " << "Requerido";
    QTest::newRow("zero") << "0" << "Mín. 1 persona";
    QTest::newRow("negative") << "-2" << "Mín. 1 persona";
    QTest::newRow("decimal") << "2.5" << "Escriba un número entero (ej. 12)";
    QTest::newRow("letters") << "abc" << "Escriba un número entero (ej. 12)";
    QTest::newRow("blanks around") << " 3 " << "";
    // The check sees only the text and knows no room type, so 12 passes whatever capacity the
    // chosen type has.
    QTest::newRow("above the type") << "12" << "";
    QTest::newRow("largest room") << "50" << "";
    QTest::newRow("above any room") << "51" << "Debe ser como máximo 50";
    // 99999999999 does not fit a 32-bit int, yet it must be reported as too large and not as
    // something other than a whole number.
    QTest::newRow("eleven nines") << "99999999999" << "Debe ser como máximo 50";
}

// The check is a static function of the form, so these rows need neither a fixture nor an open
// dialog.
void RoomsScreenTest::capacityCheck()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(RoomFormDialog::capacityError(text), error);
}

// Sends one form through a refused save and then an accepted one, so it also shows that the dialog
// stays usable after errors.
void RoomsScreenTest::addRoom()
{
    Fixture f;
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newRoomButton")), Qt::LeftButton);
    // A QPointer becomes null when the dialog is deleted. The wait after saving can therefore
    // accept either a deleted or a hidden dialog as closed.
    QPointer<RoomFormDialog> dialog = Screens::modal<RoomFormDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), f.window.get());
    auto* type = Screens::child<QComboBox>(dialog, QStringLiteral("typeField"));
    QCOMPARE(type->currentIndex(), 0);
    auto* capacity = Screens::child<QLineEdit>(dialog, QStringLiteral("capacityField"));
    // The form opens with the first type selected and its capacity already filled in.
    QCOMPARE(capacity->text(), QString::number(f.store->roomTypes().first().maxCapacity));
    QCOMPARE(Screens::child<QLineEdit>(dialog, QStringLiteral("floorField"))->text(), QStringLiteral("Planta Principal"));

    auto* save = Screens::child<QPushButton>(dialog, QStringLiteral("saveButton"));
    QCOMPARE(save->text(), QStringLiteral("Guardar Habitación"));
    capacity->setText(QStringLiteral("2.5"));
    QTest::mouseClick(save, Qt::LeftButton);
    // The number is still empty and the capacity is 2.5, so one click has to report both fields
    // and not stop at the first error.
    QCOMPARE(Screens::child<QLabel>(dialog, QStringLiteral("numberFieldError"))->text(), QStringLiteral("Requerido"));
    QCOMPARE(Screens::child<QLabel>(dialog, QStringLiteral("capacityFieldError"))->text(),
             QStringLiteral("Escriba un número entero (ej. 12)"));
    QVERIFY(dialog->isVisible());

    // Choosing a type replaces the capacity; typing afterwards keeps what was typed.
    const int last = type->count() - 1;
    type->setCurrentIndex(last);
    // Changing the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the test emits it itself to reach the form's handling of a choice.
    Q_EMIT type->activated(last);
    QCOMPARE(capacity->text(), QString::number(f.store->roomTypes().at(last).maxCapacity));
    // This comes after the type is chosen, because choosing would overwrite it. The blanks test
    // trimming: " 3 " must be stored as 3 and " 301 " as 301.
    capacity->setText(QStringLiteral(" 3 "));
    Screens::child<QLineEdit>(dialog, QStringLiteral("numberField"))->setText(QStringLiteral(" 301 "));
    Screens::child<QLineEdit>(dialog, QStringLiteral("nameField"))->setText(QStringLiteral("Vista al Valle"));
    Screens::child<QLineEdit>(dialog, QStringLiteral("floorField"))->clear();
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(MessageBar::currentText(f.window.get()), QStringLiteral("Habitación \"301\" creada con éxito."));
    const Room room = Ops::roomByNumber(*f.store, QStringLiteral("301"));
    QCOMPARE(room.name, QStringLiteral("Vista al Valle"));
    QCOMPARE(room.maxCapacity, 3);
    // The floor field was emptied before saving, and a new room then falls back to the default
    // that the form showed at first.
    QCOMPARE(room.floor, QStringLiteral("Planta Principal"));
    QCOMPARE(room.roomTypeId, f.store->roomTypes().at(last).id);
    // A description that was not filled in is stored as no value, which is different from an empty
    // string.
    QCOMPARE(room.description, std::optional<QString>());
    QCOMPARE(room.status, QStringLiteral("available"));
    QTRY_VERIFY(cardOf(f.screen, QStringLiteral("301")));
}

// Saving the edit form with an emptied floor and a blank description must keep the old floor,
// clear the description, set the price to zero and leave the status alone.
void RoomsScreenTest::editRoomKeepsFloorAndZeroesPrice()
{
    Fixture f;
    // The price starts at 80 so that the zero checked at the end can only come from the save.
    // Direct SQL goes past the store, hence the reload before the room and its card are read.
    Ops::exec(QStringLiteral("UPDATE rooms SET price_per_night = 80 WHERE room_number = '103'"));
    syncAwait(f.store->loadAll());
    const Room before = Ops::roomByNumber(*f.store, QStringLiteral("103"));
    QWidget* card = cardOf(f.screen, QStringLiteral("103"));
    QVERIFY(card);
    menuEntry(card, QStringLiteral("roomMenu"), QStringLiteral("Editar Habitación"))->trigger();
    QPointer<RoomFormDialog> dialog = Screens::modal<RoomFormDialog>();
    QVERIFY(dialog && dialog->isEdit());
    QCOMPARE(Screens::child<QLineEdit>(dialog, QStringLiteral("numberField"))->text(), QStringLiteral("103"));
    Screens::child<QLineEdit>(dialog, QStringLiteral("floorField"))->clear();
    Screens::child<QPlainTextEdit>(dialog, QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("  "));
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(MessageBar::currentText(f.window.get()), QStringLiteral("Habitación \"103\" actualizada."));
    // The row is read straight from the database, where NULL can be told from an empty text. It is
    // found by id, which does not depend on the edited fields.
    const QVariantMap row = Ops::row(QStringLiteral("SELECT * FROM rooms WHERE id = ?"), {before.id});
    // An emptied floor means something else here than for a new room: the earlier value stays and
    // no default is put in.
    QCOMPARE(row.value(QStringLiteral("floor")).toString(), before.floor);
    QCOMPARE(row.value(QStringLiteral("price_per_night")).toDouble(), 0.0);
    // Two blanks count as no description and are stored as NULL.
    QVERIFY(row.value(QStringLiteral("description")).isNull());
    QCOMPARE(row.value(QStringLiteral("status")).toString(), before.status);
}

// 1030 begins with 103 and must still be accepted, so the comparison is on the whole trimmed
// number and not on a prefix.
void RoomsScreenTest::duplicateRoomNumbersRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same number") << "103" << true;
    QTest::newRow("blanks around") << " 103 " << true;
    QTest::newRow("another number") << "1030" << false;
}

// Two rooms with one number cannot be told apart by the rack, transfers or the bot: the form
// names the room that holds it, and the store refuses it too.
void RoomsScreenTest::duplicateRoomNumbersRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Fixture f;
    // The case check at the end needs a number that contains a letter, so 101 becomes A1 here and
    // a1 is tried against it later.
    Ops::exec(QStringLiteral("UPDATE rooms SET room_number = 'A1' WHERE room_number = '101'"));
    syncAwait(f.store->loadAll());
    const Room existing = Ops::roomByNumber(*f.store, QStringLiteral("103"));
    const qsizetype before = f.store->rooms().size();
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newRoomButton")), Qt::LeftButton);
    QPointer<RoomFormDialog> dialog = Screens::modal<RoomFormDialog>();
    QVERIFY(dialog);
    Screens::child<QLineEdit>(dialog, QStringLiteral("numberField"))->setText(typed);
    Screens::child<QLineEdit>(dialog, QStringLiteral("nameField"))->setText(QStringLiteral("Otra"));
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("saveButton")), Qt::LeftButton);
    // The accepted number ends the test here, with exactly one more room. The lines below apply to
    // refused numbers only.
    if (!refused) {
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(f.store->rooms().size(), before + 1);
        return;
    }
    // The name in brackets appears only if the existing room has one, so the expected text is
    // built from the stored room.
    const QString message = existing.name.isEmpty()
                                ? QStringLiteral("Ya existe la habitación \"103\".")
                                : QStringLiteral("Ya existe la habitación \"103\" (%1).").arg(existing.name);
    QCOMPARE(Screens::child<QLabel>(dialog, QStringLiteral("numberFieldError"))->text(), message);
    QVERIFY(dialog->isVisible());
    dialog->reject();
    // Letter case does not tell rooms apart either, and the store holds even without the form.
    NewRoom room;
    room.roomNumber = QStringLiteral("a1");
    room.name = QStringLiteral("Otra");
    room.roomTypeId = f.store->roomTypes().first().id;
    room.roomTypeName = f.store->roomTypes().first().name;
    room.maxCapacity = 2;
    // Bypasses the form and calls the store directly. syncAwait waits for the write and passes its
    // failure on as an exception; a1 must clash with A1.
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(f.store->addRoom(room)));
    // Neither the store's list nor the table may have gained a room, so the refused one is not
    // left behind in memory either.
    QCOMPARE(f.store->rooms().size(), before);
    QCOMPARE(Ops::row(QStringLiteral("SELECT COUNT(*) AS n FROM rooms")).value(QStringLiteral("n")).toInt(),
             int(before));
}

// Follows the photos of room 202 from upload through removal to the card and a reopened window.
// The picked files are one image with an upper-case extension and one text file with no extension,
// because copying must handle both names.
void RoomsScreenTest::photosAreCopiedAndManaged()
{
    // Declared before the fixture and so destroyed after it: the source files outlive the screen
    // that copies them.
    QTemporaryDir picked;
    const QString plan = writeFile(picked, QStringLiteral("Plano.PNG"), pngBytes());
    const QString readme = writeFile(picked, QStringLiteral("LEEME"), QByteArrayLiteral("texto"));
    QString chooserTitle;
    // Stands in for the file dialog and records the title it was given. It captures locals by
    // reference, which works because they are all declared before the fixture that uses it.
    const RoomPhotoPicker::Chooser choose = [&](QWidget*, const QString& title) {
        chooserTitle = title;
        return QStringList{plan, readme};
    };
    Fixture f(choose);

    QWidget* card = cardOf(f.screen, QStringLiteral("202"));
    QCOMPARE(card->findChild<QPushButton*>(QStringLiteral("photosButton"))->toolTip(), QStringLiteral("Subir fotos"));
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("uploadStrip")), Qt::LeftButton);
    QPointer<RoomPhotosDialog> manager = Screens::modal<RoomPhotosDialog>();
    QVERIFY(manager);
    QCOMPARE(Screens::child<QLabel>(manager, QStringLiteral("photosTitle"))->text(),
             QStringLiteral("Fotos: Habitación 202"));
    QVERIFY(Screens::child<QLabel>(manager, QStringLiteral("noPhotosText")));
    QTest::mouseClick(Screens::child<QPushButton>(manager, QStringLiteral("uploadPhotosButton")), Qt::LeftButton);
    QTRY_COMPARE(Ops::roomByNumber(*f.store, QStringLiteral("202")).images.size(), 2);
    QCOMPARE(chooserTitle, QStringLiteral("Seleccionar Fotos de la Habitación"));
    // Kept as a copy, so that after one photo is removed its path can still be looked up on disk.
    const QStringList images = Ops::roomByNumber(*f.store, QStringLiteral("202")).images;
    // A stored name is room_, digits, an underscore, eight hexadecimal digits and an extension.
    // The folder is escaped because a path may contain characters that mean something in a
    // pattern.
    const QRegularExpression stored(QRegularExpression::escape(AppPaths::appDataDir())
                                    + QStringLiteral("/room_photos/room_\\d+_[0-9a-f]{8}\\.(PNG|jpg)"));
    // The order of picking is kept. Plano.PNG comes first and keeps its extension in upper case;
    // LEEME has none, so its copy ends in .jpg.
    QVERIFY2(stored.match(images.at(0)).hasMatch() && images.at(0).endsWith(QStringLiteral(".PNG")),
             qPrintable(images.at(0)));
    QVERIFY2(stored.match(images.at(1)).hasMatch() && images.at(1).endsWith(QStringLiteral(".jpg")),
             qPrintable(images.at(1)));
    QTRY_COMPARE(Screens::child<QLabel>(manager, QStringLiteral("photosSummary"))->text(),
                 QStringLiteral("Piedra Pintada (2 fotos)"));

    // Removing drops the path only; the copy stays on disk.
    QTRY_COMPARE(manager->findChildren<QPushButton*>(QStringLiteral("removePhoto")).size(), 2);
    // Index 1 is the second photo, so the first path must be the one that remains.
    QTest::mouseClick(manager->findChildren<QPushButton*>(QStringLiteral("removePhoto")).at(1), Qt::LeftButton);
    QTRY_COMPARE(Ops::roomByNumber(*f.store, QStringLiteral("202")).images, QStringList{images.at(0)});
    QVERIFY(QFileInfo::exists(images.at(1)));
    QTRY_COMPARE(Screens::child<QLabel>(manager, QStringLiteral("photosSummary"))->text(),
                 QStringLiteral("Piedra Pintada (1 foto)"));
    manager->reject();

    // The card for 202 has to be rebuilt or updated after the save. The count badge is the sign
    // that this has happened, and only then is the card fetched again for the checks below.
    QTRY_VERIFY(cardOf(f.screen, QStringLiteral("202"))->findChild<QPushButton*>(QStringLiteral("photoCountBadge")));
    QWidget* updated = cardOf(f.screen, QStringLiteral("202"));
    QCOMPARE(updated->findChild<QPushButton*>(QStringLiteral("photosButton"))->toolTip(),
             QStringLiteral("1 fotos registradas"));
    QVERIFY(menuEntry(updated, QStringLiteral("roomMenu"), QStringLiteral("Fotos (1)")));
    auto* cover = updated->findChild<PhotoView*>(QStringLiteral("coverPhoto"));
    // The cover is loaded after the card appears, so its state is awaited.
    QTRY_COMPARE(cover->state(), PhotoView::State::Ready);

    // The grid grows with its rows, up to 300 px: one row shows whole, and so do two.
    RoomPhotosDialog::openFor(f.screen, *f.store, Ops::roomByNumber(*f.store, QStringLiteral("202")), choose);
    manager = Screens::modal<RoomPhotosDialog>();
    QVERIFY(manager);
    auto* grid = manager->findChild<QScrollArea*>();
    QVERIFY(grid);
    QTRY_VERIFY(grid->viewport()->height() >= 150);
    // The chooser returns the same two files each time, and picking a file again adds another
    // copy. With one photo left, the uploads give 1 + 2 = 3 and then 3 + 2 = 5.
    for (const int shown : {3, 5}) {
        QTest::mouseClick(Screens::child<QPushButton>(manager, QStringLiteral("uploadPhotosButton")), Qt::LeftButton);
        QTRY_COMPARE(manager->findChildren<QPushButton*>(QStringLiteral("removePhoto")).size(), shown);
    }
    QTRY_COMPARE(grid->height(), 300);
    manager->reject();
}

// Whatever ends the photo window while the picked photos are still being copied, the copies that
// no room will point to are taken away again.
void RoomsScreenTest::copiesOfAnEndedWindowAreRemoved_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("its Cerrar button") << "close";
    QTest::newRow("destroyed with the session") << "destroyed";
}

// Starts an upload, ends the window before the copies arrive, and then compares the photo folder
// and the room with how they were before.
void RoomsScreenTest::copiesOfAnEndedWindowAreRemoved()
{
    QFETCH(QString, ending);
    QTemporaryDir picked;
    const QStringList photos{writeFile(picked, QStringLiteral("uno.png"), pngBytes()),
                             writeFile(picked, QStringLiteral("dos.png"), pngBytes())};
    // The list is captured by value, so the chooser carries its own copy.
    Fixture f([photos](QWidget*, const QString&) { return photos; });
    // A function and not a stored list, so each round of the later wait reads the folder again. A
    // folder that does not exist yet simply lists no files.
    const auto photoFiles = [] { return QDir(RoomPhotos::folder()).entryList(QDir::Files); };
    const QStringList filesBefore = photoFiles();
    const Room before = Ops::roomByNumber(*f.store, QStringLiteral("202"));

    QTest::mouseClick(cardOf(f.screen, QStringLiteral("202"))->findChild<QPushButton*>(QStringLiteral("uploadStrip")),
                      Qt::LeftButton);
    QPointer<RoomPhotosDialog> manager = Screens::modal<RoomPhotosDialog>();
    QVERIFY(manager);
    // The copies are handed back through the event loop: the window ends before they are.
    QTest::mouseClick(Screens::child<QPushButton>(manager, QStringLiteral("uploadPhotosButton")), Qt::LeftButton);
    if (ending == QLatin1String("escape"))
        QTest::keyClick(manager, Qt::Key_Escape);
    else if (ending == QLatin1String("close"))
        Screens::child<QPushButton>(manager, QStringLiteral("closeButton"))->click();
    else
        delete manager;
    // All three endings must really destroy the window; merely hiding it would keep the QPointer
    // set and fail here.
    QTRY_VERIFY(!manager);
    // Both copies made, then taken away: the pool idles only once both jobs ran.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0 && photoFiles() == filesBefore);
    // The room must not have received any of the paths, since the files behind them are gone.
    QCOMPARE(Ops::roomByNumber(*f.store, QStringLiteral("202")).images, before.images);
}

// An empty list is how a chooser reports that the user cancelled.
void RoomsScreenTest::cancelledChooserCreatesNothing()
{
    int asked = 0;
    Fixture f([&asked](QWidget*, const QString&) {
        ++asked;
        return QStringList();
    });
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newRoomButton")), Qt::LeftButton);
    QPointer<RoomFormDialog> dialog = Screens::modal<RoomFormDialog>();
    QTest::mouseClick(Screens::child<QPushButton>(dialog, QStringLiteral("uploadPhotosButton")), Qt::LeftButton);
    // Proves that the chooser was reached. Without the counter, the checks below would also pass
    // if the click did nothing.
    QTRY_COMPARE(asked, 1);
    QVERIFY(dialog->photos().isEmpty());
    // The folder itself must not exist yet, so neither opening the form nor a cancelled choice may
    // create it.
    QVERIFY(!QFileInfo::exists(RoomPhotos::folder()));
    QCOMPARE(Screens::child<QLabel>(dialog, QStringLiteral("photoHeading"))->text(),
             QStringLiteral("Fotos de la Habitación (0)"));
}

// The gallery needs only a room and a parent widget, so this test works without the fixture and
// makes up a room that is in no store.
void RoomsScreenTest::galleryPagesAndMissingFiles()
{
    TestAppData data;
    QTemporaryDir dir;
    Room room;
    room.roomNumber = QStringLiteral("101");
    room.name = QStringLiteral("Arrecife Coral");
    // One path for each outcome: a readable picture, a file that was never written, and a file
    // whose content is not an image.
    room.images = {writeFile(dir, QStringLiteral("a.png"), pngBytes()), dir.filePath(QStringLiteral("gone.png")),
                   writeFile(dir, QStringLiteral("broken.png"), QByteArrayLiteral("no image"))};
    QWidget host;
    host.resize(1280, 800);
    host.show();
    RoomGalleryDialog::openFor(&host, room);
    QPointer<RoomGalleryDialog> gallery = Screens::modal<RoomGalleryDialog>();
    QVERIFY(gallery);
    QCOMPARE(Screens::child<QLabel>(gallery, QStringLiteral("galleryCounter"))->text(), QStringLiteral("1 / 3"));
    QVERIFY(!Screens::child<QPushButton>(gallery, QStringLiteral("previousPhoto"))->isVisible());
    QVERIFY(Screens::child<QPushButton>(gallery, QStringLiteral("nextPhoto"))->isVisible());
    QCOMPARE(gallery->findChildren<QFrame*>(QStringLiteral("galleryThumb")).size(), 3);
    const QList<PhotoView*> pages = gallery->findChildren<PhotoView*>(QStringLiteral("galleryPage"));
    QCOMPARE(pages.size(), 3);
    QTRY_COMPARE(pages.at(0)->state(), PhotoView::State::Ready);
    // The missing file gets no wait of its own, so it must be recognised by the time the first
    // page is ready. The broken one is awaited.
    QCOMPARE(pages.at(1)->state(), PhotoView::State::Missing);
    QTRY_COMPARE(pages.at(2)->state(), PhotoView::State::Broken);
    // Every page is the size of the viewport, once it is laid out and after each resize.
    QWidget* viewport = Screens::child<QScrollArea>(gallery, QStringLiteral("galleryPages"))->viewport();
    // Guards the size checks that follow: before layout, page and viewport could agree on some
    // tiny size and prove nothing.
    QVERIFY(viewport->width() > 400);
    QTRY_COMPARE(pages.at(0)->size(), viewport->size());
    gallery->resize(gallery->width() + 120, gallery->height() + 60);
    // Checks the last page while the first is showing, so pages out of view must follow the resize
    // too.
    QTRY_COMPARE(pages.at(2)->size(), viewport->size());

    QTest::mouseClick(Screens::child<QPushButton>(gallery, QStringLiteral("nextPhoto")), Qt::LeftButton);
    QCOMPARE(Screens::child<QLabel>(gallery, QStringLiteral("galleryCounter"))->text(), QStringLiteral("2 / 3"));
    // Pages are numbered from 0 and the counter from 1, so page 2 reads as "3 / 3". At the end,
    // the button for the next photo is hidden.
    gallery->showPage(2, 0);
    QTRY_COMPARE(Screens::child<QLabel>(gallery, QStringLiteral("galleryCounter"))->text(), QStringLiteral("3 / 3"));
    QVERIFY(!Screens::child<QPushButton>(gallery, QStringLiteral("nextPhoto"))->isVisible());
    gallery->reject();

    // One photo: no arrows and no strip.
    room.images = {room.images.first()};
    RoomGalleryDialog::openFor(&host, room);
    gallery = Screens::modal<RoomGalleryDialog>();
    QCOMPARE(Screens::child<QLabel>(gallery, QStringLiteral("galleryCounter"))->text(), QStringLiteral("1 / 1"));
    QVERIFY(!Screens::child<QPushButton>(gallery, QStringLiteral("nextPhoto"))->isVisible());
    QVERIFY(gallery->findChildren<QFrame*>(QStringLiteral("galleryThumb")).isEmpty());
    gallery->reject();

    // No photo: nothing opens.
    room.images.clear();
    RoomGalleryDialog::openFor(&host, room);
    // Both earlier galleries were closed with reject, so any modal window found now would have
    // been opened by this last call.
    QVERIFY(!QApplication::activeModalWidget());
}

// Three attempts in turn: a delete refused after confirmation, a cancelled one, and one that goes
// through.
void RoomsScreenTest::guardedDelete()
{
    Fixture f;
    menuEntry(cardOf(f.screen, QStringLiteral("101")), QStringLiteral("roomMenu"), QStringLiteral("Eliminar Habitación"))
        ->trigger();
    auto* confirm = Screens::modal<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QVERIFY(confirm->questionText().contains(QStringLiteral("101 (Arrecife Coral)")));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    // Confirming does not settle it for 101: the refusal comes afterwards in a second dialog, and
    // the card must still be there.
    QTRY_VERIFY(Screens::modal<DeleteBlockedDialog>());
    QVERIFY(!Screens::modal<DeleteBlockedDialog>()->message().isEmpty());
    // Clears the way, so that the next modal lookup finds the new confirmation and not the dialog
    // of this attempt.
    Screens::closeDialogs();
    QVERIFY(cardOf(f.screen, QStringLiteral("101")));

    // Cancelling deletes nothing.
    menuEntry(cardOf(f.screen, QStringLiteral("202")), QStringLiteral("roomMenu"), QStringLiteral("Eliminar Habitación"))
        ->trigger();
    QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->cancelButton(), Qt::LeftButton);
    // Something that must not happen cannot be waited for. Letting started work finish first means
    // that a delete set off by mistake would show in the count.
    TestWaits::drainStartedWork();
    QCOMPARE(f.store->rooms().size(), 7);

    menuEntry(cardOf(f.screen, QStringLiteral("202")), QStringLiteral("roomMenu"), QStringLiteral("Eliminar Habitación"))
        ->trigger();
    QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(f.store->rooms().size(), 6);
    QTRY_VERIFY(!cardOf(f.screen, QStringLiteral("202")));
    QCOMPARE(MessageBar::currentText(f.window.get()), QStringLiteral("Habitación \"202\" eliminada correctamente."));
    QCOMPARE(chipTexts(f.screen).value(0), QStringLiteral("Todas (6)"));
}

// The write column picks the action and event names the SQL statement to refuse. Saving photos
// counts as an UPDATE, because the list of paths is stored with the room.
void RoomsScreenTest::refusedWritesAreTold_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("message");
    QTest::newRow("status change") << QStringLiteral("status") << QStringLiteral("UPDATE")
                                   << QStringLiteral("Error al cambiar estado de habitación: ");
    QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("DELETE")
                            << QStringLiteral("Error al eliminar habitación: ");
    QTest::newRow("photos") << QStringLiteral("photos") << QStringLiteral("UPDATE")
                            << QStringLiteral("Error al guardar las fotos: ");
}

// The file refuses the write: the room stays as stored and the screen (or the photos dialog) says
// why; the photos copied for a refused save do not stay behind in the photo folder.
void RoomsScreenTest::refusedWritesAreTold()
{
    QFETCH(QString, write);
    QFETCH(QString, event);
    QFETCH(QString, message);
    QTemporaryDir picked;
    const QString photo = writeFile(picked, QStringLiteral("foto.png"), pngBytes());
    Fixture f([photo](QWidget*, const QString&) { return QStringList{photo}; });
    // The trigger makes SQLite itself abort the chosen kind of statement on rooms, so the error
    // takes the same way as a real one. It is created after the fixture has its rooms in place,
    // and each row blocks only its own statement.
    Ops::exec(QStringLiteral("CREATE TRIGGER refuse_rooms BEFORE %1 ON rooms BEGIN SELECT RAISE(ABORT, 'refused'); END")
                  .arg(event));
    const Room before = Ops::roomByNumber(*f.store, QStringLiteral("202"));
    const auto photoFiles = [] { return QDir(RoomPhotos::folder()).entryList(QDir::Files); };
    // Taken before any photo is picked, so a copy left over from the refused save would show up as
    // a difference.
    const QStringList filesBefore = photoFiles();
    QWidget* card = cardOf(f.screen, QStringLiteral("202"));
    // Messages are expected in the main window, except for photos, where the open dialog shows its
    // own and told is switched to it.
    QWidget* told = f.window.get();
    if (write == QStringLiteral("status")) {
        menuEntry(card, QStringLiteral("statusMenu"), QStringLiteral("🔴 Mantenimiento"))->trigger();
    } else if (write == QStringLiteral("delete")) {
        menuEntry(card, QStringLiteral("roomMenu"), QStringLiteral("Eliminar Habitación"))->trigger();
        QTest::mouseClick(Screens::modal<ConfirmDeleteDialog>()->confirmButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("uploadStrip")), Qt::LeftButton);
        auto* manager = Screens::modal<RoomPhotosDialog>();
        QVERIFY(manager);
        told = manager;
        QTest::mouseClick(Screens::child<QPushButton>(manager, QStringLiteral("uploadPhotosButton")), Qt::LeftButton);
    }
    QTRY_VERIFY2(MessageBar::currentText(told).startsWith(message), qPrintable(MessageBar::currentText(told)));
    // The fixed text must be followed by something: the reason for the refusal may not be left
    // out.
    QVERIFY(MessageBar::currentText(told).size() > message.size());
    const Room after = Ops::roomByNumber(*f.store, QStringLiteral("202"));
    // The status, the photos and the room count are compared for every action, so a refused write
    // may not leave any of them changed in the store.
    QCOMPARE(after.status, before.status);
    QCOMPARE(after.images, before.images);
    QCOMPARE(f.store->rooms().size(), 7);
    QVERIFY(cardOf(f.screen, QStringLiteral("202")));
    // The copies may be removed only after the message is shown, so this comparison waits.
    QTRY_COMPARE(photoFiles(), filesBefore);
}

// The generated moc code is included below because the class with Q_OBJECT is defined in a source
// file and has no header of its own.
TAVELO_TEST(RoomsScreenTest)
#include "RoomsScreenTest.moc"
