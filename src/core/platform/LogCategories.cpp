/*
 * Defines the program's logging categories; with no level given, each starts with every message
 * type enabled until rules change it.
 */
#include "core/platform/LogCategories.h"

Q_LOGGING_CATEGORY(lcDatabase, "velmora.database")
Q_LOGGING_CATEGORY(lcStore, "velmora.store")
Q_LOGGING_CATEGORY(lcBot, "velmora.bot")
Q_LOGGING_CATEGORY(lcApi, "velmora.api")
Q_LOGGING_CATEGORY(lcTunnel, "velmora.tunnel")
Q_LOGGING_CATEGORY(lcCloud, "velmora.cloud")
Q_LOGGING_CATEGORY(lcMail, "velmora.mail")
Q_LOGGING_CATEGORY(lcUi, "velmora.ui")
