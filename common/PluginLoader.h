#pragma once

#include "PluginKind.h"

#include <QString>

class QObject;

// Finds the plugin of a kind among the libraries of a program's "plugins/bin" folder.
class PluginLoader {
public:
    // programFolder: the folder of the running program. A folder named "debug" or
    // "release" stands for its parent.
    static QObject* load(PluginKind kind, const QString& programFolder);
    static QString pluginFolder(const QString& programFolder);
};
