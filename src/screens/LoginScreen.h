#pragma once

#include "providers/UserAccess.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TaveloProvider;
struct UserModel;

// Shown while nobody is signed in. Signs a user in by e-mail, name part or role key and
// password; the profile chips only fill in the identifier. While no active administrator has a
// password yet, it offers instead to create the built-in administrator's password.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(TaveloProvider& provider, QWidget* parent = nullptr);

    // Re-reads the store: title, subtitle, chips and whether the first-run form is due.
    void refresh();

    QLineEdit* identifierField() const { return m_identifier; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* submitButton() const { return m_submit; }
    QAction* revealAction() const { return m_reveal; }
    QList<QPushButton*> chips() const { return m_chips; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* messageLabel() const { return m_message; }

    // First-run administrator password form.
    bool isFirstRunFormShown() const;
    // Whether the check for an administrator password has answered at least once.
    bool administratorChecked() const { return m_checked; }
    QLineEdit* newPasswordField() const { return m_newPassword; }
    QLineEdit* confirmPasswordField() const { return m_confirmPassword; }
    QPushButton* createPasswordButton() const { return m_createPassword; }
    // Errors shown under their own field; each clears when its field changes.
    QLabel* newPasswordError() const { return m_newPasswordError; }
    QLabel* confirmPasswordError() const { return m_confirmPasswordError; }
    // Errors of the save itself.
    QLabel* firstRunError() const { return m_firstRunError; }

    static constexpr int kMinimumPasswordLength = UserAccess::kMinimumPasswordLength;
    using PasswordProblems = UserAccess::PasswordProblems;
    // Why a new password, and its confirmation, are refused; both none when acceptable.
    static PasswordProblems passwordProblems(const QString& password, const QString& confirmation);
    // The first of the two, or none.
    static std::optional<QString> passwordProblem(const QString& password, const QString& confirmation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The card's parts, top to bottom: the icon and titles, the sign-in form, the first-run form
    // for the administrator's password (one of the two shows), the quick access by profile.
    void buildCardHeading(QFrame* card, QVBoxLayout* cardLayout);
    void buildSignInForm(QFrame* card, QVBoxLayout* cardLayout);
    void buildFirstRunForm(QFrame* card, QVBoxLayout* cardLayout);
    void buildQuickAccess(QFrame* card, QVBoxLayout* cardLayout);
    // The faint logo and the version line under the card; not interactive.
    void buildFooter(QVBoxLayout* root);
    QCoro::Task<void> submit();
    QCoro::Task<void> checkAdministrator();
    QCoro::Task<void> createAdministratorPassword();
    void setFirstRun(bool shown);
    void rebuildChips();
    void showMessage(const QString& text, bool error);
    std::optional<UserModel> builtInAdministrator() const;

    TaveloProvider& m_provider;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_signInPanel = nullptr;
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_reveal = nullptr;
    QPushButton* m_submit = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_chipsPanel = nullptr;
    QWidget* m_chipBox = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_firstRunPanel = nullptr;
    QLabel* m_firstRunText = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_confirmPassword = nullptr;
    QPushButton* m_createPassword = nullptr;
    QLabel* m_firstRunError = nullptr;
    QLabel* m_newPasswordError = nullptr;
    QLabel* m_confirmPasswordError = nullptr;
    bool m_obscurePassword = true;
    bool m_busy = false;
    bool m_checking = false;
    bool m_recheck = false;
    bool m_checked = false;
};
