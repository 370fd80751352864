#include "entrants/IndexPool.h"

#include <bit>

namespace entrants
{

void IndexPool::reset(qint64 size)
{
    m_size = size < 0 ? 0 : size;
    m_free = m_size;
    const size_t words = size_t((m_size + 63) >> 6);
    m_bits.assign(words, 0);
    // Bits past the end count as taken so that they are never handed out.
    if (m_size & 63)
        m_bits.back() = ~std::uint64_t(0) << (m_size & 63);
    m_tree.assign(words + 1, 0);
    for (size_t w = 0; w < words; ++w) {
        m_tree[w + 1] += 64 - std::popcount(m_bits[w]);
        const size_t parent = (w + 1) + ((w + 1) & (~(w + 1) + 1));
        if (parent <= words)
            m_tree[parent] += m_tree[w + 1];
    }
    m_topBit = words ? std::bit_floor(words) : 0;
}

void IndexPool::adjust(size_t word, int delta)
{
    for (size_t k = word + 1; k < m_tree.size(); k += k & (~k + 1))
        m_tree[k] += delta;
}

bool IndexPool::take(qint64 i)
{
    if (i < 0 || i >= m_size || isTaken(i))
        return false;
    m_bits[size_t(i >> 6)] |= std::uint64_t(1) << (i & 63);
    adjust(size_t(i >> 6), -1);
    --m_free;
    return true;
}

bool IndexPool::release(qint64 i)
{
    if (i < 0 || i >= m_size || !isTaken(i))
        return false;
    m_bits[size_t(i >> 6)] &= ~(std::uint64_t(1) << (i & 63));
    adjust(size_t(i >> 6), +1);
    ++m_free;
    return true;
}

qint64 IndexPool::freeAt(qint64 rank) const
{
    Q_ASSERT(rank >= 0 && rank < m_free);
    // Walk down the tree to the word that holds the free index of this rank.
    size_t pos = 0;
    qint64 left = rank;
    for (size_t step = m_topBit; step; step >>= 1) {
        const size_t next = pos + step;
        if (next < m_tree.size() && m_tree[next] <= left) {
            pos = next;
            left -= m_tree[next];
        }
    }
    // pos words lie wholly before it; find the (left)-th zero bit of word pos.
    std::uint64_t freeBits = ~m_bits[pos];
    for (; left > 0; --left)
        freeBits &= freeBits - 1;
    return qint64(pos) * 64 + std::countr_zero(freeBits);
}

} // namespace entrants
