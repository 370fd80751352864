// The animation page writer on any movie path: the page keeps the template's 32 lines, the path
// cannot leave its attribute, nothing is lost to the code page, and the browser finds the very
// file the path names.
#include "FuzzCheck.h"
#include "magic/AnimationFiles.h"
#include "platform/Ansi.h"

#include <QDir>
#include <QUrl>

namespace {
// The attribute value as a browser reads it: the few entities toHtmlEscaped writes.
QString unescape(QString s)
{
    s.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">");
    return s.replace("&amp;", "&");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    // A movie path is absolute and clean (the program folder's Magic folder) and holds no zero
    // character.
    QString path = QString::fromUtf8(fuzzBytes(data, size));
    path.remove(QChar(0));
    path = QDir::cleanPath('/' + path);

    const QStringList lines = magic::pageLines(path);
    const QStringList &tpl = magic::pageTemplate();
    FUZZ_CHECK(lines.size() == tpl.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (i != 21)
            FUZZ_CHECK(lines[i] == tpl[i]);
    }
    const QByteArray bytes = magic::pageBytes(path);
    FUZZ_CHECK(bytes.count("\r\n") == 32 && bytes.count('\n') == 32 && bytes.count('\r') == 32);
    // What is written is what the page says: no character turned into "?" on the way.
    FUZZ_CHECK(platform::fromAnsi(platform::toAnsi(lines[21])) == lines[21]);

    const QString head = "<param   name=\"movie\"   value=\"", tail = "\"   />";
    FUZZ_CHECK(lines[21].startsWith(head) && lines[21].endsWith(tail));
    const QString raw = lines[21].mid(head.size(), lines[21].size() - head.size() - tail.size());
    FUZZ_CHECK(!raw.contains('"') && !raw.contains('<') && !raw.contains('>'));
    const QString value = unescape(raw);
    if (value == path)
        FUZZ_CHECK(!path.contains('#') && !path.contains('?') && !path.contains('%'));
    else
        FUZZ_CHECK(value.startsWith("file:///") && QUrl::fromPercentEncoding(value.mid(7).toLatin1()) == path);
    return 0;
}
