#pragma once

#include "models/CompanionModel.h"
#include "models/FolioItem.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/ReservationFileRules.h"
#include "models/VehicleModel.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>

class CompanionsTab;
class FolioPaymentsTab;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class TaveloProvider;
class VehiclesTab;

// The front desk's file of one stay: header, quick facts, notes, the folio and payments,
// companions and vehicles tabs, the account totals and the actions that move the stay through its
// statuses. It keeps no data of its own beyond the four lists of its last load: it re-reads the
// stay from the store's reservation list whenever the store reports a change, and reloads its
// lists after each change made from it. Only the latest of overlapping loads is applied.
class ReservationDetailDialog : public QDialog {
    Q_OBJECT
public:
    ReservationDetailDialog(Reservation reservation, TaveloProvider& store, QWidget* parent = nullptr);

    // Opens the file of `reservation` over the main window that holds `from`, without waiting for
    // it; the file deletes itself when closed. Answers the open file.
    static ReservationDetailDialog* open(TaveloProvider& store, QWidget* from, const Reservation& reservation);
    using QDialog::open;

    // The stay as the store lists it now, or the copy the file was opened with when the store no
    // longer lists it.
    Reservation currentReservation() const;
    bool isLoading() const { return m_isLoading; }
    const QList<FolioItem>& folioItems() const { return m_folioItems; }
    const QList<Payment>& payments() const { return m_payments; }
    const QList<CompanionModel>& companions() const { return m_companions; }
    const QList<VehicleModel>& vehicles() const { return m_vehicles; }

    // Reads the four lists of the stay again; callers do not wait for it.
    QCoro::Task<void> loadDetails();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Code, status, plan, season and receipt chips, the guest line and the close button.
    void buildHeader(QVBoxLayout* layout);
    // The quick facts, one row that scrolls sideways.
    void buildQuickFacts(QVBoxLayout* layout);
    // The tabs, with the progress indicator in their place while a load runs.
    void buildTabs(QVBoxLayout* layout);
    void buildTotals(QVBoxLayout* layout);
    ReservationFileRules::Rights rights() const;
    void applySize();
    void setLoading(bool loading);
    void showTab();
    // Redraws everything from currentReservation() and the loaded lists.
    void refresh();
    void refreshHeader(const Reservation& reservation);
    void refreshActions(const Reservation& reservation);
    QPushButton* actionButton(const QString& text, const QString& objectName, QWidget* parent);

    // Runs one store operation with the file's actions disabled; a second click meanwhile is
    // ignored. A failure is shown in red. True when it succeeded and the file is still shown.
    QCoro::Task<bool> guarded(std::function<QCoro::Task<void>()> operation, QString failure);
    QCoro::Task<void> runStatusAction(ReservationFileRules::Action action, Reservation reservation);
    QCoro::Task<void> checkOut(Reservation reservation);
    QCoro::Task<void> emitInvoice(Reservation reservation);
    QCoro::Task<void> transferRoom(Reservation reservation);
    QCoro::Task<void> addCharge();
    QCoro::Task<void> addPayment();
    QCoro::Task<void> pickAndAttachReceipt(Reservation reservation);
    QCoro::Task<void> showReceiptViewer(QString path);
    QCoro::Task<void> addCompanion();
    QCoro::Task<void> addVehicle();
    QCoro::Task<void> deleteCompanion(QString id);
    QCoro::Task<void> deleteVehicle(QString id);
    // Opens a child dialog over the file and answers whether it finished Accepted.
    QCoro::Task<bool> runChild(QDialog* child);

    const Reservation m_opening;
    TaveloProvider& m_store;
    bool m_isLoading = true;
    bool m_busy = false;
    quint64 m_generation = 0;
    QList<FolioItem> m_folioItems;
    QList<Payment> m_payments;
    QList<CompanionModel> m_companions;
    QList<VehicleModel> m_vehicles;

    QLabel* m_code = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_planChip = nullptr;
    QLabel* m_seasonChip = nullptr;
    QPushButton* m_receiptChip = nullptr;
    QLabel* m_guestLine = nullptr;
    QList<QLabel*> m_facts;
    QFrame* m_notes = nullptr;
    QLabel* m_notesIcon = nullptr;
    QLabel* m_notesText = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabArea = nullptr;
    FolioPaymentsTab* m_folioTab = nullptr;
    CompanionsTab* m_companionsTab = nullptr;
    VehiclesTab* m_vehiclesTab = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_paid = nullptr;
    QLabel* m_balance = nullptr;
    QWidget* m_actionBar = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QString m_actionsKey;
    QString m_badgeStatus;
};
