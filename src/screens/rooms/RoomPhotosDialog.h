#pragma once

#include "models/Room.h"
#include "screens/rooms/RoomPhotoPicker.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class TaveloProvider;

// One room's photo manager: thumbnails, add ("Subir Fotos") and remove, each change saved at
// once through the store. Follows the store's room list, so it always shows what is stored.
class RoomPhotosDialog : public QDialog {
    Q_OBJECT
public:
    // Photos are chosen with `choosePhotos` (empty: the file dialog).
    RoomPhotosDialog(TaveloProvider& store, const Room& room, QWidget* parent = nullptr,
                     RoomPhotoPicker::Chooser choosePhotos = {});

    // Opens it modal over the main window and returns at once.
    static void openFor(QWidget* from, TaveloProvider& store, const Room& room,
                        RoomPhotoPicker::Chooser choosePhotos = {});

    // The room as shown now: from the store by id, else the room it was opened with.
    Room currentRoom() const;

private:
    void rebuild();
    QCoro::Task<void> addPhotos();
    QCoro::Task<void> removePhoto(int index);
    // Saves the room with that photo list; false (and told) when the store refused it.
    QCoro::Task<bool> save(QStringList images);

    TaveloProvider& m_store;
    Room m_opened;
    RoomPhotoPicker::Chooser m_choosePhotos;
    QLabel* m_heading = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_upload = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_busy = false;
};

// A full-size viewer paging through one room's photos.
class RoomGalleryDialog : public QDialog {
    Q_OBJECT
public:
    explicit RoomGalleryDialog(const Room& room, QWidget* parent = nullptr);

    // Does nothing when the room has no photo; otherwise opens modal and returns at once.
    static void openFor(QWidget* from, const Room& room);

    int currentIndex() const { return m_index; }
    void showPage(int index, int durationMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes every page to the viewport, each time the viewport's size changes.
    void layoutPages();
    void syncFromScroll();
    void refreshChrome();

    Room m_room;
    int m_index = 0;
    QLabel* m_counter = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QScrollArea* m_pages = nullptr;
    QWidget* m_pageStrip = nullptr;
    QList<QWidget*> m_pageWidgets;
    QList<QWidget*> m_thumbFrames;
};
