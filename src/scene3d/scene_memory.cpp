// A scene's memory: large blocks mapped from the system, handed out in order
// and returned all at once with the scene. Blocks of 2 MiB and more are asked
// for as transparent huge pages, which turns tens of thousands of page faults
// per large scene into a few dozen.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "scene3d/scene.h"

// Under AddressSanitizer every array is its own heap allocation, so that the
// fuzz targets see a read past an array's end.
#if defined(__SANITIZE_ADDRESS__)
#define SCENE_MEMORY_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_MEMORY_CHECKED 1
#endif
#endif
#ifndef SCENE_MEMORY_CHECKED
#define SCENE_MEMORY_CHECKED 0
#endif

namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t FIRST_BLOCK_MIN = size_t(64) << 10;
}  // namespace

struct SceneMemory::Block {
    Block* next;
    size_t size;  // of the whole mapping, this header included
};

uint64_t scene_next_id() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

SceneMemory::SceneMemory(size_t expected) : expected_(expected) {}

SceneMemory::~SceneMemory() {
    while (blocks_) {
        Block* b = blocks_;
        blocks_ = b->next;
        munmap(b, b->size);
    }
}

void SceneMemory::do_deallocate(void* p, size_t bytes, size_t alignment) {
    if (SCENE_MEMORY_CHECKED) std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
}

void* SceneMemory::do_allocate(size_t bytes, size_t alignment) {
    if (SCENE_MEMORY_CHECKED) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    auto fit = [&](char* from, char* end) -> char* {
        uintptr_t p = (reinterpret_cast<uintptr_t>(from) + alignment - 1) & ~(uintptr_t(alignment) - 1);
        if (!from || p > reinterpret_cast<uintptr_t>(end) || bytes > reinterpret_cast<uintptr_t>(end) - p)
            return nullptr;
        return reinterpret_cast<char*>(p);
    };
    if (char* p = fit(next_, end_)) {
        next_ = p + bytes;
        return p;
    }
    // A new block: the expected size first, then doubling, and at least what is asked.
    size_t last = blocks_ ? blocks_->size : 0;
    size_t want = std::max({bytes + alignment + sizeof(Block), last * 2, expected_, FIRST_BLOCK_MIN});
    const bool huge = want >= HUGE_PAGE;
    const size_t unit = huge ? HUGE_PAGE : 4096;
    want = (want + unit - 1) / unit * unit;
    // Huge pages need 2 MiB alignment: map one unit more and trim both ends.
    size_t mapped = huge ? want + HUGE_PAGE : want;
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(m);
    if (huge) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
        if (aligned > base) munmap(base, aligned - base);
        size_t tail = (base + mapped) - (aligned + want);
        if (tail) munmap(aligned + want, tail);
        base = aligned;
        madvise(base, want, MADV_HUGEPAGE);
    }
    Block* b = reinterpret_cast<Block*>(base);
    b->next = blocks_;
    b->size = want;
    blocks_ = b;
    next_ = base + sizeof(Block);
    end_ = base + want;
    char* p = fit(next_, end_);
    next_ = p + bytes;
    return p;
}
