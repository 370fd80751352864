#pragma once
// The preset-winners file: entrant lines in sections headed "[" + class name + "]".
#include <QByteArray>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

namespace entrants
{

class EntrantList;

class PresetList
{
public:
    // The first of bingo<A>.txt, bingo<A>.txt.txt, bingo.txt, bingo.txt.txt in the program
    // folder that exists, names matched without regard to letter case, or empty.
    static QString findFile(int activity);

    // Reads the file's lines, blank lines dropped (the file is not changed). False when there is
    // no such file or it cannot be read; the list is then empty.
    bool load(const QString &path);
    void setLines(std::vector<QByteArray> lines);
    void clear();

    // Matches the lines against the entrants in one pass over the entrant lines. Going from the
    // last line to the first, every line that is no section header and matches no entrant is
    // removed; the removed lines come back in that order.
    std::vector<QByteArray> matchEntrants(const EntrantList &entrants);

    // Removes the first line equal to `line` (lookup rule); false when there is none. Call
    // matchEntrants first.
    bool removeFirst(QByteArrayView line);

    // The file's content digest as read (see EntrantList::digest), before any line was matched or
    // removed; empty when no file was read.
    QString digest() const { return m_digest; }

    bool isEmpty() const { return m_live == 0; }
    qsizetype size() const { return m_live; }
    // The lines still held, in file order.
    std::vector<QByteArray> lines() const;

    // The lines of the section "[" + className + "]": the lines after its first header, up to
    // the next header or the end.
    std::vector<QByteArray> section(const QByteArray &classNameAnsi) const;

    // Index of the first entrant line equal to `line` (lookup rule), or -1.
    qint64 firstEntrant(QByteArrayView line) const;

    // Every entrant index whose line equals one of the lines still held (headers included):
    // these entrants are kept out of the random draw.
    std::vector<qint64> namedEntrants() const;

private:
    struct KeyInfo {
        qint64 firstEntrant = -1;
        std::vector<qint64> entrants;  // all entrant indices with this key
        std::vector<size_t> positions; // line positions with this key, ascending
        size_t nextPosition = 0;       // positions before this one were removed by removeFirst
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using KeyMap = std::unordered_map<std::string, KeyInfo, KeyHash, std::equal_to<>>;

    const KeyInfo *find(QByteArrayView line) const;

    std::vector<QByteArray> m_lines;
    QString m_digest;
    std::vector<bool> m_removed;
    qsizetype m_live = 0;
    KeyMap m_keys;
    mutable std::string m_scratch;
};

} // namespace entrants
