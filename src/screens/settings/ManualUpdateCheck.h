#pragma once

#include <QPushButton>
#include <qcoro/qcorotask.h>

class UpdateService;

// The settings console's button that asks the vendor at once whether a newer release exists:
// a newer one opens the update dialog, otherwise the message bar says the system is current
// (or that the check failed). Disabled while its check runs. Asks through `updates`.
class ManualUpdateCheck : public QPushButton {
    Q_OBJECT
public:
    explicit ManualUpdateCheck(UpdateService& updates, QWidget* parent = nullptr);

    bool isChecking() const { return m_checking; }
    QCoro::Task<void> manualCheckForUpdates();

private:
    void refresh();

    UpdateService& m_updates;
    bool m_checking = false;
};
