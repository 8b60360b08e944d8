/*
 * Writes a tree of items to a stream and reads it back, either whole or with some frames or deeper
 * children passed over. Writing goes from writeItem to Container::write and back for each child,
 * and reading mirrors it through readItem, readChildren and Container::read. ReadContext carries
 * the current depth and the list of skipped items, which loadSkippedItem uses later to fill in
 * their frames. A result that does not count as success ends the walk, while the scope objects
 * still run the end hooks.
 */
#include "Sound/TreeIO_SOUND.h"

#include "Sound/Context_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "StreamOps_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

namespace {

// Runs a hook when the scope ends, on every path.
template <class F>
class AtExit {
public:
    explicit AtExit(F f) : f_(f) {}
    ~AtExit() { f_(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F f_;
};

// Counts one nesting level for as long as the scope lasts. Lowering the depth on every return path
// keeps siblings at the same depth, even after an early return.
class DepthScope {
public:
    explicit DepthScope(ReadContext& context) : context_(context)
    {
        context_.setCurrentDepth(context_.currentDepth() + 1);
    }
    ~DepthScope() { context_.setCurrentDepth(context_.currentDepth() - 1); }

private:
    ReadContext& context_;
};

} // namespace

// The children are written while the header writer is still alive, so the size it patches in
// covers the frames and the whole subtree.
Result writeItem(Item& item, GP::Stream& stream, WriteContext& context)
{
    item.onBeginWrite(stream, context);
    AtExit endWrite([&] { item.onEndWrite(stream, context); });
    // Declared after endWrite, so the size is patched before the end hook.
    ItemHeaderWriter header(stream, item.getGuid(), &context);
    if (!stream.isGood())
        return Result::StreamFailed;
    // The frames of an unread item were never loaded, so writing it would store default values in
    // place of the real content.
    if (item.isUnread())
        return Result::UnreadItem;
    Result r = item.writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    return writeChildren(item, stream, context);
}

// The result is held back until the end hook has run, so the two hooks stay paired on failure too.
Result writeChildren(Item& item, GP::Stream& stream, WriteContext& context)
{
    item.onBeginWriteChildren(stream, context);
    Result r = item.children().write(stream, context);
    item.onEndWriteChildren(stream, context);
    return r;
}

// Stores version 1, the count, then key, magic, class id and item for each child. An empty
// container therefore takes eight bytes. A failing child ends the loop with the earlier children
// already in the stream.
Result Container::write(GP::Stream& stream, WriteContext& context) const
{
    stream.writeUInt32(1);
    stream.writeUInt32(count());
    if (!stream.isGood())
        return Result::StreamFailed;
    for (const auto& [key, child] : entries_) {
        stream.writeUInt32(key);
        stream.writeUInt32(child->getMagic());
        stream.writeUInt32(child->getClassId());
        if (!stream.isGood())
            return Result::StreamFailed;
        Result r = writeItem(*child, stream, context);
        if (!r.succeeded())
            return r;
    }
    return Result::Ok;
}

// Entered at depth 0 with a maximum depth of 1, this reads the item's own frames and returns
// DepthLimited, because DepthScope has raised the depth to 1 by the time of the test. A maximum of
// 2 also reads its direct children.
Result readItem(Item& item, GP::Stream& stream, ReadContext& context)
{
    item.onBeginRead(stream, context);
    AtExit endRead([&] { item.onEndRead(stream, context); });

    // Bounds the recursion, so deeply nested input cannot exhaust the call stack. The end hook is
    // already armed and still runs.
    if (context.currentDepth() >= kMaxNestingDepth)
        return Result::StreamFailed;

    // The stored item size counts from the first header byte, so the position must be taken before
    // the header is read.
    const int64_t start = StreamOps::tell(stream);
    const ItemHeader header = readItemHeader(stream);
    if (!header.valid)
        return stream.isGood() ? Result::InvalidItemHeader : Result::StreamFailed;
    item.setGuid(header.guid);

    DepthScope depth(context);

    if (context.shouldRead(item)) {
        Result r = item.readFrames(stream, context);
        if (!r.succeeded())
            return r;
    } else {
        // Taken before the frame header, because loadSkippedItem seeks back here and readFrames
        // expects to start at that header.
        const int64_t framesAt = StreamOps::tell(stream);
        FrameHeader outer;
        if (!outer.read(stream))
            return Result::FrameHeaderFailed;
        // The frame size includes its own header. A smaller value would make the unsigned
        // subtraction below wrap to a huge skip; a 24-byte frame with a 20-byte header leaves 4
        // bytes to skip.
        if (outer.size < kFrameHeaderSize)
            return Result::StreamFailed;
        const uint64_t skip = outer.size - kFrameHeaderSize;
        const auto left = StreamOps::bytesRemaining(stream);
        if (left && skip > *left)
            return Result::StreamFailed;
        StreamOps::seekRelative(stream, int64_t(skip));
        if (!stream.isGood())
            return Result::StreamFailed;
        item.setUnread(true);
        context.recordSkippedItem(&item, uint64_t(framesAt), skip, header, context.currentDepth());
    }

    if (context.currentDepth() >= context.maximumDepth()) {
        // Children stay unread: go to the item's end.
        if (start < 0 || header.size < kItemHeaderSize)
            return Result::StreamFailed;
        const int64_t end = start + int64_t(header.size);
        const int64_t here = StreamOps::tell(stream);
        // An end before the current position contradicts the frames just passed, and seeking there
        // would read the same bytes again.
        if (end < here)
            return Result::StreamFailed;
        const auto left = StreamOps::bytesRemaining(stream);
        if (left && uint64_t(end - here) > *left)
            return Result::StreamFailed;
        // Leaves the stream just after this item, where a following sibling's key would start.
        StreamOps::seekAbsolute(stream, end);
        return stream.isGood() ? Result::DepthLimited : Result::StreamFailed;
    }
    return readChildren(item, stream, context);
}

// Parent links are set only after the whole list has been read. On failure the list is emptied, so
// the item never keeps a partly read set of children.
Result readChildren(Item& item, GP::Stream& stream, ReadContext& context)
{
    item.onBeginReadChildren(stream, context);
    Result r = item.children_.read(stream, context);
    if (r.succeeded()) {
        for (uint32_t i = 0; i < item.children_.count(); ++i)
            item.children_.itemAt(i)->parent_ = &item;
    } else {
        item.children_.clear();
    }
    item.onEndReadChildren(stream, context);
    return r;
}

Result Container::read(GP::Stream& stream, ReadContext& context)
{
    clear();
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    if (version != 1)
        return Result::UnsupportedVersion;
    const uint32_t n = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    ItemFactory* factory = getItemFactory();
    // The stored count only bounds the loop and reserves nothing, so a count larger than the data
    // ends in a stream failure.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t key = stream.readUInt32();
        const uint32_t magic = stream.readUInt32();
        const uint32_t classId = stream.readUInt32();
        if (!stream.isGood())
            return Result::StreamFailed;
        // Tested inside the loop, so an empty container can be read without a factory.
        if (!factory)
            return Result::UnknownClass;
        ItemPtr child = factory->createItem(classId, magic);
        if (!child) {
            // The factory does not know this class, so a generic item is built from the frame
            // headers. Reading the chain leaves the position alone, and readItem can still start
            // at the item header.
            const FrameHeaderChain chain = readFrameHeaderChain(stream);
            child = factory->createGenericItem(chain);
            if (!child)
                return Result::UnknownClass;
        }
        // A constructor may have made default children; the stored ones
        // replace them.
        child->children().clear();
        Result r = readItem(*child, stream, context);
        if (!r.succeeded())
            return r;
        // A repeated key keeps the first child; the later one is dropped.
        insert(key, child);
    }
    return Result::Ok;
}

// Loads frames that an earlier read skipped, down to the given number of levels: 0 handles this
// item alone, 1 adds its direct children. Items already read are only walked through. Only
// children already in the tree are visited; no child container is read here.
Result loadSkippedItem(Item& item, GP::Stream& stream, ReadContext& context, uint32_t depth)
{
    bool read = false;
    if (item.isUnread()) {
        const SkippedItem* entry = context.findSkippedItem(&item);
        if (!entry)
            return Result::NoSkippedRange;
        // Restores the depth recorded at the skip, so shouldRead is asked at the same depth as the
        // first time. If it declines again, the item stays unread but its children are still
        // visited.
        context.setCurrentDepth(entry->depth);
        context.setMaximumDepth(depth);
        read = context.shouldRead(item);
        if (read) {
            item.onBeginRead(stream, context);
            StreamOps::seekAbsolute(stream, int64_t(entry->position));
            Result r = item.readFrames(stream, context);
            if (!r.succeeded()) {
                item.onEndRead(stream, context);
                return r;
            }
            item.setUnread(false);
        }
    }
    if (depth > 0) {
        item.onBeginReadChildren(stream, context);
        for (uint32_t i = 0; i < item.getNumChildren(); ++i) {
            Result r = loadSkippedItem(*item.getChildAt(i), stream, context, depth - 1);
            if (!r.succeeded()) {
                item.onEndReadChildren(stream, context);
                if (read)
                    item.onEndRead(stream, context);
                return r;
            }
        }
        item.onEndReadChildren(stream, context);
    }
    if (read)
        item.onEndRead(stream, context);
    return Result::Ok;
}

} // namespace ZV::SOUND
