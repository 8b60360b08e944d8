#pragma once
// The user's and the machine's standard folders, as UTF-8 paths without a
// final '/'. They follow the XDG base-directory rules, so tests point them
// elsewhere through the environment (HOME, XDG_DATA_HOME, XDG_MUSIC_DIR, ...).
#include <optional>
#include <string>

namespace ZV::Platform {

enum class StandardFolder {
    Home,           // the user's profile folder; also the documents folder
    Music,
    Pictures,
    Desktop,
    LocalAppData,   // $XDG_DATA_HOME, else ~/.local/share
    ProgramFiles,   // where products are installed: /opt
    CommonFiles,    // machine-wide data: first of $XDG_DATA_DIRS, else /usr/local/share
    CommonDocuments,// machine-wide documents: the same folder as CommonFiles
    Install,        // the parent of the running executable's folder
};

// Empty when the folder cannot be named (for example HOME unset and no
// password entry for the user).
std::optional<std::string> standardFolder(StandardFolder which);

} // namespace ZV::Platform
