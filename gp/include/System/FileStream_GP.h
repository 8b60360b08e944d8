#pragma once
// ZV::GP::FileStream: the owning typed stream over a file. A path with a sub
// path names an item inside a container file, and the stream then reads and
// writes that item; any other path is a plain file.
//
//   ZV::GP::FileStream s;
//   if (s.open(path, IStorage::ModeRead, FileStorage::LockNone)) {
//       uint32_t version = s.readUInt32();
//       ...
//   }
//
// Mode and lock values are those of FileStorage. A stream starts in byte
// order 1 with its storages closed, and can be reopened after close.
#include "System/FileContainer_GP.h"
#include "System/FileStorage_GP.h"
#include "System/Stream_GP.h"

namespace ZV::GP {

namespace Detail {
// Constructed before the stream base so that the stream can point at it.
struct FileStorageHolder {
    FileStorage fileStorage_;
    FileContainerItemStorage itemStorage_;
};
} // namespace Detail

template <class T>
class FileStreamBase : private Detail::FileStorageHolder, public T {
public:
    FileStreamBase() : T(&this->fileStorage_) {}
    ~FileStreamBase() override { close(); }

    bool open(const FilePath& path, int32_t mode, int32_t lock)
    {
        close();
        if (path.kind() == FilePath::KindFile && !path.subPath().empty()) {
            this->setStorage(&this->itemStorage_);
            return this->itemStorage_.open(path, mode, lock);
        }
        this->setStorage(&this->fileStorage_);
        return this->fileStorage_.open(path, mode, lock);
    }
    void close()
    {
        if (this->itemStorage_.isOpen())
            this->itemStorage_.close();
        else
            this->fileStorage_.close();
    }

    FileStorage& fileStorage() { return this->fileStorage_; }
    FileContainerItemStorage& itemStorage() { return this->itemStorage_; }
};

class FileStream : public FileStreamBase<Stream> {
public:
    FileStream();
    ~FileStream() override;
};

} // namespace ZV::GP
