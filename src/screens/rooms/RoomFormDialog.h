#pragma once

#include "models/Room.h"
#include "models/RoomType.h"
#include "screens/RecordFormDialog.h"
#include "screens/rooms/RoomPhotoPicker.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TaveloProvider;

// The new-room and edit-room form: number, name, room type, capacity, floor, description and
// the photo list (photos are copied in as soon as they are picked). Nothing is stored before
// the save button.
class RoomFormDialog : public RecordFormDialog {
    Q_OBJECT
public:
    // No room: the new-room form. Photos are chosen with `choosePhotos` (empty: the file dialog).
    RoomFormDialog(TaveloProvider& store, std::optional<Room> room, QWidget* parent = nullptr,
                   RoomPhotoPicker::Chooser choosePhotos = {});

    // Open modal over the main window and return at once.
    static void openAdd(QWidget* from, TaveloProvider& store, RoomPhotoPicker::Chooser choosePhotos = {});
    static void openEdit(QWidget* from, TaveloProvider& store, const Room& room,
                         RoomPhotoPicker::Chooser choosePhotos = {});

    bool isEdit() const { return m_room.has_value(); }
    const QStringList& photos() const { return m_photos; }

    // Capacity check: "Requerido" for blank text, "Mín. 1 persona" for anything but a whole
    // number of at least 1; empty when valid.
    static QString capacityError(const QString& text);

private:
    // The form's values as typed, trimmed; a blank description is none.
    struct TypedRoom {
        QString number;
        QString name;
        QString floor;
        std::optional<int> capacity;
        std::optional<QString> description;
    };

    void buildNameFields(QVBoxLayout* layout);
    void buildTypeField(QVBoxLayout* layout);
    void buildSizeFields(QVBoxLayout* layout);
    QWidget* buildPhotoCard();
    void chooseType(int index);
    void refreshPhotos();
    bool validate();
    QCoro::Task<void> pickPhotos();
    QCoro::Task<void> save();
    QCoro::Task<void> saveNew(TypedRoom typed);
    QCoro::Task<void> saveChanges(TypedRoom typed);

    TaveloProvider& m_store;
    std::optional<Room> m_room;
    RoomPhotoPicker::Chooser m_choosePhotos;
    QList<RoomType> m_types;
    std::optional<RoomType> m_selectedType;
    QStringList m_photos;

    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_capacity = nullptr;
    QLineEdit* m_floor = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_numberError = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_capacityError = nullptr;
    QLabel* m_photoHeading = nullptr;
    QWidget* m_photoArea = nullptr;
    QHBoxLayout* m_photoLayout = nullptr;
    QPushButton* m_upload = nullptr;
};
