#pragma once
// File times and attribute bits of one directory entry, as the file-information
// query of the foundation needs them.
#include <cstdint>
#include <string>

namespace ZV::Platform {

struct FileStatus {
    int64_t createdMicros = 0;   // microseconds since 1970-01-01 UTC
    int64_t modifiedMicros = 0;
    int64_t accessedMicros = 0;
    uint64_t sizeBytes = 0;
    bool directory = false;
    bool readOnly = false;       // the owner may not write
};

// Queries the entry at the UTF-8 path (following symbolic links). Where the
// file system keeps no birth time, the creation time is the status-change time.
bool queryFileStatus(const std::string& path, FileStatus& out);

} // namespace ZV::Platform
