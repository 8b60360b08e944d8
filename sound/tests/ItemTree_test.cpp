// Keys, parents and copies of the item tree, and the property list.

#include <gtest/gtest.h>

#include <vector>

#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"

using namespace ZV::SOUND;

namespace {

// An item with children under the given keys.
ItemPtr withKeys(const std::vector<uint32_t>& keys)
{
    ItemPtr parent(new Item());
    for (uint32_t k : keys) {
        ItemPtr c(new Item());
        // A successful insert takes the item over, so each key needs a new one.
        EXPECT_TRUE(parent->insertChildAtKey(c, k));
    }
    return parent;
}

} // namespace

struct AddChildCase {
    std::vector<uint32_t> existing;
    uint32_t expectedKey;
};

class AddChildKeys : public ::testing::TestWithParam<AddChildCase> {};

TEST_P(AddChildKeys, SearchStartsAtTheCountAndFillsUpward)
{
    ItemPtr parent = withKeys(GetParam().existing);
    ItemPtr c(new Item());
    // addChild empties the pointer on success, so the raw address is taken first to identify the
    // child afterwards.
    Item* raw = c.get();
    ASSERT_TRUE(parent->addChild(c));
    EXPECT_FALSE(c);
    EXPECT_EQ(parent->getChildKey(raw), GetParam().expectedKey);
    EXPECT_EQ(raw->getParent(), parent.get());
}

// The search begins at the number of children, not at 0. With {1, 2} the count is 2, key 2 is
// taken and 3 is the result, although 0 is free. With {5} the count is 1 and key 1 is free at
// once.
INSTANTIATE_TEST_SUITE_P(Table, AddChildKeys,
                         ::testing::Values(AddChildCase{{}, 0}, AddChildCase{{0, 1}, 2},
                                           AddChildCase{{0, 2}, 3}, AddChildCase{{1, 2}, 3},
                                           AddChildCase{{5}, 1}, AddChildCase{{1}, 2}));

TEST(ItemTree, RemovedKeyIsReusedAfterTheCountComesBack)
{
    ItemPtr parent = withKeys({0, 2});
    ItemPtr c(new Item());
    Item* third = c.get();
    ASSERT_TRUE(parent->addChild(c));
    ASSERT_EQ(parent->getChildKey(third), 3u);
    ItemPtr hand;
    // Moving to no parent detaches the item and passes its ownership to hand.
    ASSERT_TRUE(third->moveTo(nullptr, hand));
    ASSERT_EQ(hand.get(), third);
    ItemPtr again(new Item());
    Item* fourth = again.get();
    ASSERT_TRUE(parent->addChild(again));
    // With the third child gone the count is 2 again. Key 2 is still taken, so the search ends at
    // 3, the key just given up.
    EXPECT_EQ(parent->getChildKey(fourth), 3u);
}

TEST(ItemTree, TheNoKeyValueIsNeverAssigned)
{
    ItemPtr parent = withKeys({0xFFFFFFFE});
    ItemPtr c(new Item());
    // Count 1: key 1 is free.
    ASSERT_TRUE(parent->addChild(c));
    // The start key is taken and the search does not wrap round to 0, which is free here. It
    // reports kNoKey instead.
    EXPECT_EQ(parent->findFreeKey(0xFFFFFFFE), kNoKey);
    // A child stored under that key is kept like any other.
    ItemPtr stored(new Item());
    EXPECT_TRUE(parent->insertChildAtKey(stored, kNoKey));
    EXPECT_NE(parent->getChild(kNoKey), nullptr);
}

TEST(ItemTree, FindFreeKeyFillsGaps)
{
    ItemPtr parent = withKeys({100, 101, 103});
    // The start key is itself a candidate, then the search climbs: 100 and 101 are taken, so 102.
    // From 103 it gives 104 and does not go back to the gap at 102.
    EXPECT_EQ(parent->findFreeKey(100), 102u);
    EXPECT_EQ(parent->findFreeKey(0), 0u);
    EXPECT_EQ(parent->findFreeKey(103), 104u);
}

TEST(ItemTree, InsertAtATakenKeyLeavesTheItemWithTheCaller)
{
    ItemPtr parent = withKeys({4});
    ItemPtr c(new Item());
    EXPECT_FALSE(parent->insertChildAtKey(c, 4));
    // A failed insert must not empty the pointer, or the caller would lose the item.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(parent->getNumChildren(), 1u);
    // A position past the last child gives null; with one child, 0 is the only valid position.
    EXPECT_EQ(parent->getChildAt(1), nullptr);
}

TEST(ItemTree, MoveToKeepsTheKeyAndFailsWhereItIsTaken)
{
    ItemPtr a = withKeys({7});
    ItemPtr b = withKeys({});
    ItemPtr blocked = withKeys({7});
    // This pointer stays good through all the moves below, because moveTo passes on the same
    // object and does not copy it.
    Item* child = a->getChild(7);

    ItemPtr hand;
    // The item leaves a and enters b under its old key 7. hand stays empty because b now owns it.
    ASSERT_TRUE(child->moveTo(b.get(), hand));
    EXPECT_FALSE(hand);
    EXPECT_EQ(b->getChild(7), child);
    EXPECT_EQ(child->getParent(), b.get());
    EXPECT_EQ(a->getNumChildren(), 0u);

    // The item is taken out of b before the insert is tried, so a taken key leaves it in neither
    // container. From then on only hand keeps it alive.
    EXPECT_FALSE(child->moveTo(blocked.get(), hand));
    EXPECT_EQ(hand.get(), child);  // detached, back with the caller
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(b->getNumChildren(), 0u);

    // A detached item goes in through addChild.
    ASSERT_TRUE(child->moveTo(blocked.get(), hand));
    // The old key 7 no longer counts. The search starts at the child count of 1, and key 1 is
    // free.
    EXPECT_EQ(blocked->getChildKey(child), 1u);
}

TEST(ItemTree, CloneIsDeepWithFreshGuidsAndTheSameKeys)
{
    ItemPtr root = withKeys({3, 9});
    // A derived class two levels down shows that clone keeps the concrete class and does not stop
    // at direct children.
    ItemPtr grandchild(new ExtendedItem());
    ASSERT_TRUE(root->getChild(9)->insertChildAtKey(grandchild, 5));
    root->getChild(3)->setUnread(true);

    ItemPtr copy = root->clone();
    // The guid is the one thing that must differ; keys, classes and the unread mark are carried
    // over.
    EXPECT_NE(copy->getGuid(), root->getGuid());
    EXPECT_EQ(copy->getParent(), nullptr);
    ASSERT_EQ(copy->getNumChildren(), 2u);
    EXPECT_EQ(copy->children().keyAt(0), 3u);
    EXPECT_EQ(copy->children().keyAt(1), 9u);
    Item* c9 = copy->getChild(9);
    EXPECT_EQ(c9->getParent(), copy.get());
    EXPECT_NE(c9, root->getChild(9));
    ASSERT_NE(c9->getChild(5), nullptr);
    EXPECT_EQ(c9->getChild(5)->getClassId(), ExtendedItem::kClassId);
    EXPECT_EQ(c9->getChild(5)->getParent(), c9);
    EXPECT_TRUE(copy->getChild(3)->isUnread());

    // A copy of a child is detached: it is in no container, so it must not
    // claim the source's parent.
    ItemPtr childCopy = root->getChild(9)->clone();
    EXPECT_EQ(childCopy->getParent(), nullptr);
    ItemPtr hand = std::move(childCopy);
    Item* raw = hand.get();
    // For a detached item, hand has to own it on entry; moveTo then gives that ownership to root.
    ASSERT_TRUE(raw->moveTo(root.get(), hand));
    EXPECT_EQ(raw->getParent(), root.get());
    // The clone joins the two original children; nothing was replaced.
    EXPECT_EQ(root->getNumChildren(), 3u);
}

TEST(ItemTree, UnreadContentIsFoundInDescendantsOnlyWhenAsked)
{
    ItemPtr root = withKeys({0});
    ItemPtr grandchild(new Item());
    grandchild->setUnread(true);
    ASSERT_TRUE(root->getChild(0)->addChild(grandchild));
    // The unread mark sits two levels below root, so root's own state is still read.
    EXPECT_FALSE(root->hasUnreadContent(false));
    EXPECT_TRUE(root->hasUnreadContent(true));
    root->getChild(0)->getChild(0)->setUnread(false);
    // Clearing the mark on the grandchild is enough; the items above it hold no mark of their own
    // that would need resetting.
    EXPECT_FALSE(root->hasUnreadContent(true));
}

TEST(ItemTree, KindOfAnswersForTheClassAndItsBases)
{
    Item item;
    ExtendedItem extended;
    EXPECT_TRUE(item.isKindOf(1, kMagicZVSD));
    EXPECT_FALSE(item.isKindOf(106, kMagicZVSD));
    EXPECT_TRUE(extended.isKindOf(106, kMagicZVSD));
    EXPECT_TRUE(extended.isKindOf(1, kMagicZVSD));
    // A class id counts only together with its magic, so the right id under another magic is
    // refused.
    EXPECT_FALSE(extended.isKindOf(106, 0x12345678));
    EXPECT_FALSE(extended.isKindOf(101, kMagicZVSD));
    EXPECT_EQ(extended.getTypeName(), u"ExtendedItem");
}

TEST(ItemTree, CreateChildUsesTheInstalledFactory)
{
    ItemFactory base;
    ItemFactory* before = getItemFactory();
    // createChild and createChildAtKey build through the global factory, so the result depends on
    // which one is installed.
    setItemFactory(&base);
    Item parent;
    Item* made = parent.createChild(1, kMagicZVSD);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getParent(), &parent);
    // The base factory makes nothing for class 101, and the failure shows as null with no child
    // added.
    EXPECT_EQ(parent.createChild(101, kMagicZVSD), nullptr);
    // The first createChild took key 0, as addChild does in an empty parent.
    EXPECT_EQ(parent.createChildAtKey(1, kMagicZVSD, 0), nullptr);  // key 0 is taken
    EXPECT_NE(parent.createChildAtKey(1, kMagicZVSD, 40), nullptr);
    // Only keys 0 and 40 are filled; the two failed calls left nothing behind.
    EXPECT_EQ(parent.getNumChildren(), 2u);
    // base is a local, so it must be uninstalled before it goes out of scope.
    setItemFactory(before);
}

TEST(ItemProperties, LookupsFindTheFirstPairAndParseOnlyNumbers)
{
    ItemProperties p;
    // Appending does not replace an earlier pair of the same name. Both are kept and a lookup sees
    // the first, here the text 5.
    p.appendUInt("count", 5);
    p.appendText("count", u"second");
    p.appendText("name", u"abc");
    p.appendUInt("negative", uint32_t(-1));
    p.appendBool(u"flag", true);
    p.appendFloat(u"gain", 0.5f);
    p.appendFloat(u"big", 1234567.0f);
    p.appendUInt64(u"wide", 1ull << 40);

    std::u16string text;
    ASSERT_TRUE(p.findText("count", text));
    EXPECT_EQ(text, u"5");
    uint32_t n = 77;
    // The result says whether the name exists, not whether its text is a number. A caller must
    // therefore give n a default before the call.
    EXPECT_TRUE(p.findUInt("name", n));
    EXPECT_EQ(n, 77u);  // present but not a number: unchanged
    EXPECT_FALSE(p.findUInt("missing", n));
    EXPECT_EQ(n, 77u);
    EXPECT_TRUE(p.findUInt("negative", n));
    // Values are stored as unsigned text, so uint32_t(-1) comes back as 2^32 - 1.
    EXPECT_EQ(n, 4294967295u);
    EXPECT_TRUE(p.findText("flag", text));
    EXPECT_EQ(text, u"1");
    EXPECT_TRUE(p.findText("gain", text));
    EXPECT_EQ(text, u"0.5");
    EXPECT_TRUE(p.findText("big", text));
    // Floats are written with six significant digits, so 1234567 does not survive exactly.
    EXPECT_EQ(text, u"1.23457e+06");
    EXPECT_TRUE(p.findText("wide", text));
    EXPECT_EQ(text, u"1099511627776");
    // Names are matched with regard to case.
    EXPECT_FALSE(p.findText("Count", text));
}
