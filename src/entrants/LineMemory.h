#pragma once
// Memory for the lines of a large entrant list: its bytes and the index of where each line
// starts. A list of ten million lines should cost little more than its file's size, and load at
// about the speed of reading the file.
#include <QByteArray>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <utility>
#include <vector>

namespace entrants
{

// Blocks straight from the kernel: faulted in 2 MB pages where the system allows it (a page
// fault per 4 KB would cost more than splitting the lines), grown and shrunk by remapping rather
// than copying, and given back whole when dropped.
namespace bigmem
{
void *allocate(size_t bytes);
// nullptr on failure, and `p` stays valid.
void *resize(void *p, size_t oldBytes, size_t newBytes);
void release(void *p, size_t bytes);
size_t roundUp(size_t bytes);
// Faults in `bytes` (less what is kept already) now, for the next allocations to take, and keeps
// blocks released later up to that much for the ones after. For a long list, done while the
// program waits for the operator: the start then finds its memory ready.
void keepReady(size_t bytes);
size_t readyBytes();
// Gives everything kept back to the system; released blocks go straight back from now on.
void dropReady();
} // namespace bigmem

// The bytes p[0, n) (n below 8) in the low bytes of one word, `fill`'s bytes above them, read with
// one 8-byte load: the bytes after a packed line are the next line's. False (and `w` untouched)
// when the eight bytes from p would pass `readable`, the end of the memory they lie in (nullptr:
// unknown), or on a machine that is not little-endian.
inline bool readTail(const char *p, qsizetype n, const char *readable, std::uint64_t fill, std::uint64_t *w)
{
    if (std::endian::native != std::endian::little || !readable || readable - p < 8)
        return false;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t keep = (std::uint64_t(1) << (8 * n)) - 1;
    *w = (v & keep) | (fill & ~keep);
    return true;
}

// Values written into a stretch of memory set aside for `capacity` of them; those that do not
// fit wait in a vector.
template <typename T> struct SetAside {
    T *at = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    std::vector<T> rest;

    void push_back(T v)
    {
        if (used < capacity)
            at[used++] = v;
        else
            rest.push_back(v);
    }
    size_t size() const { return used + rest.size(); }
};

// Where each line starts; four bytes a line.
class LineIndex
{
public:
    LineIndex() = default;
    LineIndex(LineIndex &&other) noexcept;
    LineIndex &operator=(LineIndex &&other) noexcept;
    LineIndex(const LineIndex &) = delete;
    LineIndex &operator=(const LineIndex &) = delete;
    ~LineIndex() { release(); }

    void reserve(size_t n);
    void push_back(std::uint32_t v)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 1024 ? 1024 : m_capacity + m_capacity / 2);
        m_data[m_size++] = v;
    }
    void clear() { m_size = 0; }
    void release();
    void shrinkToFit();
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::uint32_t operator[](size_t i) const { return m_data[i]; }
    const std::uint32_t *data() const { return m_data; }
    // For writing entries in place, within the capacity reserved; setSize() then counts them.
    std::uint32_t *data() { return m_data; }
    size_t capacity() const { return m_capacity; }
    void setSize(size_t n) { m_size = n <= m_capacity ? n : m_capacity; }

private:
    std::uint32_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// The bytes of a list's lines: either a byte array taken over as it is, or memory of their own
// that a file is read into.
class LineBytes
{
public:
    LineBytes() = default;
    LineBytes(const LineBytes &) = delete;
    LineBytes &operator=(const LineBytes &) = delete;
    // Moving hands the mapping over; the source is left empty.
    LineBytes(LineBytes &&o) noexcept
        : m_bytes(std::move(o.m_bytes)), m_mapped(std::exchange(o.m_mapped, nullptr)),
          m_mappedBytes(std::exchange(o.m_mappedBytes, 0)), m_size(std::exchange(o.m_size, 0))
    {
    }
    LineBytes &operator=(LineBytes &&o) noexcept
    {
        if (this != &o) {
            release();
            m_bytes = std::move(o.m_bytes);
            m_mapped = std::exchange(o.m_mapped, nullptr);
            m_mappedBytes = std::exchange(o.m_mappedBytes, 0);
            m_size = std::exchange(o.m_size, 0);
        }
        return *this;
    }
    ~LineBytes() { release(); }

    void adopt(QByteArray bytes);
    // Room for `size` bytes, contents undefined; nullptr when there is not enough memory.
    char *allocate(qsizetype size);
    // Keeps the first `size` bytes and gives the rest back.
    void truncate(qsizetype size);
    void release();

    char *data() { return m_mapped ? m_mapped : m_bytes.data(); }
    const char *data() const { return m_mapped ? m_mapped : m_bytes.constData(); }
    qsizetype size() const { return m_size; }

private:
    QByteArray m_bytes;
    char *m_mapped = nullptr;
    size_t m_mappedBytes = 0;
    qsizetype m_size = 0;
};

} // namespace entrants
