#pragma once

// The kinds of plugin the program loads from "plugins/bin".
enum class PluginKind : int {
    Upload = 0,
    Download = 1,
    Pack = 2,
};
