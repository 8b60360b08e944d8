#pragma once
// ZV::GP::FileFinder walks the entries of one folder, and optionally of every
// folder below it (depth first), handing them out one at a time as FilePath
// objects that already carry their file type. It filters by one file type or
// one group and can follow shortcuts (symbolic links) to their targets.
// Hidden entries (names beginning with '.') are never returned. Within a
// folder the order is the order in which the system lists the entries.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "System/FilePath_GP.h"

namespace ZV::GP {

class FileType;
class FileTypeGroup;

class FileFinder {
public:
    enum : uint32_t { Recursive = 0x1, FollowShortcuts = 0x2, SilentShortcuts = 0x4 };
    static constexpr int32_t kMaxLevels = 100;

    FileFinder(const FileType* filterType, const FilePath& folder, uint32_t flags);
    // Filters by a group instead of a type; the All Files group admits everything.
    FileFinder(const FileTypeGroup* filterGroup, const FilePath& folder, uint32_t flags);
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // The next admitted entry; false when the walk is over. depth, when given,
    // receives the level of the entry (0 is the starting folder).
    bool next(FilePath& out, int32_t* depth = nullptr);
    void close();

private:
    bool admitsEverything() const;
    bool admitsFoldersOnly() const;
    bool admits(const FileType* type) const;
    bool nextRaw(std::filesystem::directory_entry& entry);
    void leaveLevel();

    uint32_t flags_;
    bool groupMode_ = false;
    const FileType* filterType_ = nullptr;
    const FileTypeGroup* filterGroup_ = nullptr;
    int32_t depth_ = 0;
    std::vector<std::filesystem::directory_iterator> searches_;
    std::vector<bool> unopened_;
    std::u16string folder_;
    std::u16string startFolder_;
};

} // namespace ZV::GP
