// Replaces the global allocation operators with ones that count every
// allocation, for programs that must show that an operation allocates
// nothing. Include it in exactly one source file of a program: it defines
// the replacement operators themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace v3id::test {
inline std::atomic<std::uint64_t> countedAllocations{0};
inline std::atomic<std::uint64_t> countedZeroByteAllocations{0};

// Every allocation, and those among them that asked for zero bytes.
inline std::uint64_t CountedAllocations() {
    return countedAllocations.load(std::memory_order_relaxed);
}
inline std::uint64_t CountedZeroByteAllocations() {
    return countedZeroByteAllocations.load(std::memory_order_relaxed);
}
}  // namespace v3id::test

// Kept out of line: inlined, the pairs would show the compiler a free() of
// memory from operator new.
__attribute__((noinline)) void* operator new(std::size_t size) {
    v3id::test::countedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) v3id::test::countedZeroByteAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
