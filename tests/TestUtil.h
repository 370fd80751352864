#pragma once
// Shared helpers for the tests: a temporary program folder with the pristine database, a store
// connected to it, and small file helpers.
#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failure messages for texts; every test file sees the same printer.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace testutil {

// What a screen reader gets from a widget: its name, its description, and the texts of the
// widgets it is labelled by.
struct Heard {
    QString name, description;
    QStringList labelledBy;
    bool operator==(const Heard &) const = default;
};

inline Heard heard(QObject *o)
{
    Heard h;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
    if (!a)
        return h;
    h.name = a->text(QAccessible::Name);
    h.description = a->text(QAccessible::Description);
    for (const auto &[label, relation] : a->relations(QAccessible::Label))
        h.labelledBy << label->text(QAccessible::Name);
    return h;
}

inline void PrintTo(const Heard &h, std::ostream *os)
{
    *os << "{name \"" << h.name.toStdString() << "\", description \"" << h.description.toStdString()
        << "\", labelled by \"" << h.labelledBy.join('|').toStdString() << "\"}";
}

inline QString appDir()
{
    return QStringLiteral(CLWIN_APP_DIR) + '/';
}

// A fresh program folder in a temporary directory; the program folder points at it while it lives.
class TempProgramFolder {
public:
    explicit TempProgramFolder(bool withIniMdb = true)
    {
        platform::setProgramFolder(m_dir.path());
        if (withIniMdb)
            QFile::copy(appDir() + "ini.mdb", path() + "ini.mdb");
    }
    TempProgramFolder(const TempProgramFolder &) = delete;
    TempProgramFolder &operator=(const TempProgramFolder &) = delete;
    QString path() const { return m_dir.path() + '/'; }
    QString file(const QString &name) const { return path() + name; }

private:
    QTemporaryDir m_dir;
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A working database win.mdb made from ini.mdb in the temporary program folder, connected.
struct TempStore {
    TempProgramFolder folder;
    store::Database db;
    store::Query qry{&db};
    TempStore()
    {
        store::ensureWorkingDatabase();
        EXPECT_TRUE(store::connectWorkingDatabase(db));
        store::upgradeSchema(qry);
    }
};

} // namespace testutil
