// A scene's memory: large blocks mapped from the system, handed out in order
// and returned all at once with the scene. Blocks of 2 MiB and more are asked
// for as transparent huge pages, which turns tens of thousands of page faults
// per large scene into a few dozen. Smaller blocks stay in 4 KiB pages, whose
// first touches (a fault each, costly under a hypervisor) dominate the load of
// a small scene: so the blocks of a scene that goes are kept, up to a bound,
// for the next scene to take already touched, as malloc keeps freed memory.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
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
// Freed blocks kept for later scenes: at most this many bytes in all (larger
// blocks go back to the system at once), and a block is only taken by a
// request at least half its size, so a small scene never holds a big block.
constexpr size_t KEEP_BYTES = size_t(32) << 20;
constexpr int KEEP_BLOCKS = 8;
}  // namespace

struct SceneMemory::Block {
    Block* next;
    size_t size;  // of the whole mapping, this header included
};

namespace {

struct FreedBlocks {
    std::mutex lock;
    SceneMemory::Block* list[KEEP_BLOCKS] = {};
    int count = 0;
    size_t bytes = 0;
};

FreedBlocks& freed_blocks() {
    // Never destroyed: scenes may go during the process's exit.
    static FreedBlocks* freed = new FreedBlocks;
    return *freed;
}

}  // namespace

SceneMemory::Block* SceneMemory::take_freed(size_t want) {
    FreedBlocks& f = freed_blocks();
    std::lock_guard<std::mutex> hold(f.lock);
    int best = -1;
    for (int i = 0; i < f.count; ++i) {
        size_t size = f.list[i]->size;
        if (size >= want && size / 2 <= want && (best < 0 || size < f.list[best]->size)) best = i;
    }
    if (best < 0) return nullptr;
    Block* b = f.list[best];
    f.list[best] = f.list[--f.count];
    f.bytes -= b->size;
    return b;
}

void SceneMemory::give_back(Block* b) {
    FreedBlocks& f = freed_blocks();
    {
        std::lock_guard<std::mutex> hold(f.lock);
        if (f.count < KEEP_BLOCKS && f.bytes + b->size <= KEEP_BYTES) {
            f.list[f.count++] = b;
            f.bytes += b->size;
            return;
        }
    }
    munmap(b, b->size);
}

uint64_t scene_next_id() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

SceneMemory::SceneMemory(size_t expected) : expected_(expected) {}

SceneMemory::~SceneMemory() {
    while (blocks_) {
        Block* b = blocks_;
        blocks_ = b->next;
        give_back(b);
    }
}

size_t SceneMemory::held_bytes() const {
    size_t n = 0;
    for (const Block* b = blocks_; b; b = b->next) n += b->size;
    return n;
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
    Block* b = take_freed(want);
    char* base = reinterpret_cast<char*>(b);
    if (!b) {
        // Huge pages need 2 MiB alignment: map one unit more and trim both ends.
        size_t mapped = huge ? want + HUGE_PAGE : want;
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        base = static_cast<char*>(m);
        if (huge) {
            char* aligned =
                reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
            if (aligned > base) munmap(base, aligned - base);
            size_t tail = (base + mapped) - (aligned + want);
            if (tail) munmap(aligned + want, tail);
            base = aligned;
            madvise(base, want, MADV_HUGEPAGE);
        }
        b = reinterpret_cast<Block*>(base);
        b->size = want;
    }
    want = b->size;
    b->next = blocks_;
    blocks_ = b;
    next_ = base + sizeof(Block);
    end_ = base + want;
    char* p = fit(next_, end_);
    next_ = p + bytes;
    return p;
}
