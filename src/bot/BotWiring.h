#pragma once

#include "bot/BotServices.h"
#include "providers/TaveloProvider.h"

#include <QObject>
#include <QPointer>

// Runs the bot's services beside a store: after each full load it brings the WhatsApp listener in
// line with the settings and starts the local API when the agent is on; a save of the WhatsApp or agent
// settings does the same again (the agent switched off stops the tunnel). The listener's and the
// API's changes reach the screens through the store. Wired to a store that has already loaded,
// it starts at once.
class BotWiring : public QObject {
    Q_OBJECT
public:
    // `bot` outlives this wiring.
    BotWiring(TaveloProvider& store, BotServices& bot, QObject* parent = nullptr);

private:
    void startAfterLoad();
    void followSavedSetting(const QString& key);

    QPointer<TaveloProvider> m_store;
    BotServices& m_bot;
};
