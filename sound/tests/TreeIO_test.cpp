// Writing and reading whole item trees: round trips, hook order, partial
// reads, skipped items and the error codes of the walk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sound/Context_SOUND.h"
#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/GenericItem_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/Stream_GP.h"
#include "TestStreams.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// The walk tests store items of many class ids with made-up payloads; this
// factory knows only Item and ExtendedItem, so every other class is carried
// as a generic item whatever the real class's layout is.
class WalkFactory : public ItemFactory {
public:
    // Matches on class id and magic together; other pairs are left to the base factory.
    ItemPtr createItem(uint32_t classId, uint32_t magic) override
    {
        if (classId == ExtendedItem::kClassId && magic == kMagicZVSD)
            return ItemPtr(new ExtendedItem());
        return ItemFactory::createItem(classId, magic);
    }
    // Goes by the whole frame chain, not just the outermost class. A stored class 101 built over
    // ExtendedItem therefore becomes a generic item that is still an ExtendedItem, while one
    // directly over Item gets the base factory's generic item.
    ItemPtr createGenericItem(const FrameHeaderChain& chain) override
    {
        if (chainContainsClass(chain, ExtendedItem::kClassId))
            return ItemPtr(new GenericItem<ExtendedItem>(chain));
        return ItemFactory::createGenericItem(chain);
    }
};

WalkFactory* walkFactory()
{
    // A function-local static lives until the program ends, so the pointer stays valid for every
    // test that installs it.
    static WalkFactory factory;
    return &factory;
}

// Installs a factory for one scope and puts the previous one back in the destructor, which also
// runs when a failed ASSERT leaves the test early. Without it the global factory would leak into
// later tests.
class FactoryScope {
public:
    // The old factory is read in the initializer list, before the body replaces it.
    explicit FactoryScope(ItemFactory* f) : saved_(getItemFactory()) { setItemFactory(f); }
    ~FactoryScope() { setItemFactory(saved_); }

private:
    ItemFactory* saved_;
};

// Returns whatever reached the stream, even when the expected result is an error. The check is an
// EXPECT because ASSERT macros can only be used in functions that return void.
Bytes write(Item& root, Result expected = Result::Ok, WriteContext* context = nullptr)
{
    auto s = writable();
    WriteContext own;
    EXPECT_EQ(writeItem(root, *s, context ? *context : own), expected);
    return written(*s);
}

// A three-level tree: root, two extended children, grandchildren below one.
ItemPtr threeLevels()
{
    // Keys are inserted out of numeric order on purpose (4 before 1, 2 before 0), so a test can
    // tell stored order from key order. The tree has five items in all.
    ItemPtr root(new Item());
    ItemPtr a(new ExtendedItem());
    ItemPtr b(new ExtendedItem());
    ItemPtr a1(new Item());
    ItemPtr a2(new ExtendedItem());
    EXPECT_TRUE(a->insertChildAtKey(a1, 4));
    EXPECT_TRUE(a->insertChildAtKey(a2, 1));
    EXPECT_TRUE(root->insertChildAtKey(a, 2));
    EXPECT_TRUE(root->insertChildAtKey(b, 0));
    return root;
}

// Frames of a stored class over ExtendedItem with n own bytes: how presets
// and other classes built on ExtendedItem lie on disk.
Bytes overExtended(uint32_t classId, size_t own)
{
    Bytes f;
    // A frame size includes its own 20-byte header and all nested frames. The inner 52 is 20 for
    // the ExtendedItem header, 24 for the Item frame and 8 for the two words behind it. With 5 own
    // bytes the outer size is 20 + 52 + 4 + 5 = 81.
    frameHeader(f, 20 + 52 + 4 + own, kMagicZVSD, classId);
    frameHeader(f, 52, kMagicZVSD, ExtendedItem::kClassId);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    u32(f, 1);
    u32(f, 0);
    u32(f, 1);  // the class's own payload version
    // The filler depends on class id and position (class 101 gives 101, 102, 103 and so on), so
    // payloads that get mixed up between classes show in a byte comparison.
    for (size_t i = 0; i < own; ++i)
        u8(f, uint8_t(classId + i));
    return f;
}

// Frames of a stored class directly over Item.
Bytes overItem(uint32_t classId, size_t own)
{
    Bytes f;
    // With 10 own bytes this is 20 + 24 + 4 + 10 = 58.
    frameHeader(f, 20 + 24 + 4 + own, kMagicZVSD, classId);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    u32(f, 1);
    for (size_t i = 0; i < own; ++i)
        u8(f, uint8_t(classId + i));
    return f;
}

// root (Item) -> bank container (102) -> bank (100) -> two presets (101),
// each with a sound-info item (108) and a chunk (109).
Bytes libraryFile()
{
    // The argument lengthens both the preset's payload and its sound-info payload by n bytes, so
    // the two presets differ in size and a skip that assumed equal lengths would land in the wrong
    // place.
    auto preset = [](uint32_t n) {
        Bytes kids = childEntry(0, kMagicZVSD, 108, storedItem(overItem(108, 10 + n)));
        const Bytes chunk = childEntry(1, kMagicZVSD, 109, storedItem(overItem(109, 3)));
        kids.insert(kids.end(), chunk.begin(), chunk.end());
        return storedItem(overExtended(101, 5 + n), 2, kids);
    };
    Bytes presets = childEntry(0, kMagicZVSD, 101, preset(0));
    const Bytes second = childEntry(1, kMagicZVSD, 101, preset(1));
    presets.insert(presets.end(), second.begin(), second.end());
    // Built from the inside out, because each stored item and frame begins with its total size.
    // The result has nine items: root, 102, 100 and two groups of 101, 108 and 109.
    const Bytes bank = storedItem(overItem(100, 2), 2, presets);
    const Bytes container = storedItem(overItem(102, 0), 1, childEntry(0, kMagicZVSD, 100, bank));
    return rootWith(childEntry(0, kMagicZVSD, 102, container));
}

// Every item of a tree, depth first.
void collect(Item& item, std::vector<Item*>& out)
{
    // The item itself comes before its children, so the root is part of the result and of every
    // count taken from it.
    out.push_back(&item);
    for (uint32_t i = 0; i < item.getNumChildren(); ++i)
        collect(*item.getChildAt(i), out);
}

// Log and LoggedItem refer to each other, so Log::add can only be defined once LoggedItem is
// complete.
class LoggedItem;

// Logs what a walk does, hooks and frame calls alike, naming each item.
class Log : public WriteStreamListener, public ReadStreamListener {
public:
    // Holds events in call order. Tests clear it between writing and reading.
    std::vector<std::string> events;
    void add(Item& item, const char* what);
    void onBeginItem(Item& i, ZV::GP::Stream&) override { add(i, "begin"); }
    void onBeginChildren(Item& i, ZV::GP::Stream&) override { add(i, "begin children"); }
    void onEndChildren(Item& i, ZV::GP::Stream&) override { add(i, "end children"); }
    void onEndItem(Item& i, ZV::GP::Stream&) override { add(i, "end"); }
};

class LoggedItem : public Item {
public:
    LoggedItem(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Logs before calling the base, with the same text as readFrames. One expected list therefore
    // serves for both directions.
    Result writeFrames(ZV::GP::Stream& s, WriteContext& c) const override
    {
        log_.events.push_back(name_ + " frames");
        return Item::writeFrames(s, c);
    }
    Result readFrames(ZV::GP::Stream& s, ReadContext& c) override
    {
        log_.events.push_back(name_ + " frames");
        return Item::readFrames(s, c);
    }
    const std::string& name() const { return name_; }

private:
    Log& log_;
    std::string name_;
};

void Log::add(Item& item, const char* what)
{
    // The cast is unchecked, so each item in a logged walk must be a LoggedItem. Roots are created
    // as such by the test, and children of a read come from LoggingFactory.
    events.push_back(static_cast<LoggedItem&>(item).name() + " " + what);
}

// Makes the children of a read, named "C".
class LoggingFactory : public ItemFactory {
public:
    explicit LoggingFactory(Log& log) : log_(log) {}
    ItemPtr createItem(uint32_t classId, uint32_t magic) override
    {
        // Returns null for everything but a plain Item. LoggedItem writes Item's own frames, so
        // that is the class under which its children are stored.
        return classId == 1 && magic == kMagicZVSD ? ItemPtr(new LoggedItem(log_, "C")) : nullptr;
    }

private:
    Log& log_;
};

} // namespace

TEST(TreeIO, WriteReadWriteIsByteIdenticalForThreeLevels)
{
    FactoryScope scope(walkFactory());
    ItemPtr tree = threeLevels();
    const Bytes first = write(*tree);

    Reader r(first);
    Item back;
    ReadContext context;
    ASSERT_EQ(readItem(back, r.stream, context), Result(Result::Ok));
    // Reading must end exactly behind the last byte, which shows that all stored sizes were
    // followed correctly.
    EXPECT_EQ(r.position(), int64_t(first.size()));
    EXPECT_EQ(back.getGuid(), tree->getGuid());
    ASSERT_EQ(back.getNumChildren(), 2u);
    EXPECT_EQ(back.children().keyAt(0), 2u);  // stored order, not key order
    Item* a = back.getChild(2);
    EXPECT_EQ(a->getParent(), &back);
    EXPECT_EQ(a->getClassId(), ExtendedItem::kClassId);
    EXPECT_EQ(a->getChild(1)->getParent(), a);
    // Equal bytes also cover GUIDs, keys and child order, which the checks above only sample.
    EXPECT_EQ(write(back), first);
}

TEST(TreeIO, HooksRunInWalkOrderForWritingAndReading)
{
    Log log;
    LoggingFactory factory(log);
    FactoryScope scope(&factory);
    LoggedItem root(log, "R");
    ItemPtr child(new LoggedItem(log, "C"));
    ASSERT_TRUE(root.addChild(child));

    WriteContext wc;
    // The listener hangs on the context and not on the item, so a single one sees the whole walk.
    wc.streamListener = &log;
    const Bytes bytes = write(root, Result::Ok, &wc);
    // Frames come before children, and the two children hooks also run for C, which has none.
    const std::vector<std::string> order = {
        "R begin", "R frames", "R begin children", "C begin", "C frames", "C begin children",
        "C end children", "C end", "R end children", "R end"};
    EXPECT_EQ(log.events, order);

    log.events.clear();
    Reader r(bytes);
    LoggedItem back(log, "R");
    ReadContext rc;
    rc.streamListener = &log;
    ASSERT_EQ(readItem(back, r.stream, rc), Result(Result::Ok));
    EXPECT_EQ(log.events, order);
}

TEST(TreeIO, FilteredReadLeavesExactlyTheOtherItemsUnread)
{
    FactoryScope scope(walkFactory());
    const Bytes file = libraryFile();
    Reader r(file);
    Item root;
    ReadContext context;
    context.clearClassFilter();
    // Setting the mode comes before adding classes, since addFilterClass refuses them otherwise.
    context.setClassFilterMode(ReadContext::ReadListed);
    ASSERT_TRUE(context.addFilterClass(108, kMagicZVSD));
    ASSERT_TRUE(context.addFilterClass(101, kMagicZVSD));
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));
    // The stream ends up behind the whole file even though five items were skipped.
    EXPECT_EQ(r.position(), int64_t(file.size()));

    std::vector<Item*> all;
    collect(root, all);
    // Skipped items still become objects at their place in the tree; only their content is left
    // out. That is how listed items below skipped ones can be reached.
    ASSERT_EQ(all.size(), 9u);
    for (Item* item : all) {
        const bool listed = item->isKindOf(101, kMagicZVSD) || item->isKindOf(108, kMagicZVSD);
        EXPECT_EQ(item->isUnread(), !listed) << item->getClassId();
    }
    EXPECT_TRUE(root.hasUnreadContent(false));
    EXPECT_EQ(context.skippedItemRegistry()->size(), 5u);  // root, 102, 100, two chunks

    // A tree with unread items cannot be written, because their frames are not in memory.
    write(root, Result::UnreadItem);

    // Loading the skipped frames (with the filter lifted) makes the tree
    // whole again.
    context.clearClassFilter();
    // Needs the same stream and context as the read: the context's registry holds the ranges of
    // the skipped frames and the stream their bytes. A depth of 10 is more than the five levels of
    // this tree.
    ASSERT_EQ(loadSkippedItem(root, r.stream, context, 10), Result(Result::Ok));
    EXPECT_FALSE(root.hasUnreadContent(true));
    EXPECT_EQ(write(root), file);
}

TEST(TreeIO, AddingAFilterClassBeforeTheModeHasNoEffect)
{
    FactoryScope scope(walkFactory());
    const Bytes file = libraryFile();
    Reader r(file);
    Item root;
    ReadContext context;
    // The refused class is not remembered, so the list is still empty when the mode is set and
    // ReadListed then matches no item at all.
    EXPECT_FALSE(context.addFilterClass(101, kMagicZVSD));
    context.setClassFilterMode(ReadContext::ReadListed);
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));
    std::vector<Item*> all;
    collect(root, all);
    for (Item* item : all)
        EXPECT_TRUE(item->isUnread());
}

TEST(TreeIO, SkipModeMatchesSubclassesOfAListedClass)
{
    FactoryScope scope(walkFactory());
    ItemPtr tree = threeLevels();
    const Bytes file = write(*tree);
    Reader r(file);
    Item root;
    ReadContext context;
    context.setClassFilterMode(ReadContext::SkipListed);
    context.addFilterClass(1, kMagicZVSD);  // every class is a kind of Item
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));
    std::vector<Item*> all;
    collect(root, all);
    EXPECT_EQ(all.size(), 5u);
    for (Item* item : all)
        EXPECT_TRUE(item->isUnread());
}

TEST(TreeIO, LoadSkippedItemWalksOnlyAsDeepAsAsked)
{
    FactoryScope scope(walkFactory());
    ItemPtr tree = threeLevels();
    const Bytes file = write(*tree);
    Reader r(file);
    Item root;
    ReadContext context;
    context.setClassFilterMode(ReadContext::ReadListed);  // nothing listed
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));

    // The filter still applies: nothing is loaded.
    ASSERT_EQ(loadSkippedItem(root, r.stream, context, 3), Result(Result::Ok));
    EXPECT_TRUE(root.isUnread());

    context.setClassFilterMode(ReadContext::ReadAll);
    // Depth 0 means this item alone. Its children already exist from the first read and stay
    // unread.
    ASSERT_EQ(loadSkippedItem(root, r.stream, context, 0), Result(Result::Ok));
    EXPECT_FALSE(root.isUnread());
    EXPECT_TRUE(root.getChild(2)->isUnread());

    // The root is already loaded and is just passed through; the one level allowed below it goes
    // to its two children.
    ASSERT_EQ(loadSkippedItem(root, r.stream, context, 1), Result(Result::Ok));
    EXPECT_FALSE(root.getChild(2)->isUnread());
    EXPECT_FALSE(root.getChild(0)->isUnread());
    EXPECT_TRUE(root.getChild(2)->getChild(4)->isUnread());

    // An item that is not unread is passed through without a lookup.
    context.clearSkippedItems();
    EXPECT_EQ(loadSkippedItem(root, r.stream, context, 0), Result(Result::Ok));
    // With the registry emptied the first unread item has no range.
    EXPECT_EQ(loadSkippedItem(root, r.stream, context, 2), Result(Result::NoSkippedRange));
    // A clone carries the bit but has no record.
    ItemPtr copy = root.getChild(2)->getChild(4)->clone();
    ReadContext fresh;
    EXPECT_EQ(loadSkippedItem(*copy, r.stream, fresh, 0), Result(Result::NoSkippedRange));
}

TEST(TreeIO, DepthLimitReadsFramesButNotChildrenBelowIt)
{
    FactoryScope scope(walkFactory());
    ItemPtr tree = threeLevels();
    const Bytes file = write(*tree);
    Reader r(file);
    Item root;
    ReadContext context;
    // The root is level 1 and its children level 2, so the grandchildren fall outside the limit.
    context.setMaximumDepth(2);
    // A child cut off by the limit does not turn the result of the whole read into an error. Only
    // the item passed to readItem reports DepthLimited, as the second read below shows.
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));
    EXPECT_EQ(r.position(), int64_t(file.size()));
    ASSERT_EQ(root.getNumChildren(), 2u);
    for (uint32_t key : {2u, 0u}) {
        Item* child = root.getChild(key);
        EXPECT_FALSE(child->isUnread());
        // The child with key 2 has two stored children; they are passed over and leave no objects
        // behind.
        EXPECT_EQ(child->getNumChildren(), 0u);
    }
    // The depth counter must be back at zero, or the next read with this context would reach its
    // limit too early.
    EXPECT_EQ(context.currentDepth(), 0u);

    // Read on its own, the limited item reports that it stopped early.
    context.setMaximumDepth(1);
    Reader again(file);
    Item alone;
    EXPECT_EQ(readItem(alone, again.stream, context), Result(Result::DepthLimited));
    EXPECT_EQ(again.position(), int64_t(file.size()));
}

TEST(TreeIO, RepeatedChildKeyKeepsTheFirstChild)
{
    FactoryScope scope(walkFactory());
    ItemPtr ext(new ExtendedItem());
    ext->setGuid(Guid{});
    // The two entries share key 5 but differ in class, so the class id of the surviving child
    // tells which one was kept.
    Bytes kids = childEntry(5, kMagicZVSD, 1, storedItem(itemFrame()));
    const Bytes dup = childEntry(5, kMagicZVSD, ExtendedItem::kClassId, write(*ext));
    kids.insert(kids.end(), dup.begin(), dup.end());
    const Bytes file = storedItem(itemFrame(), 2, kids);

    Reader r(file);
    Item root;
    ReadContext context;
    ASSERT_EQ(readItem(root, r.stream, context), Result(Result::Ok));
    ASSERT_EQ(root.getNumChildren(), 1u);
    EXPECT_EQ(root.getChild(5)->getClassId(), 1u);
    // The second entry is still consumed from the stream although it is dropped; otherwise
    // whatever follows it would be read from the wrong position.
    EXPECT_EQ(r.position(), int64_t(file.size()));
}

struct ErrorCase {
    const char* name;
    Bytes bytes;
    // The bare code, turned into a Result where it is compared.
    uint32_t expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to be in the same
// namespace as ErrorCase. It makes a failing case print its name instead of a dump of the object's
// bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

namespace {

std::vector<ErrorCase> errorCases()
{
    Bytes badTag = rootWith(childEntry(0, kMagicZVSD, 1, storedItem(itemFrame())));
    // The root takes 72 bytes (40 header, 24 frame, 8 child container) and the entry's key, magic
    // and class id another 12, so the child starts at 84. Its tag lies 12 bytes in, at 96.
    badTag[12 + 84] = 0;  // the child's tag

    Bytes badContainer = storedItem(itemFrame());
    // Offset 64 is 40 for the header plus 24 for the Item frame, where the child container's
    // version begins.
    badContainer[64] = 2;

    Bytes badPayload = storedItem(itemFrame());
    // The Item frame starts at 40 and its header takes 20 bytes, so its payload version is at 60.
    badPayload[60] = 7;

    Bytes unknownFactoryClass = rootWith(childEntry(0, kMagicZVSD, 1, storedItem(itemFrame())));
    unknownFactoryClass[12] = 0;  // the root's own tag

    // The truncated case stops at byte 50, inside the frame header that spans 40 to 60. The
    // changed byte at 60 is cut off and plays no part in it.
    return {
        {"child tag", badTag, Result::InvalidItemHeader},
        {"root tag", unknownFactoryClass, Result::InvalidItemHeader},
        {"child-container version", badContainer, Result::UnsupportedVersion},
        {"payload version", badPayload, Result::UnsupportedVersion},
        {"truncated", Bytes(badPayload.begin(), badPayload.begin() + 50), Result::FrameHeaderFailed},
    };
}

} // namespace

class TreeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TreeErrors, StopTheReadWithTheirCode)
{
    FactoryScope scope(walkFactory());
    Reader r(GetParam().bytes);
    Item root;
    ReadContext context;
    EXPECT_EQ(readItem(root, r.stream, context), Result(GetParam().expected));
    // A failed read leaves no half-read child attached, even in the case where the error is in the
    // child.
    EXPECT_EQ(root.getNumChildren(), 0u);
    // The depth is unwound on errors too, so the context does not stay at the level where the read
    // stopped.
    EXPECT_EQ(context.currentDepth(), 0u);
}

// Creates one test per table entry, numbered in table order.
INSTANTIATE_TEST_SUITE_P(Table, TreeErrors, ::testing::ValuesIn(errorCases()));

TEST(TreeIO, NoFactoryMeansUnknownClass)
{
    FactoryScope scope(nullptr);
    const Bytes file = rootWith(childEntry(0, kMagicZVSD, 1, storedItem(itemFrame())));
    Reader r(file);
    Item root;
    ReadContext context;
    // The root is supplied by the caller and needs no factory. Its child does, even though it is a
    // plain Item.
    EXPECT_EQ(readItem(root, r.stream, context), Result(Result::UnknownClass));
}

TEST(TreeIO, AnExternalRegistryOutlivesTheContextThatFilledIt)
{
    FactoryScope scope(walkFactory());
    ItemPtr tree = threeLevels();
    const Bytes file = write(*tree);
    Reader r(file);
    Item root;
    // Declared before the contexts that point to it, so it is destroyed after them.
    SkippedItemRegistry shared;
    {
        ReadContext first;
        first.setSkippedItemRegistry(&shared);
        first.setClassFilterMode(ReadContext::ReadListed);
        ASSERT_EQ(readItem(root, r.stream, first), Result(Result::Ok));
    }
    EXPECT_EQ(shared.size(), 5u);
    ReadContext later;
    later.setSkippedItemRegistry(&shared);
    // The records were made by a context that no longer exists; the shared registry and the still
    // open stream are enough to load all five items.
    ASSERT_EQ(loadSkippedItem(root, r.stream, later, 5), Result(Result::Ok));
    EXPECT_FALSE(root.hasUnreadContent(true));
    EXPECT_EQ(write(root), file);

    ReadContext none;
    none.setSkippedItemRegistry(nullptr);
    // Without a registry a lookup finds nothing, even for an item that was skipped earlier.
    EXPECT_EQ(none.findSkippedItem(&root), nullptr);
}
