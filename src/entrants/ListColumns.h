#pragma once
// The columns of an entrant list beyond the line the hall sees: a spreadsheet's other columns,
// kept beside the list file when the list is imported, or, for a plain text list, the words of
// each line. Eligibility rules and check-in read them; the audit copies and hashes the file.
//
// The columns file sits in the list's folder as <list's base name>.columns.tsv, in UTF-8 with LF
// line ends (a sheet's rare characters survive whatever the list's code page). Its first line
// holds the column names after an empty first field; every further line holds one list line
// and then that row's cells, separated by tabs. Cells hold no tabs or line breaks (a sheet's
// cells are made one-line text when read), so no quoting is needed.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <functional>

namespace listcolumns
{

// Where the columns of the list at `listPath` are kept.
QString pathFor(const QString &listPath);

// A sheet's columns for the lines of its list: `rows[i]` is list line i followed by its cells.
struct Columns {
    QStringList names;
    QVector<QStringList> rows;
};

// The file's bytes as described above.
QByteArray fileBytes(const Columns &columns);
// Parses the file's bytes; false when they are not such a file (no header line).
bool parse(const QByteArray &bytes, Columns *out);

// Writes the columns beside the list at `listPath`, replacing any older ones.
bool write(const QString &listPath, const Columns &columns, QString *error);
// Removes columns kept for an earlier list at `listPath`, so a list written without a sheet is
// not read with another list's columns. True when none is left.
bool removeFor(const QString &listPath);

// The fields of a plain text list's line: its words, split at blanks and tabs (ASCII and the
// full-width blank). Field k of a rule counts from 1.
QVector<QByteArrayView> words(QByteArrayView line);

namespace detail
{
// True when none of the eight bytes is a blank (space, tab) or 0x80 and above.
inline bool plainBytes(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return !((w & highs) | hasZero(w ^ (ones * 0x20)) | hasZero(w ^ (ones * 0x09)));
}

// Calls `fn(word)` for each word of the line until it returns false.
template <typename Fn> void eachWord(QByteArrayView line, Fn fn)
{
    // The full-width blank in GB18030.
    static constexpr char kWide[] = "\xA1\xA1";
    qsizetype i = 0, start = -1;
    const qsizetype n = line.size();
    while (i < n) {
        // Eight plain bytes at a time (no blank, no byte of a two- or four-byte character): a
        // rule reads one word of each of millions of lines at the start.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, line.data() + i, 8);
            if (!plainBytes(w))
                break;
            if (start < 0)
                start = i;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = static_cast<unsigned char>(line[i]);
        int blank = 0, step = 1;
        if (b == ' ' || b == '\t') {
            blank = 1;
        } else if (b >= 0x81 && i + 1 < n) {
            // A two- or four-byte character: never split inside it.
            const unsigned char t = static_cast<unsigned char>(line[i + 1]);
            step = (t >= 0x30 && t <= 0x39 && i + 3 < n) ? 4 : 2;
            if (step == 2 && line.sliced(i, 2) == QByteArrayView(kWide, 2))
                blank = 2;
        }
        if (blank) {
            if (start >= 0 && !fn(line.sliced(start, i - start)))
                return;
            start = -1;
            i += blank;
            continue;
        }
        if (start < 0)
            start = i;
        i += step;
    }
    if (start >= 0)
        fn(line.sliced(start));
}
} // namespace detail

// Word k of the line (from 1), empty when the line has fewer words; allocates nothing, and is
// inline: a rule reads one word of each of millions of lines at a start.
inline QByteArrayView word(QByteArrayView line, int k)
{
    QByteArrayView found;
    if (k < 1)
        return found;
    int at = 0;
    detail::eachWord(line, [&](QByteArrayView w) {
        if (++at < k)
            return true;
        found = w;
        return false;
    });
    return found;
}
// Names of a plain list's fields as rules show them: "第1列", "第2列", ….
QString wordColumnName(int k);

} // namespace listcolumns
