/*
 * Keeps an INI file as raw byte lines read by reload: findSection finds a header, sectionEnd the
 * next header, findKey a key line between them. Each write edits those lines, then save rewrites
 * the whole file, so untouched lines, comments included, come back as they were apart from their
 * line ends.
 */
#include "platform/IniFile.h"

#include "platform/Ansi.h"

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

QString sectionName(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return {};
    const int close = t.indexOf(']');
    if (close < 0)
        return {};
    // Only the text between the brackets counts: "[ Main ] ; x" gives "Main".
    return fromAnsi(t.mid(1, close - 1)).trimmed();
}

bool isSection(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    return t.startsWith('[') && t.indexOf(']') > 0;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    // A missing file counts as readable and empty; only a file that exists but will not open
    // clears the flag.
    m_readable = true;
    QFile f(m_path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_readable = false;
        return;
    }
    QByteArray all = f.readAll();
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    m_lines = all.split('\n');
    // A final line break leaves an empty last element; dropping it keeps save from adding one more
    // blank line on every write.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isSection(m_lines[i]) && sectionName(m_lines[i]).compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && !isSection(m_lines[i]))
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    if (sectionLine < 0)
        return -1;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const QByteArray &line = m_lines[i];
        const int eq = line.indexOf('=');
        // Lines without '=' and comment lines starting with ';' are never keys, even when their
        // text matches.
        if (eq < 0 || line.trimmed().startsWith(';'))
            continue;
        if (fromAnsi(line.left(eq)).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findKey(findSection(section), key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int k = findKey(findSection(section), key);
    if (k < 0)
        return def;
    const QByteArray &line = m_lines[k];
    QString v = fromAnsi(line.mid(line.indexOf('=') + 1)).trimmed();
    // The profile functions drop one pair of enclosing quotes.
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        v = v.mid(1, v.size() - 2);
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    // A missing key reads as an empty string, which fails toInt, so it gives def just as text like
    // "12a" does.
    return ok ? v : def;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray line = toAnsi(key) + '=' + toAnsi(value);
    int s = findSection(section);
    if (s < 0) {
        // A new section goes at the end of the file, its header followed directly by the key.
        m_lines.append('[' + toAnsi(section) + ']');
        m_lines.append(line);
        return save();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line;
    } else {
        // After the section's last non-blank line, so blank separators stay between sections.
        int end = sectionEnd(s);
        // With "[a]", "x=1", "", "[b]", sectionEnd gives 3, the blank line at 2 steps it back to
        // 2, and "y=2" lands before the blank.
        while (end - 1 > s && m_lines[end - 1].trimmed().isEmpty())
            --end;
        m_lines.insert(end, line);
    }
    return save();
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const int k = findKey(findSection(section), key);
    // Nothing to delete counts as success, and the file is not rewritten.
    if (k < 0)
        return true;
    m_lines.removeAt(k);
    return save();
}

bool IniFile::save()
{
    QByteArray out;
    for (const QByteArray &l : m_lines)
        out += l + "\r\n";
    return writeFileAtomically(m_path, out);
}

} // namespace platform
