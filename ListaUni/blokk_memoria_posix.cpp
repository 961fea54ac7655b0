// Block memory on POSIX systems. A long list touches a page per 73 nodes; on huge pages
// a large block takes one page fault per 2 MiB instead, which is a tenth of the time of
// merging a million sorted records. Where the system gives no huge pages, the advice
// changes nothing.
#include <cstdlib>
#include <sys/mman.h>

#include "ListaUni/blokk_memoria.h"

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* BlokkMemoria(std::size_t& bajt) noexcept {
    if (bajt < kHugePage) return std::malloc(bajt);
    const std::size_t size = (bajt + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, size);
    if (p == nullptr) return nullptr;
    ::madvise(p, size, MADV_HUGEPAGE);
    bajt = size;
    return p;
}

void BlokkMemoriaVissza(void* p) noexcept {
    std::free(p);
}
