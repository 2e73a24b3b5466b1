// An allocator for buffers that several threads write side by side: the
// frame buffers, split into tiles between the workers. Starting each buffer
// on a cache line keeps tiles whose edges fall on line boundaries (the tile
// width is a multiple of 16 pixels) from sharing a line, which would
// otherwise pass between two cores at every row.
//
// A buffer of a screen's size starts on a 2 MiB boundary instead, and on
// Linux asks for huge pages: a triangle's rows lie a whole row of the screen
// apart, each on a page of its own, and with 4 KiB pages the pages a frame
// draws on are more than the processor keeps translations for.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rm {

inline constexpr std::size_t kCacheLine = 64;
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

template <typename T>
struct CacheAlignedAllocator {
    using value_type = T;
    CacheAlignedAllocator() = default;
    template <typename U>
    CacheAlignedAllocator(const CacheAlignedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        void* p = ::operator new (bytes, std::align_val_t{Alignment(bytes)});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Advice only: where the kernel has no huge pages to give, the buffer
        // works as well with small ones.
        if (bytes >= kHugePage) madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        ::operator delete (p, std::align_val_t{Alignment(n * sizeof(T))});
    }

    template <typename U>
    bool operator==(const CacheAlignedAllocator<U>&) const noexcept {
        return true;
    }

  private:
    static constexpr std::size_t Alignment(std::size_t bytes) {
        return bytes >= kHugePage ? kHugePage : kCacheLine;
    }
};

template <typename T>
using CacheAlignedVector = std::vector<T, CacheAlignedAllocator<T>>;

}  // namespace rm
