// The stored form of FilePath inside a typed stream.
//
// Current layout (version 3): u32 version, u8 platform (1), u8 kind, the
// "file:" URL of the path as UTF-8 followed, for a file, by its sub path
// (which begins with '<'), and a 0 byte. Versions 1 and 2 stored the parts as
// narrow strings; they are still read.
#include <string>

#include "PathText_GP.h"
#include "System/FilePath_GP.h"
#include "System/Stream_GP.h"

namespace ZV::GP {

namespace {

constexpr uint32_t kCurrentVersion = 3;
constexpr size_t kUrlLimit = 2083;        // URL units, not counting a terminator
constexpr size_t kRecordLimit = 4095;     // stored URL and sub path bytes
constexpr size_t kWindowsPathLimit = 259;
constexpr size_t kNativePathLimit = 4095;

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Characters a URL cannot carry as they are; non-ASCII text stays as it is.
bool needsEscape(char16_t c)
{
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case u'"': case u'#': case u'%': case u'<': case u'>': case u'?': case u'[': case u']':
    case u'^': case u'`': case u'{': case u'|': case u'}': case u'\\':
        return true;
    default:
        return false;
    }
}

void appendEscaped(std::u16string& url, std::u16string_view text, bool backslashIsSeparator)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    for (char16_t c : text) {
        if (backslashIsSeparator && c == u'\\') {
            url += u'/';
        } else if (needsEscape(c)) {
            url += u'%';
            url += hex[(c >> 4) & 0xF];
            url += hex[c & 0xF];
        } else {
            url += c;
        }
    }
}

// "C:\Sounds\Bass.orv" -> "file:///C:/Sounds/Bass.orv", "\\srv\share\a" ->
// "file://srv/share/a", "/Sounds/Bass.orv" -> "file:///Sounds/Bass.orv".
// Relative paths have no URL.
bool toFileUrl(const std::u16string& path, std::u16string& url)
{
    url = u"file://";
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
        url += u'/';
        url += path.substr(0, 2);
        appendEscaped(url, std::u16string_view(path).substr(2), true);
    } else if (path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\') {
        appendEscaped(url, std::u16string_view(path).substr(2), true);
    } else if (!path.empty() && path[0] == u'/') {
        appendEscaped(url, path, false);
    } else {
        return false;
    }
    return url.size() <= kUrlLimit;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::u16string percentDecode(std::u16string_view text)
{
    const std::string bytes = String::toUtf8(text);
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 && hexValue(bytes[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return String::fromUtf8(out);
}

bool isFileUrl(std::u16string_view text)
{
    if (text.size() < 5)
        return false;
    const char16_t* scheme = u"file:";
    for (size_t i = 0; i < 5; ++i)
        if (PathText::upper(text[i]) != PathText::upper(scheme[i]))
            return false;
    return true;
}

// The inverse of toFileUrl; false when the text is no usable file URL.
bool fromFileUrl(std::u16string_view url, std::u16string& path)
{
    if (!isFileUrl(url))
        return false;
    std::u16string_view rest = url.substr(5);
    std::u16string host;
    if (rest.substr(0, 2) == u"//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find(u'/');
        host.assign(rest.substr(0, slash));
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
        if (host == u"localhost")
            host.clear();
    }
    std::u16string decoded = percentDecode(rest);
    // A drive letter after the leading slash: "/C:/..." or the old "/C|/...".
    if (host.empty() && decoded.size() >= 3 && decoded[0] == u'/' && isLetter(decoded[1]) &&
        (decoded[2] == u':' || decoded[2] == u'|')) {
        path = decoded.substr(1);
        path[1] = u':';
        for (char16_t& c : path)
            if (c == u'/')
                c = u'\\';
        if (path.size() == 2)
            path += u'\\';
        return path.size() <= kWindowsPathLimit;
    }
    if (!host.empty()) {
        path = u"\\\\" + host + decoded;
        for (char16_t& c : path)
            if (c == u'/')
                c = u'\\';
        return path.size() <= kWindowsPathLimit;
    }
    if (decoded.empty() || decoded[0] != u'/')
        return false;
    path = std::move(decoded);
    return path.size() <= kNativePathLimit;
}

// Narrow texts of the old layouts: the Macintosh code page for Macintosh
// records, the system code page for the others.
std::u16string widenLegacy(const std::string& text, uint8_t platform)
{
    return String::toWide(text, platform == 2 ? String::EncodingMac : String::EncodingAnsi);
}

} // namespace

bool FilePath::write(Stream& stream) const
{
    stream.writeUInt32(kCurrentVersion);
    stream.writeUInt8(1); // written on a system of the Windows family of records
    stream.writeUInt8(static_cast<uint8_t>(kind_));
    std::u16string url;
    if (toFileUrl(fullPath_, url)) {
        const std::string bytes = String::toUtf8(url);
        stream.writeBytes(bytes.data(), bytes.size());
        if (kind_ == KindFile && !subPath_.empty()) {
            const std::string sub = String::toUtf8(subPath_);
            stream.writeBytes(sub.data(), sub.size());
        }
    }
    return stream.writeUInt8(0) == 1;
}

bool FilePath::read(Stream& stream)
{
    clear();
    const uint32_t version = stream.readUInt32();
    uint8_t platform = stream.readUInt8();
    const uint8_t kind = stream.readUInt8();
    if (!stream.isGood())
        return false;
    if (version <= 2 && kind == KindNone)
        return true;

    if (version >= 3) {
        std::string bytes;
        bool overlong = false;
        for (;;) {
            const uint8_t b = stream.readUInt8();
            if (!stream.isGood() || b == 0)
                break;
            if (bytes.size() < kRecordLimit)
                bytes += static_cast<char>(b);
            else
                overlong = true; // read on to the terminator, keep nothing
        }
        if (kind == KindNone)
            return stream.isGood();
        if (overlong)
            return false;
        std::u16string text = String::fromUtf8(bytes);
        const size_t lt = text.find(u'<', text.rfind(u'\\') == std::u16string::npos ? 0 : text.rfind(u'\\') + 1);
        std::u16string sub;
        if (lt != std::u16string::npos) {
            sub = text.substr(lt);
            text.resize(lt);
        }
        std::u16string path;
        if (!fromFileUrl(text, path))
            return false;
        subPath_ = std::move(sub);
        fullPath_ = std::move(path);
        kind_ = KindNone;
        return parse(false);
    }

    // Versions 1 and 2.
    if (version < 2 && platform == 3)
        platform = 2;
    std::string drive, directory, base, extension;
    switch (kind) {
    case KindFile:
        drive = stream.readString();
        directory = stream.readString();
        base = stream.readString();
        extension = stream.readString();
        break;
    case KindDirectory:
        drive = stream.readString();
        directory = stream.readString();
        break;
    case KindVolume:
        drive = stream.readString();
        break;
    default:
        return false;
    }
    if (!stream.isGood())
        return false;
    if (platform != 1) {
        // A record from a Macintosh or POSIX system names no drive letter; the
        // path is placed on the system drive of the Windows form.
        drive = "C:";
        const char from = platform == 2 ? ':' : '/';
        if (platform == 2 || platform == 3)
            for (char& c : directory)
                if (c == from)
                    c = '\\';
    }
    const std::u16string wideDrive = widenLegacy(drive, platform);
    kind_ = KindVolume;
    fullPath_ = wideDrive;
    drive_ = wideDrive;
    windows_ = true;
    if (!directory.empty())
        setDirectory(widenLegacy(directory, platform), false);
    if (!base.empty()) {
        if (!extension.empty())
            setFileName(widenLegacy(base + extension, platform), true);
        else
            setFileName(widenLegacy(base, platform), false);
    }
    return stream.isGood();
}

} // namespace ZV::GP
