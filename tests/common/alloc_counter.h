// Counts the global allocations and releases of a test binary: it replaces the global
// operators new and delete, so exactly one source file of the binary includes it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocs {

// Allocations and releases are counted while watching is set; it starts set.
inline std::atomic<bool> watching{true};
inline std::atomic<long> count{0};
inline std::atomic<long> frees{0};

inline void note() {
    if (watching.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

inline void noteFree(void* p) {
    if (p && watching.load(std::memory_order_relaxed))
        frees.fetch_add(1, std::memory_order_relaxed);
}

struct Made {
    long allocs = 0;
    long frees = 0;
};

// What f does to the heap, watched whatever watching was; watching is restored after.
template <class F> Made during(F&& f) {
    const bool was = watching.exchange(true);
    const long a = count.load(), r = frees.load();
    f();
    const Made made{count.load() - a, frees.load() - r};
    watching = was;
    return made;
}

inline void* counted(std::size_t n) {
    note();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

} // namespace allocs

void* operator new(std::size_t n) {
    return allocs::counted(n);
}
void* operator new[](std::size_t n) {
    return allocs::counted(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocs::note();
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    allocs::note();
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    allocs::noteFree(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    allocs::noteFree(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    allocs::noteFree(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    allocs::noteFree(p);
    std::free(p);
}
