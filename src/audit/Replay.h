#pragma once
// A run's state as its chain tells it, replayed record by record: the descriptor in force, the
// drawn set, the winners counted per class, the preset lines still in play and the entrants kept
// off the random fill. The draw engine replays its own chain at every showing and draws from the
// result; the check replays the same chain from the files an outsider holds and recomputes each
// stop from it. The rules are written out in docs/audit-format.md.
#include "audit/Record.h"
#include "entrants/IndexPool.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace entrants
{
class EntrantList;
}

namespace audit
{

// The class presets of a stop: entrant indices in file order and their positions among the
// preset lines.
struct ClassPresets {
    std::vector<qint64> entrants;
    std::vector<size_t> positions;
    std::vector<QByteArray> lines;
};

class Replay
{
public:
    // What a descriptor is drawn from. `list` null: not at hand (the state then comes from the
    // record and from what follows, and what needs the files stays unknown).
    struct Inputs {
        const entrants::EntrantList *list = nullptr;
        // The preset file's lines as read (blank lines dropped), or empty without a file.
        std::vector<QByteArray> presetLines;
        // False: the list is at hand but not the preset file the descriptor names. The drawn set
        // and the counts are kept; the presets in play stay unknown until a later descriptor.
        bool presetsKnown = true;
    };

    // The drawn set a descriptor must hold on `list`: kept when its list digest is that of the
    // descriptor before, else every winner so far found again by text (lookup rule), each taking
    // the first equal line no earlier winner took. Ascending.
    std::vector<qint64> drawnFor(const QString &listDigest, const entrants::EntrantList &list) const;

    void descriptor(const Record &d, const Inputs &in);
    // An older run's start or list record.
    void legacyList(const Record &r);
    void publicValue(const Record &r);
    // Call classPresets() for the stop's class before this: the taken positions refer to it.
    void stop(const Record &r, const ClassPresets &inPlay);
    void aborted(const Record &r);
    // False when the winner row is in no earlier stop or was voided already.
    bool voided(const Record &r);

    const Record *current() const { return m_haveDescriptor ? &m_desc : nullptr; }
    bool inputsKnown() const { return m_known; }
    bool sealed() const { return m_sealed; }
    const QString &publicValueText() const { return m_public; }
    int lastStop() const { return m_lastStop; }
    int stops() const { return m_stops; }
    const entrants::IndexPool &drawn() const { return m_drawn; }
    std::vector<qint64> drawnList() const;
    int counted(int classPos) const;
    // The preset lines (as matched against the list) still in play in the section of the class.
    ClassPresets classPresets(const QString &className) const;
    // Entrants whose line equals a line of the preset file (headers included): never drawn at
    // random. Only while the inputs are known.
    const std::vector<qint64> &named() const { return m_named; }
    // The winner of row `detail` in an earlier stop: its class and line; false when none.
    bool winnerOf(qint64 detail, int *classPos, qint64 *line, QString *text) const;

private:
    struct PresetLine {
        QByteArray text;
        std::string key;
        bool header = false;
        qint64 entrant = -1;
        bool consumed = false;
    };
    struct Won {
        int classPos = -1;
        qint64 line = -1;
        QString text;
        bool voided = false;
    };

    bool m_haveDescriptor = false;
    Record m_desc;
    bool m_known = false;
    bool m_legacy = false; // an older run's records came first
    entrants::IndexPool m_drawn;
    std::vector<QString> m_winnerTexts; // every winner so far, voided ones included, in order
    std::map<int, int> m_counted;
    std::map<qint64, Won> m_byDetail;
    std::vector<PresetLine> m_presets;
    std::vector<qint64> m_named;
    QString m_public;
    bool m_sealed = false;
    int m_lastStop = 0;
    int m_stops = 0;
};

} // namespace audit
