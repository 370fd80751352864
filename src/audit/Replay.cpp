/*
 * Replays a run's audit records into the state its next stop is drawn from. descriptor() sets the
 * list, drawn set and preset lines in force; stop(), aborted() and voided() then apply each later
 * record, and the accessors read the result. The drawn set is an index pool over the current list,
 * but winners are also kept by text, so when a descriptor brings a different list both the drawn
 * set and the consumed preset lines are found again by folded text. stop() marks preset lines by
 * position, so classPresets() for the stop's class must be called first.
 */
#include "audit/Replay.h"

#include "entrants/AnsiLines.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace audit
{

std::vector<qint64> Replay::drawnFor(const QString &listDigest, const entrants::EntrantList &list) const
{
    // Same list digest as the descriptor in force: the indices already taken still name the same
    // lines.
    if (m_haveDescriptor && m_desc.listDigest == listDigest)
        return drawnList();
    // Each folded winner text maps to the winners that carried it, so a text won twice claims two
    // equal lines.
    std::unordered_map<std::string, std::vector<size_t>> wanted;
    for (size_t k = 0; k < m_winnerTexts.size(); ++k)
        wanted[entrants::foldKey(platform::toAnsi(m_winnerTexts[k]))].push_back(k);
    std::vector<qint64> out;
    if (wanted.empty())
        return out;
    std::unordered_map<std::string, size_t> next;
    std::string key;
    for (qsizetype i = 0; i < list.size(); ++i) {
        entrants::foldInto(list.line(i), key);
        const auto it = wanted.find(key);
        if (it == wanted.end())
            continue;
        size_t &n = next[key];
        if (n < it->second.size()) {
            ++n;
            out.push_back(i);
        }
    }
    return out;
}

void Replay::descriptor(const Record &d, const Inputs &in)
{
    const bool sameList = m_haveDescriptor && m_desc.listDigest == d.listDigest;
    // samePresets also needs sameList, because preset lines point at entrant indices of the list.
    const bool samePresets = sameList && m_desc.presetDigest == d.presetDigest;
    // Without the list the drawn set is unknown: nothing is drawn from such a state, and a count
    // in a record is never a size to allocate.
    const qint64 count = in.list ? in.list->size() : 0;
    if (!sameList) {
        // The first descriptor's drawn set is as given: winners from before the run was audited.
        const bool first = !m_haveDescriptor && m_winnerTexts.empty() && !m_legacy;
        // A later descriptor, or a first one after older records, rebuilds the drawn set from the
        // winners' texts when the list is at hand; without the list the recorded set is taken.
        const std::vector<qint64> drawn = in.list && !first ? drawnFor(d.listDigest, *in.list) : d.drawn;
        m_drawn.reset(count);
        for (qint64 x : drawn)
            m_drawn.take(x);
    }
    m_desc = d;
    m_haveDescriptor = true;
    if (!in.list) {
        // Without the list, the preset state is kept only when the preset file is unchanged.
        if (!samePresets)
            m_known = false;
        return;
    }
    if (!in.presetsKnown) {
        m_known = false;
        m_named.clear();
        m_presets.clear();
        return;
    }
    // Same list and preset file with the state already known: the consumed flags from earlier
    // stops are kept, not rebuilt.
    if (samePresets && m_known)
        return;
    m_known = true;
    // The preset lines as matched: a line that is no header and names no entrant is dropped.
    std::unordered_map<std::string, qint64> firstOf;
    std::unordered_set<std::string> keys;
    std::vector<PresetLine> lines;
    for (const QByteArray &t : in.presetLines) {
        PresetLine p;
        p.text = t;
        p.key = entrants::foldKey(t);
        p.header = entrants::isSectionHeader(t);
        // Header keys go in too, so an entrant whose line equals a section header is also kept off
        // the random fill.
        keys.insert(p.key);
        lines.push_back(std::move(p));
    }
    m_named.clear();
    std::string key;
    for (qsizetype i = 0; !keys.empty() && i < in.list->size(); ++i) {
        entrants::foldInto(in.list->line(i), key);
        if (!keys.count(key))
            continue;
        // emplace keeps the first index for a key, so a preset line that names several equal
        // entrants points at the earliest.
        firstOf.emplace(key, i);
        m_named.push_back(i);
    }
    m_presets.clear();
    for (PresetLine &p : lines) {
        const auto it = firstOf.find(p.key);
        p.entrant = it == firstOf.end() ? -1 : it->second;
        // Headers are kept even when they name no entrant, because classPresets() finds sections
        // by them.
        if (p.header || p.entrant >= 0)
            m_presets.push_back(std::move(p));
    }
    // A new list or preset file: every winner so far uses up the first line that names him.
    for (const QString &w : m_winnerTexts) {
        const std::string k = entrants::foldKey(platform::toAnsi(w));
        // Sections are ignored here: a winner consumes the first unconsumed line with his text
        // anywhere in the file.
        for (PresetLine &p : m_presets) {
            if (!p.header && !p.consumed && p.key == k) {
                p.consumed = true;
                break;
            }
        }
    }
}

void Replay::legacyList(const Record &r)
{
    m_haveDescriptor = false;
    m_known = false;
    m_legacy = true;
    // The count comes from a record, so it is clamped to 0..2^28 before it sizes the pool.
    m_drawn.reset(std::clamp<qint64>(r.listCount, 0, qint64(1) << 28));
    if (r.kind == Kind::List) {
        for (qint64 x : r.drawn)
            m_drawn.take(x);
    }
}

void Replay::publicValue(const Record &r)
{
    m_public = r.value;
    m_sealed = true;
}

void Replay::stop(const Record &r, const ClassPresets &inPlay)
{
    m_lastStop = std::max(m_lastStop, r.stop);
    ++m_stops;
    for (qint64 t : r.taken) {
        // t indexes inPlay.positions, which in turn indexes m_presets; a value out of either range
        // is skipped.
        if (t >= 0 && size_t(t) < inPlay.positions.size() && inPlay.positions[size_t(t)] < m_presets.size())
            m_presets[inPlay.positions[size_t(t)]].consumed = true;
    }
    for (const RecordWinner &w : r.winners) {
        m_drawn.take(w.line);
        m_winnerTexts.push_back(w.text);
        // Counts are keyed by the record's classId, the same key Won.classPos keeps for voided().
        ++m_counted[r.classId];
        if (w.detail >= 0)
            m_byDetail[w.detail] = {r.classId, w.line, w.text, false};
    }
}

void Replay::aborted(const Record &r)
{
    // An aborted stop uses its number up but is not counted in stops() and takes no one.
    m_lastStop = std::max(m_lastStop, r.stop);
}

bool Replay::voided(const Record &r)
{
    const auto it = m_byDetail.find(r.detail);
    if (it == m_byDetail.end() || it->second.voided)
        return false;
    it->second.voided = true;
    // Voiding only lowers the class count: the index stays taken and the text stays in
    // m_winnerTexts.
    --m_counted[it->second.classPos];
    return true;
}

std::vector<qint64> Replay::drawnList() const
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < m_drawn.size(); ++i) {
        if (m_drawn.isTaken(i))
            out.push_back(i);
    }
    return out;
}

int Replay::counted(int classPos) const
{
    const auto it = m_counted.find(classPos);
    return it == m_counted.end() ? 0 : it->second;
}

ClassPresets Replay::classPresets(const QString &className) const
{
    ClassPresets out;
    const std::string header = entrants::foldKey("[" + platform::toAnsi(className) + "]");
    size_t p = 0;
    // If no header matches, p ends at the size and the ++p below starts past the end, so the
    // result is empty.
    while (p < m_presets.size() && !(m_presets[p].header && m_presets[p].key == header))
        ++p;
    // The section runs from the line after its header to the next header; consumed lines are
    // skipped, and positions still index m_presets as stop() expects.
    for (++p; p < m_presets.size() && !m_presets[p].header; ++p) {
        if (m_presets[p].consumed)
            continue;
        out.entrants.push_back(m_presets[p].entrant);
        out.positions.push_back(p);
        out.lines.push_back(m_presets[p].text);
    }
    return out;
}

bool Replay::winnerOf(qint64 detail, int *classPos, qint64 *line, QString *text) const
{
    // A voided winner is still found here; voided() is what refuses a second void.
    const auto it = m_byDetail.find(detail);
    if (it == m_byDetail.end())
        return false;
    *classPos = it->second.classPos;
    *line = it->second.line;
    *text = it->second.text;
    return true;
}

} // namespace audit
