#pragma once
// GenericItem<T>: a stored item whose most-derived class is unknown, read
// through the nearest known base class T.
//
// On disk the item's frames are the headers of the foreign classes F(1)
// (outermost) to F(m), then T's whole frame, then the own bytes of F(m) up to
// F(1). T reads and writes its frame as usual; the foreign headers are kept
// as stored and the foreign own bytes as one block. On writing, the headers
// go out again around T's frame and each foreign size is patched to its new
// length, so the file stays consistent when T's frame changes length.

#include <cstdint>
#include <string>
#include <vector>

#include "Sound/Context_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

namespace GenericFrames {

// Index of T's header (magic 'ZVSD', T's class id) in the chain, after
// checking that the chain ends with the Item frame's header and that every
// foreign frame encloses the frame inside it. Result 3 for a chain without
// T's or the Item header, 8 for sizes that do not nest.
Result locateOwnFrame(const FrameHeaderChain& chain, uint32_t ownClassId, size_t& ownIndex);

// Reads the foreign headers in front of T's frame and returns how many
// foreign own bytes follow T's frame.
Result readForeignHeaders(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                          uint64_t& retainedLength);

// Reads exactly count bytes, refusing counts beyond what the stream holds
// before anything is allocated for them.
Result readRetainedBytes(GP::Stream& stream, uint64_t count, std::vector<uint8_t>& bytes);

// Writes the foreign headers as stored and remembers where each began.
Result writeForeignHeaders(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                           std::vector<int64_t>& starts);

// Writes each foreign frame's own bytes from the innermost outwards and
// patches that frame's size to its new length.
Result writeRetainedBytes(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                          const std::vector<uint8_t>& bytes, const std::vector<int64_t>& starts);

} // namespace GenericFrames

template <class T>
class GenericItem : public T {
public:
    // T's defaults and a copy of the chain; nothing retained.
    explicit GenericItem(const FrameHeaderChain& chain) : chain_(chain) {}
    GenericItem(const GenericItem& other)
        : T(other), chain_(other.chain_), retained_(other.retained_) {}

    uint32_t getMagic() const override { return chain_.empty() ? 0 : chain_.front().magic; }
    uint32_t getClassId() const override { return chain_.empty() ? 0 : chain_.front().classId; }

    const std::u16string& getTypeName() const override
    {
        static const std::u16string name = u"Generic" + T::getTypeName();
        return name;
    }

    bool isKindOf(uint32_t classId, uint32_t magic) const override
    {
        if (!chain_.empty() && chain_.front().classId == classId && chain_.front().magic == magic)
            return true;
        return T::isKindOf(classId, magic);
    }

    ItemPtr clone() const override { return ItemPtr(new GenericItem(*this)); }

    void writeProperties(ItemProperties& properties) const override
    {
        properties.appendUInt("generic-item-size", uint32_t(retained_.size()));
        T::writeProperties(properties);
    }

    Result readFrames(GP::Stream& stream, ReadContext& context) override
    {
        size_t own = 0;
        Result r = GenericFrames::locateOwnFrame(chain_, T::kClassId, own);
        if (!r.succeeded())
            return r;
        uint64_t retainedLength = 0;
        r = GenericFrames::readForeignHeaders(stream, chain_, own, retainedLength);
        if (!r.succeeded())
            return r;
        r = T::readFrames(stream, context);
        if (!r.succeeded())
            return r;
        return GenericFrames::readRetainedBytes(stream, retainedLength, retained_);
    }

    Result writeFrames(GP::Stream& stream, WriteContext& context) const override
    {
        size_t own = 0;
        Result r = GenericFrames::locateOwnFrame(chain_, T::kClassId, own);
        if (!r.succeeded())
            return r;
        std::vector<int64_t> starts;
        r = GenericFrames::writeForeignHeaders(stream, chain_, own, starts);
        if (!r.succeeded())
            return r;
        r = T::writeFrames(stream, context);
        if (!r.succeeded())
            return r;
        return GenericFrames::writeRetainedBytes(stream, chain_, own, retained_, starts);
    }

    const FrameHeaderChain& headerChain() const { return chain_; }
    const std::vector<uint8_t>& retainedBytes() const { return retained_; }
    std::vector<uint8_t>& retainedBytes() { return retained_; }

private:
    FrameHeaderChain chain_;
    std::vector<uint8_t> retained_;
};

} // namespace ZV::SOUND
