/*
 * Shows a room's photos in two windows: one that adds and removes them, and a gallery that pages
 * through them. In the first, a change goes through save to TaveloProvider::updateRoom, and the
 * thumbnails are drawn again when the store reports a changed room list, not by the code that made
 * the change. Its coroutines can outlive the window, so code that needs the window after a wait
 * checks a QPointer first. In the gallery, arrows, thumbnails and swipes move the same horizontal
 * scroll bar, and its value is turned back into the current page.
 */
#include "screens/rooms/RoomPhotosDialog.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/RoomPhotos.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskUi.h"
#include "screens/rooms/PhotoView.h"
#include "screens/rooms/RoomPhotoPicker.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QDebug>
#include <QEasingCurve>
#include <QFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {
using namespace FrontDeskUi;

constexpr int kThumbSize = 150;

// Only exactly 1 drops the plural: 0 gives "0 fotos", 1 gives "1 foto".
QString photoCount(int count)
{
    return QString::number(count) + QStringLiteral(" foto") + (count == 1 ? QString() : QStringLiteral("s"));
}

// A thumbnail with a small round remove mark in its top-right corner.
QWidget* removableThumb(const QString& path, const QString& removeName, QWidget* parent, QPushButton** remove,
                        PhotoView** view)
{
    // The holder has no layout: both children are placed by hand, and the button is created after
    // the view so that it lies on top. Its left edge is at 150 - 26 = 124, so its 22 pixels end at
    // 146, 4 short of the right edge, the same gap as at the top.
    auto* holder = new QWidget(parent);
    holder->setFixedSize(kThumbSize, kThumbSize);
    *view = new PhotoView(path, PhotoView::Mode::Crop, QSize(kThumbSize, kThumbSize), holder);
    (*view)->setGeometry(0, 0, kThumbSize, kThumbSize);
    (*view)->setCursor(Qt::PointingHandCursor);
    *remove = new QPushButton(Icons::icon(Icons::Icon::Close, Qt::white), QString(), holder);
    (*remove)->setAccessibleName(removeName);
    (*remove)->setToolTip(removeName);
    (*remove)->setFixedSize(22, 22);
    (*remove)->setIconSize(QSize(14, 14));
    (*remove)->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 11px; "
                                            "padding: 0; }")
                                 .arg(ShellPalette::css(ShellPalette::withAlpha(ShellPalette::scrim(), 170))));
    (*remove)->move(kThumbSize - 26, 4);
    return holder;
}
} // namespace

// ---- Photo manager ----------------------------------------------------------------------------

RoomPhotosDialog::RoomPhotosDialog(TaveloProvider& store, const Room& room, QWidget* parent,
                                   RoomPhotoPicker::Chooser choosePhotos)
    : QDialog(parent), m_store(store), m_opened(room), m_choosePhotos(std::move(choosePhotos))
{
    setObjectName(QStringLiteral("roomPhotosDialog"));
    setWindowTitle(QStringLiteral("Fotos: Habitación ") + room.roomNumber);
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    // The dialog grows with the thumbnails' rows: squeezed below its minimum, the grid would lie
    // over the note under it.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(Icons::Icon::PhotoLibrary, ShellPalette::emerald(), 26, devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // Heading and summary start empty; rebuild fills them in and keeps them in step with the room.
    m_heading = title(QString(), this, 18);
    m_heading->setObjectName(QStringLiteral("photosTitle"));
    texts->addWidget(m_heading);
    m_summary = subtitle(QString(), this);
    m_summary->setObjectName(QStringLiteral("photosSummary"));
    texts->addWidget(m_summary);
    header->addLayout(texts, 1);
    auto* close = iconButton(Icons::Icon::Close, QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    layout->addLayout(header);

    auto* uploadRow = new QHBoxLayout;
    uploadRow->addWidget(text(QStringLiteral("Imágenes de la habitación:"), this, {}, 13, true), 1);
    m_upload = filledButton(QStringLiteral("Subir Fotos"), Icons::Icon::AddPhoto, this);
    m_upload->setObjectName(QStringLiteral("uploadPhotosButton"));
    // The returned task is dropped and the coroutine goes on by itself, so nothing here waits for
    // the upload to end.
    connect(m_upload, &QPushButton::clicked, this, [this] { addPhotos(); });
    uploadRow->addWidget(m_upload);
    layout->addLayout(uploadRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // rebuild reads this limit back to cap the scroll area's minimum height.
    m_scroll->setMaximumHeight(300);
    layout->addWidget(m_scroll);

    auto* info = subtitle(
        QStringLiteral("Las fotos se vinculan al catálogo del agente IA de WhatsApp y a las cotizaciones PDF."), this,
        12);
    layout->addWidget(info);
    auto* closeButton = outlinedButton(QStringLiteral("Cerrar"), Icons::Icon::Close, this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(closeButton, 0, Qt::AlignRight);

    // Changes made elsewhere arrive here too, so the window follows the store whoever edited the
    // room. With `this` as context the connection ends with the dialog.
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Rooms)
            rebuild();
    });
    // Comes last because rebuild writes to the heading, summary and scroll area created above.
    rebuild();
}

void RoomPhotosDialog::openFor(QWidget* from, TaveloProvider& store, const Room& room,
                               RoomPhotoPicker::Chooser choosePhotos)
{
    // When this answers true, no second dialog is made. A null `from` is allowed and gives a
    // dialog without a parent.
    if (DialogHost::raiseOpenForm(from ? from->window() : nullptr))
        return;
    auto* dialog = new RoomPhotosDialog(store, room, (from ? from->window() : nullptr), std::move(choosePhotos));
    // The dialog deletes itself on closing, so a coroutine still waiting at that moment must not
    // touch its members afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Looks the room up by id in the store's present list, so that edits build on its latest photos.
// If the id is no longer there, the room as it was at opening is the answer.
Room RoomPhotosDialog::currentRoom() const
{
    for (const Room& room : m_store.rooms()) {
        if (room.id == m_opened.id)
            return room;
    }
    return m_opened;
}

void RoomPhotosDialog::rebuild()
{
    const Room room = currentRoom();
    m_heading->setText(QStringLiteral("Fotos: Habitación ") + room.roomNumber);
    m_summary->setText(room.name + QStringLiteral(" (") + photoCount(int(room.images.size())) + QLatin1Char(')'));

    // Made without a parent: setWidget below takes ownership of it and deletes the content shown
    // before.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("photosContent"));
    if (room.images.isEmpty()) {
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 16, 0, 16);
        auto* icon = new QLabel(content);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(Icons::pixmap(Icons::Icon::AddPhoto, muted(this), 40, devicePixelRatioF()));
        layout->addWidget(icon);
        auto* none = text(QStringLiteral("Esta habitación aún no tiene fotos registradas"), content, {}, 14, true);
        none->setObjectName(QStringLiteral("noPhotosText"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
        auto* hint = subtitle(
            QStringLiteral("Haz clic en \"Subir Fotos\" para añadir imágenes desde tu equipo."), content, 12);
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
    } else {
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        for (int i = 0; i < room.images.size(); ++i) {
            QPushButton* remove = nullptr;
            PhotoView* view = nullptr;
            QWidget* thumb = removableThumb(room.images.at(i),
                                            QStringLiteral("Quitar foto ") + QString::number(i + 1), content, &remove,
                                            &view);
            thumb->setObjectName(QStringLiteral("photoThumb"));
            remove->setObjectName(QStringLiteral("removePhoto"));
            // The room is looked up at the click, so the gallery opens with the photos as they are
            // then.
            connect(view, &PhotoView::clicked, this, [this] { RoomGalleryDialog::openFor(this, currentRoom()); });
            // The button keeps the photo's position, not its path; removePhoto applies it to the
            // list as it stands at the click.
            connect(remove, &QPushButton::clicked, this, [this, i] { removePhoto(i); });
            // Three thumbnails to a row: photo 4, counted from 0, goes to row 1, column 1.
            grid->addWidget(thumb, i / 3, i % 3);
        }
        // The empty fourth column takes the spare width, which keeps the thumbnails together on
        // the left.
        grid->setColumnStretch(3, 1);
    }
    // Set only after the content has its layout and children, as QScrollArea expects. One row of
    // thumbnails asks for 150 pixels and gets them; two rows ask for 150 + 10 + 150 = 310 and are
    // held at 300.
    m_scroll->setWidget(content);
    // The grid shows its rows whole up to its greatest height, and scrolls only beyond it.
    m_scroll->setMinimumHeight(std::min(m_scroll->maximumHeight(), content->sizeHint().height()));
}

// Picks and copies files, then appends their paths to the room's list. The copies exist before the
// room refers to them, so every way out that leaves them unused has to discard them.
QCoro::Task<void> RoomPhotosDialog::addPhotos()
{
    // A second click while files are being chosen or copied does nothing.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<RoomPhotosDialog> self(this);
    const QStringList added = co_await RoomPhotoPicker::pickRoomImages(this, m_choosePhotos);
    // Both tests are needed: a closed dialog is hidden first and deleted later, so the pointer may
    // still be set. From here to the return only locals are used.
    if (!self || !self->isVisible()) {
        // The window ended (closed, Escape, sign-out) while the copies were made: nothing will
        // point to them.
        if (!added.isEmpty()) {
            QFuture<void> discarded = QtConcurrent::run([added] { RoomPhotos::discardCopies(added); });
            co_await discarded;
        }
        co_return;
    }
    m_busy = false;
    if (added.isEmpty())
        co_return;
    // Read after the wait, not before it, so that changes stored while the files were copied are
    // not overwritten.
    QStringList images = currentRoom().images;
    images << added;
    if (co_await save(images))
        co_return;
    // Nothing points to the copies of a refused save.
    QFuture<void> discarded = QtConcurrent::run([added] { RoomPhotos::discardCopies(added); });
    // The dialog may be gone by now; `added` is a local of the coroutine and remains valid.
    co_await discarded;
}

// Takes one path out of the list and saves the rest. A refused save is reported by save itself, so
// its answer is not needed here.
QCoro::Task<void> RoomPhotosDialog::removePhoto(int index)
{
    QStringList images = currentRoom().images;
    // The index dates from the last rebuild while the list is fresh, so it is checked against the
    // present size.
    if (index < 0 || index >= images.size())
        co_return;
    images.removeAt(index);
    co_await save(images);
}

// Stores the room with the given list in place of its photos and answers whether that worked. An
// exception from the store ends here as a log line and a message, so callers need only look at the
// result.
QCoro::Task<bool> RoomPhotosDialog::save(QStringList images)
{
    QPointer<RoomPhotosDialog> self(this);
    // Held as a local so that it stays alive until updateRoom has finished.
    const Room updated = currentRoom().copyWith(images);
    QString failure;
    try {
        co_await m_store.updateRoom(updated);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty())
        co_return true;
    // The list stays as the store last saved it.
    qCWarning(lcUi()).noquote() << QStringLiteral("Error al actualizar habitación: ") + failure;
    // After the wait the window is reached only through `self`; if it was closed, the failure is
    // just logged.
    if (self && self->isVisible())
        MessageBar::showOnDialog(self, QStringLiteral("Error al guardar las fotos: ") + failure,
                                 MessageBar::Tone::Error, 6000);
    co_return false;
}

// ---- Gallery ---------------------------------------------------------------------------------

RoomGalleryDialog::RoomGalleryDialog(const Room& room, QWidget* parent) : QDialog(parent), m_room(room)
{
    setObjectName(QStringLiteral("roomGalleryDialog"));
    setWindowTitle(QStringLiteral("Fotos: Hab. ") + room.roomNumber + QStringLiteral(" - ") + room.name);
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(Icons::Icon::PhotoLibrary, ShellPalette::emerald(), 22, devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(title(QStringLiteral("Fotos: Hab. ") + room.roomNumber + QStringLiteral(" - ") + room.name, this,
                            16),
                      1);
    m_counter = text(QString(), this, {}, 13, true);
    m_counter->setObjectName(QStringLiteral("galleryCounter"));
    header->addWidget(m_counter);
    auto* close = iconButton(Icons::Icon::Close, QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    layout->addLayout(header);

    auto* main = new QHBoxLayout;
    m_previous = iconButton(Icons::Icon::ChevronLeft, QStringLiteral("Foto anterior"), this);
    m_previous->setObjectName(QStringLiteral("previousPhoto"));
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_index - 1, 250); });
    main->addWidget(m_previous);
    m_pages = new QScrollArea(this);
    m_pages->setObjectName(QStringLiteral("galleryPages"));
    m_pages->setFrameShape(QFrame::NoFrame);
    m_pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageStrip = new QWidget(m_pages);
    auto* strip = new QHBoxLayout(m_pageStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    // No gap and no margins: page i must start exactly at i times the page width, which the scroll
    // targets and snap positions rely on.
    strip->setSpacing(0);
    for (const QString& path : room.images) {
        auto* page = new PhotoView(path, PhotoView::Mode::Fit, QSize(1600, 1200), m_pageStrip);
        page->setObjectName(QStringLiteral("galleryPage"));
        page->setMissingText(QStringLiteral("Archivo no disponible"));
        strip->addWidget(page);
        m_pageWidgets << page;
    }
    m_pages->setWidget(m_pageStrip);
    // Lets the pages be dragged with the left mouse button held down.
    QScroller::grabGesture(m_pages->viewport(), QScroller::LeftMouseButtonGesture);
    // Installed once the strip and its pages exist, because a resize leads straight to
    // layoutPages, which uses them.
    m_pages->viewport()->installEventFilter(this);
    // Keeps counter, arrows and thumbnail frames right when the user swipes instead of pressing a
    // button.
    connect(m_pages->horizontalScrollBar(), &QScrollBar::valueChanged, this, &RoomGalleryDialog::syncFromScroll);
    main->addWidget(m_pages, 1);
    m_next = iconButton(Icons::Icon::ChevronRight, QStringLiteral("Foto siguiente"), this);
    m_next->setObjectName(QStringLiteral("nextPhoto"));
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_index + 1, 250); });
    main->addWidget(m_next);
    layout->addLayout(main, 1);

    // A single photo gets no thumbnail row; m_thumbFrames then stays empty and refreshChrome has
    // no frames to style.
    if (room.images.size() > 1) {
        auto* thumbs = new QHBoxLayout;
        thumbs->setSpacing(8);
        for (int i = 0; i < room.images.size(); ++i) {
            auto* frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("galleryThumb"));
            frame->setFixedSize(64, 64);
            auto* frameLayout = new QVBoxLayout(frame);
            frameLayout->setContentsMargins(2, 2, 2, 2);
            auto* view = new PhotoView(room.images.at(i), PhotoView::Mode::Crop, QSize(64, 64), frame);
            view->setPlainWhenMissing(true);
            view->setCursor(Qt::PointingHandCursor);
            view->setAccessibleName(QStringLiteral("Foto ") + QString::number(i + 1));
            connect(view, &PhotoView::clicked, this, [this, i] { showPage(i, 200); });
            frameLayout->addWidget(view);
            thumbs->addWidget(frame);
            m_thumbFrames << frame;
        }
        thumbs->addStretch(1);
        layout->addLayout(thumbs);
    }
    // Needs the counter, both arrows and the frames, so it runs after all of them are made.
    refreshChrome();
}

void RoomGalleryDialog::openFor(QWidget* from, const Room& room)
{
    // The gallery needs at least one page: syncFromScroll uses the page count less one as its
    // upper bound.
    if (room.images.isEmpty())
        return;
    auto* dialog = new RoomGalleryDialog(room, (from ? from->window() : nullptr));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool RoomGalleryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport gets its size only once the dialog is laid out, after the dialog's own resize.
    if (watched == m_pages->viewport() && event->type() == QEvent::Resize)
        layoutPages();
    // The event is not swallowed, so the scroll area still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// Gives each page the size of the viewport, so that one photo fills the view at a time, and
// recomputes what depends on that width.
void RoomGalleryDialog::layoutPages()
{
    const QSize page = m_pages->viewport()->size();
    for (QWidget* widget : std::as_const(m_pageWidgets))
        widget->setFixedSize(page);
    m_pageStrip->setFixedSize(page.width() * int(m_pageWidgets.size()), page.height());
    QScrollerProperties properties = QScroller::scroller(m_pages->viewport())->scrollerProperties();
    // A swipe comes to rest on one of these positions: three pages 800 wide give 0, 800 and 1600.
    QList<qreal> snaps;
    for (int i = 0; i < m_pageWidgets.size(); ++i)
        snaps << qreal(i * page.width());
    QScroller::scroller(m_pages->viewport())->setSnapPositionsX(snaps);
    QScroller::scroller(m_pages->viewport())->setScrollerProperties(properties);
    // The scroll value is in pixels, so a new width needs a new value: page 2 lies at 1600 when
    // pages are 800 wide, but at 1200 when they are 600 wide.
    m_pages->horizontalScrollBar()->setValue(m_index * page.width());
}

// Slides to a page within the given time. An index outside the list is ignored, so the arrows can
// pass m_index - 1 or + 1 unchecked.
void RoomGalleryDialog::showPage(int index, int durationMs)
{
    if (index < 0 || index >= m_pageWidgets.size())
        return;
    m_index = index;
    refreshChrome();
    const int target = index * m_pages->viewport()->width();
    // No start value is set, so the slide begins wherever the scroll bar stands, even in the
    // middle of a swipe.
    auto* animation = new QPropertyAnimation(m_pages->horizontalScrollBar(), "value", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    // The animation frees itself when it ends, so they do not pile up on the dialog.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works out the current page as the one nearest to the scroll position. With pages 800 wide, 1100
// gives 1.375 and page 1, while 1300 gives 1.625 and page 2.
void RoomGalleryDialog::syncFromScroll()
{
    // At least 1, so a viewport that has no width yet does not cause a division by zero.
    const int width = qMax(1, m_pages->viewport()->width());
    const int index = qBound(0, qRound(double(m_pages->horizontalScrollBar()->value()) / width),
                             int(m_pageWidgets.size()) - 1);
    // Scrolling within the same page ends here, which spares restyling the frames at every step.
    if (index == m_index)
        return;
    m_index = index;
    refreshChrome();
}

void RoomGalleryDialog::refreshChrome()
{
    // m_index counts from 0 and the label from 1: index 0 of 5 photos reads "1 / 5".
    m_counter->setText(QString::number(m_index + 1) + QStringLiteral(" / ") + QString::number(m_room.images.size()));
    m_previous->setVisible(m_index > 0);
    m_next->setVisible(m_index < m_room.images.size() - 1);
    for (int i = 0; i < m_thumbFrames.size(); ++i) {
        const bool shown = i == m_index;
        // The selector names the frame, so the border does not spread to the photo inside; it must
        // match the object name set in the constructor.
        m_thumbFrames.at(i)->setStyleSheet(
            QStringLiteral("QFrame#galleryThumb { border: %1px solid %2; border-radius: 6px; }")
                .arg(shown ? 3 : 1)
                .arg(ShellPalette::css(shown ? ShellPalette::emerald() : palette().color(QPalette::Midlight))));
    }
}
