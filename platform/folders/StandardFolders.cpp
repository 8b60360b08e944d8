/*
 * Names the user's and the machine's standard folders and caches nothing, so a changed environment
 * counts at the next call. One switch sends user folders through a variable-then-home lookup,
 * shared ones through a search list, and the install folder through /proc/self/exe. An empty
 * optional passes up unchanged from whichever step could not name a folder.
 */
#include "folders/StandardFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ZV::Platform {

namespace {

std::optional<std::string> env(const char* name)
{
    // A variable set to nothing counts as unset, so the caller's fallback applies.
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

std::string stripSlash(std::string s)
{
    // The size check keeps the root: "/" stays "/", while "/home/a//" becomes "/home/a".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::optional<std::string> home()
{
    if (auto h = env("HOME"))
        return stripSlash(*h);
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // A user without an entry gives 0 and a null result. The strings of pw point into buf, so the
    // path is copied before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return stripSlash(result->pw_dir);
    return std::nullopt;
}

std::optional<std::string> underHome(const char* variable, const char* fallback)
{
    if (auto v = env(variable))
        return stripSlash(*v);
    auto h = home();
    if (!h)
        return std::nullopt;
    return *h + "/" + fallback;
}

std::optional<std::string> commonData()
{
    if (auto dirs = env("XDG_DATA_DIRS")) {
        // Without a colon, find gives npos and substr takes the whole list.
        std::string first = dirs->substr(0, dirs->find(':'));
        if (!first.empty())
            return stripSlash(first);
    }
    return std::string("/usr/local/share");
}

std::optional<std::string> installFolder()
{
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return std::nullopt;
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto cut = exe.rfind('/');
    if (cut == std::string::npos)
        return std::nullopt;
    // "/opt/orv/bin/app" is cut to "/opt/orv/bin", then to "/opt/orv". For "/bin/app" the second
    // cut is at 0 and the answer is "/".
    std::string folder = exe.substr(0, cut);
    cut = folder.rfind('/');
    if (cut == std::string::npos)
        return std::nullopt;
    return cut == 0 ? std::string("/") : folder.substr(0, cut);
}

} // namespace

std::optional<std::string> standardFolder(StandardFolder which)
{
    switch (which) {
    case StandardFolder::Home: return home();
    case StandardFolder::Music: return underHome("XDG_MUSIC_DIR", "Music");
    case StandardFolder::Pictures: return underHome("XDG_PICTURES_DIR", "Pictures");
    case StandardFolder::Desktop: return underHome("XDG_DESKTOP_DIR", "Desktop");
    case StandardFolder::LocalAppData: return underHome("XDG_DATA_HOME", ".local/share");
    case StandardFolder::ProgramFiles: return std::string("/opt");
    case StandardFolder::CommonFiles:
    case StandardFolder::CommonDocuments: return commonData();
    case StandardFolder::Install: return installFolder();
    }
    return std::nullopt;
}

} // namespace ZV::Platform
