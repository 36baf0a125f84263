#include "screens/LoginScreen.h"

#include "core/database/SeedData.h"
#include "core/platform/LogCategories.h"
#include "core/theme/Branding.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "widgets/FlowLayout.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// Stands in under the title while no property row is loaded.
const QString kSampleTownAndState = QStringLiteral("Mérida, Mérida");

const QString kStyle = ShellPalette::sheet(QStringLiteral(R"(
QLabel { color: @text; background: transparent; border: none; }
QFrame#loginCard { background-color: @panel; border: 1px solid @border; border-radius: 24px; }
QLabel#loginTitle { font-size: 22px; font-weight: bold; }
QLabel#loginSubtitle, QLabel#firstRunText { color: @secondaryText; font-size: 13px; }
QLabel[caption="true"] { color: @secondaryText; font-size: 12px; }
QLabel#chipsHeading { color: @secondaryText; font-size: 12px; font-weight: 600; }
QLabel#firstRunHeading { color: @accent; font-size: 15px; font-weight: bold; }
QLabel#loginMessage[error="true"], QLabel#firstRunError, QLabel[fieldError="true"] { color: @errorText; font-size: 12px; }
QLabel#loginMessage[error="false"] { color: @accent; font-size: 12px; }
QLabel#footerVersion { color: @mutedText; font-size: 11px; }
QLineEdit { background-color: @background; color: @text; border: 1px solid @border; border-radius: 12px;
            padding: 0 10px; min-height: 44px; font-size: 14px; selection-background-color: @primary;
            lineedit-password-character: 8226; }
QLineEdit:focus { border: 2px solid @primary; }
QPushButton#submitButton, QPushButton#createPasswordButton { background-color: @primary; color: white; border: none;
            border-radius: 12px; font-size: 14px; font-weight: 600; padding: 0; }
QPushButton#submitButton:hover, QPushButton#createPasswordButton:hover { background-color: @primaryHover; }
QPushButton#submitButton:disabled, QPushButton#createPasswordButton:disabled { background-color: @border;
            color: @secondaryText; }
QPushButton[chip="true"] { background-color: @background; color: @text; border: 1px solid @border;
            border-radius: 15px; padding: 4px 12px 4px 4px; font-size: 12px; text-align: left; }
QPushButton[chip="true"]:hover { border-color: @primary; }
QFrame#cardDivider { background-color: @border; border: none; min-height: 1px; max-height: 1px; }
QScrollArea, QWidget#loginScrollContent { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }
QScrollBar::handle:vertical { background-color: @border; border-radius: 3px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)"));

QPixmap avatar(const QString& letter, int size, qreal ratio)
{
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ShellPalette::withAlpha(ShellPalette::primary(), 60));
    painter.drawEllipse(QRectF(0, 0, size, size));
    QFont font;
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ShellPalette::accent());
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letter);
    return pixmap;
}

QPixmap faded(const QPixmap& source, qreal opacity)
{
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, source);
    return result;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("caption", true);
    return label;
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QLabel* fieldError(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setProperty("fieldError", true);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}
} // namespace

LoginScreen::LoginScreen(TaveloProvider& provider, QWidget* parent) : QWidget(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(kStyle);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 16);
    root->setSpacing(8);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // Its fields and buttons are the stops; the area is named for the reader.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Inicio de sesión"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("loginScrollContent"));
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 24, 24, 24);
    contentLayout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(460);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 16);
    shadow->setColor(ShellPalette::withAlpha(ShellPalette::scrim(), 110));
    card->setGraphicsEffect(shadow);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(36, 32, 36, 28);
    cardLayout->setSpacing(10);

    buildCardHeading(card, cardLayout);
    buildSignInForm(card, cardLayout);
    buildFirstRunForm(card, cardLayout);
    buildQuickAccess(card, cardLayout);

    row->addWidget(card);
    row->addStretch(1);
    contentLayout->addLayout(row);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    buildFooter(root);

    connect(m_identifier, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_reveal, &QAction::triggered, this, [this] {
        m_obscurePassword = !m_obscurePassword;
        m_password->setEchoMode(m_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
        m_reveal->setIcon(
            Icons::icon(m_obscurePassword ? Icons::Icon::Eye : Icons::Icon::EyeOff, ShellPalette::secondaryText()));
        m_reveal->setText(m_obscurePassword ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
    });
    connect(m_createPassword, &QPushButton::clicked, this, [this] { createAdministratorPassword(); });
    connect(m_newPassword, &QLineEdit::textChanged, m_newPasswordError, &QWidget::hide);
    connect(m_confirmPassword, &QLineEdit::textChanged, m_confirmPasswordError, &QWidget::hide);
    connect(m_confirmPassword, &QLineEdit::returnPressed, this, [this] { createAdministratorPassword(); });

    refresh();
}

void LoginScreen::buildCardHeading(QFrame* card, QVBoxLayout* cardLayout)
{
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("loginIcon"));
    icon->setFixedSize(68, 68);
    icon->setPixmap(Branding::appIconPixmap(68, 16, devicePixelRatioF()));
    auto* glow = new QGraphicsDropShadowEffect(icon);
    glow->setBlurRadius(28);
    glow->setOffset(0, 0);
    glow->setColor(ShellPalette::withAlpha(ShellPalette::primary(), 110));
    icon->setGraphicsEffect(glow);
    cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
    cardLayout->addSpacing(6);

    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    cardLayout->addWidget(m_title);
    m_subtitle = new QLabel(card);
    m_subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setTextFormat(Qt::PlainText);
    cardLayout->addWidget(m_subtitle);
    cardLayout->addSpacing(14);
}

void LoginScreen::buildSignInForm(QFrame* card, QVBoxLayout* cardLayout)
{
    m_signInPanel = new QWidget(card);
    auto* signIn = new QVBoxLayout(m_signInPanel);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(6);
    signIn->addWidget(caption(QStringLiteral("Correo Electrónico / Usuario"), m_signInPanel));
    m_identifier = new QLineEdit(m_signInPanel);
    m_identifier->setObjectName(QStringLiteral("identifierField"));
    m_identifier->setAccessibleName(QStringLiteral("Correo Electrónico / Usuario"));
    m_identifier->setPlaceholderText(QStringLiteral("Correo Electrónico / Usuario"));
    m_identifier->addAction(Icons::icon(Icons::Icon::Person, ShellPalette::secondaryText()),
                            QLineEdit::LeadingPosition);
    signIn->addWidget(m_identifier);
    signIn->addSpacing(6);
    signIn->addWidget(caption(QStringLiteral("Contraseña de Acceso"), m_signInPanel));
    m_password = new QLineEdit(m_signInPanel);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setAccessibleName(QStringLiteral("Contraseña de Acceso"));
    m_password->setPlaceholderText(QStringLiteral("Contraseña de Acceso"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->addAction(Icons::icon(Icons::Icon::Lock, ShellPalette::secondaryText()), QLineEdit::LeadingPosition);
    m_reveal = m_password->addAction(Icons::icon(Icons::Icon::Eye, ShellPalette::secondaryText()),
                                     QLineEdit::TrailingPosition);
    m_reveal->setObjectName(QStringLiteral("revealPassword"));
    m_reveal->setText(QStringLiteral("Mostrar contraseña"));
    signIn->addWidget(m_password);
    m_message = new QLabel(m_signInPanel);
    m_message->setObjectName(QStringLiteral("loginMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->hide();
    signIn->addWidget(m_message);
    signIn->addSpacing(8);
    m_submit = new QPushButton(QStringLiteral("Iniciar Sesión en el Sistema"), m_signInPanel);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFixedHeight(48);
    m_submit->setCursor(Qt::PointingHandCursor);
    signIn->addWidget(m_submit);
    cardLayout->addWidget(m_signInPanel);
}

void LoginScreen::buildFirstRunForm(QFrame* card, QVBoxLayout* cardLayout)
{
    m_firstRunPanel = new QWidget(card);
    m_firstRunPanel->setObjectName(QStringLiteral("firstRunPanel"));
    auto* firstRun = new QVBoxLayout(m_firstRunPanel);
    firstRun->setContentsMargins(0, 0, 0, 0);
    firstRun->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Configuración Inicial de Seguridad"), m_firstRunPanel);
    heading->setObjectName(QStringLiteral("firstRunHeading"));
    firstRun->addWidget(heading);
    m_firstRunText = new QLabel(m_firstRunPanel);
    m_firstRunText->setObjectName(QStringLiteral("firstRunText"));
    m_firstRunText->setWordWrap(true);
    m_firstRunText->setTextFormat(Qt::PlainText);
    firstRun->addWidget(m_firstRunText);
    firstRun->addSpacing(6);
    firstRun->addWidget(caption(QStringLiteral("Nueva Contraseña (mínimo 8 caracteres)"), m_firstRunPanel));
    m_newPassword = new QLineEdit(m_firstRunPanel);
    m_newPassword->setObjectName(QStringLiteral("newPasswordField"));
    m_newPassword->setAccessibleName(QStringLiteral("Nueva Contraseña (mínimo 8 caracteres)"));
    m_newPassword->setEchoMode(QLineEdit::Password);
    m_newPassword->addAction(Icons::icon(Icons::Icon::Lock, ShellPalette::secondaryText()), QLineEdit::LeadingPosition);
    firstRun->addWidget(m_newPassword);
    m_newPasswordError = fieldError(QStringLiteral("newPasswordError"), m_firstRunPanel);
    firstRun->addWidget(m_newPasswordError);
    firstRun->addSpacing(6);
    firstRun->addWidget(caption(QStringLiteral("Confirmar Contraseña"), m_firstRunPanel));
    m_confirmPassword = new QLineEdit(m_firstRunPanel);
    m_confirmPassword->setObjectName(QStringLiteral("confirmPasswordField"));
    m_confirmPassword->setAccessibleName(QStringLiteral("Confirmar Contraseña"));
    m_confirmPassword->setEchoMode(QLineEdit::Password);
    m_confirmPassword->addAction(Icons::icon(Icons::Icon::Lock, ShellPalette::secondaryText()),
                                 QLineEdit::LeadingPosition);
    firstRun->addWidget(m_confirmPassword);
    m_confirmPasswordError = fieldError(QStringLiteral("confirmPasswordError"), m_firstRunPanel);
    firstRun->addWidget(m_confirmPasswordError);
    m_firstRunError = new QLabel(m_firstRunPanel);
    m_firstRunError->setObjectName(QStringLiteral("firstRunError"));
    m_firstRunError->setWordWrap(true);
    m_firstRunError->setTextFormat(Qt::PlainText);
    m_firstRunError->hide();
    firstRun->addWidget(m_firstRunError);
    firstRun->addSpacing(8);
    m_createPassword = new QPushButton(QStringLiteral("Crear Contraseña de Administrador"), m_firstRunPanel);
    m_createPassword->setObjectName(QStringLiteral("createPasswordButton"));
    m_createPassword->setFixedHeight(48);
    firstRun->addWidget(m_createPassword);
    m_firstRunPanel->hide();
    cardLayout->addWidget(m_firstRunPanel);
}

void LoginScreen::buildQuickAccess(QFrame* card, QVBoxLayout* cardLayout)
{
    m_chipsPanel = new QWidget(card);
    auto* chips = new QVBoxLayout(m_chipsPanel);
    chips->setContentsMargins(0, 10, 0, 0);
    chips->setSpacing(10);
    auto* divider = new QFrame(m_chipsPanel);
    divider->setObjectName(QStringLiteral("cardDivider"));
    chips->addWidget(divider);
    auto* chipsHeading = new QLabel(QStringLiteral("Acceso Rápido por Perfil (1 Clic):"), m_chipsPanel);
    chipsHeading->setObjectName(QStringLiteral("chipsHeading"));
    chips->addWidget(chipsHeading);
    m_chipBox = new QWidget(m_chipsPanel);
    m_chipBox->setObjectName(QStringLiteral("chipBox"));
    new FlowLayout(m_chipBox, 8);
    chips->addWidget(m_chipBox);
    cardLayout->addWidget(m_chipsPanel);
}

void LoginScreen::buildFooter(QVBoxLayout* root)
{
    auto* logo = new QLabel(this);
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The login keeps its dark backdrop in both themes, so the logo keeps its white.
    logo->setPixmap(faded(Branding::logoPixmap(26, devicePixelRatioF()), 0.25));
    logo->setAlignment(Qt::AlignCenter);
    root->addWidget(logo, 0, Qt::AlignHCenter);
    auto* version = new QLabel(Branding::versionLabel() + QStringLiteral(" • Velmora Standalone"), this);
    version->setObjectName(QStringLiteral("footerVersion"));
    version->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->addWidget(version, 0, Qt::AlignHCenter);
}

void LoginScreen::refresh()
{
    const std::optional<Property>& property = m_provider.property();
    if (property) {
        m_title->setText(property->name);
        m_subtitle->setText(property->city + QStringLiteral(", ") + property->state + QStringLiteral(" • Sistema PMS"));
    } else {
        m_title->setText(QStringLiteral("Velmora"));
        m_subtitle->setText(kSampleTownAndState + QStringLiteral(" • Sistema PMS"));
    }
    rebuildChips();
    if (const std::optional<UserModel> admin = builtInAdministrator()) {
        m_firstRunText->setText(QStringLiteral("Ningún administrador tiene contraseña todavía. Cree la contraseña del "
                                               "administrador principal (%1) para activar el acceso al sistema.")
                                    .arg(admin->email));
    }
    checkAdministrator();
}

void LoginScreen::rebuildChips()
{
    for (QPushButton* chip : std::as_const(m_chips))
        chip->deleteLater();
    m_chips.clear();
    const qreal ratio = devicePixelRatioF();
    for (const UserModel& user : m_provider.session().users()) {
        // Only accounts that can sign in are offered.
        if (!user.isActive || !m_provider.session().hasPassword(user.id))
            continue;
        const QString name = user.name;
        const QString letter = name.isEmpty() ? QStringLiteral("U") : name.left(1);
        const QString firstWord = name.split(u' ', Qt::SkipEmptyParts).value(0);
        const QString label = firstWord + QStringLiteral(" (") +
                              UserAccess::roleReadName(user, m_provider.session().rolePermissions()) +
                              QStringLiteral(")");
        auto* chip = new QPushButton(QString(label).replace(u'&', QStringLiteral("&&")), m_chipBox);
        chip->setProperty("label", label);
        chip->setProperty("chip", true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIcon(QIcon(avatar(letter, 22, ratio)));
        chip->setIconSize(QSize(22, 22));
        chip->setFocusPolicy(Qt::NoFocus);
        const QString email = user.email;
        connect(chip, &QPushButton::clicked, this, [this, email] { m_identifier->setText(email); });
        m_chipBox->layout()->addWidget(chip);
        m_chips.append(chip);
    }
}

std::optional<UserModel> LoginScreen::builtInAdministrator() const
{
    const QList<UserModel>& users = m_provider.session().users();
    for (const UserModel& user : users) {
        if (user.email.compare(QLatin1String(SeedData::kBuiltInAdminEmail), Qt::CaseInsensitive) == 0)
            return user;
    }
    for (const UserModel& user : users) {
        if (user.name == QString::fromUtf8(SeedData::kBuiltInAdminName) &&
            user.role.trimmed().toLower() == QLatin1String("admin"))
            return user;
    }
    return std::nullopt;
}

bool LoginScreen::isFirstRunFormShown() const
{
    return !m_firstRunPanel->isHidden();
}

void LoginScreen::setFirstRun(bool shown)
{
    m_firstRunPanel->setVisible(shown);
    m_signInPanel->setVisible(!shown);
    m_chipsPanel->setVisible(!shown);
}

QCoro::Task<void> LoginScreen::checkAdministrator()
{
    // One check at a time; a notification during a check asks for one more afterwards.
    if (m_checking) {
        m_recheck = true;
        co_return;
    }
    m_checking = true;
    QPointer<LoginScreen> self(this);
    TaveloProvider& provider = m_provider;
    bool hasPassword = true;
    bool again = true;
    while (again) {
        try {
            hasPassword = co_await provider.session().hasAdministratorPassword();
        } catch (const std::exception& error) {
            // Without an answer the form stays the ordinary sign-in.
            qCWarning(lcUi()).noquote() << QStringLiteral("LoginScreen administrator check error: ") + errorText(error);
            hasPassword = true;
        }
        if (!self)
            co_return;
        again = self->m_recheck;
        self->m_recheck = false;
    }
    m_checking = false;
    m_checked = true;
    setFirstRun(!hasPassword && builtInAdministrator().has_value());
}

LoginScreen::PasswordProblems LoginScreen::passwordProblems(const QString& password, const QString& confirmation)
{
    return UserAccess::passwordProblems(password, confirmation);
}

std::optional<QString> LoginScreen::passwordProblem(const QString& password, const QString& confirmation)
{
    return UserAccess::passwordProblem(password, confirmation);
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Whoever comes to this screen types first: the e-mail (or, on first run, the new password).
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        if (self->isFirstRunFormShown())
            self->m_newPassword->setFocus(Qt::OtherFocusReason);
        else
            self->m_identifier->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<void> LoginScreen::createAdministratorPassword()
{
    if (m_busy)
        co_return;
    const QString password = m_newPassword->text();
    const PasswordProblems problems = passwordProblems(password, m_confirmPassword->text());
    if (problems.password || problems.confirmation) {
        m_newPasswordError->setText(problems.password.value_or(QString()));
        m_newPasswordError->setVisible(problems.password.has_value());
        m_confirmPasswordError->setText(problems.confirmation.value_or(QString()));
        m_confirmPasswordError->setVisible(problems.confirmation.has_value());
        m_firstRunError->hide();
        co_return;
    }
    const std::optional<UserModel> admin = builtInAdministrator();
    if (!admin) {
        m_firstRunError->setText(QStringLiteral("No se encontró el usuario administrador del sistema."));
        m_firstRunError->show();
        co_return;
    }
    m_busy = true;
    m_createPassword->setEnabled(false);
    m_firstRunError->hide();
    QPointer<LoginScreen> self(this);
    TaveloProvider& provider = m_provider;
    QString failure;
    bool alreadySet = false;
    try {
        // Only while still nobody has one: never replaces a password set meanwhile.
        alreadySet = co_await provider.session().hasAdministratorPassword();
        if (!alreadySet)
            co_await provider.session().setUserPassword(admin->id, password);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    m_busy = false;
    m_createPassword->setEnabled(true);
    if (!failure.isEmpty()) {
        m_firstRunError->setText(QStringLiteral("No se pudo guardar la contraseña: ") + failure);
        m_firstRunError->show();
        co_return;
    }
    m_newPassword->clear();
    m_confirmPassword->clear();
    setFirstRun(false);
    rebuildChips();
    m_identifier->setText(admin->email);
    m_password->clear();
    m_password->setFocus();
    showMessage(alreadySet ? QStringLiteral("Ya existe una contraseña de administrador. Inicie sesión para continuar.")
                           : QStringLiteral("Contraseña de administrador creada. Inicie sesión para continuar."),
                false);
}

QCoro::Task<void> LoginScreen::submit()
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_submit->setEnabled(false);
    m_message->hide();
    QPointer<LoginScreen> self(this);
    TaveloProvider& provider = m_provider;
    const QString identifier = m_identifier->text();
    const QString password = m_password->text();
    bool signedIn = false;
    try {
        signedIn = co_await provider.session().login(identifier, password);
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << QStringLiteral("Login error: ") + errorText(error);
    }
    // On success the layout replaces this screen.
    if (!self)
        co_return;
    m_busy = false;
    m_submit->setEnabled(true);
    if (!signedIn)
        showMessage(QStringLiteral("Credenciales inválidas. Verifique su usuario y contraseña."), true);
}

void LoginScreen::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setProperty("error", error);
    m_message->style()->unpolish(m_message);
    m_message->style()->polish(m_message);
    m_message->show();
}

void LoginScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ShellPalette::background());
    painter.setPen(Qt::NoPen);
    // Two faint circles, each half outside its corner.
    painter.setBrush(ShellPalette::withAlpha(ShellPalette::primary(), 20));
    painter.drawEllipse(QPointF(width(), 0), 175, 175);
    painter.setBrush(ShellPalette::withAlpha(ShellPalette::sky(), 20));
    painter.drawEllipse(QPointF(0, height()), 200, 200);
}
