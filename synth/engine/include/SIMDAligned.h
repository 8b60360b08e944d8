#pragma once
// Base of objects that hold 4-lane float vectors as members: their storage is
// always allocated on a 16-byte boundary, whatever allocator new would pick.

#include <cstddef>
#include <new>

namespace ZV::DSP {

class SIMDAligned {
public:
    static constexpr std::size_t kAlignment = 16;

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
