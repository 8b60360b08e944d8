// File-system operations of FilePath: existence, information, creating,
// deleting, copying and moving, shortcuts (symbolic links) and the standard
// folders. Paths in the Windows form never reach the system: their drives are
// not in the volume table and they have no native text.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "ContainerPaths_GP.h"
#include "System/String_GP.h"
#include "System/I18N_GP.h"
#include "System/FilePath_GP.h"
#include "System/VolumeInfo_GP.h"
#include "files/FileTimes.h"
#include "folders/StandardFolders.h"

namespace fs = std::filesystem;

namespace ZV::GP {

namespace {

// The maker's folder name is a text of the library catalog.
const std::u16string& makerFolderName() { return I18N::libraryCatalog().translate("Zevora"); }

// A path whose second character is ':' names a drive; it is looked up in the
// volume table first so that no missing drive is ever touched.
bool driveListed(const FilePath& path)
{
    const std::u16string& full = path.fullPath();
    if (full.size() < 2 || full[1] != u':')
        return true;
    VolumeEntry entry;
    return path.volumeInfo(entry);
}

boost::posix_time::ptime fromMicros(int64_t micros)
{
    // The argument counts microseconds from the start of 1970, so 1500000 gives 00:00:01.5 on that
    // day.
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch + boost::posix_time::microseconds(micros);
}

bool entryExists(const std::string& native)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone still counts as an
    // entry. The rename and move methods rely on this to keep such a link from being replaced.
    return fs::exists(fs::symlink_status(native, ec));
}

bool isDirectory(const std::string& native)
{
    std::error_code ec;
    // Unlike entryExists, this follows links: a link to a folder is a directory here.
    return fs::is_directory(fs::status(native, ec));
}

} // namespace

// The first token is read during construction, so callers use current() before they call next(),
// and an empty current() marks the end.
PathTokenizer::PathTokenizer(std::u16string text, bool fromBack, char16_t separator)
    : text_(std::move(text)), fromBack_(fromBack), separator_(separator)
{
    next();
}

// position_ counts the characters consumed from the end where reading starts. Runs of separators
// are skipped, so no empty token comes out in the middle. Forward, "a//b" gives "a" with position
// 1, then "b" with position 4. Backward, "/ab/cd" gives "cd" with position 2, then "ab" with
// position 5; the slash left over then ends the walk.
bool PathTokenizer::next()
{
    const size_t n = text_.size();
    size_t pos = position_;
    if (!fromBack_) {
        while (pos < n && text_[pos] == separator_)
            ++pos;
        if (pos >= n) {
            current_.clear();
            position_ = static_cast<uint32_t>(n);
            return false;
        }
        size_t end = text_.find(separator_, pos);
        if (end == std::u16string::npos)
            end = n;
        current_ = text_.substr(pos, end - pos);
        position_ = static_cast<uint32_t>(end);
        return true;
    }
    while (pos < n && text_[n - 1 - pos] == separator_)
        ++pos;
    if (pos >= n) {
        current_.clear();
        position_ = static_cast<uint32_t>(n);
        return false;
    }
    const size_t end = n - pos; // one past the token's last character
    // pos < n holds here, so end is at least 1 and end - 1 cannot wrap around.
    size_t begin = text_.rfind(separator_, end - 1);
    begin = begin == std::u16string::npos ? 0 : begin + 1;
    current_ = text_.substr(begin, end - begin);
    position_ = static_cast<uint32_t>(n - begin);
    return true;
}

bool FilePath::exists() const
{
    if (!driveListed(*this))
        return false;
    const std::string native = nativePath();
    // Like a search pattern, a text that ends with a separator matches nothing:
    // folders are tested with isExistingDirectory.
    if (native.empty() || native.back() == '/' || !entryExists(native))
        return false;
    // A sub path names an item inside the file, so the file being there is not enough; the
    // container has to be asked as well.
    if (kind_ == KindFile && !subPath_.empty())
        return containerItemExists(*this);
    return true;
}

bool FilePath::isExistingDirectory() const
{
    if (fullPath_.empty())
        return false;
    if (toString(true).empty())
        return false;
    if (!driveListed(*this))
        return false;
    const std::string folder = nativeFolder();
    return !folder.empty() && isDirectory(folder);
}

bool FilePath::fileInformation(FileInformation& out) const
{
    std::string native = nativePath();
    // The trailing separator has to go because filename() below would be empty for "/a/b/" and
    // miss a leading dot. The size test keeps the root "/" whole.
    if (kind_ == KindDirectory && native.size() > 1)
        native.pop_back();
    if (native.empty())
        return false;
    Platform::FileStatus status;
    if (!Platform::queryFileStatus(native, status))
        return false;
    out.created = fromMicros(status.createdMicros);
    out.modified = fromMicros(status.modifiedMicros);
    out.accessed = fromMicros(status.accessedMicros);
    // Rounds to the nearest kilobyte: 511 bytes give 0, 512 give 1, 1535 give 1 and 1536 give 2.
    out.sizeKiloBytes = static_cast<uint32_t>((status.sizeBytes + 512) / 1024);
    out.sizeBytes = static_cast<uint32_t>(status.sizeBytes);
    out.attributes = 0;
    if (status.readOnly)
        out.attributes |= 0x1;
    const std::u16string name = fs::path(native).filename().u16string();
    if (!name.empty() && name.front() == u'.')
        out.attributes |= 0x2; // dot files are the hidden ones here
    return true;
}

// The result is 0 for an empty file as well as for a path that cannot be measured, so callers
// cannot tell the two apart by it.
uint64_t FilePath::fileSize() const
{
    if (kind_ == KindFile && !subPath_.empty())
        return containerItemSize(*this);
    const std::string native = nativePath();
    if (native.empty())
        return 0;
    std::error_code ec;
    const auto size = fs::file_size(native, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

// Decides by the content of the file, not by its extension. The whole head buffer must be filled,
// so a file shorter than 584 bytes is never taken for a DLL.
bool FilePath::isDll() const
{
    const std::string native = nativePath();
    if (native.empty())
        return false;
    std::FILE* f = std::fopen(native.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[584];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || head[0] != 'M' || head[1] != 'Z')
        return false;
    // The header offset is stored as four little-endian bytes. The top byte is shifted as unsigned
    // to avoid signed overflow; an offset with its highest bit set turns negative and is refused
    // below.
    const int32_t pe = static_cast<int32_t>(head[60] | head[61] << 8 | head[62] << 16 |
                                            static_cast<uint32_t>(head[63]) << 24);
    // The furthest byte read below is head[pe + 23]; with pe at 560 that is head[583], the last
    // one in the buffer.
    if (pe < 0 || pe > 560)
        return false;
    if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
        return false;
    // The field lies 18 bytes into the header that follows the 4-byte signature, hence pe + 22.
    const uint16_t characteristics = static_cast<uint16_t>(head[pe + 22] | head[pe + 23] << 8);
    return (characteristics & 0x2000) != 0;
}

bool FilePath::createFile() const
{
    if (kind_ != KindFile || !fileType_)
        return false;
    // A file that is already there counts as success and keeps its content.
    if (exists())
        return true;
    const std::string native = nativePath();
    if (native.empty() || !driveListed(*this))
        return false;
    std::FILE* f = std::fopen(native.c_str(), "wxb"); // fails when it appeared meanwhile
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// fs::remove would also delete an empty folder, so folders are turned away first, and with them
// links to folders. For a link to a file the link itself goes and its target stays. A missing file
// gives false.
bool FilePath::deleteFile() const
{
    const std::string native = nativePath();
    if (native.empty() || isDirectory(native))
        return false;
    std::error_code ec;
    return fs::remove(native, ec);
}

// Creates one level only: when the parent is missing the call fails. An existing folder counts as
// success, which lets createDirectories call this for each level on the way down.
bool FilePath::createDirectory() const
{
    FilePath folder;
    folder.setDirectory(toString(true), true);
    if (folder.isExistingDirectory())
        return true;
    const std::string native = nativeFolder();
    if (toString(true).empty() || native.empty() || !driveListed(*this))
        return false;
    std::error_code ec;
    return fs::create_directory(native, ec);
}

bool FilePath::createDirectories(bool recursive) const
{
    if (!recursive)
        return createDirectory();
    FilePath folder;
    folder.setDirectory(toString(true), true);
    const std::u16string text = folder.fullPath();
    if (text.empty())
        return false;
    // The walk covers the folder part only, so the file name never becomes a
    // folder. A native absolute path starts from the root.
    FilePath w;
    const bool fromRoot = !folder.isWindowsForm() && text.front() == u'/';
    if (fromRoot)
        w.setDirectory(u"/", true);
    // For "/a/b/" the walk starts at "/" and creates "/a" and then "/a/b". The tokens carry no
    // separators, so the joining relies on toString(true) ending with one. When a level fails, the
    // folders made before it stay.
    for (PathTokenizer t(text, false, folder.separator()); !t.current().empty(); t.next()) {
        w.setDirectory(w.toString(true) + t.current(), true);
        if (!w.createDirectory())
            return false;
    }
    return true;
}

// fs::remove takes an empty folder only, so a folder with content is left as it is and the result
// is false.
bool FilePath::removeDirectory() const
{
    const std::string native = nativeFolder();
    if (native.empty() || !isDirectory(native))
        return false;
    std::error_code ec;
    return fs::remove(native, ec);
}

bool FilePath::rename(const FilePath& target) const
{
    const std::string from = nativePath();
    const std::string to = target.nativePath();
    // The target is checked beforehand because a POSIX rename silently replaces an existing file.
    if (from.empty() || to.empty() || entryExists(to))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool FilePath::copyTo(const FilePath& target, bool failIfExists) const
{
    const std::string from = nativePath();
    const std::string to = target.nativePath();
    if (from.empty() || to.empty())
        return false;
    std::error_code ec;
    // Without an option copy_file reports an error when the target exists; with overwrite_existing
    // it replaces the content.
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(from, to, options, ec) && !ec;
}

bool FilePath::moveTo(const FilePath& target) const
{
    const std::string from = nativePath();
    const std::string to = target.nativePath();
    if (from.empty() || to.empty() || entryExists(to))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // Only a move between volumes goes on to the copy; other errors are final. Folders stop here
    // too, since copy_file handles single files.
    if (ec != std::errc::cross_device_link || isDirectory(from))
        return false;
    // Across volumes a file is copied and the original deleted.
    if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec)
        return false;
    // When the original cannot be deleted the copy is taken away again, so a failed move does not
    // leave the file in two places.
    if (!fs::remove(from, ec)) {
        fs::remove(to, ec);
        return false;
    }
    return true;
}

// A folder is moved by renaming alone. There is no copying as in moveTo, so a target on another
// volume gives false and the source stays in place.
bool FilePath::moveFolder(const FilePath& target) const
{
    const std::string from = nativeFolder();
    const std::string to = target.nativeFolder();
    if (from.empty() || to.empty() || !isDirectory(from) || entryExists(to))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

// This path is what the link points to, and location is where the link goes. When location is a
// folder, the link is placed in it under the file's own name. A path that is not a file is refused
// for a file or folder location.
bool FilePath::createShortcut(const FilePath& location) const
{
    if (kind_ != KindFile && (location.kind() == KindFile || location.kind() == KindDirectory))
        return false;
    FilePath link(location);
    if (location.kind() == KindDirectory)
        link.setFileName(fileName(true), true);
    const std::string target = nativePath();
    const std::string native = link.nativePath();
    if (target.empty() || native.empty())
        return false;
    std::error_code ec;
    // An existing link is replaced, as saving a shortcut over an old one
    // does; any other file in the way stays and the call fails.
    if (fs::is_symlink(fs::symlink_status(native, ec)))
        fs::remove(native, ec);
    // This call sets ec anew, so an error from the lookup or removal above does not decide the
    // result.
    fs::create_symlink(target, native, ec);
    return !ec;
}

// Only a symbolic link is accepted; an ordinary file gives false. The first failures return before
// out is cleared, so out then still holds what the caller had in it.
bool FilePath::resolveShortcut(std::u16string_view linkFile, FilePath& out, bool silent)
{
    (void)silent; // resolving a link never asks the user anything here
    const FilePath link = FilePath::fromString(linkFile);
    const std::string native = link.nativePath();
    if (native.empty())
        return false;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(native, ec)))
        return false;
    // canonical follows a chain of links to its end and needs the final target to exist, so
    // missing targets and links that form a circle both end in an error.
    const fs::path target = fs::canonical(native, ec);
    if (ec)
        return false; // a broken link
    const std::u16string text = String::fromUtf8(target.string());
    bool resolved;
    out.clear();
    if (isDirectory(target.string())) {
        out.setDirectory(text, true);
        resolved = true;
    } else {
        resolved = out.setPathKeepKind(text);
    }
    if (resolved)
        out.setShortcut(link);
    return resolved;
}

// Maps the identifier to a folder of the platform layer; two of the identifiers share the home
// folder. out is changed only on success, so an unknown identifier or a folder the platform does
// not supply leaves it untouched.
bool FilePath::specialFolder(int32_t identifier, FilePath& out)
{
    using Platform::StandardFolder;
    StandardFolder which;
    switch (identifier) {
    case FolderPersonal: which = StandardFolder::Home; break;
    case FolderProfile: which = StandardFolder::Home; break;
    case FolderMusic: which = StandardFolder::Music; break;
    case FolderPictures: which = StandardFolder::Pictures; break;
    case FolderDesktop: which = StandardFolder::Desktop; break;
    case FolderLocalAppData: which = StandardFolder::LocalAppData; break;
    case FolderProgramFiles: which = StandardFolder::ProgramFiles; break;
    case FolderCommonFiles: which = StandardFolder::CommonFiles; break;
    case FolderCommonDocuments: which = StandardFolder::CommonDocuments; break;
    default: return false;
    }
    const auto folder = Platform::standardFolder(which);
    if (!folder)
        return false;
    out.clear();
    out.setDirectory(String::fromUtf8(*folder), false);
    return true;
}

bool FilePath::profileFolder(FilePath& out) { return specialFolder(FolderProfile, out); }
bool FilePath::musicFolder(FilePath& out) { return specialFolder(FolderMusic, out); }
bool FilePath::picturesFolder(FilePath& out) { return specialFolder(FolderPictures, out); }
bool FilePath::desktopFolder(FilePath& out) { return specialFolder(FolderDesktop, out); }

namespace {
// Joins the two steps the public folder methods share: specialFolder sets the base and makerFolder
// extends it. On failure nothing is appended and out keeps its earlier value.
bool folderWithMaker(int32_t id, FilePath& out, bool withMaker, std::u16string_view subFolder)
{
    if (!FilePath::specialFolder(id, out))
        return false;
    FilePath::makerFolder(out, withMaker, subFolder);
    return true;
}
} // namespace

bool FilePath::programFilesFolder(FilePath& out, bool withMaker, std::u16string_view subFolder)
{
    return folderWithMaker(FolderProgramFiles, out, withMaker, subFolder);
}

bool FilePath::makerSpecialFolder(FilePath& out, bool withMaker)
{
    return folderWithMaker(FolderCommonFiles, out, withMaker, {});
}

// Fills this object instead of an out parameter. The object is cleared only after the folder has
// been found, so a failed call keeps the old path.
bool FilePath::commonFilesFolder(bool withMaker)
{
    const auto folder = Platform::standardFolder(Platform::StandardFolder::CommonFiles);
    if (!folder)
        return false;
    clear();
    setDirectory(String::fromUtf8(*folder), true);
    makerFolder(*this, withMaker, {});
    return true;
}

bool FilePath::commonDocumentsFolder(FilePath& out, bool withMaker, std::u16string_view subFolder)
{
    return folderWithMaker(FolderCommonDocuments, out, withMaker, subFolder);
}

bool FilePath::userFolder(FilePath& out, bool withMaker, std::u16string_view subFolder)
{
    return folderWithMaker(FolderPersonal, out, withMaker, subFolder);
}

bool FilePath::appDataFolder(FilePath& out, bool withMaker, std::u16string_view subFolder)
{
    return folderWithMaker(FolderLocalAppData, out, withMaker, subFolder);
}

namespace {
// Fills `out` with a folder the system names, or clears it when there is none.
bool systemFolder(FilePath& out, fs::path (*query)(std::error_code&))
{
    // Cleared before the query, so unlike with specialFolder a false result leaves out empty.
    out.clear();
    std::error_code ec;
    const fs::path folder = query(ec);
    if (ec || folder.empty())
        return false;
    out.setDirectory(String::fromUtf8(folder.string()), true);
    return true;
}
} // namespace

bool FilePath::currentDirectory(FilePath& out)
{
    // The lambda captures nothing and therefore converts to the plain function pointer that
    // systemFolder takes; it also settles which overload of current_path is meant.
    return systemFolder(out, [](std::error_code& ec) { return fs::current_path(ec); });
}

bool FilePath::tempDirectory(FilePath& out)
{
    // temp_directory_path reports an error when the folder it finds is not an existing directory,
    // and out then stays empty.
    return systemFolder(out, [](std::error_code& ec) { return fs::temp_directory_path(ec); });
}

// The maker's folder comes first and the subfolder goes inside it: "/x/" with maker folder M and
// subfolder "S" becomes "/x/M/S". Both joins add no separator themselves and rely on
// toString(true) ending with one. With withMaker false and an empty subFolder the path is
// unchanged.
void FilePath::makerFolder(FilePath& path, bool withMaker, std::u16string_view subFolder)
{
    if (withMaker)
        path.setDirectory(path.toString(true) + makerFolderName(), true);
    if (!subFolder.empty())
        path.setDirectory(path.toString(true) + std::u16string(subFolder), true);
}

} // namespace ZV::GP
