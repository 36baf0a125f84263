/*
 * Builds the form for the property's own data and saves it through the provider. Each text field
 * is bound to a string in the shared SettingsEditState and writes every edit there at once; the
 * logo buttons change just the path in that state, and refreshLogo() redraws the preview from it.
 * This tab hands nothing to the provider until save(), which takes the values from
 * propertyDetails(). pickLogo() and save() are coroutines that can outlive the tab, so both watch
 * it through a QPointer and test that after the wait.
 */
#include "screens/settings/IdentityTab.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace SettingsFormKit;

namespace {
// Side of the square preview in logical pixels. The picture is fitted into 8 less, 82, which
// leaves 4 on each side: 1 for the dashed border and 3 of empty space.
constexpr int kLogoBox = 90;
}

IdentityTab::IdentityTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("identityTab"));
    QVBoxLayout* page = nullptr;
    QVBoxLayout* body = cardPage(this, &page);
    // The card's frame, which is the parent for the widgets built below; page is the scrolled
    // column around the card.
    QWidget* form = body->parentWidget();
    body->addWidget(heading(QStringLiteral("Ficha Fiscal, Comercial & Ubicación de la Tavelo"),
                            QStringLiteral("Configura los datos oficiales, logotipo e información de contacto que se "
                                           "imprimirán en facturas, comprobantes y vouchers."),
                            form));

    // The order of these calls is the order on the page. buildLogoBox() must also run before
    // refreshLogo() below, since it creates the preview and the two buttons that refreshLogo()
    // uses. The fields read the state once, as they are built, so the state has to be filled
    // before this constructor runs.
    buildLogoBox(form, body);
    buildIdentification(form, body);
    buildRegisterAndHours(form, body);

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Datos de la Tavelo"), form);
    saveButton->setObjectName(QStringLiteral("saveIdentityButton"));
    saveRow->addWidget(saveButton);
    body->addLayout(saveRow);
    // The QCoro task that save() returns is dropped here. Such a task starts at once and runs to
    // its end without an owner, so the click handler returns while the save is still going on.
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    // Takes up the spare height, so the card stays at the top of a tall window.
    page->addStretch(1);
    refreshLogo();
}

void IdentityTab::buildLogoBox(QWidget* form, QVBoxLayout* body)
{
    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(16);
    m_preview = new QLabel(form);
    m_preview->setObjectName(QStringLiteral("logoPreview"));
    m_preview->setFixedSize(kLogoBox, kLogoBox);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    m_preview->setStyleSheet(QStringLiteral("border: 1px dashed palette(mid); border-radius: 12px;"));
    m_preview->setAccessibleName(QStringLiteral("Vista previa del logotipo"));
    logoRow->addWidget(m_preview, 0, Qt::AlignTop);
    auto* logoText = new QVBoxLayout;
    logoText->addWidget(heading(QStringLiteral("Logotipo Oficial de la Tavelo (PNG / JPG)"),
                                QStringLiteral("Se incluirá automáticamente en el encabezado de presupuestos, facturas "
                                               "ordinarias/digitales y comprobantes de check-in."),
                                form, 14));
    auto* buttons = new QHBoxLayout;
    // Created without a caption: refreshLogo() sets it, depending on whether a path is stored.
    m_pickButton = new QPushButton(form);
    m_pickButton->setObjectName(QStringLiteral("pickLogoButton"));
    m_removeButton = new QPushButton(QStringLiteral("Quitar"), form);
    m_removeButton->setObjectName(QStringLiteral("removeLogoButton"));
    m_removeButton->setProperty("variant", QStringLiteral("dangerOutline"));
    buttons->addWidget(m_pickButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    logoText->addLayout(buttons);
    logoRow->addLayout(logoText, 1);
    body->addLayout(logoRow);
    connect(m_pickButton, &QPushButton::clicked, this, [this] { pickLogo(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] {
        // Forgets just the path; the picture file stays on disk.
        m_state.logoPath.clear();
        refreshLogo();
    });
}

void IdentityTab::buildIdentification(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Datos de Identificación & Contacto"), QString(), form, 14));
    // Kept as a member because save() shows its error on it. Like the other fields it holds a raw
    // pointer to a string in m_state, so the state has to outlive the tab's widgets.
    m_name = new TextField(QStringLiteral("Nombre Comercial de la Tavelo"), QString(), &m_state.name, form);
    m_name->setObjectName(QStringLiteral("propertyNameField"));
    body->addWidget(row({m_name,
                         new TextField(QStringLiteral("RIF / Identificación Fiscal"), QStringLiteral("J-12345678-9"),
                                       &m_state.taxId, form),
                         new TextField(QStringLiteral("Teléfono Principal / WhatsApp"),
                                       QStringLiteral("+58 412 1234567"), &m_state.phone, form)},
                        form));
    body->addWidget(row({new TextField(QStringLiteral("Email Oficial de Contacto & Formatos"),
                                       QStringLiteral("reservas@mitavelo.com"), &m_state.email, form),
                         new TextField(QStringLiteral("Eslogan / Lema de la Tavelo"),
                                       QStringLiteral("Tu refugio frente al mar"), &m_state.slogan, form)},
                        form));
    body->addWidget(new TextField(QStringLiteral("Dirección Completa / Calle / Avenida"),
                                  QStringLiteral("Av. Principal, Sector Playa..."), &m_state.address, form));
    body->addWidget(row({new TextField(QStringLiteral("Ciudad / Población"),
                                       QStringLiteral("Chichiriviche, Porlamar, etc."), &m_state.city, form),
                         new TextField(QStringLiteral("Estado / Región"), QStringLiteral("Falcón, Nueva Esparta, etc."),
                                       &m_state.state, form),
                         new TextField(QStringLiteral("Zona Turística / Punto de Referencia"),
                                       QStringLiteral("Cerca del muelle principal"), &m_state.geoRegion, form)},
                        form));
    body->addWidget(new TextField(QStringLiteral("Ubicación Geográfica (Coordenadas GPS o Enlace Google Maps)"),
                                  QStringLiteral("10.9280, -68.2770 o https://maps.google.com/..."),
                                  &m_state.geoCoords, form));
}

void IdentityTab::buildRegisterAndHours(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Registro Turístico, Redes y Horarios Operativos"), QString(), form, 14));
    body->addWidget(row({new TextField(QStringLiteral("Registro Turístico Nacional (RTN / MINTUR)"),
                                       QStringLiteral("RTN-0001234"), &m_state.rtn, form),
                         new TextField(QStringLiteral("Sitio Web Oficial"), QStringLiteral("https://www.mitavelo.com"),
                                       &m_state.website, form),
                         new TextField(QStringLiteral("Instagram / Red Social"), QStringLiteral("@mitavelo"),
                                       &m_state.instagram, form)},
                        form));
    // Both hours are plain text. 15:00 and 12:00 are placeholders, not defaults: a field left
    // blank keeps an empty string in the state, not the hour it displays.
    body->addWidget(row({new TextField(QStringLiteral("Horario Oficial de Check-In"), QStringLiteral("15:00"),
                                       &m_state.checkInTime, form),
                         new TextField(QStringLiteral("Horario Oficial de Check-Out"), QStringLiteral("12:00"),
                                       &m_state.checkOutTime, form)},
                        form));
}

void IdentityTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The file may have been moved or deleted since it was chosen.
    refreshLogo();
}

// Redraws the logo part from m_state.logoPath, with three outcomes: the picture, a block icon for
// a file that exists but cannot be read as an image, or the words for no logo when the path is
// empty or the file is missing. A missing file does not clear the path, so the buttons still offer
// to change or remove it.
void IdentityTab::refreshLogo()
{
    const QString& path = m_state.logoPath;
    m_pickButton->setText(path.isEmpty() ? QStringLiteral("Seleccionar Logotipo") : QStringLiteral("Cambiar Logotipo"));
    m_removeButton->setVisible(!path.isEmpty());
    m_preview->setPixmap(QPixmap());
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken with a turned camera
        // appears upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            // Scales to device pixels and then marks the pixmap with the ratio, so it is sharp on
            // dense screens and keeps its logical size. At ratio 2 the limit is 164 x 164: an 800
            // x 400 logo becomes 164 x 82 and is drawn as 82 x 41. Smaller pictures are enlarged
            // to the same limit.
            const qreal ratio = devicePixelRatioF();
            QPixmap pixmap = QPixmap::fromImage(image.scaled(QSize(kLogoBox - 8, kLogoBox - 8) * ratio,
                                                             Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            m_preview->setText(QString());
            m_preview->setPixmap(pixmap);
            m_preview->setAccessibleDescription(QStringLiteral("Logotipo"));
        } else {
            m_preview->setPixmap(Icons::pixmap(Icons::Icon::Block, ShellPalette::rose(), 36, devicePixelRatioF()));
            m_preview->setAccessibleDescription(QStringLiteral("Imagen no válida"));
        }
        return;
    }
    m_preview->setText(QStringLiteral("Sin Logo"));
    m_preview->setAccessibleDescription(QStringLiteral("Sin Logo"));
}

// Opens the file dialog without blocking and resumes once it closes. It stores just the path;
// whether the file can be read as an image shows in refreshLogo().
QCoro::Task<void> IdentityTab::pickLogo()
{
    QPointer<IdentityTab> self(this);
    auto* dialog = new QFileDialog(DialogHost::mainWindow(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("logoFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp)"));
    dialog->setWindowTitle(QString());
    // The dialog deletes itself on closing and must not be asked for its files after the wait, so
    // the choice is gathered here, in the coroutine's own frame.
    QStringList chosen;
    connect(dialog, &QFileDialog::filesSelected, dialog, [&chosen](const QStringList& files) { chosen = files; });
    dialog->open();
    auto finished = DialogAwaiter::finished(dialog);
    const std::optional<int> code = co_await std::move(finished);
    // The tab is tested first, because the lines below need it alive. No code, a cancelled dialog
    // or an empty choice leaves the former logo in place.
    if (!self || !code || *code != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return;
    m_state.logoPath = chosen.first();
    refreshLogo();
}

QCoro::Task<void> IdentityTab::save()
{
    // The only check of the form: the name, as typed.
    if (m_state.name.isEmpty()) {
        // The field removes this message itself on the next edit.
        m_name->setError(QStringLiteral("Requerido"));
        co_return;
    }
    // What is needed after the wait is held in locals, as the tab may be destroyed by then. Edits
    // made while the save runs go to the state but not into details.
    QPointer<IdentityTab> self(this);
    TaveloProvider& provider = m_provider;
    PropertyDetails details = m_state.propertyDetails();
    try {
        auto task = provider.updatePropertyDetails(details);
        co_await std::move(task);
    } catch (const std::exception& error) {
        // self is null if the tab is gone, and then the failure is just logged. Unlike the success
        // message below, this one does not depend on the tab being visible.
        SettingsFormKit::reportFailure(self, QStringLiteral("la información de la propiedad"), error);
        co_return;
    }
    // Success is announced only on a tab that is still visible, and only while the provider holds
    // a property.
    if (!self || !self->isVisible() || !provider.property())
        co_return;
    MessageBar::show(this, QStringLiteral("Información de la tavelo guardada correctamente"),
                     MessageBar::Tone::Success, 4000);
}
