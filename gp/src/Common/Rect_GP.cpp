/*
 * Containment, overlap, bounding union and intersection of rectangles, with empty operands handled
 * apart.
 */
#include "System/Rect_GP.h"

#include <algorithm>

namespace ZV::GP {

bool Rect::contains(const Rect& o) const
{
    return !isEmpty() && o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
}

bool Rect::overlaps(const Rect& o) const
{
    // The comparisons are strict: 0-10 and 10-20 share an edge but no area, so they do not
    // overlap.
    return !isEmpty() && !o.isEmpty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
}

void Rect::unite(const Rect& o)
{
    if (o.isEmpty())
        return;
    if (isEmpty()) {
        *this = o;
        return;
    }
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
}

void Rect::intersect(const Rect& o)
{
    // Without this test disjoint spans such as 0-10 and 20-30 would give crossed edges, left 20
    // and right 10.
    if (!overlaps(o)) {
        *this = Rect{};
        return;
    }
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::min(bottom, o.bottom);
}

} // namespace ZV::GP
