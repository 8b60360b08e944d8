// Parsing and composing of FilePath. The stored form is in FilePathStream_GP.cpp,
// the file operations in FileOperations_GP.cpp.
#include "System/FilePath_GP.h"

#include "System/String_GP.h"
#include "System/FileType_GP.h"

namespace ZV::GP {

namespace {

// Counted in UTF-16 units, not characters; splitNetwork shortens a longer text before it looks for
// the root.
constexpr size_t kNetworkPathLimit = 9999;
// Applied to directory, name and extension separately, and to Windows texts only; split then gives
// up on the whole text.
constexpr size_t kSplitPartLimit = 255;

// Only unaccented Latin letters count, so an accented letter before a colon leaves the text
// native.
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isWinSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool hasDriveLetter(std::u16string_view t) { return t.size() >= 2 && isLetter(t[0]) && t[1] == u':'; }

// The first character must be a backslash, while the second may be either separator. "//server/x"
// therefore stays a native path.
bool isNetworkText(std::u16string_view t) { return t.size() >= 2 && t[0] == u'\\' && isWinSeparator(t[1]); }

// A text in the Windows form: it starts with a drive letter or a network root.
bool isWindowsText(std::u16string_view t) { return hasDriveLetter(t) || isNetworkText(t); }

// Joined in this order, the three strings give back the text that splitRest received, separators
// and dot included.
struct Parts {
    std::u16string directory, name, extension;
};

// Splits a text without drive into directory (up to and including the last
// separator), file name and extension (from the last '.' of the name).
Parts splitRest(std::u16string_view text, bool windows)
{
    Parts p;
    size_t cut = std::u16string_view::npos;
    // Scans from the end, testing i before the decrement, so an empty text is never indexed. A
    // backslash separates only in Windows texts; in a native one it is an ordinary name character.
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == u'/' || (windows && text[i] == u'\\')) {
            cut = i;
            break;
        }
    }
    std::u16string_view file = text;
    if (cut != std::u16string_view::npos) {
        p.directory.assign(text.substr(0, cut + 1));
        file = text.substr(cut + 1);
    }
    const size_t dot = file.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        p.name.assign(file);
    } else {
        // The dot goes with the extension: "take.old.wav" gives "take.old" and ".wav", and "take."
        // gives "take" and ".".
        p.name.assign(file.substr(0, dot));
        p.extension.assign(file.substr(dot));
    }
    return p;
}

// Divides "\\server\share\rest" into its root and the rest.
void splitNetwork(std::u16string_view text, std::u16string& root, std::u16string_view& rest)
{
    if (text.size() > kNetworkPathLimit) {
        text = text.substr(0, kNetworkPathLimit);
        // The cut can fall inside a surrogate pair. The first half left at the end is dropped, so
        // the text stays valid UTF-16.
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.remove_suffix(1);
    }
    // Skips the two leading separators, which isNetworkText has checked. For "\\srv\share\a.wav"
    // the first loop stops at 5 and the second at 11, so the root is "\\srv\share" and the rest is
    // "\a.wav", with its leading separator.
    size_t i = 2;
    while (i < text.size() && !isWinSeparator(text[i]))
        ++i; // server
    if (i < text.size()) {
        ++i;
        while (i < text.size() && !isWinSeparator(text[i]))
            ++i; // share
    }
    // No separator follows the share, or there is no share at all: the whole text is the root and
    // the directory will be empty.
    if (i >= text.size()) {
        root.assign(text);
        rest = {};
        return;
    }
    root.assign(text.substr(0, i));
    rest = text.substr(i);
}

} // namespace

FilePath::FilePath() = default;

// Derives a file, directory or volume path from another one. Any other kind leaves the new path
// empty.
FilePath::FilePath(const FilePath& other, int32_t kind)
{
    switch (kind) {
    case KindFile:
        // The complete text includes the sub path, which parse cuts off again. The type is copied
        // last, because parse assigns a built-in type when the text turns out to be a directory or
        // volume.
        fullPath_ = other.completePath();
        parse(true);
        fileType_ = other.fileType_;
        break;
    case KindDirectory:
        setDirectory(other.toString(true), true);
        break;
    case KindVolume:
        // A native path lies on the root volume "/".
        drive_ = other.drive_.empty() && !other.windows_ && !other.fullPath_.empty() ? u"/" : other.drive_;
        // A volume has no text besides its drive. The fields are set directly because parse,
        // without a preset kind, would take "/" for a directory.
        fullPath_ = drive_;
        windows_ = other.windows_;
        kind_ = KindVolume;
        fileType_ = FileType::builtin(FileType::Volumes);
        break;
    default:
        break;
    }
}

FilePath::FilePath(const FilePath& other) { copyFrom(other); }

FilePath::FilePath(FilePath&& other) noexcept = default;

FilePath& FilePath::operator=(const FilePath& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

FilePath& FilePath::operator=(FilePath&& other) noexcept = default;

FilePath::~FilePath() = default;

void FilePath::copyFrom(const FilePath& other)
{
    fullPath_ = other.fullPath_;
    drive_ = other.drive_;
    directory_ = other.directory_;
    baseName_ = other.baseName_;
    extension_ = other.extension_;
    subPath_ = other.subPath_;
    fileType_ = other.fileType_;
    kind_ = other.kind_;
    relative_ = other.relative_;
    windows_ = other.windows_;
    // The shortcut is owned, so it is cloned rather than shared. The clone runs through copyFrom
    // again, which copies a whole chain of shortcuts.
    shortcut_ = other.shortcut_ ? std::make_unique<FilePath>(*other.shortcut_) : nullptr;
}

FilePath FilePath::fromString(std::u16string_view text)
{
    FilePath p;
    p.setPath(text);
    return p;
}

FilePath FilePath::fromNative(std::string_view utf8) { return fromString(String::fromUtf8(utf8)); }

bool FilePath::setPath(std::u16string_view text)
{
    kind_ = KindNone;
    fullPath_.assign(text);
    return parse(true);
}

bool FilePath::setPathKeepKind(std::u16string_view text)
{
    kind_ = KindNone;
    fullPath_.assign(text);
    return parse(false);
}

void FilePath::clear()
{
    fullPath_.clear();
    drive_.clear();
    directory_.clear();
    baseName_.clear();
    extension_.clear();
    subPath_.clear();
    fileType_ = nullptr;
    kind_ = KindNone;
    relative_ = false;
    windows_ = false;
    shortcut_.reset();
}

void FilePath::clearAll() { clear(); }

// Stores an own copy of the link. Every later parse drops it, so set it after the path text is
// final.
void FilePath::setShortcut(const FilePath& link) { shortcut_ = std::make_unique<FilePath>(link); }

// Rebuilds the parts from fullPath_. A kind_ set by the caller is kept, while KindNone asks for it
// to be deduced; a bare drive letter becomes a volume either way. With lenient the result is
// always true. Without it, false reports an incomplete path, but the fields still hold what was
// parsed.
bool FilePath::parse(bool lenient)
{
    shortcut_.reset();
    if (fullPath_.empty()) {
        kind_ = KindNone;
        drive_.clear();
        directory_.clear();
        baseName_.clear();
        extension_.clear();
        subPath_.clear();
        relative_ = false;
        windows_ = false;
        return true;
    }
    windows_ = isWindowsText(fullPath_);

    // A drive letter alone ("E:") is a volume.
    if (fullPath_.size() == 2 && hasDriveLetter(fullPath_)) {
        kind_ = KindVolume;
        drive_ = fullPath_;
        directory_.clear();
        baseName_.clear();
        extension_.clear();
        subPath_.clear();
        relative_ = false;
        fileType_ = FileType::builtin(FileType::Volumes);
        return true;
    }

    // The sub path starts at the first '<' of the file name.
    {
        // The search starts after the last separator, so a '<' in a folder name is left alone.
        // "/a/x.wav<1>" becomes "/a/x.wav" with sub path "<1>". This has to precede split, or the
        // sub path would end up in the extension.
        const size_t lastSep = fullPath_.rfind(windows_ ? u'\\' : u'/');
        const size_t from = lastSep == std::u16string::npos ? 0 : lastSep + 1;
        const size_t lt = fullPath_.find(u'<', from);
        if (lt != std::u16string::npos) {
            subPath_ = fullPath_.substr(lt);
            fullPath_.resize(lt);
        }
    }

    if (kind_ != KindVolume) {
        if (windows_)
            for (char16_t& c : fullPath_)
                if (c == u'/')
                    c = u'\\';
        const char16_t sep = separator();
        // Without the closing separator, split would take the last folder for a file name: "/a/b"
        // gives directory "/a/" and name "b", "/a/b/" gives only a directory.
        if (kind_ == KindDirectory && !fullPath_.empty() && fullPath_.back() != sep)
            fullPath_ += sep;
    }

    split();

    // The most specific part decides: "C:\a\x" is a file, "C:\a\" a directory and "\\srv\share" a
    // volume. If split left everything empty, the kind stays KindNone.
    if (kind_ == KindNone) {
        if (!baseName_.empty())
            kind_ = KindFile;
        else if (!directory_.empty())
            kind_ = KindDirectory;
        else if (!drive_.empty())
            kind_ = KindVolume;
    }

    switch (kind_) {
    case KindDirectory:
        subPath_.clear();
        fileType_ = FileType::builtin(FileType::Directories);
        break;
    case KindVolume:
        subPath_.clear();
        fileType_ = FileType::builtin(FileType::Volumes);
        if (!windows_) {
            // A native volume is named by its mount point, which is its whole text.
            drive_ = fullPath_;
            directory_.clear();
            baseName_.clear();
            extension_.clear();
        }
        break;
    case KindFile:
        // An absolute Windows file needs both drive and directory, so "C:x.wav" is relative. A
        // native one needs a directory that starts with '/'.
        relative_ = windows_ ? (drive_.empty() || directory_.empty())
                             : (directory_.empty() || directory_.front() != u'/');
        break;
    default:
        subPath_.clear();
        break;
    }

    if (lenient)
        return true;
    // From here on only the strict form is checked. A bare "x.wav" is refused because it has no
    // directory.
    if ((kind_ == KindFile || kind_ == KindDirectory) && directory_.empty())
        return false;
    if (kind_ == KindFile && baseName_.empty())
        return false;
    if (kind_ != KindFile && !extension_.empty())
        return false;
    return true;
}

void FilePath::split()
{
    drive_.clear();
    directory_.clear();
    baseName_.clear();
    extension_.clear();
    relative_ = false;

    Parts parts;
    // The network root takes the place of the drive, so the rest is split the same way as the text
    // after "C:".
    if (windows_ && isNetworkText(fullPath_)) {
        std::u16string_view rest;
        splitNetwork(fullPath_, drive_, rest);
        parts = splitRest(rest, true);
    } else if (windows_) {
        drive_ = fullPath_.substr(0, 2);
        parts = splitRest(std::u16string_view(fullPath_).substr(2), true);
    } else {
        parts = splitRest(fullPath_, false);
    }
    // fullPath_ keeps the text, so a path whose kind was still open ends up with text but
    // KindNone.
    if (windows_ && (parts.directory.size() > kSplitPartLimit || parts.name.size() > kSplitPartLimit ||
                     parts.extension.size() > kSplitPartLimit)) {
        // Too long for the Windows splitter: all four parts stay empty.
        drive_.clear();
        return;
    }
    directory_ = std::move(parts.directory);
    baseName_ = std::move(parts.name);
    extension_ = std::move(parts.extension);

    // A name that begins with a dot (".orvrc") is a base name without extension.
    if (baseName_.empty() && !extension_.empty()) {
        // The moved-from string has no defined content, hence the clear that follows.
        baseName_ = std::move(extension_);
        extension_.clear();
    }
}

// Replaces the folder and keeps the file name: "/a/x.wav" with "/b" becomes "/b/x.wav". If
// absolute is false, the text is placed behind the present drive; it is not appended to the
// present directory.
void FilePath::setDirectory(std::u16string_view text, bool absolute)
{
    if (kind_ == KindNone || kind_ == KindVolume)
        kind_ = KindDirectory;
    std::u16string dir(text);
    // A text that does not look like Windows itself still gets backslashes when it is to follow a
    // Windows drive.
    const bool windows = isWindowsText(dir) || (!absolute && windows_ && !drive_.empty());
    const char16_t sep = windows ? u'\\' : u'/';
    if (windows)
        for (char16_t& c : dir)
            if (c == u'/')
                c = u'\\';
    if (!dir.empty() && dir.back() != sep)
        dir += sep;
    if (!absolute) {
        // A native volume's drive is its mount point; it already ends the way
        // a folder text starts.
        if (!windows && !drive_.empty() && !dir.empty()) {
            // Joins with exactly one slash: "/mnt/d" and "sub/" give "/mnt/d/sub/", while the root
            // "/" shrinks to nothing and gives "/sub/".
            std::u16string root = drive_;
            if (root.back() == u'/')
                root.pop_back();
            dir = root + (dir.front() == u'/' ? u"" : u"/") + dir;
        } else {
            dir = drive_ + dir;
        }
    }
    fullPath_ = dir + baseName_ + extension_;
    // parse writes subPath_ for a file only when it finds a '<', so the old value has to go first.
    subPath_.clear();
    parse(true);
}

void FilePath::setDirectoryRelative(std::u16string_view text) { setDirectory(text, false); }

// Puts a new name into the present folder. Without withExtension the old extension is added again,
// so "x.wav" renamed to "y" becomes "y.wav".
void FilePath::setFileName(std::u16string_view name, bool withExtension)
{
    std::u16string folder = toString(true);
    // The drive of a native volume is a mount point such as "/mnt/d", which needs a slash before
    // the name. This reads the old kind and so must come before kind_ changes.
    if (!windows_ && kind_ == KindVolume && !folder.empty() && folder.back() != u'/')
        folder += u'/';
    fullPath_ = folder + std::u16string(name);
    if (!withExtension)
        fullPath_ += extension_;
    // The directory or volume type does not describe the file that now takes its place. A file
    // that is only renamed keeps its type.
    if (kind_ == KindDirectory || kind_ == KindVolume)
        fileType_ = nullptr;
    kind_ = KindFile;
    subPath_.clear();
    parse(true);
}

void FilePath::setBaseName(std::u16string_view name) { setFileName(name, false); }

// Replaces the extension, or adds one if there was none. hasDot tells that the text brings its own
// dot. An empty text without dot leaves a bare "." behind the name.
void FilePath::setExtension(std::u16string_view text, bool hasDot)
{
    fullPath_ = drive_ + directory_ + baseName_ + (hasDot ? u"" : u".") + std::u16string(text);
    subPath_.clear();
    parse(true);
}

void FilePath::setExtensionSimple(std::u16string_view text) { setExtension(text, false); }

// Keeps the old extension as part of the name: "x.wav" plus "bak" becomes "x.wav.bak", whose base
// name is "x.wav".
void FilePath::addExtension(std::u16string_view text, bool hasDot)
{
    setFileName(fileName(true) + (hasDot ? u"" : u".") + std::u16string(text), true);
}

bool FilePath::applyTypeExtension()
{
    setExtension(FileType::firstExtension(fileType_), false);
    return true;
}

bool FilePath::applyTypeExtensionAll() { return applyTypeExtension(); }

// The path only borrows the type. The result tells whether the type changed, not whether it is
// valid.
bool FilePath::setFileType(const FileType* type)
{
    const bool changed = type != fileType_;
    fileType_ = type;
    return changed;
}

std::u16string FilePath::getExtension() const
{
    return extension_.empty() ? std::u16string() : extension_.substr(1);
}

std::u16string FilePath::getExtension(bool withDot) const
{
    return (withDot || extension_.empty()) ? extension_ : extension_.substr(1);
}

std::u16string FilePath::fileName(bool withExtension) const
{
    return withExtension ? baseName_ + extension_ : baseName_;
}

// Returns the folder, not the whole path; completePath gives the full text including the sub path.
std::u16string FilePath::toString(bool withDrive) const
{
    if (!withDrive)
        return directory_;
    return drive_ + directory_;
}

std::u16string FilePath::completePath() const { return fullPath_ + subPath_; }

// Compares the texts exactly, so upper and lower case differ. Kind, type and shortcut play no
// part.
bool FilePath::equals(const FilePath& other) const
{
    return subPath_ == other.subPath_ && fullPath_ == other.fullPath_;
}

// Goes one level up. A volume has no parent: out becomes a copy of it and the result is false. For
// a file, out must be a different object, because it is reset before the folder is read.
bool FilePath::getParent(FilePath& out) const
{
    switch (kind_) {
    case KindFile:
        out = FilePath();
        out.fullPath_ = toString(true);
        out.parse(true);
        return true;
    case KindVolume:
        out = *this;
        return false;
    case KindDirectory: {
        const std::u16string s = toString(true);
        const char16_t sep = separator();
        if (s.size() < 2) {
            out.clear();
            return false;
        }
        // Starts before the closing separator, so it finds the one in front of the last folder: in
        // "/A/B/" that is position 2, and the parent is "/A/".
        const size_t prev = s.rfind(sep, s.size() - 2);
        if (prev == std::u16string::npos) {
            out.clear();
            return false;
        }
        // Testing prev for 0 first also keeps prev - 1 from wrapping around.
        if (prev == 0 || s.rfind(sep, prev - 1) == std::u16string::npos) {
            if (!windows_ && prev == 0) {
                // The parent of "/A/" is the root volume.
                out = FilePath();
                // Filled in by hand, since parse would classify "/" as a directory.
                out.fullPath_ = u"/";
                out.drive_ = u"/";
                out.kind_ = KindVolume;
                out.fileType_ = FileType::builtin(FileType::Volumes);
                return true;
            }
            if (windows_ && !drive_.empty()) {
                // "C:\A\" has no separator before position 2, so its parent is the volume "C:"
                // instead of a directory.
                out = FilePath(*this, KindVolume);
                return true;
            }
        }
        out = FilePath();
        out.fullPath_ = s.substr(0, prev + 1);
        out.parse(true);
        return true;
    }
    default:
        out.clear();
        return false;
    }
}

// Fetches one folder name per call and returns the position for the next call. Forward in "/A/B/",
// start 0 gives "A" and 2, then 2 gives "B" and 4, then 4 gives -1. A volume delivers its drive
// together with -1.
int32_t FilePath::directoryComponent(int32_t start, std::u16string& out, bool backward) const
{
    if (kind_ == KindNone)
        return -1;
    if (kind_ == KindVolume) {
        out = drive_;
        return -1;
    }
    if (directory_.size() <= 1)
        return -1;
    const char16_t sep = separator();
    const int32_t last = static_cast<int32_t>(directory_.rfind(sep));
    if (last < 0)
        return -1;
    if (!backward) {
        if (start < 0 || start >= last)
            return -1;
        const size_t from = directory_.find(sep, static_cast<size_t>(start));
        if (from == std::u16string::npos || static_cast<int32_t>(from) >= last)
            return -1;
        const size_t to = directory_.find(sep, from + 1);
        out = directory_.substr(from + 1, to - from - 1);
        return static_cast<int32_t>(to);
    }
    // A start outside the directory means begin at the end. In "/A/B/", -1 gives "B" and 2, then 2
    // gives "A" and 0, and 0 ends the walk.
    if (start < 0 || start >= last)
        start = last;
    const size_t at = directory_.rfind(sep, static_cast<size_t>(start));
    if (at == std::u16string::npos || at == 0)
        return -1;
    const size_t prev = directory_.rfind(sep, at - 1);
    if (prev == std::u16string::npos) {
        // A relative directory: its first name has no separator before it.
        out = directory_.substr(0, at);
        // Here -1 comes with a valid name in out, so a backward loop over a relative path must use
        // out before it stops.
        return -1;
    }
    out = directory_.substr(prev + 1, at - prev - 1);
    return static_cast<int32_t>(prev);
}

// Empty for a Windows path, which callers have to treat as no file. The sub path is left out
// because it does not belong to the name on disk.
std::string FilePath::nativePath() const
{
    if (windows_ || fullPath_.empty())
        return {};
    return String::toUtf8(fullPath_);
}

std::string FilePath::nativeFolder() const
{
    if (windows_)
        return {};
    std::string folder = String::toUtf8(toString(true));
    // Stops at one character so that the root "/" survives.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace ZV::GP
