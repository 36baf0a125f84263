#include "screens/masters/StaffDialog.h"

#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/StaffPhoto.h"

#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreCatalogues.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString StaffDialog::kCustomPosition = QStringLiteral("__custom__");

namespace {

// An empty salary field means no salary yet.
NumberText::Range salaryRange()
{
    NumberText::Range range = NumberText::usd();
    range.whenEmpty = 0.0;
    return range;
}
const QStringList& fallbackTitles()
{
    static const QStringList titles = {
        QStringLiteral("Camarera / Housekeeping"), QStringLiteral("Recepcionista"),
        QStringLiteral("Cocinero / Chef"),         QStringLiteral("Capitán de Lancha / Marino"),
        QStringLiteral("Mantenimiento General"),   QStringLiteral("Administrador"),
    };
    return titles;
}

struct Choice {
    QString value;
    QString label;
};

const QList<Choice>& statuses()
{
    static const QList<Choice> choices = {
        {QStringLiteral("active"), QStringLiteral("Activo")},
        {QStringLiteral("vacation"), QStringLiteral("En Vacaciones")},
        {QStringLiteral("leave"), QStringLiteral("Reposo Médico")},
        {QStringLiteral("inactive"), QStringLiteral("Inactivo / Desincorporado")},
    };
    return choices;
}

QComboBox* choiceBox(const QList<Choice>& choices, const QString& current, const QString& objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (const Choice& choice : choices)
        box->addItem(choice.label, choice.value);
    box->setCurrentIndex(box->findData(current));
    return box;
}

// The stored values an edit opens with: unknown document types read V, "Por Comisión" reads
// Comisión and other unknown pay modes Mensual, unknown statuses active.
QString normalDocType(const QString& stored)
{
    const QString upper = stored.toUpper();
    static const QStringList known = {QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("J"),
                                      QStringLiteral("P")};
    return known.contains(upper) ? upper : QStringLiteral("V");
}

QString normalPayMode(const QString& stored)
{
    const QString mode = stored == QStringLiteral("Por Comisión") ? QStringLiteral("Comisión") : stored;
    for (const CatalogueRules::PayMode& known : CatalogueRules::payModes()) {
        if (known.value == mode)
            return mode;
    }
    return QStringLiteral("Mensual");
}

QString normalStatus(const QString& stored)
{
    const QString lower = stored.toLower();
    for (const Choice& status : statuses()) {
        if (status.value == lower)
            return lower;
    }
    return QStringLiteral("active");
}
} // namespace

StaffDialog::StaffDialog(StoreCatalogues& catalogues, const std::optional<StaffModel>& employee, QWidget* parent)
    : CatalogueFormDialog(
          {employee ? QStringLiteral("Editar Ficha de Empleado") : QStringLiteral("Ficha de Nuevo Empleado"),
           employee ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Empleado"), 640, employee.has_value(),
           true},
          parent),
      m_catalogues(catalogues), m_original(employee)
{
    setObjectName(QStringLiteral("staffDialog"));
    const bool edit = employee.has_value();

    // Position choices, fixed while the dialog is open.
    for (const JobPositionModel& position : catalogues.jobPositions()) {
        if (!m_titles.contains(position.title))
            m_titles.append(position.title);
    }
    if (m_titles.isEmpty())
        m_titles = fallbackTitles();
    if (edit && !employee->roleTitle.isEmpty() && !m_titles.contains(employee->roleTitle))
        m_titles.append(employee->roleTitle);

    buildPhotoLine(employee);
    buildIdentityFields(employee);
    buildPositionFields(employee);
    buildPayFields(employee);

    m_photo = edit ? employee->photoPath : std::nullopt;
    showPhoto();
    if (edit) {
        m_position = employee->roleTitle;
        showPosition();
    } else {
        choosePosition(0);
    }
    connect(m_positionBox, &QComboBox::activated, this, &StaffDialog::choosePosition);

    if (edit) {
        setSavedMessage([this] {
            return QStringLiteral("Empleado \"%1 %2\" actualizado correctamente.")
                .arg(m_firstName->text().trimmed(), m_lastName->text().trimmed());
        });
        setFailurePrefix(QStringLiteral("Error al actualizar empleado: "));
        setSaveAction([this]() { return m_catalogues.updateStaff(buildEmployee()); });
    } else {
        setFailurePrefix(QStringLiteral("Error al registrar empleado: "));
        setSaveAction([this]() { return m_catalogues.addStaff(buildNewEmployee()); });
    }
}

void StaffDialog::buildPhotoLine(const std::optional<StaffModel>& employee)
{
    const bool edit = employee.has_value();
    auto* photoLine = new QHBoxLayout;
    m_avatar = new QToolButton(this);
    m_avatar->setObjectName(QStringLiteral("avatarButton"));
    m_avatar->setFixedSize(64, 64);
    m_avatar->setIconSize(QSize(60, 60));
    m_avatar->setAccessibleName(QStringLiteral("Foto de Perfil"));
    m_avatar->setToolTip(QStringLiteral("Foto de Perfil"));
    connect(m_avatar, &QToolButton::clicked, this, &StaffDialog::openPhotoChooser);
    photoLine->addWidget(m_avatar);
    auto* photoText = new QVBoxLayout;
    auto* photoTitle = new QLabel(QStringLiteral("Foto de Perfil"), this);
    QFont bold = photoTitle->font();
    bold.setBold(true);
    photoTitle->setFont(bold);
    photoText->addWidget(photoTitle);
    photoText->addWidget(
        CatalogueStyle::mutedLabel(edit ? QStringLiteral("Haz clic en la foto para cambiarla.")
                                        : QStringLiteral("Formatos JPG, PNG. Haz clic para seleccionar."),
                                   this));
    photoLine->addLayout(photoText, 1);
    m_photoButton = new QPushButton(this);
    m_photoButton->setObjectName(QStringLiteral("photoButton"));
    m_photoButton->setAutoDefault(false);
    connect(m_photoButton, &QPushButton::clicked, this, &StaffDialog::openPhotoChooser);
    photoLine->addWidget(m_photoButton);
    if (edit) {
        m_removePhoto = new QPushButton(QStringLiteral("Quitar Foto"), this);
        m_removePhoto->setObjectName(QStringLiteral("removePhotoButton"));
        m_removePhoto->setAutoDefault(false);
        m_removePhoto->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(ShellPalette::css(ShellPalette::rose())));
        connect(m_removePhoto, &QPushButton::clicked, this, [this] { setPhotoPath(std::nullopt); });
        photoLine->addWidget(m_removePhoto);
    }
    form()->addLayout(photoLine);
}

void StaffDialog::buildIdentityFields(const std::optional<StaffModel>& employee)
{
    const bool edit = employee.has_value();
    QList<QVBoxLayout*> names = addColumns(2);
    m_firstName = addLineField(QStringLiteral("Nombres"), edit ? employee->firstName : QString(),
                               QStringLiteral("firstNameField"), true, QString(), names[0]);
    m_lastName = addLineField(QStringLiteral("Apellidos"), edit ? employee->lastName : QString(),
                              QStringLiteral("lastNameField"), true, QString(), names[1]);

    QList<QVBoxLayout*> identity = addColumns(edit ? 1 : 2);
    const QList<Choice> docTypes = edit ? QList<Choice>{{QStringLiteral("V"), QStringLiteral("V")},
                                                        {QStringLiteral("E"), QStringLiteral("E")},
                                                        {QStringLiteral("J"), QStringLiteral("J")},
                                                        {QStringLiteral("P"), QStringLiteral("P")}}
                                        : QList<Choice>{{QStringLiteral("V"), QStringLiteral("V-")},
                                                        {QStringLiteral("E"), QStringLiteral("E-")},
                                                        {QStringLiteral("P"), QStringLiteral("P-")}};
    m_docType = choiceBox(docTypes, edit ? normalDocType(employee->docType) : QStringLiteral("V"),
                          QStringLiteral("docTypeField"), this);
    auto* docLine = new QHBoxLayout;
    auto* typeCell = new QVBoxLayout;
    auto* numberCell = new QVBoxLayout;
    addField(QStringLiteral("Tipo"), m_docType, typeCell);
    m_docNumber = addLineField(edit ? QStringLiteral("Cédula / Pasaporte") : QStringLiteral("Cédula / Documento"),
                               edit ? employee->docNumber : QString(), QStringLiteral("docNumberField"), true,
                               QString(), numberCell);
    docLine->addLayout(typeCell);
    docLine->addLayout(numberCell, 1);
    identity[0]->addLayout(docLine);
    if (!edit) {
        m_phone = addLineField(QStringLiteral("Teléfono"), QString(), QStringLiteral("phoneField"), true, QString(),
                               identity[1]);
    }
}

void StaffDialog::buildPositionFields(const std::optional<StaffModel>& employee)
{
    const bool edit = employee.has_value();
    // A catalogue title or a custom one typed by hand.
    m_positionBox = new QComboBox(this);
    m_positionBox->setObjectName(QStringLiteral("positionField"));
    for (const QString& title : std::as_const(m_titles))
        m_positionBox->addItem(title, title);
    m_positionBox->addItem(QStringLiteral("➕ Otro cargo personalizado..."), kCustomPosition);
    QWidget* positionBlock = addField(QStringLiteral("Cargo / Puesto de Trabajo"), m_positionBox);
    positionBlock->layout()->addWidget(
        CatalogueStyle::mutedLabel(QStringLiteral("Cargos definidos en el Maestro de Cargos"), positionBlock));
    m_custom = new QLineEdit(this);
    m_custom->setObjectName(QStringLiteral("customPositionField"));
    if (!edit)
        m_custom->setPlaceholderText(QStringLiteral("ej. Capitán de Yate, Sommelier, etc."));
    m_customBlock = addField(QStringLiteral("Nombre del Cargo Personalizado"), m_custom);
    require(m_custom);
    connect(m_custom, &QLineEdit::textEdited, this, [this](const QString& text) { m_position = text; });

    // An employee on file also has a status and a contact line here.
    if (edit) {
        m_status = choiceBox(statuses(), normalStatus(employee->status), QStringLiteral("statusField"), this);
        addField(QStringLiteral("Estado Laboral"), m_status);
        QList<QVBoxLayout*> contact = addColumns(2);
        m_phone = addLineField(QStringLiteral("Teléfono Móvil / WhatsApp"), employee->phone,
                               QStringLiteral("phoneField"), true, QString(), contact[0]);
        m_email = addLineField(QStringLiteral("Correo Electrónico"), employee->email, QStringLiteral("emailField"),
                               false, QString(), contact[1]);
    }
}

void StaffDialog::buildPayFields(const std::optional<StaffModel>& employee)
{
    const bool edit = employee.has_value();
    QList<QVBoxLayout*> pay = addColumns(3);
    QList<Choice> payModes;
    for (const CatalogueRules::PayMode& mode : CatalogueRules::payModes())
        payModes.append({mode.value, edit ? mode.label : mode.value});
    m_payMode = choiceBox(payModes, edit ? normalPayMode(employee->salaryType) : QStringLiteral("Mensual"),
                          QStringLiteral("payModeField"), this);
    addField(edit ? QStringLiteral("Frecuencia Pago") : QStringLiteral("Modalidad de Pago"), m_payMode, pay[0]);
    m_salary = addLineField(edit ? QStringLiteral("Salario Base ($ USD)") : QStringLiteral("Monto Salario ($ USD)"),
                            edit ? MoneyText::fixed(employee->salaryAmount, 2) : QStringLiteral("200.00"),
                            QStringLiteral("salaryField"), false, QStringLiteral("$ "), pay[1]);
    m_salary->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    checkNumber(m_salary, salaryRange());
    m_hireDate = addLineField(edit ? QStringLiteral("Fecha de Ingreso (YYYY-MM-DD)") : QStringLiteral("Fecha Ingreso"),
                              edit ? employee->hireDate : Clock::todayText(), QStringLiteral("hireDateField"), false,
                              QString(), pay[2]);
}

void StaffDialog::choosePosition(int index)
{
    const QString value = m_positionBox->itemData(index).toString();
    if (value == kCustomPosition) {
        m_position.clear();
    } else {
        m_position = value;
        // A catalogue position lends its salary (when above 0) and its pay mode.
        for (const JobPositionModel& position : m_catalogues.jobPositions()) {
            if (position.title != value)
                continue;
            if (position.baseSalary > 0)
                m_salary->setText(MoneyText::fixed(position.baseSalary, 2));
            const int mode = m_payMode->findData(position.salaryType);
            if (mode >= 0)
                m_payMode->setCurrentIndex(mode);
            break;
        }
    }
    showPosition();
}

void StaffDialog::showPosition()
{
    const qsizetype title = m_titles.indexOf(m_position);
    m_positionBox->setCurrentIndex(title >= 0 ? int(title) : m_positionBox->count() - 1);
    m_customBlock->setVisible(title < 0);
    if (title < 0)
        m_custom->setText(m_position);
}

void StaffDialog::setPhotoPath(const std::optional<QString>& path)
{
    m_photo = path;
    showPhoto();
}

void StaffDialog::showPhoto()
{
    const QPixmap photo = StaffPhoto::load(m_photo, 60);
    if (!photo.isNull()) {
        m_avatar->setIcon(QIcon(photo));
        m_avatar->setText(QString());
        m_avatar->setProperty("showsPhoto", true);
    } else if (m_original) {
        m_avatar->setIcon(QIcon());
        m_avatar->setText(StaffPhoto::initial(m_original->firstName));
        m_avatar->setProperty("showsPhoto", false);
    } else {
        m_avatar->setIcon(Icons::icon(Icons::Icon::Person, ShellPalette::secondaryText()));
        m_avatar->setText(QString());
        m_avatar->setProperty("showsPhoto", false);
    }
    const bool held = m_photo.has_value();
    if (m_original) {
        m_photoButton->setText(QStringLiteral("Subir Nueva Foto"));
        m_removePhoto->setVisible(held);
    } else {
        m_photoButton->setText(held ? QStringLiteral("Cambiar Imagen") : QStringLiteral("Subir Imagen"));
    }
}

void StaffDialog::openPhotoChooser()
{
    auto* chooser = new QFileDialog(this);
    chooser->setObjectName(QStringLiteral("photoChooser"));
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setNameFilter(QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp)"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty())
            setPhotoPath(file);
    });
    chooser->open();
}

StaffModel StaffDialog::buildEmployee() const
{
    StaffModel employee = *m_original;
    RecordStamp::asEditOf(employee, *m_original);
    employee.firstName = m_firstName->text().trimmed();
    employee.lastName = m_lastName->text().trimmed();
    employee.docType = m_docType->currentData().toString();
    employee.docNumber = m_docNumber->text().trimmed();
    employee.roleTitle = m_position.trimmed();
    employee.phone = m_phone->text().trimmed();
    employee.email = m_email->text().trimmed();
    employee.hireDate = m_hireDate->text().trimmed();
    employee.status = m_status->currentData().toString();
    employee.salaryType = m_payMode->currentData().toString();
    employee.salaryAmount = NumberText::read(m_salary->text(), salaryRange()).value.value_or(0.0);
    employee.photoPath = m_photo;
    return employee;
}

NewStaff StaffDialog::buildNewEmployee() const
{
    NewStaff employee;
    employee.firstName = m_firstName->text().trimmed();
    employee.lastName = m_lastName->text().trimmed();
    employee.docType = m_docType->currentData().toString();
    employee.docNumber = m_docNumber->text().trimmed();
    employee.roleTitle = m_position.trimmed();
    employee.phone = m_phone->text().trimmed();
    employee.hireDate = m_hireDate->text().trimmed();
    employee.salaryType = m_payMode->currentData().toString();
    employee.salaryAmount = NumberText::read(m_salary->text(), salaryRange()).value.value_or(0.0);
    employee.photoPath = m_photo;
    return employee;
}
