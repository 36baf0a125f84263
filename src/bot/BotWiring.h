#pragma once

#include "providers/TaveloProvider.h"

#include <QObject>
#include <QPointer>

// Runs the bot beside a store: after each full load it brings the WhatsApp listener in line with
// the settings and starts the local API when the agent is on; a save of the WhatsApp or agent
// settings does the same again (the agent switched off stops the tunnel). The listener's and the
// API's changes reach the screens through the store. Wired to a store that has already loaded,
// it starts at once.
class BotWiring : public QObject {
    Q_OBJECT
public:
    explicit BotWiring(TaveloProvider& store, QObject* parent = nullptr);

private:
    void startAfterLoad();
    void followSavedSetting(const QString& key);

    QPointer<TaveloProvider> m_store;
};
