#include "Sound/SubtreeItem_SOUND.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "FrameIO_SOUND.h"
#include "Sound/Context_SOUND.h"
#include "Sound/FastLZ_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "StreamOps_SOUND.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

namespace {

ItemPtr makeHiddenRoot()
{
    ItemFactory* factory = getItemFactory();
    ItemPtr root = factory ? factory->createItem(Item::kClassId, kMagicZVSD) : nullptr;
    return root ? std::move(root) : ItemPtr(new Item());
}

// Moves every child of from under to, keeping the keys.
bool moveAllChildren(Item& from, Item& to)
{
    const uint32_t n = from.getNumChildren();
    for (uint32_t i = 0; i < n; ++i) {
        Item* child = from.getChildAt(0);
        if (!child)
            return false;
        const uint32_t key = from.getChildKey(child);
        ItemPtr hand;
        if (!child->moveTo(&to, hand)) {
            // A refused move leaves the child detached in hand: put it back.
            if (hand)
                from.insertChildAtKey(hand, key);
            return false;
        }
    }
    return true;
}

// No FastLZ block decodes to more than 255 bytes per input byte (a level-2
// long match with its run of 255 length bytes comes closest), so a stored
// unpacked size beyond that is damage; refusing it keeps a crafted size from
// allocating gigabytes.
constexpr uint64_t kMaxExpansion = 255;

// Packed trees may nest, and each level's unpacked bytes stay in memory
// while the level inside it is read. The bytes unpacked along one path of a
// read are limited, so a small crafted file cannot unfold into gigabytes.
constexpr uint64_t kUnpackBudget = uint64_t(256) << 20;

// The context of a hidden tree's read carries what is left of the budget.
class HiddenTreeContext : public ReadContext {
public:
    explicit HiddenTreeContext(uint64_t budget) : unpackBudget(budget) {}
    const uint64_t unpackBudget;
};

uint64_t unpackBudgetOf(const ReadContext& context)
{
    auto* hidden = dynamic_cast<const HiddenTreeContext*>(&context);
    return hidden ? hidden->unpackBudget : kUnpackBudget;
}

// The hidden tree is read whole: a class filter or depth limit of the outer
// read would leave hidden items unread or cut off, and hidden items are out
// of reach of the later loading of skipped items, so they would be lost on
// the next save. The nesting depth is carried over to keep the overall
// nesting bound, and the listeners still follow the walk.
Result readHiddenTree(Item& hiddenRoot, GP::Stream& stream, const ReadContext& outer,
                      uint64_t budget)
{
    HiddenTreeContext context(budget);
    context.setCurrentDepth(outer.currentDepth());
    context.streamListener = outer.streamListener;
    context.itemListener = outer.itemListener;
    return readItem(hiddenRoot, stream, context);
}

} // namespace

SubtreeItem::SubtreeItem() : hiddenRoot_(makeHiddenRoot()) {}

SubtreeItem::SubtreeItem(const SubtreeItem& other)
    : ItemClass(other),
      hiddenRoot_(other.hiddenRoot_->clone()),
      packed_(other.packed_),
      packedBytes_(other.packedBytes_),
      unpackedSize_(other.unpackedSize_),
      packedSize_(other.packedSize_)
{
    if (!hiddenRoot_)
        hiddenRoot_ = makeHiddenRoot();
}

SubtreeItem::~SubtreeItem() = default;

void SubtreeItem::writeProperties(ItemProperties& properties) const
{
    hiddenRoot_->writeProperties(properties);
    properties.appendUInt("num-hidden-items", hiddenRoot_->getNumChildren());
}

void SubtreeItem::readProperties(const ItemProperties& properties)
{
    hiddenRoot_->readProperties(properties);
}

bool SubtreeItem::hideChildren()
{
    return moveAllChildren(*this, *hiddenRoot_);
}

bool SubtreeItem::unhideChildren()
{
    return moveAllChildren(*hiddenRoot_, *this);
}

bool SubtreeItem::setPacked(bool packed)
{
    if (!packed && hasPackedBytes())
        return false;
    packed_ = packed;
    return true;
}

bool SubtreeItem::unpackOnRead(const ReadContext&) const
{
    return true;
}

size_t SubtreeItem::compress(const uint8_t* input, size_t length, uint8_t* output,
                             size_t capacity) const
{
    return FastLZ::compress(input, length, output, capacity);
}

size_t SubtreeItem::decompress(const uint8_t* input, size_t length, uint8_t* output,
                               size_t capacity) const
{
    return FastLZ::decompress(input, length, output, capacity);
}

Item* SubtreeItem::getHiddenItem(uint32_t position) const
{
    return hiddenRoot_->getChildAt(position);
}

uint32_t SubtreeItem::getNumHiddenItems() const
{
    return hiddenRoot_->getNumChildren();
}

void SubtreeItem::releasePackedBytes()
{
    packedBytes_.clear();
    packedBytes_.shrink_to_fit();
    unpackedSize_ = 0;
    packedSize_ = 0;
}

Result SubtreeItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<SubtreeItem> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt8(packed_ ? 1 : 0);
    if (!packed_)
        return writeItem(*hiddenRoot_, stream, context);
    if (hasPackedBytes()) {
        stream.writeUInt32(unpackedSize_);
        stream.writeUInt32(packedSize_);
        stream.writeBytes(packedBytes_.data(), packedBytes_.size());
        return stream.isGood() ? Result::Ok : Result::StreamFailed;
    }
    return writePacked(stream, context);
}

Result SubtreeItem::writePacked(GP::Stream& stream, WriteContext& context) const
{
    GP::MemoryStream tree;
    if (!tree.memoryStorage().openWithGrowthFactor(GP::IStorage::ModeReadWrite, 1024, 1.0f))
        return Result::StreamFailed;
    Result r = writeItem(*hiddenRoot_, tree, context);
    if (!r.succeeded())
        return r;
    if (!tree.isGood())
        return Result::StreamFailed;
    const int64_t length = tree.memoryStorage().tell64();
    if (length <= 0 || uint64_t(length) > 0xFFFFFFFFu)
        return Result::StreamFailed;
    const size_t unpacked = size_t(length);
    // At least 5% more than the input, and never less than all-literal
    // output needs, so compression cannot run out of room.
    size_t capacity = size_t(std::floor(float(unpacked) * 1.05f));
    capacity = std::max(capacity, FastLZ::maxCompressedSize(unpacked));
    std::vector<uint8_t> out(capacity);
    const size_t packed = compress(tree.memoryStorage().data(), unpacked, out.data(), out.size());
    if (packed == 0 || packed > 0xFFFFFFFFu)
        return Result::StreamFailed;
    stream.writeUInt32(uint32_t(unpacked));
    stream.writeUInt32(uint32_t(packed));
    stream.writeBytes(out.data(), packed);
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

Result SubtreeItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint8_t flag = stream.readUInt8();
    if (!stream.isGood())
        return Result::StreamFailed;
    packed_ = flag != 0;
    if (!packed_)
        return readHiddenTree(*hiddenRoot_, stream, context, unpackBudgetOf(context));
    return readPacked(stream, context);
}

Result SubtreeItem::readPacked(GP::Stream& stream, ReadContext& context)
{
    const uint32_t unpacked = stream.readUInt32();
    const uint32_t packed = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    releasePackedBytes();
    std::vector<uint8_t> bytes;
    if (!StreamOps::readExactly(stream, packed, bytes))
        return Result::StreamFailed;
    packedBytes_ = std::move(bytes);
    unpackedSize_ = unpacked;
    packedSize_ = packed;
    if (unpackOnRead(context))
        return unpack(context);
    return Result::Ok;
}

Result SubtreeItem::unpack(ReadContext& context)
{
    if (!hasPackedBytes())
        return Result::StreamFailed;
    if (uint64_t(unpackedSize_) > uint64_t(packedSize_) * kMaxExpansion)
        return Result::UnpackSizeMismatch;
    const uint64_t budget = unpackBudgetOf(context);
    if (unpackedSize_ > budget)
        return Result::StreamFailed;  // refused like a buffer that cannot be had
    std::vector<uint8_t> tree;
    try {
        tree.resize(unpackedSize_);
    } catch (const std::bad_alloc&) {
        return Result::StreamFailed;
    }
    const size_t n = decompress(packedBytes_.data(), packedBytes_.size(), tree.data(), tree.size());
    if (n != unpackedSize_ || n == 0)
        return Result::UnpackSizeMismatch;
    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, tree.data(), tree.size());
    Result r = readHiddenTree(*hiddenRoot_, in, context, budget - unpackedSize_);
    if (r.succeeded())
        releasePackedBytes();
    return r;
}

PresetContentItem::PresetContentItem()
{
    setPackedFlag(false);
}

bool PresetContentItem::setPacked(bool packed)
{
    if (!SubtreeItem::setPacked(packed))
        return false;
    return packed ? hideChildren() : unhideChildren();
}

bool PresetContentItem::unpackOnRead(const ReadContext&) const
{
    return false;
}

Result PresetContentItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<PresetContentItem> frame(stream, kMagicZVSD, kClassId);
    Result r = SubtreeItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt8(contentFlag_);
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

Result PresetContentItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<SubtreeItem>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint8_t flag = stream.readUInt8();
    if (!stream.isGood())
        return Result::StreamFailed;
    contentFlag_ = flag;
    // With a nonzero flag the packed bytes are in a form this system keeps
    // as they are; they go back out unchanged.
    if (isPacked() && contentFlag_ == 0) {
        r = unpack(context);
        if (!r.succeeded())
            return r;
    }
    return Result::Ok;
}

} // namespace ZV::SOUND
