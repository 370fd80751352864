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
// Word k of the line (from 1), empty when the line has fewer words; allocates nothing, for a
// pass over a long list.
// `readable` (when given) is the end of the memory the line lies in: the line's last few bytes
// are then read as one word where the bytes after them may be read too.
QByteArrayView word(QByteArrayView line, int k, const char *readable = nullptr);
// Names of a plain list's fields as rules show them: "第1列", "第2列", ….
QString wordColumnName(int k);

} // namespace listcolumns
