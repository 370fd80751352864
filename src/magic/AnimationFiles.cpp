#include "magic/AnimationFiles.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QUrl>

namespace magic {

QString magicFolder()
{
    const QString root = platform::programFolder();
    // The exact spelling is tried first so the usual case needs no folder listing; the fallback
    // "Magic/" is returned even when no such folder exists, which is why importAnimation calls
    // mkpath.
    if (QFileInfo(root + "Magic").isDir())
        return root + "Magic/";
    const QStringList dirs = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // If several spellings exist on a case-sensitive file system, the first in listing order wins.
    for (const QString &d : dirs) {
        if (d.compare("magic", Qt::CaseInsensitive) == 0)
            return root + d + '/';
    }
    return root + "Magic/";
}

QString ResolveAnimationFile(const QString &name)
{
    // An empty name gives empty at once, rather than a search for a file called ".swf".
    if (name.isEmpty())
        return {};
    return findFileNoCase(magicFolder(), name + ".swf");
}

QString durationsFile()
{
    const QString found = findFileNoCase(magicFolder(), "movetime.ini");
    // When no durations file exists, the path where it would be is returned, so a later write
    // creates it in the animation folder.
    return found.isEmpty() ? magicFolder() + "movetime.ini" : found;
}

int animationDuration(const QString &name)
{
    return platform::IniFile(durationsFile()).readInteger("movie", name, kDefaultDurationMs);
}

const QStringList &pageTemplate()
{
    // Built once and shared. Counting from 0, index 21 is the movie param with :MAGICFILE. The
    // empty last entry makes the written page end with an extra CR LF.
    static const QStringList lines = {
        "<html>",
        "<head>",
        "<meta   http-equiv=\"Content-Type\"   content=\"text/html;   charset=gb2312\"   />",
        "</head>",
        "<body   border=   \"0\">",
        "<SCRIPT   LANGUAGE=\"JavaScript\">",
        "function   ID1_DoFSCommand(command,   args)   {",
        "if(command==\"window\"   &&   args==\"closeResult   close\")",
        "{",
        "document.getElementById('V1').innerHTML   =   '';",
        "}",
        "}",
        "</SCRIPT>",
        "<SCRIPT   LANGUAGE=\"VBScript\">",
        "On   Error   Resume   Next",
        "Sub   ID1_FSCommand(ByVal   command,   ByVal   args)",
        "   Call   ID1_DoFSCommand(command,   args)",
        "End   Sub",
        "</SCRIPT>",
        "<DIV   ID=\"V1\">",
        "<object   classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\"   id=\"ID1\"   width=\"400\"   height=\"400\"   align=\"middle\">",
        "<param   name=\"movie\"   value=\":MAGICFILE\"   />",
        "<param   name=\"quality\"   value=\"high\"   />",
        "<param   name=\"wmode\"   value=\"transparent\"   />",
        "<param   name=\"bgcolor\"   value=\"#ffffff\"   />",
        "<param   name=\"allowScriptAccess\"   value=\"sameDomain\"   />",
        "<param   name=\"scale\"   value=\"showall\"   />",
        "</object>",
        "</DIV>",
        "</body>",
        "</html>",
        "",
    };
    return lines;
}

QString moviePathInPage(const QString &moviePath)
{
    // The browser resolves the value as a URL, so "#", "?" and "%" would cut or change it, and a
    // character the page's code page lacks would arrive as "?". Such a path goes in as a file URL
    // in percent-encoded ASCII; a plain one stays as it is. Plain means GBK: the page is read as
    // the Chinese code page, and only GBK's characters are sure to come back unchanged.
    bool plain = true;
    for (const QChar c : moviePath) {
        // A backslash also counts as not plain, so "C:\a\b.swf" becomes a file URL while
        // "C:/a/b.swf" may stay as it is.
        if (c == '#' || c == '?' || c == '%' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            plain = false;
            break;
        }
    }
    if (plain) {
        QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
        const QByteArray bytes = gbk.encode(moviePath);
        // A round trip: the path must encode to GBK without error and decode through the ANSI code
        // page to the same text.
        if (!gbk.hasError() && platform::fromAnsi(bytes) == moviePath)
            return moviePath;
    }
    // Every byte of the name's UTF-8 but letters, digits, "-._~" and "/" is percent-encoded, so
    // the browser reads back exactly the file's name, whatever characters it holds.
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(moviePath, "/"));
}

QStringList pageLines(const QString &moviePath)
{
    QStringList lines = pageTemplate();
    // The path is escaped after its form is chosen, so an "&" in a plain path becomes "&amp;" and
    // the attribute's quotes stay intact.
    lines[21].replace(":MAGICFILE", moviePathInPage(moviePath).toHtmlEscaped(), Qt::CaseInsensitive);
    return lines;
}

QByteArray pageBytes(const QString &moviePath)
{
    QByteArray out;
    for (const QString &line : pageLines(moviePath))
        out += platform::toAnsi(line) + "\r\n";
    return out;
}

QString pageFile()
{
    return platform::programFolder() + "tmp.htm";
}

bool writePageFile(const QString &moviePath, QString *error)
{
    QFile f(pageFile());
    // Truncate, so that a shorter page leaves no tail of the previous one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = pageBytes(moviePath);
    // A short write counts as failure.
    if (f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QStringList listAnimations()
{
    QStringList names;
    QDir dir(magicFolder());
    dir.setNameFilters({"*.swf"});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Unsorted);
    for (const QString &file : dir.entryList())
        names.append(file.left(file.size() - 4));
    return names;
}

QString importBaseName(const QString &sourcePath)
{
    // Cuts after the last backslash, colon or slash; with none, lastIndexOf gives -1 and the whole
    // text is kept. "D:\anim\Fire.swf" gives "Fire.swf", then "Fire".
    const int cut = std::max({sourcePath.lastIndexOf('\\'), sourcePath.lastIndexOf(':'), sourcePath.lastIndexOf('/')});
    const QString file = sourcePath.mid(cut + 1);
    return file.left(std::max<qsizetype>(0, file.size() - 4));
}

QString freeImportName(const QString &baseName)
{
    QString candidate = baseName;
    // The check ignores case, so an existing "fire.swf" also takes the name. With Fire.swf and
    // Fire1.swf present, "Fire" becomes "Fire2".
    for (int n = 1; !findFileNoCase(magicFolder(), candidate + ".swf").isEmpty(); ++n)
        candidate = baseName + QString::number(n);
    return candidate;
}

QString importAnimation(const QString &sourcePath, const QString &durationText)
{
    const QString name = freeImportName(importBaseName(sourcePath));
    // Creates the folder when magicFolder() returned the default that does not yet exist.
    QDir().mkpath(magicFolder());
    // QFile::copy never overwrites an existing file.
    QFile::copy(sourcePath, magicFolder() + name + ".swf");
    // The text is stored as typed, under the name actually used.
    platform::IniFile(durationsFile()).writeString("movie", name, durationText);
    return name;
}

} // namespace magic
