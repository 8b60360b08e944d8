// Regions: sets of pixels as lists of rectangles in y-x banded order.
//
// The toolkit collects the areas to repaint in regions, combines them with
// union, intersection and subtraction, moves them with their windows and hands
// each rectangle to the windowing layer.
//
// Shape of a region:
//   - empty: no nodes and an empty `extents`;
//   - one rectangle: no nodes and a non-empty `extents` (the rectangle-only
//     form, which costs no allocation), or exactly one node equal to
//     `extents`;
//   - general: two or more nodes.
// Walk the rectangles from first() through next; a region in the rectangle-
// only form has no nodes and its only rectangle is extents().
//
// Banded order, which every operation keeps: nodes are sorted by top, then by
// left; nodes with the same top form a band and share top and bottom; the
// rectangles of a band neither overlap nor touch; bands do not overlap. The set
// operations sweep both operands band by band (the classic banded-region
// algorithm) and merge adjacent bands whose horizontal spans are equal.
//
// Nodes are 32-byte blocks of the general block pool, which must be started
// while regions exist. A region belongs to one thread.
#pragma once

#include "System/Rect_GP.h"

#include <cstdint>

namespace ZV::GP {

class RectList {
public:
    struct Node {
        Node* prev;
        Node* next;
        Rect rect;
    };

    // Answers of rectIn.
    enum Containment : int { kInside = 0, kOutside = 1, kPartlyInside = 2 };

    RectList() = default;
    ~RectList() { clear(); }
    RectList(const RectList&) = delete;
    RectList& operator=(const RectList&) = delete;

    // Frees every node; extents stay as they are.
    void clear();
    void setEmpty();
    void setRect(const Rect& r);
    void copyTo(RectList& target) const;
    void takeFrom(RectList& source);

    void addRect(const Rect& r);
    // this = a ∪ b, a − b, a ∩ b; this may be a or b.
    void unite(const RectList& a, const RectList& b);
    void subtract(const RectList& a, const RectList& b);
    void intersect(const RectList& a, const RectList& b);

    void offset(int32_t dx, int32_t dy);
    int rectIn(const Rect& r) const;
    void updateExtents();

    const Node* first() const { return first_; }
    const Node* last() const { return last_; }
    int32_t count() const { return count_; }
    const Rect& extents() const { return extents_; }
    bool isEmpty() const { return count_ == 0 && extents_.isEmpty(); }
    bool isSingleRect() const { return !extents_.isEmpty() && first_ == last_; }

private:
    enum class Op { Union, Intersect, Subtract };

    Node* insertBefore(Node* pos, const Rect& r);   // pos null: append
    Node* append(const Rect& r) { return insertBefore(nullptr, r); }
    void remove(Node* n);
    void freeNodes();

    static void regionOp(RectList& out, const RectList& a, const RectList& b, Op op);
    void sweepInto(const RectList& a, const RectList& b, Op op);
    void resultIs(const RectList& x);

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    int32_t count_ = 0;
    Rect extents_;
};

} // namespace ZV::GP
