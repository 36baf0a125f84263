#pragma once

#include "models/Reservation.h"
#include "models/Room.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLineEdit;
class QPushButton;
class TaveloProvider;

// Moves a stay and its folio to another room that is available or being cleaned. The candidates
// are read once, when the dialog opens. Finishes Accepted when the store moved the stay, rejected
// when it refused or the user closed the dialog.
class RoomTransferDialog : public QDialog {
    Q_OBJECT
public:
    RoomTransferDialog(Reservation reservation, TaveloProvider& store, QWidget* parent = nullptr);

    const QList<Room>& candidates() const { return m_candidates; }
    // The number of the room the stay moved to, after an accepted transfer.
    QString newRoomNumber() const { return m_newRoomNumber; }

private:
    QCoro::Task<void> confirm();

    Reservation m_reservation;
    TaveloProvider& m_store;
    QList<Room> m_candidates;
    QComboBox* m_room;
    QLineEdit* m_reason;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QString m_newRoomNumber;
    bool m_busy = false;
};
