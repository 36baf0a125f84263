#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a desktop log-out, Ctrl-C, a closed terminal) as a Qt signal on
// the event loop, so that the program ends the way closing its window ends it. The handler only
// writes the signal's number into a socket pair; everything else happens on the event loop.
// One instance at a time; its destructor puts the default handlers back.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair could not be made (the signals then keep their default effect).
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void requested(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
