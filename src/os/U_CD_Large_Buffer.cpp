#include "os/U_CD_Large_Buffer.h"

#include <sys/mman.h>

#include <new>

namespace zavrin {

namespace {
constexpr size_t Huge_Page = size_t(2) << 20;
}

TLarge_Buffer::TLarge_Buffer(size_t size) : m_size(size) {
    m_mapped = (size + Huge_Page - 1) / Huge_Page * Huge_Page;
    if (m_mapped == 0) m_mapped = Huge_Page;
    void* p = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, m_mapped, MADV_HUGEPAGE); // a hint: without it the memory is the same, only slower
#endif
    m_data = static_cast<uint8_t*>(p);
}

TLarge_Buffer::~TLarge_Buffer() {
    ::munmap(m_data, m_mapped);
}

} // namespace zavrin
