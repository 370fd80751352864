#pragma once
#include <QByteArrayList>
#include <QString>

namespace platform {

// An INI file with the Windows profile semantics: section and key names without regard to case,
// blanks around names and values ignored, lines the program does not touch kept as they are,
// bytes in the ANSI code page. Every write goes to disk at once, as the profile functions do.
class IniFile {
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    // False when the file exists but could not be read; the values then are the defaults.
    bool readable() const { return m_readable; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool deleteKey(const QString &section, const QString &key);
    bool hasKey(const QString &section, const QString &key) const;

    // Rereads the file from disk.
    void reload();

private:
    int findSection(const QString &section) const;              // index of the header line or -1
    int findKey(int sectionLine, const QString &key) const;     // index of the key line or -1
    int sectionEnd(int sectionLine) const;                      // index after the last line of it
    bool save();

    QString m_path;
    QByteArrayList m_lines;
    bool m_readable = true;
};

} // namespace platform
