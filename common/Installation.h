#pragma once

#include <QString>

// Where the program keeps what it writes.
//
// A build runs where it was built and keeps its stores and working files in the folder it is
// started in (scripts/run starts it in a folder of the user's own). An installed program never
// writes into its installation folder: the install step puts a marker file beside the program,
// and a program that finds it works in the user's data folder instead. The marker, not a
// read-only folder, decides, so that an installation into a folder the user may write to
// (cmake --install --prefix ~/.local) behaves the same.
class Installation {
public:
    // The marker's file name, beside the installed program.
    static QString markerName();
    // True when the running program was installed (its folder holds the marker).
    static bool isInstalled();
    // The user's data folder: $XDG_DATA_HOME/quelto, usually ~/.local/share/quelto.
    static QString userDataFolder();
    // An installed program makes the user's data folder its working folder, creating it
    // when needed; a build keeps the folder it was started in. False, with the reason in
    // problem, when the data folder cannot be made or entered.
    [[nodiscard]] static bool enterDataFolder(QString& problem);
    // The workspace of a user who has not chosen one: the data folder of an installed
    // program, the program's own folder for a build.
    static QString defaultWorkspace();
};
