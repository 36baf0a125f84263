#pragma once

#include <QString>

// One entry of a settings drop-down: the stored value and its label.
struct SettingsChoice {
    QString value;
    QString label;
};
