#include "entrants/PresetList.h"

#include "platform/ProgramFolder.h"
#include "entrants/AnsiLines.h"
#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>

namespace entrants
{

QString PresetList::findFile(int activity)
{
    const QString folder = platform::programFolder();
    const QString a = QString::number(activity);
    for (const QString &name : {"bingo" + a + ".txt", "bingo" + a + ".txt.txt", QStringLiteral("bingo.txt"),
                                QStringLiteral("bingo.txt.txt")}) {
        // Organisers coming from Windows name them Bingo1.TXT and the like.
        const QString found = platform::findFileNoCase(folder, name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool PresetList::load(const QString &path)
{
    clear();
    QFile f(path);
    if (path.isEmpty() || QFileInfo(path).size() > EntrantList::kMaxFileBytes || !f.open(QIODevice::ReadOnly))
        return false;
    EntrantList packed; // same reading rules as the entrant list, without the rewrite
    packed.setContent(f.readAll());
    std::vector<QByteArray> lines;
    lines.reserve(size_t(packed.size()));
    for (qsizetype i = 0; i < packed.size(); ++i)
        lines.emplace_back(packed.line(i).toByteArray());
    setLines(std::move(lines));
    m_digest = packed.digest();
    return true;
}

void PresetList::setLines(std::vector<QByteArray> lines)
{
    m_lines = std::move(lines);
    m_removed.assign(m_lines.size(), false);
    m_live = qsizetype(m_lines.size());
    m_keys.clear();
    m_digest.clear();
    if (!m_lines.empty()) {
        platform::Sha256 h;
        for (const QByteArray &l : m_lines) {
            h.add(l);
            h.add(QByteArrayView("\n", 1));
        }
        m_digest = QString::fromLatin1(h.result().toHex());
    }
}

void PresetList::clear()
{
    setLines({});
}

std::vector<QByteArray> PresetList::matchEntrants(const EntrantList &entrants)
{
    m_keys.clear();
    for (size_t p = 0; p < m_lines.size(); ++p) {
        if (!m_removed[p])
            m_keys[foldKey(m_lines[p])].positions.push_back(p);
    }
    if (m_keys.empty())
        return {};
    std::string key;
    for (qsizetype i = 0; i < entrants.size(); ++i) {
        const QByteArrayView line = entrants.line(i);
        foldInto(line, key);
        const auto it = m_keys.find(std::string_view(key));
        if (it == m_keys.end())
            continue;
        if (it->second.firstEntrant < 0)
            it->second.firstEntrant = i;
        it->second.entrants.push_back(i);
    }
    std::vector<QByteArray> dropped;
    for (size_t p = m_lines.size(); p-- > 0;) {
        if (m_removed[p] || isSectionHeader(m_lines[p]))
            continue;
        const KeyInfo *info = find(m_lines[p]);
        if (info && info->firstEntrant >= 0)
            continue;
        m_removed[p] = true;
        --m_live;
        dropped.push_back(m_lines[p]);
    }
    // Keep only the positions of lines still held.
    for (auto &[k, info] : m_keys) {
        std::erase_if(info.positions, [&](size_t p) { return m_removed[p]; });
        info.nextPosition = 0;
    }
    return dropped;
}

const PresetList::KeyInfo *PresetList::find(QByteArrayView line) const
{
    foldInto(line, m_scratch);
    const auto it = m_keys.find(std::string_view(m_scratch));
    return it == m_keys.end() ? nullptr : &it->second;
}

bool PresetList::removeFirst(QByteArrayView line)
{
    auto *info = const_cast<KeyInfo *>(find(line));
    if (!info)
        return false;
    while (info->nextPosition < info->positions.size()) {
        const size_t p = info->positions[info->nextPosition++];
        if (!m_removed[p]) {
            m_removed[p] = true;
            --m_live;
            return true;
        }
    }
    return false;
}

std::vector<QByteArray> PresetList::lines() const
{
    std::vector<QByteArray> out;
    out.reserve(size_t(m_live));
    for (size_t p = 0; p < m_lines.size(); ++p) {
        if (!m_removed[p])
            out.push_back(m_lines[p]);
    }
    return out;
}

std::vector<QByteArray> PresetList::section(const QByteArray &classNameAnsi) const
{
    std::vector<QByteArray> out;
    const KeyInfo *info = find("[" + classNameAnsi + "]");
    if (!info)
        return out;
    size_t p = m_lines.size();
    for (size_t k = info->nextPosition; k < info->positions.size(); ++k) {
        if (!m_removed[info->positions[k]]) {
            p = info->positions[k];
            break;
        }
    }
    for (++p; p < m_lines.size(); ++p) {
        if (m_removed[p])
            continue;
        if (isSectionHeader(m_lines[p]))
            break;
        out.push_back(m_lines[p]);
    }
    return out;
}

qint64 PresetList::firstEntrant(QByteArrayView line) const
{
    const KeyInfo *info = find(line);
    return info ? info->firstEntrant : -1;
}

std::vector<qint64> PresetList::namedEntrants() const
{
    std::vector<qint64> out;
    for (const auto &[k, info] : m_keys) {
        const bool held = std::any_of(info.positions.begin() + qsizetype(info.nextPosition), info.positions.end(),
                                      [&](size_t p) { return !m_removed[p]; });
        if (held)
            out.insert(out.end(), info.entrants.begin(), info.entrants.end());
    }
    return out;
}

} // namespace entrants
