#pragma once
// The audited pick: a stop's winners as a deterministic function of the run's secret seed, the
// stop's number, the stop's fresh randomness, the list's digest, the set already drawn and the
// presets in play. Anyone who holds the seed and the list can recompute every stop; nobody can
// aim at a stop, because its fresh value exists only from that moment.
#include <QByteArray>

#include <vector>

namespace entrants
{
class IndexPool;
}

namespace audit
{

// HMAC-SHA256 keyed by the seed over (stop, fresh value, list digest, block counter), read as a
// stream of 64-bit words.
class PickStream
{
public:
    // seed and fresh: 32 bytes each; listDigest: the 32 bytes of the list's SHA-256.
    PickStream(const QByteArray &seed, qint64 stop, const QByteArray &fresh, const QByteArray &listDigest);

    quint64 next64();
    // Uniform in [0, n) by rejection: words from the biased top of the range are thrown away, so
    // no value is more likely than another. n of 0 or 1 gives 0 without using the stream.
    quint64 below(quint64 n);

private:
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
