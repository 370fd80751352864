#pragma once
// Entrant lists without widgets: the number generator, the writer of the generated list `pl.txt`
// and the reader behind the file preview.
#include "platform/TextFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace personlist {

// Number of lines for the range min..max inclusive; 0 when max < min. Both ends come from
// spin edits of 0..2147483647, so the count reaches 2^31 and needs 64 bits.
quint64 lineCount(qint64 min, qint64 max);

// The decimal digits of v padded on the left with zeros to at least `width` digits; a number with
// more digits than `width` is kept whole.
QString formatNumber(qint64 v, int width);

// Produces the lines of min..max in ascending order, a chunk at a time, so a window can show
// progress and stop between chunks. Lines are separated by '\n' with none after the last.
class NumberGenerator {
public:
    NumberGenerator(qint64 min, qint64 max, int width);

    quint64 total() const { return m_total; }
    quint64 produced() const { return m_produced; }
    bool atEnd() const { return m_produced >= m_total; }

    // Appends up to maxLines further lines to `out`; returns how many were appended.
    qint64 appendLines(QString &out, qint64 maxLines);

private:
    qint64 m_next;
    int m_width;
    quint64 m_total;
    quint64 m_produced = 0;
};

// Characters of the longest line of a range, without its separator.
int longestLine(qint64 min, qint64 max, int width);
// Memory the generated lines take while the dialog's text box holds them and they are written.
quint64 estimatedMemory(quint64 lines, int lineChars);
// Free memory of the machine (MemAvailable), or a conservative guess when it cannot be read.
quint64 availableMemory();
// Refuses a range whose lines would not fit: more memory than half of `availableBytes`, or more
// characters than a text box can address. The refusal comes with the text to show.
bool checkGenerationSize(qint64 min, qint64 max, int width, quint64 availableBytes, QString *message);

// The bytes of an entrant list written from a text box's text: each line followed by CR LF, in
// the ANSI code page. A final line break does not add an empty line; an empty text gives no bytes.
QByteArray entrantListBytes(const QString &text);
// The generated list of activity n: the activity's folder in the program folder, then "pl.txt".
QString generatedListPath(int activityId);
// Replaces the file at `path` with the text's lines, atomically; the folder is made when missing.
bool writeEntrantList(const QString &path, const QString &text, QString *error);

// The first part of a list file for showing, and its number of lines.
struct FilePreview {
    QString text;         // decoded in the file's own encoding; '\n' line ends
    qint64 lineCount = 0; // lines of the whole file
    qint64 shownLines = 0;
    bool complete = true; // false when `text` holds only the first part
};
inline constexpr qint64 kPreviewMaxBytes = 256 * 1024;
inline constexpr qint64 kPreviewMaxLines = 10000;

// Reads the preview of a file; `between` runs between blocks of a long line count (a window lets
// its pending events run there). False with a reason when the file cannot be read or is no text
// (notTextRefusal).
bool readPreview(const QString &path, FilePreview *out, QString *error, const std::function<void()> &between = {});

// Why the file at `path` cannot be an entrant list, for a start of a file of that kind: it names
// the kind, says the file was left as it is and points spreadsheets to the page "从表格导入".
// Empty for NonText::None.
QString notTextRefusal(const QString &path, platform::NonText kind);
// Reads the start of the file and gives notTextRefusal() for it; empty for a text, and for a file
// that cannot be read (that is said where it is read).
QString notTextRefusal(const QString &path);

// Removes repeated lines of the list at `path` (duplicates::removeRepeats) after keeping the file
// as it was beside it (platform::keepOriginalCopy): the copy's path in `keptCopy`. Without the
// copy the list is not changed. False with a reason on failure.
bool removeRepeatsKeepingOriginal(const QString &path, QString *keptCopy, QString *error,
                                  const std::function<void()> &between = {});

} // namespace personlist
