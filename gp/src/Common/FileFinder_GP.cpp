/*
 * Walks a folder, and with the Recursive flag its subfolders, handing out one matching entry per
 * call. next() pulls raw entries from nextRaw(), which advances the directory iterator of the
 * current level, and filters them by a single file type or by a type group. depth_ selects the
 * slot in searches_ and unopened_, and folder_ must be the text of that same level, so descending
 * and leaveLevel() change them together. After close() the start folder is empty and next()
 * returns false.
 */
#include "System/FileFinder_GP.h"

#include <system_error>

#include "System/String_GP.h"
#include "System/FileType_GP.h"

namespace fs = std::filesystem;

namespace ZV::GP {

FileFinder::FileFinder(const FileType* filterType, const FilePath& folder, uint32_t flags)
    : flags_(flags), filterType_(filterType), searches_(kMaxLevels), unopened_(kMaxLevels, true),
      folder_(folder.toString(true))
{
    if (!folder_.empty() && folder_.back() != u'/' && !folder.isWindowsForm())
        folder_ += u'/';
    // A folder in the Windows form leaves startFolder_ empty, which makes nextRaw() end the search
    // at once.
    startFolder_ = folder.isWindowsForm() ? std::u16string() : folder_;
}

// The cast selects the file type overload; once groupMode_ is set, the null filterType_ is not
// consulted.
FileFinder::FileFinder(const FileTypeGroup* filterGroup, const FilePath& folder, uint32_t flags)
    : FileFinder(static_cast<const FileType*>(nullptr), folder, flags)
{
    groupMode_ = true;
    filterGroup_ = filterGroup;
}

FileFinder::~FileFinder() { close(); }

bool FileFinder::admitsEverything() const
{
    if (groupMode_)
        return filterGroup_ == FileType::builtinGroup(FileTypeGroup::AllFiles);
    return filterType_ == FileType::builtin(FileType::AllFiles);
}

bool FileFinder::admitsFoldersOnly() const
{
    return !groupMode_ && filterType_ == FileType::builtin(FileType::Directories);
}

bool FileFinder::admits(const FileType* type) const
{
    if (!type)
        return false;
    if (groupMode_)
        return filterGroup_ && filterGroup_->contains(type);
    return type == filterType_;
}

bool FileFinder::nextRaw(fs::directory_entry& entry)
{
    if (startFolder_.empty())
        return false; // a folder that has no native text cannot be listed
    std::error_code ec;
    auto& it = searches_[depth_];
    if (unopened_[depth_]) {
        unopened_[depth_] = false;
        it = fs::directory_iterator(String::toUtf8(folder_), ec);
        // A folder that cannot be opened gets the end iterator and counts as empty, so the walk
        // goes on with its parent.
        if (ec)
            it = fs::directory_iterator();
    } else if (it != fs::directory_iterator()) {
        it.increment(ec);
        if (ec)
            it = fs::directory_iterator();
    }
    if (it == fs::directory_iterator())
        return false;
    entry = *it;
    return true;
}

void FileFinder::leaveLevel()
{
    searches_[depth_] = fs::directory_iterator();
    unopened_[depth_] = true;
    --depth_;
    // Cut the folder back to its parent.
    folder_.pop_back();
    // "/a/b/" has become "/a/b"; its last slash is at index 2, so three characters stay: "/a/".
    folder_.resize(folder_.rfind(u'/') + 1);
}

bool FileFinder::next(FilePath& out, int32_t* depth)
{
    for (;;) {
        out.clear();
        fs::directory_entry entry;
        if (!nextRaw(entry)) {
            if (depth_ == 0)
                return false;
            leaveLevel();
            continue;
        }
        const std::u16string name = String::fromUtf8(entry.path().filename().string());
        if (name.empty() || name == u"." || name == u".." || name.front() == u'.')
            continue; // dot files are the hidden ones
        // Taken before any descent, so a subfolder reports the level of the folder that holds it,
        // 0 for the start folder.
        if (depth)
            *depth = depth_;

        std::error_code ec;
        const bool link = entry.is_symlink(ec);
        if (link && (flags_ & FollowShortcuts)) {
            if (!FilePath::resolveShortcut(folder_ + name, out, (flags_ & SilentShortcuts) != 0))
                continue; // a broken link
            if (out.kind() == FilePath::KindFile && !admitsFoldersOnly()) {
                FileType::ofPath(out);
                if (admitsEverything() || admits(out.fileType()))
                    return true;
            } else if (out.kind() == FilePath::KindDirectory && (admitsEverything() || admitsFoldersOnly())) {
                return true;
            }
            // A followed link to a folder may be reported but is not entered, so a link back to a
            // parent cannot make the walk loop.
            continue;
        }

        // A link that is not followed is an ordinary file entry: never descended.
        if (!link && entry.is_directory(ec)) {
            std::u16string sub = folder_ + name + u'/';
            // Folders below the last level are still reported, just not entered. After a descent
            // the next call lists the subfolder first; the parent's iterator waits in its own slot
            // for the remaining siblings.
            if ((flags_ & Recursive) && depth_ + 1 < kMaxLevels) {
                ++depth_;
                unopened_[depth_] = true;
                folder_ = sub;
            }
            if (admitsEverything() || admitsFoldersOnly()) {
                out.setDirectory(sub, true);
                return true;
            }
            continue;
        }

        if (admitsFoldersOnly())
            continue;
        out.setDirectory(folder_, true);
        out.setFileName(name, true);
        FileType::ofPath(out);
        if (admitsEverything() || admits(out.fileType()))
            return true;
    }
}

void FileFinder::close()
{
    for (int32_t level = depth_; level >= 0; --level) {
        searches_[level] = fs::directory_iterator();
        unopened_[level] = true;
    }
    depth_ = 0;
    folder_.clear();
    startFolder_.clear();
}

} // namespace ZV::GP
