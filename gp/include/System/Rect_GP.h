// Integer rectangle with exclusive right and bottom edges.
#pragma once

#include <cstdint>

namespace ZV::GP {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    // This is not empty and other lies inside it.
    bool contains(const Rect& other) const;
    // Both non-empty and sharing at least one pixel.
    bool overlaps(const Rect& other) const;
    // Bounding box of both; an empty operand is ignored.
    void unite(const Rect& other);
    // The common part, or (0, 0, 0, 0) when there is none.
    void intersect(const Rect& other);

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace ZV::GP
