#pragma once

#include "clients/AppVersionInfo.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class UpdateService;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The dialog that presents a newer release: installed and new version, the list of changes,
// and the download of the installer package with its progress. While the package downloads the
// dialog cannot be closed; once the package has been opened it offers to end the program.
class UpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    enum class View { Idle, Downloading, Finished };

    // Ends the program at once (the finished view's second button); empty: exit the process.
    using Quit = std::function<void()>;

    // Downloads and opens the package through `updates`.
    UpdateAvailableDialog(const AppVersionInfo& info, UpdateService& updates, QWidget* parent, Quit quit = {});

    // Opens the dialog over the main window of `context`; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, AppVersionInfo info, UpdateService& updates, Quit quit = {});
    using QDialog::show;

    static QString versionLine(const AppVersionInfo& info);

    View view() const;
    double downloadProgress() const { return m_progress; }
    QString statusText() const { return m_status; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The icon, title and versions; then the list of changes and the changelog link.
    void buildHeader(QVBoxLayout* column);
    void buildChanges(QVBoxLayout* column);
    // The three pages of the bottom area: before, during and after the download.
    void buildIdleView();
    void buildDownloadingView();
    void buildFinishedView();
    QCoro::Task<void> startUpdateDownload();
    void rebuild();

    AppVersionInfo m_info;
    UpdateService& m_updates;
    Quit m_quit;
    bool m_downloading = false;
    bool m_finished = false;
    double m_progress = 0.0;
    QString m_status;

    QToolButton* m_close;
    QStackedWidget* m_bottom;
    QLabel* m_idleStatus;
    QProgressBar* m_bar;
    QLabel* m_downloadStatus;
    QLabel* m_finishedStatus;
};
