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
    ~FileStreamBase() override { closeBase(); }

    FileStorage& fileStorage() { return this->fileStorage_; }
    FileContainerItemStorage& itemStorage() { return this->itemStorage_; }

protected:
    // Opens the item storage for a path with a sub path, else the file
    // storage; answers the storage it tried, and whether it opened.
    IStorage* openBase(const FilePath& path, int32_t mode, int32_t lock, bool& opened)
    {
        closeBase();
        if (path.kind() == FilePath::KindFile && !path.subPath().empty()) {
            opened = this->itemStorage_.open(path, mode, lock);
            return &this->itemStorage_;
        }
        opened = this->fileStorage_.open(path, mode, lock);
        return &this->fileStorage_;
    }
    void closeBase()
    {
        if (this->itemStorage_.isOpen())
            this->itemStorage_.close();
        else
            this->fileStorage_.close();
    }
};

class FileStream : public FileStreamBase<Stream> {
public:
    FileStream();
    ~FileStream() override;

    bool open(const FilePath& path, int32_t mode, int32_t lock)
    {
        bool opened = false;
        setStorage(openBase(path, mode, lock, opened));
        return opened;
    }
    void close() { closeBase(); }
};

} // namespace ZV::GP
