#pragma once

#include "models/NumberText.h"
#include "models/Reservation.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TaveloProvider;

// Takes one payment or part payment against a stay, in dollars or in bolívars at the property's
// rate as it stood when the dialog opened. Finishes Accepted once the payment is stored; closed in
// any other way it is rejected and stores nothing.
class CreatePaymentDialog : public QDialog {
    Q_OBJECT
public:
    CreatePaymentDialog(Reservation reservation, TaveloProvider& store, QWidget* parent = nullptr);

    double exchangeRate() const { return m_exchangeRate; }
    // The amount as typed (0 when it does not read as a number) in the method's currency, and its
    // two conversions; none of them rounded.
    // Dollars or bolívars up to the ceiling, by the chosen method.
    NumberText::Range amountRange() const;
    double amount() const;
    double computedUsd() const;
    double computedVes() const;

private:
    QFrame* buildBalanceBox(double balance);
    void addAmountFields(QVBoxLayout* layout);
    void addReferenceFields(QVBoxLayout* layout);
    QHBoxLayout* buildButtons();
    bool isBolivares() const;
    void onMethodChanged();
    void updateConversion();
    QCoro::Task<void> confirm();

    Reservation m_reservation;
    TaveloProvider& m_store;
    double m_exchangeRate;
    QComboBox* m_method;
    QLabel* m_amountCaption;
    QLabel* m_amountPrefix;
    QLineEdit* m_amount;
    QLabel* m_amountError;
    QLabel* m_conversion;
    QLineEdit* m_reference;
    QLineEdit* m_notes;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    bool m_busy = false;
};
