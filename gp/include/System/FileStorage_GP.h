#pragma once
// ZV::GP::FileStorage: the storage over one file, addressed by a FilePath.
// Every file stream reads and writes through one, and each part file of a
// multi-part container is one.
//
// Modes: 1 read ("rb"); 2 write ("wb", only for a typed file path; the file
// is created when missing); 3 read and write ("r+b", a missing file is created
// empty first). Locks: 0 none; 1 an exclusive whole-file lock that fails at
// once when someone else holds one; 2 the same lock, waiting until granted.
// A file that cannot be opened or locked leaves the storage failed (state 3).
#include <cstdint>
#include <cstdio>

#include "System/FilePath_GP.h"
#include "System/Storage_GP.h"

namespace ZV::GP {

class FileStorage : public IStorage {
public:
    enum : int32_t { LockNone = 0, LockOrFail = 1, LockAndWait = 2 };

    FileStorage() = default;
    ~FileStorage() override;

    bool open(const FilePath& path, int32_t mode, int32_t lock);
    void close();
    void flush();
    // Queried anew when the storage was opened for writing.
    uint64_t size();
    const FilePath& path() const { return path_; }

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

private:
    enum class LastOp { None, Read, Write };
    void querySize();
    void switchTo(LastOp op);

    FilePath path_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    bool locked_ = false;
    LastOp last_ = LastOp::None;
};

} // namespace ZV::GP
