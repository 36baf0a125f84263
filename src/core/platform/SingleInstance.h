#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running copy of the program per data folder. The first copy holds a lock file in the data
// folder and listens on a local socket (in the user's runtime folder when there is one); a later
// copy finds the lock held, asks the first over the socket to come to the front, and stops.
// A lock left by a copy that died (kill -9, power loss) is recognised as stale and taken over, and
// so is one that names a live process that does not hold it (another folder's copy).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the copy for the folder (it now listens). False when another
    // copy holds it; that copy has then been asked to come forward, and handedOver() says whether
    // it answered within waitMs that it did. False too when the lock file cannot be made at all (read-only folder or file
    // system, full disk): then lockUnavailable() is true and no copy was asked, since none can
    // hold a lock there either.
    bool claim(int waitMs = 3000);
    // Whether the running copy answered the last refused claim: its window is shown.
    bool handedOver() const { return m_handedOver; }
    // Whether the last refused claim found something other than a file at the lock's name.
    bool oddLock() const { return !m_oddLockText.isEmpty(); }
    // Whether the last refused claim failed because the lock file could not be made.
    bool lockUnavailable() const { return m_lockUnavailable; }
    // Why, for the log.
    QString lockErrorText() const { return m_lockErrorText; }
    // What to tell when this start ends because another copy serves the folder (or another
    // program holds its lock, which is then named).
    QString refusalText() const;

    QString serverName() const { return m_serverName; }
    QString lockPath() const { return m_lockPath; }

Q_SIGNALS:
    // Another start asked this copy to show its window.
    void activationRequested();

private:
    bool askRunningCopy(int waitMs);
    bool takeOverUnheldLock();
    void listen();
    void acceptConnection();

    QString m_dataFolder;
    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_handedOver = false;
    bool m_lockUnavailable = false;
    QString m_lockErrorText;
    qint64 m_holderPid = 0;
    // The program holding the lock when it is not this one.
    QString m_holderProgram;
    // What stands at the lock's name when it is not a file ("una carpeta" …), or empty.
    QString m_oddLockText;
};
