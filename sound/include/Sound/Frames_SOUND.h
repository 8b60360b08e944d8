#pragma once
// The byte layout of a stored item:
//
//   item header (40 bytes)   u64 size, u32 1, u32 'zvsh', u32 1, u32 0, GUID
//   class frames             the most-derived class's frame, nesting the
//                            frames of its bases down to the Item frame
//   child container          u32 1, u32 n, then n x (key, magic, class, item)
//
// A class frame is a 20-byte header (u64 size, u32 magic, u32 class id, u32 1)
// followed by the whole frame of the base class and then the class's own
// payload (u32 payload version 1, then its fields). Item and frame sizes count
// their own 8-byte field and are patched in when the enclosed data is done.

#include <cstdint>
#include <vector>

#include "Sound/Guid_SOUND.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class WriteContext;

// Four-character constants, first character in the high byte.
constexpr uint32_t kMagicZVSD = 0x5A565344;  // 'ZVSD', frame magic of every class here
constexpr uint32_t kItemTag = 0x7A767368;    // 'zvsh', the item header tag
constexpr uint32_t kItemClassId = 1;
constexpr uint32_t kFrameHeaderSize = 20;
constexpr uint32_t kItemHeaderSize = 40;

struct ItemHeader {
    bool valid = false;
    uint64_t size = 0;
    uint32_t version = 1;
    uint32_t reserved = 1;
    uint32_t flags = 0;
    Guid guid = Guid::create();
};

struct FrameHeader {
    uint64_t size = 0;
    uint32_t magic = 0;
    uint32_t classId = 0;
    uint32_t version = 1;

    // The same 20 bytes in the same order; false when the stream failed.
    bool write(GP::Stream& stream) const;
    bool read(GP::Stream& stream);

    bool isItemFrame() const { return magic == kMagicZVSD && classId == kItemClassId; }
    bool operator==(const FrameHeader&) const = default;
};

// The frame headers of one stored item, outermost (most-derived) first,
// ending with the Item frame's header.
using FrameHeaderChain = std::vector<FrameHeader>;

// Reads an item header. A tag other than 'zvsh' gives an invalid record and
// nothing after the tag is read; so does a stream that fails on the way.
ItemHeader readItemHeader(GP::Stream& stream);

// True when a valid item header starts at the stream position; the position
// is the same afterwards.
bool peekItemHeader(GP::Stream& stream);

// Reads 20 header bytes; a failed read leaves the stream's state failed.
FrameHeader readFrameHeader(GP::Stream& stream);

// Collects the frame headers of the item that starts at the stream position,
// stopping after the Item frame's header, at an invalid item header or when
// the stream fails. The position is unchanged afterwards.
FrameHeaderChain readFrameHeaderChain(GP::Stream& stream);

// Patches a u64 size placeholder when it goes out of scope: the size is the
// number of bytes written since construction, counting the placeholder when
// includesField is set (item and frame sizes) and not counting it otherwise
// (chunk byte counts).
class StreamSizePatcher {
public:
    // Remembers the position; the caller writes the placeholder next.
    explicit StreamSizePatcher(GP::Stream& stream);
    // Remembers the position and writes initialValue as the placeholder.
    StreamSizePatcher(GP::Stream& stream, uint64_t initialValue, bool includesField);
    virtual ~StreamSizePatcher();

    StreamSizePatcher(const StreamSizePatcher&) = delete;
    StreamSizePatcher& operator=(const StreamSizePatcher&) = delete;

protected:
    GP::Stream& stream_;
    int64_t start_;
    bool includesField_ = true;
};

// Writes a frame header with a patched size; the class writes its base frame
// and payload while this object lives.
class ItemFrameWriter : public StreamSizePatcher {
public:
    ItemFrameWriter(GP::Stream& stream, uint32_t magic, uint32_t classId);
    ~ItemFrameWriter() override = default;
};

// One instance per item class; it adds nothing but its type.
template <class T>
class ItemFrameWriterT : public ItemFrameWriter {
public:
    using ItemFrameWriter::ItemFrameWriter;
};

// Writes an item header with a patched size covering the whole item.
class ItemHeaderWriter : public StreamSizePatcher {
public:
    ItemHeaderWriter(GP::Stream& stream, const Guid& guid, WriteContext* context = nullptr);
    ~ItemHeaderWriter() override = default;
};

} // namespace ZV::SOUND
