#include "entrants/ListColumns.h"

#include "platform/Ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace listcolumns
{

QString pathFor(const QString &listPath)
{
    const QFileInfo info(listPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".columns.tsv"));
}

QByteArray fileBytes(const Columns &columns)
{
    QByteArray out;
    out += '\t';
    out += columns.names.join('\t').toUtf8();
    out += '\n';
    for (const QStringList &row : columns.rows) {
        out += row.join('\t').toUtf8();
        out += '\n';
    }
    return out;
}

bool parse(const QByteArray &bytes, Columns *out)
{
    Columns c;
    qsizetype at = 0;
    bool header = true;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        QString line = QString::fromUtf8(bytes.constData() + at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        at = end + 1;
        if (header) {
            if (!line.startsWith('\t'))
                return false;
            c.names = line.mid(1).split('\t');
            header = false;
        } else {
            c.rows << line.split('\t');
        }
    }
    if (header)
        return false;
    *out = std::move(c);
    return true;
}

bool write(const QString &listPath, const Columns &columns, QString *error)
{
    const QString path = pathFor(listPath);
    QString reason;
    if (platform::writeFileAtomically(path, fileBytes(columns), &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法写入名单的表格列：%1\r%2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

bool removeFor(const QString &listPath)
{
    const QString path = pathFor(listPath);
    return !QFileInfo::exists(path) || QFile::remove(path);
}


QVector<QByteArrayView> words(QByteArrayView line)
{
    QVector<QByteArrayView> out;
    detail::eachWord(line, [&](QByteArrayView w) {
        out << w;
        return true;
    });
    return out;
}

QString wordColumnName(int k)
{
    return QStringLiteral("第%1列").arg(k);
}

} // namespace listcolumns
