// The base and full item factories.

#include <gtest/gtest.h>

#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/GenericItem_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"

using namespace ZV::SOUND;

namespace {

// Checks which object the factories make for a class id and magic, or for a chain of frame
// headers. chainOf builds such a chain with the outermost class first, and the factories turn it
// into a generic item that reports the class at the front but stands on a known base class. The
// table test asks genericBaseClassFor for that base class alone, and the last test checks the
// objects built on it.
FrameHeaderChain chainOf(std::initializer_list<uint32_t> classIds, uint32_t magic = kMagicZVSD)
{
    FrameHeaderChain chain;
    // Class 1 keeps the ZVSD magic even when the chain is given a foreign one. Sizes stay 0, as no
    // frame bytes are read here.
    for (uint32_t id : classIds)
        chain.push_back(FrameHeader{0, id == 1 ? kMagicZVSD : magic, id, 1});
    return chain;
}

} // namespace

TEST(ItemFactory, BaseFactoryKnowsOnlyItem)
{
    ItemFactory base;
    ItemPtr item = base.createItem(1, kMagicZVSD);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getTypeName(), u"Item");
    EXPECT_EQ(base.createItem(101, kMagicZVSD), nullptr);
    // The id alone does not decide: class 1 under another magic is unknown.
    EXPECT_EQ(base.createItem(1, 0x41424344), nullptr);

    // Whatever the chain holds, even nothing, it gives a generic item.
    for (const FrameHeaderChain& chain : {chainOf({200, 1}), chainOf({101, 1}), FrameHeaderChain{}}) {
        ItemPtr g = base.createGenericItem(chain);
        ASSERT_NE(dynamic_cast<GenericItem<Item>*>(g.get()), nullptr);
        // The generic item takes its id from the front of the chain, and 0 when the chain is
        // empty.
        EXPECT_EQ(g->getClassId(), chain.empty() ? 0u : chain.front().classId);
    }
}

TEST(RepositoryFactory, CreatesKnownClassesAndFallsBackOnTheBase)
{
    RepositoryFactory& f = RepositoryFactory::getInstance();
    EXPECT_EQ(&f, &RepositoryFactory::getInstance());

    ItemPtr extended = f.createItem(106, kMagicZVSD);
    ASSERT_NE(dynamic_cast<ExtendedItem*>(extended.get()), nullptr);
    EXPECT_EQ(f.createItem(106, 0x12345678), nullptr);
    ItemPtr plain = f.createItem(1, kMagicZVSD);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getClassId(), 1u);
    // Ids without a class give null, which tells a caller to ask for a generic item instead.
    for (uint32_t unused : {105u, 107u, 119u, 124u, 0u})
        EXPECT_EQ(f.createItem(unused, kMagicZVSD), nullptr) << unused;
}

struct PriorityCase {
    FrameHeaderChain chain;
    uint32_t expectedBase;
};

class GenericPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(GenericPriority, FirstClassOfTheFixedOrderWins)
{
    EXPECT_EQ(RepositoryFactory::genericBaseClassFor(GetParam().chain), GetParam().expectedBase);
}

// The position in the chain does not decide: in {200, 114, 104, 1} class 114 stands nearer the
// front, yet 104 is expected. A class with a foreign magic does not match, so {200, 101, 1} falls
// through to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, GenericPriority,
    ::testing::Values(
        PriorityCase{chainOf({200, 114, 104, 1}), 104},   // picture over binary chunk
        PriorityCase{chainOf({200, 201, 1}), 1},           // nothing known
        PriorityCase{chainOf({200, 117, 115, 1}), 115},    // sub-tree before app-specific
        PriorityCase{chainOf({200, 118, 106, 1}), 106},    // unknown subclass of the root
        PriorityCase{chainOf({200, 122, 106, 1}), 106},    // of a module
        PriorityCase{chainOf({200, 101, 106, 1}), 101},    // preset before extended item
        PriorityCase{chainOf({200, 116, 115, 1}), 115},    // preset content under sub-tree
        PriorityCase{chainOf({200, 101, 1}, 0x41424344), 1},  // 101 with a foreign magic
        PriorityCase{chainOf({123, 109, 1}), 109}));

TEST(RepositoryFactory, GenericItemStandsOnTheChosenClass)
{
    RepositoryFactory& f = RepositoryFactory::getInstance();
    ItemPtr overExtended = f.createGenericItem(chainOf({200, 118, 106, 1}));
    auto* g = dynamic_cast<GenericItem<ExtendedItem>*>(overExtended.get());
    ASSERT_NE(g, nullptr);
    // The item answers with the unknown outer class but is still a kind of 106, so code that works
    // on extended items can use it.
    EXPECT_EQ(g->getClassId(), 200u);
    EXPECT_EQ(g->getTypeName(), u"GenericExtendedItem");
    EXPECT_TRUE(g->isKindOf(106, kMagicZVSD));

    ItemPtr overItem = f.createGenericItem(chainOf({200, 201, 1}));
    EXPECT_NE(dynamic_cast<GenericItem<Item>*>(overItem.get()), nullptr);
}
