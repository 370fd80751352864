#pragma once
// Entrants listed more than once: a repeated line has the odds of two people. Lines are compared
// as the draw compares them (letters without regard to case, spaces inside count), except that
// spaces, tabs and ideographic spaces at either end do not count: they cannot be seen on a list.
// Blank lines are no entrants and never count. No widgets.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>

namespace entrants
{
class EntrantList;
}

namespace duplicates
{

struct Report {
    qint64 repeatedLines = 0; // lines equal to an earlier line, which removal would drop
    qint64 people = 0;        // entrants listed more than once
    // The first of those people, in the order their repeats come in the file, each as its first
    // line reads: enough to tell a real repeat from two people of the same name.
    QStringList examples;
    bool any() const { return repeatedLines > 0; }
};
inline constexpr int kExamples = 5;

// The lines of list-file bytes, each without its break (CR, LF or CR LF; a final break starts
// no further line), as offsets into `bytes`: line i is [starts[i], ends[i]).
struct Lines {
    QVector<qsizetype> starts, ends;
};
Lines splitLines(const QByteArray &bytes);

// For every line, whether it repeats an earlier line; blank lines are never repeats.
// `between` runs now and then so that a window stays painted over a long list.
QVector<bool> repeatMarks(const QByteArray &bytes, const Lines &lines, Report *report,
                          const std::function<void()> &between = {});

// The repeats of a list already loaded, exactly as checkFile() finds them in its file.
void check(const entrants::EntrantList &list, Report *report, const std::function<void()> &between = {});

// The repeats of a list file. False with a reason when it cannot be read.
bool checkFile(const QString &path, Report *report, QString *error, const std::function<void()> &between = {});

// Rewrites the list file without its repeated lines, keeping the first of each, every other line
// as it was (blank lines too), in the file's own encoding, lines ended by CR LF. Atomic: a failed
// write leaves the file as it was. `removed` gets the number of lines dropped.
bool removeRepeats(const QString &path, qint64 *removed, QString *error, const std::function<void()> &between = {});

// The question put to the operator, with the numbers of the report.
QString question(const Report &report);

} // namespace duplicates
