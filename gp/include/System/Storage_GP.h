#pragma once
// ZV::GP storages: positioned byte sequences beneath the typed streams.
//
// Every binary format of the system reads and writes through one IStorage.
// Storages stack: a RangeLimitingStorage shows a window of another storage, a
// ZLibStorage compresses into or out of another one, file and container
// storages implement the same interface over files.
//
// Storages never throw and never report errors by return codes. Every failure
// shows in the state (StateFailed); reads and writes then transfer nothing
// until a seek from the beginning or the end clears it (where the storage can
// recover). Callers do a run of reads or writes and test the state once.
//
// A storage belongs to one thread at a time; it has no locks.

#include <cstddef>
#include <cstdint>

namespace ZV::GP {

class IStorage {
public:
    // How a storage was opened. The mode is recorded but not enforced: a
    // storage reads and writes whatever its state allows.
    enum OpenMode : std::int32_t {
        ModeClosed = 0,
        ModeRead = 1,
        ModeWrite = 2,
        ModeReadWrite = 3,
    };

    enum State : std::int32_t {
        StateClosed = 0,
        StateGood = 1,
        StateEnd = 2,     // the position stands at the end of the data
        StateFailed = 3,
    };

    enum SeekOrigin : std::int32_t {
        SeekBegin = 0,
        SeekCurrent = 1,
        SeekEnd = 2,
    };

    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    // Concrete storages close themselves (and free what they own) here.
    virtual ~IStorage();

    virtual bool isOpen() const;

    // Copies up to count bytes at the position into buffer and advances the
    // position. Returns the bytes copied; 0 when refused by the state.
    virtual std::size_t read(void* buffer, std::size_t count) = 0;

    // Stores count bytes at the position and advances it. Returns the bytes
    // stored; 0 when refused by the state.
    virtual std::size_t write(const void* buffer, std::size_t count) = 0;

    // The position truncated to 32 bits.
    virtual std::int32_t tell() const;

    // The position; -1 when the storage is not open.
    virtual std::int64_t tell64() const = 0;

    // Sign-extends the offset and seeks with seek64.
    virtual void seek(std::int32_t offset, std::int32_t origin);

    // Moves the position. Success or failure shows only in the state.
    virtual void seek64(std::int64_t offset, std::int32_t origin) = 0;

    std::int32_t mode() const { return mode_; }
    std::int32_t state() const { return state_; }

    // Good means reads and writes are allowed: state 1 or 2.
    bool isGood() const { return state_ == StateGood || state_ == StateEnd; }

    // Records a failure seen by a reader above the storage (for example a
    // string whose stored length runs past the data), so that the caller's
    // state test sees it. Does nothing on a closed storage.
    void markFailed()
    {
        if (state_ != StateClosed)
            state_ = StateFailed;
    }

protected:
    void setMode(std::int32_t mode) { mode_ = mode; }
    void setState(std::int32_t state) { state_ = state; }

private:
    std::int32_t mode_ = ModeClosed;
    std::int32_t state_ = StateClosed;
};

} // namespace ZV::GP
