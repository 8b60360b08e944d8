/*
 * Keeps a region as a linked list of rectangles sorted into horizontal bands: nodes of one band
 * share top and bottom and run from left to right without touching. A plain rectangle can live in
 * extents_ alone, so code that walks nodes must handle an empty list with non-empty extents.
 * unite, subtract and intersect settle simple cases by comparing extents and send the rest through
 * sweepInto to regionOp, which walks both lists downwards and builds the result with Sweep.
 * addRect edits the list in place instead. Nodes come from a pool and return to it singly.
 */
#include "System/RectList_GP.h"

#include "System/BlockPool_GP.h"

#include <algorithm>
#include <new>

namespace ZV::GP {

using Node = RectList::Node;
// poolAllocate takes no size, so a larger node would go unnoticed at run time. With 8-byte
// pointers, prev and next already use 16 of the 32 bytes.
static_assert(sizeof(Node) <= 32, "a region node must fit a general pool block");

namespace {

// Returns the first node of the next band, or null after the last. n must not be null. Bands are
// told apart by top alone, so neighbouring bands must not share one.
const Node* bandEnd(const Node* n)
{
    const int32_t top = n->rect.top;
    while (n && n->rect.top == top)
        n = n->next;
    return n;
}

Node* bandEnd(Node* n) { return const_cast<Node*>(bandEnd(static_cast<const Node*>(n))); }

int bandSize(const Node* b, const Node* end)
{
    int n = 0;
    for (; b != end; b = b->next)
        ++n;
    return n;
}

bool sameSpans(const Node* a, const Node* aEnd, const Node* b, const Node* bEnd)
{
    for (; a != aEnd && b != bEnd; a = a->next, b = b->next)
        if (a->rect.left != b->rect.left || a->rect.right != b->rect.right)
            return false;
    return a == aEnd && b == bEnd;
}

// A region in the rectangle-only form is walked as one node holding extents.
const Node* walkStart(const RectList& r, Node& standIn)
{
    if (r.first())
        return r.first();
    // The returned pointer refers to the caller's standIn, which must outlive the walk.
    standIn = Node{nullptr, nullptr, r.extents()};
    return &standIn;
}

} // namespace

// A null pos appends at the tail. At either end of the list, first_ or last_ is patched in place
// of a neighbour's link.
Node* RectList::insertBefore(Node* pos, const Rect& r)
{
    void* block = DA::poolAllocate();
    Node* n = new (block) Node{nullptr, pos, r};
    n->prev = pos ? pos->prev : last_;
    (n->prev ? n->prev->next : first_) = n;
    (pos ? pos->prev : last_) = n;
    ++count_;
    return n;
}

// Leaves extents_ alone. n is gone afterwards, so a loop has to read its next before the call.
void RectList::remove(Node* n)
{
    (n->prev ? n->prev->next : first_) = n->next;
    (n->next ? n->next->prev : last_) = n->prev;
    --count_;
    DA::poolFree(n);
}

void RectList::freeNodes()
{
    while (first_) {
        Node* n = first_;
        first_ = n->next;
        DA::poolFree(n);
    }
    last_ = nullptr;
    count_ = 0;
}

// Unlike setEmpty this keeps extents_, so a region with non-empty extents becomes that plain
// rectangle.
void RectList::clear() { freeNodes(); }

void RectList::setEmpty()
{
    freeNodes();
    extents_ = Rect{};
}

void RectList::setRect(const Rect& r)
{
    freeNodes();
    extents_ = r.isEmpty() ? Rect{} : r;
}

// Reuses the target's nodes in step with this list, appends missing ones and removes the surplus:
// copying 3 nodes over 5 rewrites 3 and frees 2.
void RectList::copyTo(RectList& target) const
{
    if (&target == this)
        return;
    if (isSingleRect()) {
        target.setRect(extents_);
        return;
    }
    Node* t = target.first_;
    for (const Node* s = first_; s; s = s->next) {
        if (t) {
            t->rect = s->rect;
            t = t->next;
        } else {
            target.append(s->rect);
        }
    }
    while (t) {
        Node* next = t->next;
        target.remove(t);
        t = next;
    }
    target.extents_ = extents_;
}

// Relinks the nodes without copying them and leaves source empty, so that each node keeps a single
// owner.
void RectList::takeFrom(RectList& source)
{
    if (&source == this)
        return;
    if (source.isSingleRect()) {
        setRect(source.extents_);
        source.setEmpty();
        return;
    }
    freeNodes();
    first_ = source.first_;
    last_ = source.last_;
    count_ = source.count_;
    extents_ = source.extents_;
    source.first_ = source.last_ = nullptr;
    source.count_ = 0;
    source.extents_ = Rect{};
}

void RectList::updateExtents()
{
    // Without nodes extents_ is the region itself and must not be recomputed.
    if (!first_) {
        if (extents_.isEmpty())
            extents_ = Rect{};
        return;
    }
    Rect e = first_->rect;
    for (const Node* n = first_->next; n; n = n->next) {
        e.left = std::min(e.left, n->rect.left);
        e.top = std::min(e.top, n->rect.top);
        e.right = std::max(e.right, n->rect.right);
        e.bottom = std::max(e.bottom, n->rect.bottom);
    }
    extents_ = e;
}

void RectList::offset(int32_t dx, int32_t dy)
{
    if (isEmpty())
        return;
    auto move = [dx, dy](Rect& r) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    move(extents_);
    for (Node* n = first_; n; n = n->next)
        move(n->rect);
}

// ---------------------------------------------------------------------------
// Band sweep

namespace {

// Collects the output of one regionOp. Bands are appended at the tail of out, and coalesce then
// decides whether a new band stays or stretches the one before it.
struct Sweep {
    RectList& out;
    // Appending goes through the region's private interface.
    Node* (*append)(RectList&, const Rect&);
    void (*remove)(RectList&, Node*);
    Node* prevBand = nullptr;

    Node* lastNode() const { return const_cast<Node*>(out.last()); }

    // Merges the band starting at cur into the band before it when the two
    // touch and have the same spans.
    void coalesce(Node* cur)
    {
        if (!cur)
            return;
        Node* prev = prevBand;
        // Both bands are complete here: prev runs up to cur, and cur to the end of the list. Bands
        // 0 to 5 and 5 to 10 with equal spans become one band 0 to 10.
        if (prev && prev->rect.bottom == cur->rect.top &&
            bandSize(prev, cur) == bandSize(cur, nullptr) && sameSpans(prev, cur, cur, nullptr)) {
            const int32_t bottom = cur->rect.bottom;
            for (Node* p = prev; p != cur; p = p->next)
                p->rect.bottom = bottom;
            while (cur) {
                Node* next = cur->next;
                remove(out, cur);
                cur = next;
            }
            return;
        }
        prevBand = cur;
    }

    Node* mark() const { return lastNode(); }
    // Takes the mark made before a band was built; a null mark means the list was empty then. The
    // result is null if nothing was appended, which coalesce ignores.
    Node* appendedSince(Node* m) const { return m ? m->next : const_cast<Node*>(out.first()); }

    void copyBand(const Node* b, const Node* end, int32_t top, int32_t bottom)
    {
        Node* m = mark();
        for (; b != end; b = b->next)
            append(out, Rect{b->rect.left, top, b->rect.right, bottom});
        coalesce(appendedSince(m));
    }

    void add(int32_t x1, int32_t x2, int32_t top, int32_t bottom)
    {
        append(out, Rect{x1, top, x2, bottom});
    }

    // Takes the leftmost remaining span each time and grows x1 to x2 while the next one starts no
    // later than x2, so 0-10 and 10-20 give one span 0-20. At least one list must be non-empty.
    void unionBands(const Node* r1, const Node* e1, const Node* r2, const Node* e2, int32_t top,
                    int32_t bottom)
    {
        int32_t x1, x2;
        auto takeLeftmost = [&]() -> const Node* {
            const Node* r;
            if (r1 != e1 && (r2 == e2 || r1->rect.left < r2->rect.left)) {
                r = r1;
                r1 = r1->next;
            } else {
                r = r2;
                r2 = r2->next;
            }
            return r;
        };
        const Node* r = takeLeftmost();
        x1 = r->rect.left;
        x2 = r->rect.right;
        while (r1 != e1 || r2 != e2) {
            r = takeLeftmost();
            if (r->rect.left <= x2) {
                x2 = std::max(x2, r->rect.right);
            } else {
                add(x1, x2, top, bottom);
                x1 = r->rect.left;
                x2 = r->rect.right;
            }
        }
        add(x1, x2, top, bottom);
    }

    void intersectBands(const Node* r1, const Node* e1, const Node* r2, const Node* e2,
                        int32_t top, int32_t bottom)
    {
        while (r1 != e1 && r2 != e2) {
            const int32_t x1 = std::max(r1->rect.left, r2->rect.left);
            const int32_t x2 = std::min(r1->rect.right, r2->rect.right);
            if (x1 < x2)
                add(x1, x2, top, bottom);
            // The span that ends first can meet nothing further right and is dropped; if both end
            // at x2, both go. 0-10 against 5-15 emits 5-10 and advances r1.
            const bool advance1 = r1->rect.right == x2;
            const bool advance2 = r2->rect.right == x2;
            if (advance1)
                r1 = r1->next;
            if (advance2)
                r2 = r2->next;
        }
    }

    // x1 is the left edge of what is still uncut in the current minuend span. Taking 3-5 from 0-10
    // emits 0-3, moves x1 to 5, and the final loop emits 5-10. The minuend band must not be empty.
    void subtractBands(const Node* r1, const Node* e1, const Node* r2, const Node* e2,
                       int32_t top, int32_t bottom)
    {
        int32_t x1 = r1->rect.left;
        auto nextMinuend = [&] {
            r1 = r1->next;
            if (r1 != e1)
                x1 = r1->rect.left;
        };
        while (r1 != e1 && r2 != e2) {
            if (r2->rect.right <= x1) {
                r2 = r2->next;                       // subtrahend wholly to the left
            } else if (r2->rect.left <= x1) {
                x1 = r2->rect.right;                 // cuts the left edge
                // The minuend span is used up, but the subtrahend stays because it may reach into
                // the next one.
                if (x1 >= r1->rect.right)
                    nextMinuend();
                else
                    r2 = r2->next;
            } else if (r2->rect.left < r1->rect.right) {
                add(x1, r2->rect.left, top, bottom); // left part survives
                x1 = r2->rect.right;
                if (x1 >= r1->rect.right)
                    nextMinuend();
                else
                    r2 = r2->next;
            } else {
                if (x1 < r1->rect.right)             // rest of the minuend survives
                    add(x1, r1->rect.right, top, bottom);
                nextMinuend();
            }
        }
        while (r1 != e1) {
            add(x1, r1->rect.right, top, bottom);
            nextMinuend();
        }
    }
};

} // namespace

// Cuts the vertical axis wherever a band of a or b starts or ends. Strips held by one region are
// copied if op keeps that region; strips held by both go to the band function for op. Union of
// (0,0,10,10) and (5,5,15,15) gives 0-10 for rows 0 to 5, 0-15 for rows 5 to 10 and 5-15 for rows
// 10 to 15. Both inputs must be non-empty, and out must be empty and distinct from them.
void RectList::regionOp(RectList& out, const RectList& a, const RectList& b, Op op)
{
    const bool keepA = op != Op::Intersect;
    const bool keepB = op == Op::Union;
    Node standInA, standInB;
    const Node* r1 = walkStart(a, standInA);
    const Node* r2 = walkStart(b, standInB);

    Sweep s{out, [](RectList& r, const Rect& x) { return r.append(x); },
            [](RectList& r, Node* n) { r.remove(n); }};

    // Bottom of the strip last handled. Rows above it are done, which is why band tops are raised
    // to it below.
    int32_t ybot = std::min(r1->rect.top, r2->rect.top);
    while (r1 && r2) {
        const Node* e1 = bandEnd(r1);
        const Node* e2 = bandEnd(r2);
        int32_t ytop;
        if (r1->rect.top < r2->rect.top) {
            const int32_t top = std::max(r1->rect.top, ybot);
            const int32_t bottom = std::min(r1->rect.bottom, r2->rect.top);
            if (top != bottom && keepA)
                s.copyBand(r1, e1, top, bottom);
            ytop = r2->rect.top;
        } else if (r2->rect.top < r1->rect.top) {
            const int32_t top = std::max(r2->rect.top, ybot);
            const int32_t bottom = std::min(r2->rect.bottom, r1->rect.top);
            if (top != bottom && keepB)
                s.copyBand(r2, e2, top, bottom);
            ytop = r1->rect.top;
        } else {
            ytop = r1->rect.top;
        }

        ybot = std::min(r1->rect.bottom, r2->rect.bottom);
        if (ytop < ybot) {
            Node* m = s.mark();
            switch (op) {
            case Op::Union: s.unionBands(r1, e1, r2, e2, ytop, ybot); break;
            case Op::Intersect: s.intersectBands(r1, e1, r2, e2, ytop, ybot); break;
            case Op::Subtract: s.subtractBands(r1, e1, r2, e2, ytop, ybot); break;
            }
            s.coalesce(s.appendedSince(m));
        }
        // Only an input whose band ends here advances; a longer band stays, and its remainder is
        // taken from ybot on.
        if (r1->rect.bottom == ybot)
            r1 = e1;
        if (r2->rect.bottom == ybot)
            r2 = e2;
    }

    // The first remaining band may be partly consumed and may merge upwards, so it goes through
    // copyBand; later ones are copied unchanged.
    auto rest = [&](const Node* r) {
        const Node* e = bandEnd(r);
        s.copyBand(r, e, std::max(r->rect.top, ybot), r->rect.bottom);
        for (; e; e = e->next)
            out.append(e->rect);
    };
    if (r1 && keepA)
        rest(r1);
    if (r2 && keepB)
        rest(r2);
    out.updateExtents();
}

// Writing into an operand would destroy the list being walked, so an aliased call builds a
// temporary and takes over its nodes.
void RectList::sweepInto(const RectList& a, const RectList& b, Op op)
{
    if (this == &a || this == &b) {
        RectList temp;
        regionOp(temp, a, b, op);
        takeFrom(temp);
        return;
    }
    setEmpty();
    regionOp(*this, a, b, op);
}

void RectList::resultIs(const RectList& x)
{
    if (&x != this)
        x.copyTo(*this);
}

// A plain rectangle that contains the other's extents is the whole union. The same test on a
// region with several nodes would prove nothing, because its extents may include holes.
void RectList::unite(const RectList& a, const RectList& b)
{
    if (&a == &b || a.isEmpty())
        resultIs(b);
    else if (b.isEmpty() || (a.isSingleRect() && a.extents_.contains(b.extents_)))
        resultIs(a);
    else if (b.isSingleRect() && b.extents_.contains(a.extents_))
        resultIs(b);
    else
        sweepInto(a, b, Op::Union);
}

void RectList::subtract(const RectList& a, const RectList& b)
{
    if (!a.isEmpty() && !b.isEmpty() && a.extents_.overlaps(b.extents_))
        sweepInto(a, b, Op::Subtract);
    else
        resultIs(a);
}

void RectList::intersect(const RectList& a, const RectList& b)
{
    if (a.isEmpty() || b.isEmpty() || !a.extents_.overlaps(b.extents_)) {
        setEmpty();
    } else if (&a == &b) {
        resultIs(a);
    } else if (a.isSingleRect() && b.isSingleRect()) {
        Rect r = a.extents_;
        r.intersect(b.extents_);
        setRect(r);
    } else if (a.isSingleRect() && a.extents_.contains(b.extents_)) {
        resultIs(b);
    } else if (b.isSingleRect() && b.extents_.contains(a.extents_)) {
        resultIs(a);
    } else {
        sweepInto(a, b, Op::Intersect);
    }
}

// ---------------------------------------------------------------------------
// In-place insertion of one rectangle

void RectList::addRect(const Rect& r)
{
    if (r.isEmpty())
        return;
    if (isEmpty()) {
        setRect(r);
        return;
    }
    if (isSingleRect()) {
        if (extents_.contains(r))
            return;
        if (r.contains(extents_)) {
            setRect(r);
            return;
        }
    }
    // The code below edits nodes, so a plain rectangle first becomes its one node.
    if (!first_)
        append(extents_);
    extents_.unite(r);

    Rect w = r;   // the part of r not yet placed
    Node* band = first_;
    Node* prevBand = nullptr;
    // Each pass either skips a band above w or places the rows of w above and within that band,
    // then raises w.top past them.
    while (band && w.top < w.bottom) {
        const int32_t bandTop = band->rect.top;
        const int32_t bandBottom = band->rect.bottom;
        Node* end = bandEnd(band);
        if (bandBottom <= w.top) {
            prevBand = band;
            band = end;
            continue;
        }

        if (w.top < bandTop) {
            // The part of r above this band.
            const int32_t partBottom = std::min(w.bottom, bandTop);
            // A one-span band of w's width is stretched up over the gap; if a matching one-span
            // band ends at w.top, that one absorbs it.
            const bool single = band->next == end;
            if (single && partBottom == bandTop && band->rect.left == w.left &&
                band->rect.right == w.right) {
                band->rect.top = w.top;
                if (prevBand && prevBand->next == band && prevBand->rect.left == w.left &&
                    prevBand->rect.right == w.right && prevBand->rect.bottom == w.top) {
                    prevBand->rect.bottom = band->rect.bottom;
                    remove(band);
                    band = prevBand;
                }
            } else {
                prevBand = insertBefore(band, Rect{w.left, w.top, w.right, partBottom});
            }
            w.top = bandTop;
            if (w.top >= w.bottom)
                break;
        }

        // True when a single span already holds the full width of w; the band then needs neither a
        // split nor a change.
        bool covered = false;
        for (Node* p = band; p != end; p = p->next)
            if (p->rect.left <= w.left && p->rect.right >= w.right)
                covered = true;

        Node* work = band;
        Node* workEnd = end;
        if (!covered) {
            bool mayMergeAbove = true;
            int32_t top = band->rect.top;
            // Rows above w keep their old spans in copies placed before band, while the original
            // nodes start at w.top. Band 0 to 10 with w from 4 becomes 0 to 4 and 4 to 10.
            if (w.top > top) {
                for (Node* p = band; p != end; p = p->next) {
                    insertBefore(band, Rect{p->rect.left, top, p->rect.right, w.top});
                    p->rect.top = w.top;
                }
                top = w.top;
                // The copies now lie directly above and lack the width that w adds, and prevBand
                // still names the band before them.
                mayMergeAbove = false;
            }
            if (w.bottom < bandBottom) {
                Node* upper = nullptr;
                // Here the copies take the rows that w reaches and the originals keep those below,
                // so the work band ends at the first original.
                for (Node* p = band; p != end; p = p->next) {
                    Node* n = insertBefore(band, Rect{p->rect.left, top, p->rect.right, w.bottom});
                    if (!upper)
                        upper = n;
                    p->rect.top = w.bottom;
                }
                work = upper;
                workEnd = band;
            }
            const int32_t bottom = work->rect.bottom;

            bool placed = false;
            for (Node* p = work; p != workEnd; p = p->next) {
                // Spans ending left of w are passed over. The first other span either lies beyond
                // a gap, and w goes in before it, or it grows and swallows followers it now
                // reaches: 0-5 and 8-12 with w 4-9 become 0-12.
                if (p->rect.right < w.left)
                    continue;
                if (p->rect.left > w.right) {
                    Node* n = insertBefore(p, Rect{w.left, top, w.right, bottom});
                    if (p == work)
                        work = n;
                } else {
                    p->rect.left = std::min(p->rect.left, w.left);
                    p->rect.right = std::max(p->rect.right, w.right);
                    while (p->next != workEnd && p->next->rect.left <= p->rect.right) {
                        p->rect.right = std::max(p->rect.right, p->next->rect.right);
                        remove(p->next);
                    }
                }
                placed = true;
                break;
            }
            if (!placed)
                insertBefore(workEnd, Rect{w.left, top, w.right, bottom});

            // The widened band may now equal the one above; its nodes then take over the upper top
            // and the upper nodes are freed.
            if (mayMergeAbove && prevBand && prevBand->rect.bottom == top &&
                sameSpans(prevBand, work, work, workEnd)) {
                const int32_t aboveTop = prevBand->rect.top;
                for (Node* p = work; p != workEnd; p = p->next)
                    p->rect.top = aboveTop;
                for (Node* p = prevBand; p != work;) {
                    Node* next = p->next;
                    remove(p);
                    p = next;
                }
            }
        }

        w.top = work->rect.bottom;
        prevBand = work;
        band = workEnd;
    }
    // What is left of w lies below the last band and becomes a band of its own.
    if (w.top < w.bottom)
        append(w);
}

// ---------------------------------------------------------------------------

int RectList::rectIn(const Rect& r) const
{
    if (extents_.isEmpty() || r.isEmpty() || !extents_.overlaps(r))
        return kOutside;
    if (isSingleRect())
        return extents_.contains(r) ? kInside : kPartlyInside;

    bool partIn = false, partOut = false;
    // Rows of r above y are settled. A band starting below y therefore reveals uncovered rows of
    // r.
    int32_t y = r.top;
    for (const Node* n = first_; n; n = n->next) {
        const Rect& b = n->rect;
        if (b.bottom <= y)
            continue;
        if (b.top > y) {
            partOut = true;
            if (partIn || b.top >= r.bottom)
                break;
            y = b.top;
        }
        if (b.right <= r.left)
            continue;
        if (b.left > r.left) {
            partOut = true;
            if (partIn)
                break;
        }
        if (b.left < r.right) {
            partIn = true;
            if (partOut)
                break;
        }
        // The span is known to enter r by now and ends short of its right edge. Spans of a band do
        // not touch, so a gap follows and r is only partly inside.
        if (b.right < r.right) {
            partOut = true;
            break;
        }
        y = b.bottom;
        if (y >= r.bottom)
            break;
    }
    if (!partIn)
        return kOutside;
    // The breaks on a mixed result leave y above r.bottom, so reaching r.bottom means that the
    // rows were covered.
    return y < r.bottom ? kPartlyInside : kInside;
}

} // namespace ZV::GP
