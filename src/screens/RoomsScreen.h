#pragma once

#include "models/Room.h"
#include "screens/rooms/RoomPhotoPicker.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class TaveloProvider;

// The rooms screen (section 3): status chips with counts and a grid of room cards with their
// status menu, photos, booking and housekeeping buttons, edit and guarded delete. The chosen
// status, the scroll position and the cards follow the store's room list.
class RoomsScreen : public QWidget {
    Q_OBJECT
public:
    explicit RoomsScreen(TaveloProvider& store, QWidget* parent = nullptr);
    // The room forms it opens choose photos with `choosePhotos` (empty: the file dialog).
    RoomsScreen(TaveloProvider& store, RoomPhotoPicker::Chooser choosePhotos, QWidget* parent = nullptr);

    const QString& filter() const { return m_filter; }
    void setFilter(const QString& status);
    // Rebuilds chips and cards from the store (what a rooms notification does).
    void rebuild();

private:
    QWidget* buildCard(const Room& room, QWidget* parent);
    QHBoxLayout* buildCardTitle(const Room& room, QWidget* roomCard);
    QToolButton* buildRoomMenuButton(const Room& room, QWidget* roomCard);
    QHBoxLayout* buildCardType(const Room& room, QWidget* roomCard);
    QHBoxLayout* buildCardActions(const Room& room, QWidget* roomCard);
    QToolButton* buildStatusMenuButton(const Room& room, QWidget* roomCard);
    QWidget* buildPhotoArea(const Room& room, QWidget* parent);
    QCoro::Task<void> changeStatus(QString roomId, QString status);
    QCoro::Task<void> deleteRoom(Room room);
    // The store's room list as it is when a card's action runs.
    std::function<const QList<Room>&()> storedRooms() const;

    TaveloProvider& m_store;
    RoomPhotoPicker::Chooser m_choosePhotos;
    QString m_filter = QStringLiteral("all");
    QList<QPair<QString, QPushButton*>> m_chips;
    QScrollArea* m_scroll = nullptr;
    QStackedLayout* m_body = nullptr;
    QLabel* m_empty = nullptr;
    bool m_dirty = false;
};
