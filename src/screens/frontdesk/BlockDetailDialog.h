#pragma once

#include "models/Reservation.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QPushButton;
class TaveloProvider;

// The detail of a date block opened from the rack: its range and reason, and the button that
// lifts it.
class BlockDetailDialog : public QDialog {
    Q_OBJECT
public:
    BlockDetailDialog(TaveloProvider& provider, Reservation block, QWidget* parent);

    static BlockDetailDialog* open(TaveloProvider& provider, QWidget* from, const Reservation& block);

    QPushButton* closeButton() const { return m_close; }
    QPushButton* unblockButton() const { return m_unblock; }

private:
    QCoro::Task<void> unblock();

    TaveloProvider& m_provider;
    Reservation m_block;
    QPushButton* m_close = nullptr;
    QPushButton* m_unblock = nullptr;
};
