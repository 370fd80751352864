#pragma once
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace entrants
{

// A set of taken indices over [0, size) that can also name its k-th free index, so a uniform
// pick among the free ones is one random number and a walk down a Fenwick tree: the cost does
// not depend on how many are taken, and there is no rejection loop. About 1.2 bits per index
// (10 million indices take under 2 MB).
class IndexPool
{
public:
    void reset(qint64 size);
    qint64 size() const { return m_size; }
    qint64 freeCount() const { return m_free; }
    bool isTaken(qint64 i) const { return (m_bits[size_t(i >> 6)] >> (i & 63)) & 1u; }
    // Marks i taken; false (and nothing changes) when it already was or is out of range.
    bool take(qint64 i);
    // Marks i free again; false when it was not taken or is out of range.
    bool release(qint64 i);
    // The free index of the given rank (0 = lowest free index); rank must be below freeCount().
    qint64 freeAt(qint64 rank) const;

private:
    void adjust(size_t word, int delta);

    qint64 m_size = 0;
    qint64 m_free = 0;
    std::vector<std::uint64_t> m_bits; // 1 = taken
    std::vector<std::int32_t> m_tree;  // Fenwick tree of free counts per 64-bit word, 1-based
    size_t m_topBit = 0;
};

} // namespace entrants
