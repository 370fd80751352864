#pragma once
// The audited pick: a stop's winners as a deterministic function of the run's seed (committed
// before anything random), the public value sealed at the first start, the list's digest, the
// stop's number, the set already drawn and the presets in play. Nothing fresh enters a stop:
// once the public value is sealed, nobody can choose the winners, and anyone who holds the seed
// and the list recomputes every stop.
#include <QByteArray>

#include <vector>

namespace entrants
{
class IndexPool;
}

namespace audit
{

// HMAC-SHA256 keyed by the seed, read as a stream of 64-bit words (big-endian), one block per
// counter value.
class PickStream
{
public:
    // An anchored run's stop: blocks over "clwin-draw-2", the public value's length (one byte)
    // and its ASCII digits, the list digest's 32 bytes, the stop number and the block counter
    // (8 bytes each, big-endian).
    static PickStream anchored(const QByteArray &seed, const QByteArray &publicValue, const QByteArray &listDigest,
                               qint64 stop);
    // An older run's stop: blocks over "clwin-pick-1", the stop number, its fresh value, the list
    // digest and the counter.
    PickStream(const QByteArray &seed, qint64 stop, const QByteArray &fresh, const QByteArray &listDigest);

    quint64 next64();
    // Uniform in [0, n) by rejection: words from the biased top of the range are thrown away, so
    // no value is more likely than another. n of 0 or 1 gives 0 without using the stream.
    quint64 below(quint64 n);

private:
    PickStream() = default;
    QByteArray m_seed;
    QByteArray m_prefix;
    quint64 m_counter = 0;
    QByteArray m_block;
    int m_pos = 0;
};

// What a stop draws under.
struct StopRules {
    int screen = 0;       // winners on this screen (the screen size)
    int total = 0;        // the class's TotalNum
    int drawnInClass = 0; // winners of the class before this stop
    // The class's preset winners still in play, in file order, each as its entrant index (-1 when
    // the line names no entrant).
    std::vector<qint64> classPresets;
};

struct PickedWinner {
    qint64 line = -1; // entrant index
    bool preset = false;
    bool operator==(const PickedWinner &) const = default;
};

struct StopPick {
    std::vector<PickedWinner> winners;      // in screen order
    std::vector<size_t> presetsTaken;       // positions in StopRules::classPresets, in the order used up
};

// The winners of one stop, as the screen is drawn with preset winners: while the class has room
// to spare (6 or more places beyond the presets left) a coin decides whether a slot waits for
// chance; otherwise the slot takes a preset chosen at random. A preset whose entrant is already on
// this screen, or already drawn (`drawn`, given only when repeat wins are off), is used up and its
// slot left to chance. Every slot still free is filled uniformly from `fillPool`: the entrants the
// random fill may take (not drawn when repeat wins are off, not named in the presets). The pool
// is left as it was given. Fewer winners than slots come back only when the pool runs dry.
StopPick pickStop(PickStream &stream, const StopRules &rules, entrants::IndexPool &fillPool, const entrants::IndexPool *drawn);

} // namespace audit
