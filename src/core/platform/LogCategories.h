#pragma once

#include <QLoggingCategory>

// One logging category per module, switchable with QT_LOGGING_RULES, e.g.
// QT_LOGGING_RULES="velmora.bot.debug=false;velmora.database.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDatabase) // velmora.database: the file, its opening, statements, backups
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // velmora.store: the state store, settings, credential store
Q_DECLARE_LOGGING_CATEGORY(lcBot)      // velmora.bot: WhatsApp gateway, listener, AI agent, notices
Q_DECLARE_LOGGING_CATEGORY(lcApi)      // velmora.api: the local bot API
Q_DECLARE_LOGGING_CATEGORY(lcTunnel)   // velmora.tunnel: the public tunnel and its client
Q_DECLARE_LOGGING_CATEGORY(lcCloud)    // velmora.cloud: vendor API, updates, tickets, exchange rate
Q_DECLARE_LOGGING_CATEGORY(lcMail)     // velmora.mail: the SMTP sender
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // velmora.ui: screens, dialogs, the start-up and the window
