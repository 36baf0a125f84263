#pragma once

#include "models/Guest.h"
#include "models/PlanModel.h"
#include "models/Room.h"
#include "models/SeasonModel.h"
#include "widgets/AskFirst.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class DatePickerField;
class GuestFilterProxy;
class GuestListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TaveloProvider;

// "Nueva Reservación": books one room for one guest, priced from the tariff matrix (season ×
// plan × room type), with an optional deposit. Every list comes from the store and follows it
// while the dialog is open, keeping what the user has chosen.
class CreateReservationDialog : public QDialog {
    Q_OBJECT
public:
    struct Presets {
        std::optional<Room> room;
        std::optional<QDate> checkIn;
        std::optional<QDate> checkOut; // used only together with checkIn
    };

    CreateReservationDialog(TaveloProvider& provider, Presets presets, QWidget* parent);
    ~CreateReservationDialog() override;

    // Opens the dialog over the main window of `from` and returns at once (the dashboard, the
    // directory and the rooms screen do not wait for it). The dialog deletes itself on close.
    static CreateReservationDialog* open(TaveloProvider& provider, QWidget* from, std::optional<Room> room = {},
                                         std::optional<QDate> checkIn = {}, std::optional<QDate> checkOut = {});
    // The same, finishing when the dialog has closed (the rack waits for it).
    static QCoro::Task<void> openAndWait(TaveloProvider& provider, QWidget* from, std::optional<Room> room = {},
                                         std::optional<QDate> checkIn = {}, std::optional<QDate> checkOut = {});

    // State, as priced and as it would be saved.
    int nights() const;
    double totalStay() const;
    bool capacityExceeded() const;
    std::optional<Guest> selectedGuest() const;
    std::optional<Room> selectedRoom() const;
    std::optional<PlanModel> selectedPlan() const;
    std::optional<SeasonModel> selectedSeason() const;

private:
    void buildUi();
    // The title row and the buttons row, outside the scrolling form.
    void buildHeader(QVBoxLayout* root);
    void buildFooter(QVBoxLayout* root);
    // The form's sections, top to bottom; each adds its widgets to body.
    void buildGuestSection(QWidget* form, QVBoxLayout* body);
    void buildNewGuestPanel(QWidget* form, QVBoxLayout* body);
    void buildDatesSection(QWidget* form, QVBoxLayout* body);
    void buildRoomSection(QWidget* form, QVBoxLayout* body);
    void buildPartySection(QWidget* form, QVBoxLayout* body);
    void buildSummarySection(QWidget* form, QVBoxLayout* body);
    void buildDepositSection(QWidget* form, QVBoxLayout* body);
    void chooseDefaults(const std::optional<Room>& presetRoom);
    // Refills the drop-downs from the store without firing their handlers; an entry no longer in
    // the store gives way to the list's first. Answers whether a held room, plan or season changed.
    bool syncLists();
    void syncGuestSelection();
    void updateTariffFromMatrix(bool forceDetectSeason);
    void refreshSummary();
    // Read the typed rate and deposit within the money range; each field shows its own message.
    void readRate();
    void readDeposit();
    void onStoreChanged();
    void onCheckInPicked(const QDate& date);
    void onCheckOutPicked(const QDate& date);
    void setNewGuestMode(bool on);
    bool validate();
    // The questions to answer yes before booking `room`: a check-in already past, a room not ready,
    // a deposit above the stay's total.
    QList<AskFirst::Question> bookingQuestions(const Room& room) const;
    void clearErrorOnInput();
    void showError(const QString& text);
    QCoro::Task<void> save(bool preReservation);

    TaveloProvider& m_provider;
    QDate m_checkIn;
    QDate m_checkOut;
    std::optional<QString> m_guestId;
    std::optional<QString> m_roomId;
    std::optional<QString> m_planId;
    std::optional<QString> m_seasonId;
    int m_adults = 2;
    int m_children = 0;
    double m_nightlyRate = 50.0;
    double m_initialPayment = 0.0;
    // The fields' messages while what they hold cannot be used (empty when it can).
    QString m_rateProblem;
    QString m_depositProblem;
    QString m_paymentMethod = QStringLiteral("USD Efectivo");
    bool m_isNewGuest = false;

    GuestListModel* m_guests = nullptr;
    GuestFilterProxy* m_guestFilter = nullptr;

    QWidget* m_existingGuestPanel = nullptr;
    QWidget* m_newGuestPanel = nullptr;
    QPushButton* m_guestMode = nullptr;
    QLineEdit* m_guestSearch = nullptr;
    QListView* m_guestList = nullptr;
    QLabel* m_heldGuest = nullptr;
    QLabel* m_guestError = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_lastName = nullptr;
    QComboBox* m_documentType = nullptr;
    QLineEdit* m_documentNumber = nullptr;
    QLineEdit* m_phone = nullptr;
    QComboBox* m_diet = nullptr;
    QLineEdit* m_allergies = nullptr;
    QLineEdit* m_specialConditions = nullptr;
    DatePickerField* m_birthDatePicker = nullptr;
    QLineEdit* m_birthDate = nullptr;
    QList<QLabel*> m_requiredErrors;
    QLabel* m_seasonTag = nullptr;
    DatePickerField* m_checkInField = nullptr;
    DatePickerField* m_checkOutField = nullptr;
    QComboBox* m_seasonCombo = nullptr;
    QComboBox* m_roomCombo = nullptr;
    QComboBox* m_planCombo = nullptr;
    QLabel* m_rateLabel = nullptr;
    QLineEdit* m_rateField = nullptr;
    QLabel* m_rateError = nullptr;
    QComboBox* m_adultsCombo = nullptr;
    QComboBox* m_childrenCombo = nullptr;
    QLabel* m_capacityWarning = nullptr;
    QLabel* m_nightsLabel = nullptr;
    QLabel* m_stayLabel = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLineEdit* m_depositField = nullptr;
    QLabel* m_depositError = nullptr;
    QComboBox* m_methodCombo = nullptr;
    QWidget* m_referenceRow = nullptr;
    QLineEdit* m_referenceField = nullptr;
    QLineEdit* m_notesField = nullptr;
    QLabel* m_error = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_preReserve = nullptr;
    QPushButton* m_confirm = nullptr;
};
