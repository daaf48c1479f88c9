/*
 * Replaces the global operator new and delete so that each request raises a per-thread counter; a
 * caller reads it before and after a stretch of work and takes the difference. The plain and array
 * forms go through allocate, the over-aligned ones through allocateAligned, and the nothrow forms
 * wrap these two and turn an exception into null. A direct malloc leaves the counter alone, since
 * just the C++ operators are replaced.
 */
#include "bench/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The replacements must be exported: a plug-in library resolves operator new
// through the executable first, which is how its allocations get counted.
#define KV_EXPORTED __attribute__((visibility("default")))

namespace {

// Per thread, so that the driver's worker threads do not blur the count of
// the thread being measured.
thread_local uint64_t allocationCount = 0;

// Counts the request once, however often it is retried. After a failed malloc the installed
// new-handler gets a chance to release memory, replace itself or throw; with no handler set the
// request ends in bad_alloc.
void* allocate(std::size_t size) {
    ++allocationCount;
    // malloc(0) may return null, which the loop below would take for exhausted memory.
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// The same retry loop for over-aligned types. Size 70 at alignment 32 becomes (70 + 31) / 32 * 32
// = 96; size 0 rounds to 0 and asks for one full alignment instead.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocationCount;
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants the size to be a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    for (;;) {
        if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace kvbench {
uint64_t allocationsOnThisThread() { return allocationCount; }
}  // namespace kvbench

KV_EXPORTED void* operator new(std::size_t size) { return allocate(size); }
KV_EXPORTED void* operator new[](std::size_t size) { return allocate(size); }
KV_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The new-handler may throw as well as allocate, and an exception leaving a noexcept function
    // would terminate the process.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
KV_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
KV_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// free takes blocks from malloc and aligned_alloc alike and ignores null, so every form below can
// drop its size and alignment arguments.
KV_EXPORTED void operator delete(void* p) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p) noexcept { std::free(p); }
KV_EXPORTED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
KV_EXPORTED void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
KV_EXPORTED void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
KV_EXPORTED void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
