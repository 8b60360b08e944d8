#pragma once
// Base of objects that hold float vectors as members: their storage is always
// allocated on a cache-line boundary (enough for 4- and 8-lane vectors),
// whatever allocator new would pick.

#include <cstddef>
#include <new>

namespace ZV::DSP {

class SIMDAligned {
public:
    static constexpr std::size_t kAlignment = 64;

    static void* operator new(std::size_t size) {
        return ::operator new(size, std::align_val_t(kAlignment));
    }
    static void operator delete(void* p) noexcept {
        ::operator delete(p, std::align_val_t(kAlignment));
    }
    static void* operator new[](std::size_t size) {
        return ::operator new[](size, std::align_val_t(kAlignment));
    }
    static void operator delete[](void* p) noexcept {
        ::operator delete[](p, std::align_val_t(kAlignment));
    }
};

}  // namespace ZV::DSP
