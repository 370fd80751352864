#include "audit/Pick.h"

#include "entrants/IndexPool.h"
#include "platform/Sha256.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace audit
{

namespace
{

void appendBigEndian(QByteArray &out, quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    out.append(b, 8);
}

} // namespace

PickStream::PickStream(const QByteArray &seed, qint64 stop, const QByteArray &fresh, const QByteArray &listDigest)
    : m_seed(seed)
{
    // A fixed label keeps these blocks apart from any other use of the same key.
    m_prefix = QByteArrayLiteral("clwin-pick-1");
    appendBigEndian(m_prefix, quint64(stop));
    m_prefix += fresh;
    m_prefix += listDigest;
}

PickStream PickStream::anchored(const QByteArray &seed, const QByteArray &publicValue, const QByteArray &listDigest,
                               qint64 stop)
{
    PickStream s;
    s.m_seed = seed;
    s.m_prefix = QByteArrayLiteral("clwin-draw-2");
    s.m_prefix.append(char(quint8(qMin<qsizetype>(publicValue.size(), 255))));
    s.m_prefix += publicValue.left(255);
    s.m_prefix += listDigest;
    appendBigEndian(s.m_prefix, quint64(stop));
    return s;
}

quint64 PickStream::next64()
{
    if (m_pos + 8 > m_block.size()) {
        QByteArray msg = m_prefix;
        appendBigEndian(msg, m_counter++);
        m_block = platform::hmacSha256(m_seed, msg);
        m_pos = 0;
    }
    const quint64 v = qFromBigEndian<quint64>(m_block.constData() + m_pos);
    m_pos += 8;
    return v;
}

quint64 PickStream::below(quint64 n)
{
    if (n <= 1)
        return 0;
    // The largest multiple of n that fits in 64 bits: words at or above it would favour the
    // low values, so they are drawn again.
    const quint64 limit = std::numeric_limits<quint64>::max() - std::numeric_limits<quint64>::max() % n;
    quint64 v;
    do {
        v = next64();
    } while (v >= limit);
    return v % n;
}

StopPick pickStop(PickStream &stream, const StopRules &rules, entrants::IndexPool &fillPool, const entrants::IndexPool *drawn)
{
    StopPick out;
    // No stop can fill more slots than there are presets and entrants left to fill them from:
    // slots beyond stay empty whatever the stream says, so they are never allocated (a record
    // may claim a screen of 10^9).
    const qint64 fillable = qint64(rules.classPresets.size()) + fillPool.freeCount();
    const int slotCount = int(std::clamp<qint64>(rules.screen, 0, fillable));
    std::vector<qint64> screen(size_t(slotCount), -1);
    std::vector<bool> isPreset(size_t(slotCount), false);
    std::vector<size_t> remaining(rules.classPresets.size());
    for (size_t k = 0; k < remaining.size(); ++k)
        remaining[k] = k;

    const auto onScreen = [&](qint64 line) { return std::find(screen.begin(), screen.end(), line) != screen.end(); };
    const int n = std::min<int>(slotCount, int(remaining.size()));
    for (int i = 0; i < n; ++i) {
        const int free = rules.total - rules.drawnInClass - int(remaining.size()) - i;
        if (free >= 6 && stream.below(2) == 1)
            continue;
        const size_t e = size_t(stream.below(remaining.size()));
        const size_t pos = remaining[e];
        remaining.erase(remaining.begin() + qsizetype(e));
        out.presetsTaken.push_back(pos);
        const qint64 line = rules.classPresets[pos];
        const bool wonAlready = drawn && line >= 0 && line < drawn->size() && drawn->isTaken(line);
        if (line < 0 || onScreen(line) || wonAlready)
            continue; // the slot is left to chance
        screen[size_t(i)] = line;
        isPreset[size_t(i)] = true;
    }

    // Presets on this screen stay off the random fill even when the pool was not told of them.
    std::vector<qint64> held;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (isPreset[i] && fillPool.take(screen[i]))
            held.push_back(screen[i]);
    }
    for (qint64 &slot : screen) {
        if (slot != -1)
            continue;
        if (fillPool.freeCount() == 0)
            break;
        const qint64 idx = fillPool.freeAt(qint64(stream.below(quint64(fillPool.freeCount()))));
        fillPool.take(idx);
        held.push_back(idx);
        slot = idx;
    }
    for (qint64 idx : held)
        fillPool.release(idx);

    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] != -1)
            out.winners.push_back({screen[i], bool(isPreset[i])});
    }
    return out;
}

} // namespace audit
