#pragma once

#include <QObject>

// Client of the AI chat providers. One instance for the process.
class AiService : public QObject {
    Q_OBJECT
public:
    static AiService& instance();

private:
    AiService();
};
