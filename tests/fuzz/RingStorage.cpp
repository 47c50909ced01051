// Every input of a fuzz target makes a device with two 1 MiB ring buffers.
// Fresh pages for them cost far more than the decoding, so their storage is
// kept for the next device. The blocks still come from malloc: reads and
// writes outside them are caught as before.
#include "device/CircularBuffer.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::vector<void*>& FreeRingStorage() {
    // Never destroyed: the blocks stay reachable until the leak check at exit.
    static auto* blocks = new std::vector<void*>;
    return *blocks;
}

} // namespace

void* operator new[](std::size_t size) {
    std::vector<void*>& blocks = FreeRingStorage();
    if (size == TCircularBuffer::Capacity && !blocks.empty()) {
        void* block = blocks.back();
        blocks.pop_back();
        return block;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept {
    if (block != nullptr && malloc_usable_size(block) == TCircularBuffer::Capacity) {
        FreeRingStorage().push_back(block);
        return;
    }
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    operator delete[](block);
}
