/*
 * Keeps two trees of keys and typed values in memory, each backed by a text file. A key or value
 * call takes storeMutex, lets resolve turn its path into a folded map key and load the hive on
 * first use, then reads the map or hands a change to commit. commit edits a copy, saves it and
 * swaps it in only on success, so callers never see a change that was not saved. std::mutex cannot
 * be taken twice by one thread, so functions called under it, such as effectivePath and
 * isWritable, must not lock it.
 */
#include "registry/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZV::Platform::Registry {

namespace {

using Text = std::u16string;

// Folding keeps the length of a text, so an offset found in the folded path also fits path;
// subKeyNames relies on this.
struct KeyData {
    Text path;                                          // spelling as created
    std::map<Text, std::pair<Text, Value>> values;      // folded name -> (name, value)
};

// Keys lie flat in one sorted map. Parent and child are linked only by the path prefix, and the
// sorted folded paths give listings their name order.
struct HiveData {
    bool loaded = false;
    std::map<Text, KeyData> keys;                       // folded path -> key
};

std::mutex storeMutex;
std::string userRoot, machineRoot;
bool machineWritable = false;
HiveData hives[2];

HiveData& hiveData(Hive h) { return hives[h == Hive::User ? 0 : 1]; }

// Only A to Z change: 'A' (65) becomes 'a' (97). Other letters with case, such as Ü and ü, stay
// distinct names.
char16_t foldUnit(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

Text fold(std::u16string_view s)
{
    Text out(s);
    for (auto& c : out)
        c = foldUnit(c);
    return out;
}

// Trims separators at both ends; false for an empty component ("a\\b").
bool normalise(std::u16string_view path, Text& out)
{
    while (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    // Runs after trimming, so only separators inside the path can trip it: "\a\" passes as "a",
    // "a\\b" does not.
    if (path.find(u"\\\\") != std::u16string_view::npos)
        return false;
    // load passes the same string as path and out, so out must stay untouched until path has been
    // checked and trimmed.
    out.assign(path);
    return true;
}

std::string executableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, std::size_t(n));
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string folderOf(Hive h)
{
    if (h == Hive::User) {
        if (!userRoot.empty())
            return userRoot;
        // An empty XDG_CONFIG_HOME counts as unset. Without HOME the base becomes "./.config",
        // relative to the working directory.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        std::string base = (xdg && *xdg) ? xdg : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
        return base + "/Zevora/registry";
    }
    if (!machineRoot.empty())
        return machineRoot;
    return executableFolder() + "/../etc/Zevora/registry";
}

std::string fileOf(Hive h) { return folderOf(h) + (h == Hive::User ? "/user.reg" : "/machine.reg"); }

// --- file format --------------------------------------------------------
// "ORV-REGISTRY 1", then "K :<path>" lines, each followed by its
// "V :<name> <type> <hex bytes>" lines. Printable ASCII other than '%' is
// kept; every other unit is written as %uXXXX.

constexpr const char* kHeader = "ORV-REGISTRY 1";

std::string escape(std::u16string_view s)
{
    // The leading colon keeps an empty name from vanishing when load splits the line at blanks.
    // Blanks inside a name are escaped for the same reason: "Last Page" becomes ":Last%u0020Page".
    std::string out = ":";
    // "%uXXXX" takes six characters and the NUL a seventh.
    char buf[8];
    for (char16_t c : s) {
        if (c > 0x20 && c < 0x7F && c != u'%') {
            out.push_back(char(c));
        } else {
            std::snprintf(buf, sizeof buf, "%%u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(std::string_view s, Text& out)
{
    if (s.empty() || s[0] != ':')
        return false;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '%') {
            // Without the unsigned char step, a byte above 0x7F could be sign-extended into a
            // wrong unit where char is signed.
            out.push_back(char16_t(static_cast<unsigned char>(s[i])));
            continue;
        }
        // An escape covers i to i + 5. In ":d%u00" the '%' is at 2 and the size is 6, less than
        // the 8 needed, so the text is refused.
        if (s.size() < i + 6 || s[i + 1] != 'u')
            return false;
        unsigned v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int d = hexDigit(s[k]);
            if (d < 0)
                return false;
            v = v * 16 + unsigned(d);
        }
        out.push_back(char16_t(v));
        // Five here and one from the loop step past the six characters of the escape.
        i += 5;
    }
    return true;
}

std::string toHex(const std::vector<uint8_t>& data)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// A failure may leave out partly filled, so callers must drop it. An empty text is valid and gives
// no bytes.
bool fromHex(std::string_view s, std::vector<uint8_t>& out)
{
    if (s.size() % 2)
        return false;
    out.clear();
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "1f" gives 1 << 4 | 15, which is 31.
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

void load(Hive h)
{
    HiveData& hive = hiveData(h);
    if (hive.loaded)
        return;
    // Set before reading, so a missing or foreign file is tried once and then counts as an empty
    // hive until setRoots clears the flag.
    hive.loaded = true;
    hive.keys.clear();
    std::ifstream in(fileOf(h), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kHeader)
        return;
    // Points into a std::map, whose elements do not move when later keys are inserted.
    KeyData* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, a, b, c;
        fields >> kind >> a;
        Text text;
        if (kind == "K" && unescape(a, text) && normalise(text, text)) {
            // Two K lines whose paths differ only in case share one entry, and the later spelling
            // wins.
            KeyData& k = hive.keys[fold(text)];
            k.path = text;
            current = &k;
        } else if (kind == "V" && current && unescape(a, text)) {
            // A value without data ends after its type; c then stays empty and fromHex accepts it
            // as zero bytes.
            fields >> b >> c;
            char* end = nullptr;
            const unsigned long type = std::strtoul(b.c_str(), &end, 10);
            Value v;
            // *end must be the terminating NUL, which refuses a type such as "4x". The range check
            // keeps the cast to uint32_t below from dropping bits.
            if (b.empty() || *end || type > 0xFFFFFFFFul || !fromHex(c, v.data))
                continue;
            v.type = uint32_t(type);
            current->values[fold(text)] = {text, std::move(v)};
        }
    }
}

bool makeFolders(const std::string& folder, mode_t mode)
{
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading '/', so "/a/b" makes "/a" and then "/a/b";
        // npos marks the whole path as the last round.
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty())
            continue;
        // EEXIST is the usual case for the upper folders and for each save after the first.
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool save(Hive h, const HiveData& data)
{
    std::string text = kHeader;
    text += '\n';
    for (const auto& [folded, key] : data.keys) {
        text += "K " + escape(key.path) + '\n';
        for (const auto& [fn, entry] : key.values)
            text += "V " + escape(entry.first) + ' ' + std::to_string(entry.second.type) + ' ' +
                    toHex(entry.second.data) + '\n';
    }
    // The user's settings are the user's alone, as the user hive is on the
    // original platform; the machine hive is readable by everyone.
    const bool user = h == Hive::User;
    const std::string folder = folderOf(h);
    if (!makeFolders(folder, user ? 0700 : 0755))
        return false;
    const std::string target = fileOf(h);
    // The process id keeps two processes from writing into the same temporary file.
    const std::string temp = target + ".tmp." + std::to_string(getpid());
    // The mode is given at creation and travels with the file through the rename, so the target
    // needs no chmod.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                            user ? 0600 : 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write stored nothing and is repeated; a short one moves done forward and
        // the loop sends the rest.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    // The contents must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even when ok is already false. Its own
    // failure also stops the rename.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// Applies a change to a copy and keeps it only when it reached the disk.
template <typename Change>
bool commit(Hive h, Change change)
{
    if (!isWritable(h))
        return false;
    // Copies the whole hive, so each change costs time in proportion to the hive's size, as does
    // the save that follows.
    HiveData copy = hiveData(h);
    // A change can answer false to give up; then no file is written and the copy is dropped.
    if (!change(copy))
        return false;
    if (!save(h, copy))
        return false;
    hiveData(h) = std::move(copy);
    return true;
}

// The key a call addresses, with its hive loaded; false for a malformed path.
bool resolve(Hive h, View v, std::u16string_view path, Text& normalised, Text& folded)
{
    // The text from effectivePath lives until this expression ends, and normalise copies from it,
    // so no view outlives it.
    if (!normalise(effectivePath(h, v, path), normalised))
        return false;
    folded = fold(normalised);
    load(h);
    return true;
}

bool exists(const HiveData& hive, const Text& folded)
{
    // The empty path is the root of the hive, which exists without an entry in keys.
    return folded.empty() || hive.keys.count(folded) != 0;
}

} // namespace

// ---------------------------------------------------------------------------

Value Value::fromString(std::u16string_view text, uint32_t type)
{
    Value v;
    v.type = type;
    // resize fills with zeros and the loop leaves the last two bytes alone, which are the
    // terminator: "Orv" takes (3 + 1) * 2 = 8 bytes. Units are stored low byte first, so U+20AC
    // becomes AC 20.
    v.data.resize((text.size() + 1) * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        v.data[2 * i] = uint8_t(text[i] & 0xFF);
        v.data[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return v;
}

bool Value::toText(std::u16string& out) const
{
    if (type != TypeString && type != TypeExpandString && type != TypeMultiString)
        return false;
    // Rounds up so that an odd last byte gets a unit: 3 bytes make 2 units, the second with a high
    // byte of 0.
    const std::size_t units = (data.size() + 1) / 2;
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const uint8_t lo = data[2 * i];
        const uint8_t hi = 2 * i + 1 < data.size() ? data[2 * i + 1] : 0;
        const char16_t unit = static_cast<char16_t>(lo | hi << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    out = std::move(text);
    return true;
}

Value Value::fromDWord(uint32_t x)
{
    Value v;
    v.type = TypeDWord;
    // Low byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
    v.data = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return v;
}

void setRoots(const std::string& userFolder, const std::string& machineFolder)
{
    std::lock_guard<std::mutex> g(storeMutex);
    userRoot = userFolder;
    machineRoot = machineFolder;
    // Fresh hives also have loaded cleared, so the next access reads from the new folders.
    hives[0] = HiveData{};
    hives[1] = HiveData{};
}

std::string hiveFile(Hive hive)
{
    std::lock_guard<std::mutex> g(storeMutex);
    return fileOf(hive);
}

void setMachineWritable(bool writable)
{
    std::lock_guard<std::mutex> g(storeMutex);
    machineWritable = writable;
}

bool isWritable(Hive hive) { return hive == Hive::User || machineWritable; }

std::u16string effectivePath(Hive hive, View view, std::u16string_view path)
{
    Text p(path);
    if (hive != Hive::Machine || view != View::Wow32)
        return p;
    static const Text software = u"software";
    static const Text node = u"wow6432node";
    const Text f = fold(p);
    // compare on a shorter path, such as "soft", sees only what is there and reports a difference,
    // so it needs no length check.
    if (f.compare(0, software.size(), software) != 0)
        return p;
    // The unit after "software" must end the name; otherwise "SoftwareX\Zevora" would be
    // redirected too.
    if (f.size() != software.size() && f[software.size()] != u'\\')
        return p;
    // For "software" alone, size() + 1 is 9 in a text of 8 and substr would throw; min holds it at
    // 8, giving an empty rest.
    const Text rest = f.substr(std::min(f.size(), software.size() + 1));
    if (rest.compare(0, node.size(), node) == 0 &&
        (rest.size() == node.size() || rest[node.size()] == u'\\'))
        return p;   // already addresses the 32-bit branch
    // Cuts the original text, not the folded one, so the caller's spelling stays:
    // "SOFTWARE\Zevora" becomes "SOFTWARE\Wow6432Node\Zevora".
    return p.substr(0, software.size()) + u"\\Wow6432Node" + p.substr(software.size());
}

bool keyExists(Hive hive, View view, std::u16string_view path)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return false;
    return exists(hiveData(hive), folded);
}

bool createKey(Hive hive, View view, std::u16string_view path)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return false;
    // An existing key succeeds before commit is reached, so this answers true even for a hive that
    // is not writable, and writes no file.
    if (exists(hiveData(hive), folded))
        return true;
    return commit(hive, [&](HiveData& d) {
        // Walks from the top down: "a\b" makes "a", then "a\b", where find returns npos and ends
        // the loop. Parents that already have a path keep their spelling.
        for (std::size_t pos = 0; pos != Text::npos;) {
            pos = norm.find(u'\\', pos + 1);
            const Text part = norm.substr(0, pos);
            KeyData& k = d.keys[fold(part)];
            if (k.path.empty())
                k.path = part;
        }
        return true;
    });
}

bool deleteKey(Hive hive, View view, std::u16string_view path)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    // The root cannot be deleted; its empty path is refused here.
    if (!resolve(hive, view, path, norm, folded) || folded.empty())
        return false;
    if (!exists(hiveData(hive), folded))
        return false;
    return commit(hive, [&](HiveData& d) {
        // The separator belongs to the prefix: deleting "a" takes "a\b" along but leaves "ab".
        const Text prefix = folded + u"\\";
        for (auto it = d.keys.begin(); it != d.keys.end();) {
            // erase returns the next element, so the iterator must not be advanced again after it.
            if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0)
                it = d.keys.erase(it);
            else
                ++it;
        }
        return true;
    });
}

bool readValue(Hive hive, View view, std::u16string_view path, std::u16string_view name, Value& out)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return false;
    const auto& keys = hiveData(hive).keys;
    const auto key = keys.find(folded);
    if (key == keys.end())
        return false;
    const auto value = key->second.values.find(fold(name));
    if (value == key->second.values.end())
        return false;
    out = value->second.second;
    return true;
}

bool writeValue(Hive hive, View view, std::u16string_view path, std::u16string_view name,
                const Value& value)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return false;
    if (!exists(hiveData(hive), folded))
        return false;
    return commit(hive, [&](HiveData& d) {
        // The root passes the check above without an entry in keys, so this may insert one.
        KeyData& k = d.keys[folded];
        k.path = norm;
        k.values[fold(name)] = {Text(name), value};
        return true;
    });
}

bool deleteValue(Hive hive, View view, std::u16string_view path, std::u16string_view name)
{
    std::lock_guard<std::mutex> g(storeMutex);
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return false;
    return commit(hive, [&](HiveData& d) {
        auto key = d.keys.find(folded);
        // A missing key or value answers false, which makes commit stop before saving.
        return key != d.keys.end() && key->second.values.erase(fold(name)) == 1;
    });
}

std::vector<std::u16string> subKeyNames(Hive hive, View view, std::u16string_view path)
{
    std::lock_guard<std::mutex> g(storeMutex);
    std::vector<std::u16string> out;
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return out;
    const Text prefix = folded.empty() ? Text() : folded + u"\\";
    for (const auto& [f, key] : hiveData(hive).keys) {
        // The size test also leaves out an entry for the root, whose folded path is empty.
        if (f.size() <= prefix.size() || f.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only direct children have no further separator: under "a", "a\b" is listed and "a\b\c"
        // is not.
        if (f.find(u'\\', prefix.size()) == Text::npos)
            out.push_back(key.path.substr(prefix.size()));
    }
    return out;
}

std::vector<std::u16string> valueNames(Hive hive, View view, std::u16string_view path)
{
    std::lock_guard<std::mutex> g(storeMutex);
    std::vector<std::u16string> out;
    Text norm, folded;
    if (!resolve(hive, view, path, norm, folded))
        return out;
    const auto& keys = hiveData(hive).keys;
    const auto key = keys.find(folded);
    if (key != keys.end())
        for (const auto& [f, entry] : key->second.values)
            out.push_back(entry.first);
    return out;
}

} // namespace ZV::Platform::Registry
