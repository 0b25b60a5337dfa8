// Counts the global allocations and releases of a test binary, and makes chosen allocations
// fail: it replaces the global operators new and delete, so exactly one source file of the
// binary includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocs {

// Allocations and releases are counted while watching is set; it starts set.
inline std::atomic<bool> watching{true};
inline std::atomic<long> count{0};
inline std::atomic<long> frees{0};

// Failure injection: the watched allocation whose number (counting from 1) is failAt fails,
// and so does every allocation larger than failAbove bytes.
inline std::atomic<long> failAt{0};
inline std::atomic<std::size_t> failAbove{SIZE_MAX};

// Counts one allocation of n bytes; true when it is to fail.
inline bool note(std::size_t n = 0) {
    if (n > failAbove.load(std::memory_order_relaxed)) return true;
    if (!watching.load(std::memory_order_relaxed)) return false;
    return count.fetch_add(1, std::memory_order_relaxed) + 1 == failAt.load();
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
    if (!note(n))
        if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

inline void* counted(std::size_t n, const std::nothrow_t&) noexcept {
    return note(n) ? nullptr : std::malloc(n ? n : 1);
}

} // namespace allocs

void* operator new(std::size_t n) {
    return allocs::counted(n);
}
void* operator new[](std::size_t n) {
    return allocs::counted(n);
}
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept {
    return allocs::counted(n, t);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return allocs::counted(n, t);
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
