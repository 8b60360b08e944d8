/*
 * Tests a region kept as a banded list of rectangles by comparing it with a bitmap painted from
 * the same rectangles. Fixed cases pin down the exact rectangles and node counts, and a seeded
 * random test runs the set operations, rectIn and offset against the bitmap. Two checks work
 * together: wellFormed looks at the list's structure, while pixelsOf looks at the covered area,
 * and neither would notice what the other finds. The node pool is set up and emptied around each
 * test, so a leaked node also fails it.
 */
#include "System/BlockPool_GP.h"
#include "System/RectList_GP.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <vector>

using ZV::GP::Rect;
using ZV::GP::RectList;

namespace {

// Pixel oracle over a small canvas; every test region lies inside it.
constexpr int kOrigin = -8;
// Coordinates -8 to 47 have a bit on both axes. Random rectangles stay within 0 to 32, and the
// later shift by -3 and 5 keeps them between -3 and 37.
constexpr int kSize = 56;
using Bitmap = std::bitset<kSize * kSize>;

// Right and bottom are exclusive, so an empty rectangle paints nothing. Pixel (0, 0) is bit 8 * 56
// + 8 = 456. An x of 48 would land in the first column of the next row instead of failing, so
// callers must stay on the canvas.
void paint(Bitmap& bm, const Rect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            bm.set((y - kOrigin) * kSize + (x - kOrigin));
}

std::vector<Rect> rectsOf(const RectList& rl)
{
    std::vector<Rect> out;
    // A region of one rectangle may have no nodes and live in its extents alone. Returning that
    // box here lets callers compare shapes without caring which form is used.
    if (!rl.first()) {
        if (!rl.extents().isEmpty())
            out.push_back(rl.extents());
        return out;
    }
    for (const RectList::Node* n = rl.first(); n; n = n->next)
        out.push_back(n->rect);
    return out;
}

Bitmap pixelsOf(const RectList& rl)
{
    Bitmap bm;
    // Painting hides overlaps and the order of the nodes, which is why callers also use
    // wellFormed.
    for (const Rect& r : rectsOf(rl))
        paint(bm, r);
    return bm;
}

// Checks the banded order, the node links and count, and the extents.
::testing::AssertionResult wellFormed(const RectList& rl)
{
    // Without nodes there is no order to check; the extents may be empty or hold the single
    // rectangle.
    if (!rl.first()) {
        if (rl.last() || rl.count() != 0)
            return ::testing::AssertionFailure() << "dangling list";
        return ::testing::AssertionSuccess();
    }
    int n = 0;
    Rect box = rl.first()->rect;
    const RectList::Node* prev = nullptr;
    // prev takes the current node before p moves on, so after the loop it is the last node and n
    // is the number of nodes walked.
    for (const RectList::Node* p = rl.first(); p; prev = p, p = p->next, ++n) {
        const Rect& r = p->rect;
        if (p->prev != prev)
            return ::testing::AssertionFailure() << "broken back link at node " << n;
        if (r.isEmpty())
            return ::testing::AssertionFailure() << "empty node " << n;
        box.unite(r);
        if (!prev)
            continue;
        const Rect& q = prev->rect;
        // An equal top means the same band, so the bottoms must match and a real gap must separate
        // the spans. Spans 0 to 10 and 10 to 20 fail here, because they should have become 0 to
        // 20.
        if (q.top == r.top) {
            if (q.bottom != r.bottom)
                return ::testing::AssertionFailure() << "ragged band at node " << n;
            if (q.right >= r.left)
                return ::testing::AssertionFailure() << "overlapping or touching spans at node " << n;
        } else if (q.bottom > r.top) {
            // Bands may touch, even with equal spans, since addRect can leave such a pair
            // unmerged. This branch also catches a node that lies above its predecessor.
            return ::testing::AssertionFailure() << "bands overlap at node " << n;
        }
    }
    if (rl.last() != prev || rl.count() != n)
        return ::testing::AssertionFailure() << "count " << rl.count() << " for " << n << " nodes";
    if (!(box == rl.extents()))
        return ::testing::AssertionFailure() << "stale extents";
    return ::testing::AssertionSuccess();
}

// Regions must be locals of the test body, so that they are destroyed before TearDown counts the
// used blocks. As fixture members they would still hold nodes at the count and outlive the pool.
class RegionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ZV::GP::DA::initGeneralPool()); }
    void TearDown() override
    {
        EXPECT_EQ(ZV::GP::DA::generalPool().usedBlocks(), 0u) << "region nodes leaked";
        ZV::GP::DA::exitGeneralPool();
    }
};

// Adds to whatever the region already holds; it does not empty it first.
RectList* build(RectList& rl, std::initializer_list<Rect> rects)
{
    for (const Rect& r : rects)
        rl.addRect(r);
    return &rl;
}

TEST_F(RegionTest, AddRectShapes)
{
    struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> nodes;   // expected rectangles in list order
        int count;                 // expected node count (0: rectangle-only form)
    };
    // In the overlap case rows 0 to 5 belong to the first rectangle, 5 to 10 to both and 10 to 15
    // to the second, which gives three bands. In the bridged case 3 to 9 closes the gap from 4 to
    // 8, and the result stays a list of one node rather than going back to the extents.
    const std::vector<Case> cases = {
        {"first rectangle stays in extents", {{0, 0, 10, 10}}, {{0, 0, 10, 10}}, 0},
        {"touching spans merge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, 1},
        {"a rectangle below is appended unmerged",
         {{0, 0, 10, 10}, {0, 10, 10, 20}},
         {{0, 0, 10, 10}, {0, 10, 10, 20}},
         2},
        {"contained rectangle changes nothing", {{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}, 0},
        {"containing rectangle replaces", {{2, 2, 5, 5}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}, 0},
        {"empty rectangle ignored", {{0, 0, 10, 10}, {5, 5, 5, 9}}, {{0, 0, 10, 10}}, 0},
        {"an equal rectangle above extends the band upward",
         {{0, 10, 10, 20}, {20, 30, 30, 40}, {0, 0, 10, 10}},
         {{0, 0, 10, 20}, {20, 30, 30, 40}},
         2},
        {"overlap splits bands",
         {{0, 0, 10, 10}, {5, 5, 15, 15}},
         {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}},
         3},
        {"gap inside a band is bridged",
         {{0, 0, 4, 4}, {8, 0, 12, 4}, {3, 0, 9, 4}},
         {{0, 0, 12, 4}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RectList rl;
        Bitmap expected;
        for (const Rect& r : c.added) {
            rl.addRect(r);
            paint(expected, r);
        }
        EXPECT_TRUE(wellFormed(rl));
        // rectsOf gives the same answer for a lone node and for a bare extents rectangle, so the
        // count is what tells the two forms apart.
        EXPECT_EQ(rl.count(), c.count);
        EXPECT_EQ(rectsOf(rl), c.nodes);
        EXPECT_EQ(pixelsOf(rl), expected);
    }
}

TEST_F(RegionTest, SetOperationsOnTheClassicCases)
{
    RectList top, bottom, sum;
    top.setRect({0, 0, 10, 10});
    bottom.setRect({0, 10, 10, 20});
    // Unlike addRect with a rectangle below, unite joins the two touching bands of equal span into
    // one rectangle.
    sum.unite(top, bottom);
    EXPECT_TRUE(sum.isSingleRect());
    EXPECT_EQ(rectsOf(sum), (std::vector<Rect>{{0, 0, 10, 20}}));

    RectList outer, hole, ring;
    outer.setRect({0, 0, 10, 10});
    hole.setRect({2, 2, 8, 8});
    // The hole cuts the square into rows 0 to 2 at full width, 2 to 8 with a span on either side,
    // and 8 to 10 at full width.
    ring.subtract(outer, hole);
    EXPECT_TRUE(wellFormed(ring));
    EXPECT_EQ(rectsOf(ring),
              (std::vector<Rect>{{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}));

    RectList far, none;
    far.setRect({50, 50, 60, 60});
    none.setRect({1, 1, 2, 2});
    // The destination starts with a rectangle of its own, so an empty result has to replace it.
    none.intersect(ring, far);
    EXPECT_TRUE(none.isEmpty());

    RectList empty;
    // Moving an empty region must leave its box alone, or it would no longer equal a default Rect.
    empty.offset(5, 5);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.extents(), Rect{});
}

TEST_F(RegionTest, RectInReportsInsideOutsideAndPartly)
{
    RectList single;
    single.setRect({0, 0, 10, 10});
    RectList ring, hole;
    ring.setRect({0, 0, 10, 10});
    hole.setRect({2, 2, 8, 8});
    ring.subtract(ring, hole);

    struct Case {
        const RectList* region;
        Rect probe;
        int answer;
    };
    // The probe 3 to 7 lies within the ring's extents but wholly in the hole, so it is outside.
    // The left column 0 to 2 crosses three bands and is covered in each, so it is inside. The
    // probe of zero width counts as outside even though its position is within the square.
    const Case cases[] = {
        {&single, {5, 5, 15, 8}, RectList::kPartlyInside},
        {&single, {2, 2, 4, 4}, RectList::kInside},
        {&single, {20, 20, 30, 30}, RectList::kOutside},
        {&single, {3, 3, 3, 9}, RectList::kOutside},
        {&ring, {3, 3, 7, 7}, RectList::kOutside},
        {&ring, {0, 0, 10, 2}, RectList::kInside},
        {&ring, {0, 0, 2, 10}, RectList::kInside},
        {&ring, {1, 1, 3, 3}, RectList::kPartlyInside},
        {&ring, {0, 0, 10, 10}, RectList::kPartlyInside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.region->rectIn(c.probe), c.answer)
            << c.probe.left << "," << c.probe.top << "," << c.probe.right << "," << c.probe.bottom;
}

TEST_F(RegionTest, CopyAndTakeKeepTheShape)
{
    RectList src, dst;
    build(src, {{0, 0, 5, 5}, {10, 0, 15, 5}, {0, 10, 20, 12}});
    build(dst, {{30, 30, 31, 31}, {33, 30, 34, 31}, {30, 35, 31, 36}, {33, 35, 34, 36},
                {30, 38, 40, 40}});
    // The target has five nodes and the source three, so the copy also has to get rid of surplus
    // nodes.
    src.copyTo(dst);
    EXPECT_TRUE(wellFormed(dst));
    EXPECT_EQ(rectsOf(dst), rectsOf(src));

    RectList taker;
    taker.setRect({1, 1, 2, 2});
    taker.takeFrom(dst);
    EXPECT_EQ(rectsOf(taker), rectsOf(src));
    EXPECT_TRUE(dst.isEmpty());
    EXPECT_TRUE(wellFormed(dst));

    RectList one;
    one.setRect({4, 4, 6, 6});
    // Here the taker holds nodes and the source has none, so the old nodes must go and only the
    // extents be set.
    taker.takeFrom(one);
    EXPECT_EQ(taker.count(), 0);
    EXPECT_EQ(taker.extents(), (Rect{4, 4, 6, 6}));
    EXPECT_TRUE(one.isEmpty());

    // clear frees the nodes but keeps the bounding box.
    src.clear();
    EXPECT_EQ(src.count(), 0);
    EXPECT_EQ(src.extents(), (Rect{0, 0, 20, 12}));
}

// The result is never empty: a start is at most span - 1 and a length at least 1. With span 32,
// start 31 and length 16 the end is cut from 47 to 32, leaving a width of 1.
Rect randomRect(std::mt19937& rng, int span)
{
    std::uniform_int_distribution<int> pos(0, span - 1), len(1, span / 2);
    const int l = pos(rng), t = pos(rng);
    return {l, t, std::min(span, l + len(rng)), std::min(span, t + len(rng))};
}

// Builds region and bitmap in step and compares them after each rectangle, so a failure points at
// the addRect that caused it. It returns void because the ASSERT macros need that, and they leave
// this function only, not the calling test.
void randomRegion(std::mt19937& rng, RectList& rl, Bitmap& bm)
{
    rl.setEmpty();
    bm.reset();
    const int n = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < n; ++i) {
        const Rect r = randomRect(rng, 32);
        rl.addRect(r);
        paint(bm, r);
        ASSERT_TRUE(wellFormed(rl));
        ASSERT_EQ(pixelsOf(rl), bm) << "addRect";
    }
}

enum class SetOp { Unite, Intersect, Subtract };

// The regions go through by reference, so a caller can pass one object as destination and operand
// and the aliasing reaches RectList unchanged.
void apply(SetOp op, RectList& dst, const RectList& a, const RectList& b)
{
    switch (op) {
    case SetOp::Unite: dst.unite(a, b); break;
    case SetOp::Intersect: dst.intersect(a, b); break;
    case SetOp::Subtract: dst.subtract(a, b); break;
    }
}

Bitmap expect(SetOp op, const Bitmap& a, const Bitmap& b)
{
    switch (op) {
    case SetOp::Unite: return a | b;
    case SetOp::Intersect: return a & b;
    case SetOp::Subtract: return a & ~b;
    }
    return {};
}

// Property test: every operation agrees with the pixel oracle, whether the
// destination is fresh, a leftover region, the first or the second operand,
// or both operands are the same region.
TEST_F(RegionTest, SetOperationsMatchThePixelOracle)
{
    // The fixed seed repeats the same sequence on each run, so a reported round can be reached
    // again.
    std::mt19937 rng(12345);
    RectList a, b;
    Bitmap pa, pb;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        randomRegion(rng, a, pa);
        randomRegion(rng, b, pb);
        for (SetOp op : {SetOp::Unite, SetOp::Intersect, SetOp::Subtract}) {
            // The expected pixels come from the bitmaps alone and stay valid when an operation
            // overwrites one of its operands.
            const Bitmap want = expect(op, pa, pb);
            RectList fresh, reused;
            apply(op, fresh, a, b);
            ASSERT_TRUE(wellFormed(fresh));
            ASSERT_EQ(pixelsOf(fresh), want) << "fresh destination, op " << int(op);

            build(reused, {{1, 1, 3, 3}, {5, 1, 7, 3}, {1, 20, 30, 25}});
            apply(op, reused, a, b);
            ASSERT_TRUE(wellFormed(reused));
            ASSERT_EQ(pixelsOf(reused), want) << "reused destination, op " << int(op);

            RectList a2, b2;
            // The in-place calls destroy an operand, so they work on copies; a and b are still
            // needed for the next operation and for the probes.
            a.copyTo(a2);
            b.copyTo(b2);
            apply(op, a2, a2, b);
            ASSERT_TRUE(wellFormed(a2));
            ASSERT_EQ(pixelsOf(a2), want) << "destination is the first operand, op " << int(op);
            apply(op, b2, a, b2);
            ASSERT_TRUE(wellFormed(b2));
            ASSERT_EQ(pixelsOf(b2), want) << "destination is the second operand, op " << int(op);

            RectList self;
            a.copyTo(self);
            // With equal operands, unite and intersect must give the region back and subtract must
            // leave nothing.
            apply(op, self, self, self);
            ASSERT_EQ(pixelsOf(self), expect(op, pa, pa)) << "both operands the same, op " << int(op);
        }

        // rectIn and offset against the same oracle.
        for (int k = 0; k < 4; ++k) {
            const Rect probe = randomRect(rng, 32);
            Bitmap pr;
            paint(pr, probe);
            const Bitmap inside = pr & pa;
            // The empty overlap is tested first. As a random probe is never empty, equality with
            // the probe then means that all of it is covered.
            const int want = inside.none() ? RectList::kOutside
                             : inside == pr ? RectList::kInside
                                            : RectList::kPartlyInside;
            ASSERT_EQ(a.rectIn(probe), want);
        }
        RectList moved;
        a.copyTo(moved);
        moved.offset(-3, 5);
        Bitmap shifted;
        for (const Rect& r : rectsOf(a))
            paint(shifted, {r.left - 3, r.top + 5, r.right - 3, r.bottom + 5});
        ASSERT_EQ(pixelsOf(moved), shifted);
    }
}

} // namespace
