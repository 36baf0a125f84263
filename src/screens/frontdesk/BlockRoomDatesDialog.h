#pragma once

#include "models/Room.h"

#include <QDate>
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <optional>

class DatePickerField;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TaveloProvider;

// "Bloquear Habitación por Rango de Fechas": takes one room out of service for a range of days,
// with a required reason. The store keeps the block as a reservation with status blocked.
class BlockRoomDatesDialog : public QDialog {
    Q_OBJECT
public:
    BlockRoomDatesDialog(TaveloProvider& provider, std::optional<Room> room, std::optional<QDate> start,
                         QWidget* parent);

    // Opens the dialog over the main window of `from`; nobody waits for it. It deletes itself on close.
    static BlockRoomDatesDialog* open(TaveloProvider& provider, QWidget* from, std::optional<Room> room = {},
                                      std::optional<QDate> start = {});

    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    std::optional<Room> selectedRoom() const;

    QComboBox* roomCombo() const { return m_roomCombo; }
    DatePickerField* startField() const { return m_startField; }
    DatePickerField* endField() const { return m_endField; }
    QLabel* durationLabel() const { return m_duration; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QLabel* reasonError() const { return m_reasonError; }
    QLabel* saveError() const { return m_saveError; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

private:
    void addHeading(QVBoxLayout* root);
    void addRoomAndDates(QVBoxLayout* root);
    void addReasonAndErrors(QVBoxLayout* root);
    QHBoxLayout* buildButtons();
    void syncRooms();
    void syncDates();
    void onStartPicked(const QDate& date);
    void onEndPicked(const QDate& date);
    QCoro::Task<void> save();

    TaveloProvider& m_provider;
    std::optional<QString> m_roomId;
    QDate m_start;
    QDate m_end;

    QComboBox* m_roomCombo = nullptr;
    DatePickerField* m_startField = nullptr;
    DatePickerField* m_endField = nullptr;
    QLabel* m_duration = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QLabel* m_reasonError = nullptr;
    QLabel* m_saveError = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
