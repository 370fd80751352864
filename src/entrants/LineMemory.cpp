#include "entrants/LineMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace entrants
{

namespace bigmem
{

namespace
{

constexpr size_t kHugePage = size_t(2) << 20;

void adviseHuge(void *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage)
        madvise(p, bytes, MADV_HUGEPAGE); // only advice: without it the pages are just smaller
#else
    Q_UNUSED(p);
    Q_UNUSED(bytes);
#endif
}

} // namespace

size_t roundUp(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

namespace
{

// Blocks faulted in ahead of need (see keepWarm), handed out before any fresh mapping. On a
// virtual machine that gives free memory back to its host, a page touched for the first time
// can cost more than the work done in it; these were touched while nothing waited.
struct Warm {
    std::mutex lock;
    std::vector<std::pair<char *, size_t>> free; // ranges, each within one mapping
    size_t kept = 0;                             // bytes in `free`
    size_t limit = 0;                            // released blocks are kept up to this
};

Warm &warm()
{
    static Warm *w = new Warm; // never destroyed: threads may release blocks at exit
    return *w;
}

// The smallest kept range that holds `bytes`, its front cut off; nullptr when none does.
void *takeWarm(size_t bytes)
{
    Warm &w = warm();
    std::lock_guard<std::mutex> hold(w.lock);
    size_t best = w.free.size();
    for (size_t i = 0; i < w.free.size(); ++i) {
        if (w.free[i].second >= bytes && (best == w.free.size() || w.free[i].second < w.free[best].second))
            best = i;
    }
    if (best == w.free.size())
        return nullptr;
    auto &[at, size] = w.free[best];
    char *const p = at;
    at += bytes;
    size -= bytes;
    w.kept -= bytes;
    if (size == 0)
        w.free.erase(w.free.begin() + qsizetype(best));
    return p;
}

// Keeps a released block for the next allocations while the limit allows.
bool keepWarm(void *p, size_t bytes)
{
    Warm &w = warm();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.kept + bytes > w.limit)
        return false;
    w.free.emplace_back(static_cast<char *>(p), bytes);
    w.kept += bytes;
    return true;
}

} // namespace

void *allocate(size_t bytes)
{
    bytes = roundUp(bytes);
    if (bytes == 0)
        return nullptr;
    if (void *p = takeWarm(bytes))
        return p;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    adviseHuge(p, bytes);
    return p;
}

void *resize(void *p, size_t oldBytes, size_t newBytes)
{
    oldBytes = roundUp(oldBytes);
    newBytes = roundUp(newBytes);
    if (!p)
        return allocate(newBytes);
    if (newBytes == oldBytes)
        return p;
    if (newBytes == 0) {
        release(p, oldBytes);
        return nullptr;
    }
    void *q = mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) {
        // A block cut from a kept range may share its mapping with others in a way the kernel
        // will not move: copied instead.
        q = allocate(newBytes);
        if (!q)
            return nullptr;
        std::memcpy(q, p, oldBytes < newBytes ? oldBytes : newBytes);
        release(p, oldBytes);
        return q;
    }
    if (newBytes > oldBytes)
        adviseHuge(q, newBytes);
    return q;
}

void release(void *p, size_t bytes)
{
    bytes = roundUp(bytes);
    if (p && bytes && !keepWarm(p, bytes))
        munmap(p, bytes);
}

void keepReady(size_t bytes)
{
    bytes = roundUp(bytes);
    {
        Warm &w = warm();
        std::lock_guard<std::mutex> hold(w.lock);
        if (bytes <= w.kept)
            return;
        bytes -= w.kept;
    }
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    adviseHuge(p, bytes);
    // Touched page by page rather than populated in one call, which would hold the process's
    // memory map for its whole length from a thread that may be the last to get a core.
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < bytes; i += page)
        static_cast<volatile char *>(p)[i] = 0;
    Warm &w = warm();
    std::lock_guard<std::mutex> hold(w.lock);
    w.limit = std::max(w.limit, w.kept + bytes);
    w.free.emplace_back(static_cast<char *>(p), bytes);
    w.kept += bytes;
}

size_t readyBytes()
{
    Warm &w = warm();
    std::lock_guard<std::mutex> hold(w.lock);
    return w.kept;
}

void dropReady()
{
    Warm &w = warm();
    std::lock_guard<std::mutex> hold(w.lock);
    for (const auto &[at, size] : w.free)
        munmap(at, size);
    w.free.clear();
    w.kept = 0;
    w.limit = 0;
}

} // namespace bigmem

LineIndex::LineIndex(LineIndex &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

LineIndex &LineIndex::operator=(LineIndex &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void LineIndex::reserve(size_t n)
{
    if (n <= m_capacity)
        return;
    const size_t bytes = bigmem::roundUp(n * sizeof(std::uint32_t));
    void *p = bigmem::resize(m_data, m_capacity * sizeof(std::uint32_t), bytes);
    if (!p)
        throw std::bad_alloc();
    m_data = static_cast<std::uint32_t *>(p);
    m_capacity = bytes / sizeof(std::uint32_t);
}

void LineIndex::release()
{
    bigmem::release(m_data, m_capacity * sizeof(std::uint32_t));
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void LineIndex::shrinkToFit()
{
    if (m_size == 0) {
        release();
        return;
    }
    const size_t bytes = bigmem::roundUp(m_size * sizeof(std::uint32_t));
    if (bytes >= m_capacity * sizeof(std::uint32_t))
        return;
    if (void *p = bigmem::resize(m_data, m_capacity * sizeof(std::uint32_t), bytes)) {
        m_data = static_cast<std::uint32_t *>(p);
        m_capacity = bytes / sizeof(std::uint32_t);
    }
}

void LineBytes::adopt(QByteArray bytes)
{
    release();
    m_bytes = std::move(bytes);
    m_size = m_bytes.size();
}

char *LineBytes::allocate(qsizetype size)
{
    release();
    if (size <= 0)
        return m_bytes.data();
    m_mapped = static_cast<char *>(bigmem::allocate(size_t(size)));
    if (!m_mapped)
        return nullptr;
    m_mappedBytes = size_t(size);
    m_size = size;
    return m_mapped;
}

void LineBytes::truncate(qsizetype size)
{
    if (size >= m_size)
        return;
    m_size = size;
    if (!m_mapped) {
        m_bytes.truncate(size);
        m_bytes.squeeze();
        return;
    }
    if (size == 0) {
        release();
        return;
    }
    if (void *p = bigmem::resize(m_mapped, m_mappedBytes, size_t(size))) {
        m_mapped = static_cast<char *>(p);
        m_mappedBytes = size_t(size);
    }
}

void LineBytes::release()
{
    bigmem::release(m_mapped, m_mappedBytes);
    m_mapped = nullptr;
    m_mappedBytes = 0;
    m_bytes = QByteArray();
    m_size = 0;
}

} // namespace entrants
