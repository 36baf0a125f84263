#pragma once

#include "providers/SettingsChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The rules behind the WhatsApp and AI-agent tabs of the settings console and the bot bridge
// panel: their choice tables, the provider and model normalisation, the placeholder insertion,
// and the texts that the live panel derives from the services' state. Pure functions, so they
// are checked without widgets.
namespace AgentConsoleRules {

using Choice = SettingsChoice;

// Tone, language and reasoning-effort choices of the agent, in drop-down order.
const QList<Choice>& tones();
const QList<Choice>& languages();
const QList<Choice>& reasoningEfforts();
// What a goal triggers when it is met, in drop-down order.
const QList<Choice>& goalActions();
// The tags that the prompt compiler fills with live data (value = tag), in menu order.
const QList<Choice>& placeholders();

// The models offered for a provider, in drop-down order; "deepseek-chat" alone for a provider
// that is not one of the seven.
QStringList modelsOf(const QString& provider);
// The provider itself when it is one of the seven, else "deepseek".
QString knownProvider(const QString& provider);
// The model itself when the provider offers it, else the provider's first model.
QString modelFor(const QString& provider, const QString& model);
// "Preciso" up to 0.3, "Equilibrado" up to 0.7, "Creativo" above.
QString temperatureLabel(double temperature);
// The hint of the API key field for a provider.
QString apiKeyHint(const QString& provider);

// A placeholder put into a text: over the selection [start, end) when there is one inside the
// text (the caret then lands right after the tag), else appended after one blank unless the
// text is empty or already ends in a blank or a line break (no caret: the field keeps no
// selection).
struct Insertion {
    QString text;
    int caret = -1;
};
Insertion insertPlaceholder(const QString& text, int start, int end, const QString& tag);

// The image bytes of a QR text from the gateway: the part after its last comma (a data-URL
// prefix is dropped) read as standard Base64; empty when that is not Base64.
QByteArray qrImageData(const QString& qrText);

// What the bot bridge panel shows, from the listener's and the local API's live fields and the
// public address the store answers.
struct BridgeLive {
    QString listenerState;
    int repliesSent = 0;
    QString lastRepliedContact;
    QString tunnelState;
    QString tunnelError;
    int localPort = 8765;
    QString publicUrl;
};
struct BridgeTexts {
    bool listenerActive = false; // listening or polling_fallback
    QString listenerBadge;
    QString listenerTone; // "green", "sky" or "grey"
    QString listenerLine;
    bool tunnelConnected = false;
    QString tunnelBadge;
    QString tunnelLine;
    QString endpoint;    // the address that outside bots call
    QString copyAddress; // the public address, or the loopback one when there is none
};
BridgeTexts bridgeTexts(const BridgeLive& live);

} // namespace AgentConsoleRules
