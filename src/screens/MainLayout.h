#pragma once

#include "clients/AppVersionInfo.h"
#include "core/database/DatabaseError.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DatabaseErrorView;
class ElidedLabel;
class LeaveGuard;
class QDialog;
class LoaderView;
class LoginScreen;
class QFrame;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class AppServices;
class TaveloProvider;
class UpdateService;

// The working window: a loader while the store loads, the login screen while nobody is signed
// in, otherwise the sidebar with the sections the user's role allows, the header and the
// selected section. Runs one update check after its first frame.
class MainLayout : public QWidget {
    Q_OBJECT
public:
    // What the layout reaches outside itself; tests replace these.
    struct Hooks {
        std::function<QCoro::Task<std::optional<AppVersionInfo>>()> checkForUpdates;
        std::function<void(QWidget* window, const AppVersionInfo& info)> showUpdateDialog;
        // Empty: the header's support button opens the help desk over the store.
        std::function<void(QWidget* window)> openSupportDialog;
        // The database-error page's "open the data folder" and "quit".
        std::function<void(const QString& folder)> openFolder;
        std::function<void()> quit;
        // Run by the database-error page's "Reintentar" before it loads again (the program takes
        // the lock it could not take at start).
        std::function<void()> beforeRetry;

        // The program's own: the update check and dialog through `updates`, the desktop's
        // folder opener, the application's quit.
        static Hooks defaults(UpdateService& updates);
    };

    // The stacked pages; their widgets are named "loaderView", "loginScreen", "workPage" and
    // "databaseErrorView".
    enum class Page { Loader, Login, Work, DatabaseError };

    // `services` serve the sections and the header's dialogs (the support desk, the settings
    // console's update check).
    MainLayout(TaveloProvider& provider, AppServices& services, Hooks hooks, QWidget* parent = nullptr);

    // Selects a section as a sidebar click does (the dashboard's links call it too).
    void onNavigate(int index);

Q_SIGNALS:
    void pageChanged(MainLayout::Page page);
    void updateCheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void showLoader();
    void showLogin();
    void showWork();
    void showDatabaseError();
    void dropDatabaseError();
    void refreshCredentialWarning();
    void revealSelectedNavItem();
    void setPage(Page page, QWidget* widget);
    void dropLogin();
    void dropWork();
    // The working page: the sidebar, the header and the content area under it. The icons are
    // drawn for the device pixel ratio the page starts with.
    void buildWork();
    QFrame* buildSidebar(QWidget* work, qreal ratio);
    QLayout* buildBrand(QFrame* sidebar, qreal ratio);
    QScrollArea* buildNavScroll(QFrame* sidebar);
    QPushButton* buildUpdateNotice(QFrame* sidebar, qreal ratio);
    QLayout* buildUserBox(QFrame* sidebar);
    QFrame* buildHeader(QWidget* work, qreal ratio);
    QFrame* buildHeaderTag(QFrame* header, qreal ratio);
    QFrame* buildRateBox(QFrame* header, qreal ratio);
    void addHeaderButtons(QFrame* header, QHBoxLayout* bar);
    QWidget* buildContentArea(QWidget* work, qreal ratio);
    void buildNavigation(const QList<bool>& allowed);
    void refreshSelectionStyles();
    // The keys that select section `index` from anywhere in the window; none for most catalogues.
    static QKeySequence navShortcut(int index);
    // Up, Down, Home and End on a sidebar entry move the focus along the sidebar.
    bool moveNavFocus(QPushButton* from, int key);
    void refreshHeaderAndSidebar();
    void refreshUpdateWidgets();
    // Builds the section's view (shown unless `visible` is false) or shows the one built.
    void showSection(int index, bool visible = true);
    void dropSection();
    // Puts the keyboard on the first focus stop of the section shown (its first field or list), or
    // on its sidebar entry when it has none. Called after a section shortcut, when the section
    // that held the focus is replaced, and when the window gets the focus back with no widget to
    // return it to: Qt would otherwise take the first stop of the window, the sign-out button.
    void focusSection();
    // focusSection() once the section is visible, if owed.
    void giveOwedFocus();
    // Shown in the content area to a user whose role opens no section.
    QWidget* buildNoSectionNotice();
    // Calls rebuild() again from the event loop while the working page is being finished.
    void resumeWorkLater();
    QCoro::Task<void> navigateAfterAsking(int index);
    // The visible dialogs over this window, a dialog opened over another one first.
    QList<QDialog*> sessionDialogs() const;
    // Closes them all, after asking (`question`, `proceed`) when one holds typed data; false when
    // the user chose to stay.
    QCoro::Task<bool> closeSessionDialogs(QString question, QString proceed);
    QCoro::Task<void> signOut();
    void openUpdateDialog();
    QCoro::Task<void> checkAutoUpdate();

    TaveloProvider& m_provider;
    AppServices& m_services;
    Hooks m_hooks;
    QStackedLayout* m_stack;
    Page m_page = Page::Loader;
    LoaderView* m_loader;
    QPointer<LoginScreen> m_login;
    QPointer<QWidget> m_work;
    QPointer<DatabaseErrorView> m_databaseError;
    DatabaseOpenFailure m_shownFailure;
    QLabel* m_credentialWarning = nullptr;

    // Parts of the work page (valid while m_work exists).
    QLabel* m_propertyName = nullptr;
    QWidget* m_nav = nullptr;
    QScrollArea* m_navScroll = nullptr;
    QVBoxLayout* m_navLayout = nullptr;
    QList<QPushButton*> m_navButtons; // by section index, null when not offered
    QList<QWidget*> m_navEntries;
    QList<bool> m_navAllowed;
    // The entries and the selection refreshSelectionStyles() last drew.
    QList<QPushButton*> m_styledButtons;
    int m_styledIndex = -1;
    QPushButton* m_updateNotice = nullptr;
    QLabel* m_updateNoticeTitle = nullptr;
    QLabel* m_avatar = nullptr;
    QLabel* m_userName = nullptr;
    QLabel* m_userRole = nullptr;
    QToolButton* m_logoutButton = nullptr;
    // The user put the keyboard on the sign-out button (Tab or a click), rather than Qt's choice.
    bool m_logoutChosen = false;
    // The focus left a section that went away, or a shortcut asked for the next one.
    bool m_focusOwed = false;
    // The top-level window, watched for its activation.
    QPointer<QWidget> m_watchedWindow;
    ElidedLabel* m_headerTitle = nullptr;
    QLabel* m_headerTag = nullptr;
    QLabel* m_rate = nullptr;
    QPushButton* m_supportButton = nullptr;
    QPushButton* m_updateButton = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_pill = nullptr;
    QPointer<QWidget> m_sectionView;
    int m_shownSection = -1;
    // The section shown is the history's loading state, replaced by the section once the load ends.
    bool m_sectionAwaitsHistory = false;
    QString m_shownUserId;
    // How far the working page got after a full load (showWork()).
    enum class WorkResume { None, BuildSection, ShowPage, RevealSection };
    WorkResume m_workResume = WorkResume::None;

    int m_selectedIndex = 0;
    bool m_updateChecked = false;
    bool m_askingToLeave = false;
    bool m_updateScheduled = false;
    std::optional<AppVersionInfo> m_availableUpdate;
};
