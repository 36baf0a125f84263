#pragma once

#include <QDialog>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TaveloProvider;

// Charges one extra consumption to a stay's folio. Finishes Accepted once the charge is stored;
// "Cancelar" and the close button reject it and store nothing.
class CreateFolioItemDialog : public QDialog {
    Q_OBJECT
public:
    CreateFolioItemDialog(QString reservationId, const QString& roomNumber, TaveloProvider& store,
                          QWidget* parent = nullptr);

    static const QStringList& categories();
    // The unit price as typed times the quantity; 0 when the price does not read as a number.
    double total() const;

private:
    void updateTotal();
    QCoro::Task<void> save();

    QString m_reservationId;
    TaveloProvider& m_store;
    QComboBox* m_category;
    QLineEdit* m_description;
    QComboBox* m_quantity;
    QLineEdit* m_price;
    QLabel* m_descriptionError;
    QLabel* m_priceError;
    QLabel* m_total;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_busy = false;
};
