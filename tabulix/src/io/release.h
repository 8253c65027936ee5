// Advice to the system about memory pages.
#pragma once

#include <cstdint>
#include <span>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tabulix {

// Large pages for the whole 2 MiB pages inside [p, p + bytes): fewer page
// faults and TLB misses on the big tables of a large workbook. A hint only.
inline void adviseLargePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Pages of a read-only file mapping handed back to the system once a loader
// has read them for good: they stop counting against the process while the
// rest of the file is read. Reading them again (a malformed file may point
// back) brings them back from the file, so nothing read changes.
// The whole pages of mapping that lie inside [from, to); nothing when the
// mapping is empty (the bytes are the caller's, or were copied).
inline void releaseMapped(std::span<const uint8_t> mapping, const uint8_t* from, const uint8_t* to) {
#ifndef _WIN32
    if (mapping.empty() || !from || !to) return;
    const auto begin = reinterpret_cast<uintptr_t>(mapping.data());
    const uintptr_t end = begin + mapping.size();
    uintptr_t a = reinterpret_cast<uintptr_t>(from), b = reinterpret_cast<uintptr_t>(to);
    if (a < begin) a = begin;
    if (b > end) b = end;
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    a = (a + page - 1) & ~(page - 1);
    b &= ~(page - 1);
    if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
#else
    (void)mapping;
    (void)from;
    (void)to;
#endif
}

}  // namespace tabulix
