// The INI reader on any file: reading never fails on content, and a value written is read back
// and its line can be deleted again.
#include "FuzzCheck.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("win.ini");
    const QByteArray bytes = fuzzBytes(data, size);
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    platform::IniFile ini(path);
    FUZZ_CHECK(ini.readable());
    ini.readString("clwin", "Liveupdate", "liveupdate1.exe");
    ini.readInteger("movie", "从天而降", 2000);
    ini.hasKey("clwin", "ignoreupdate");

    FUZZ_CHECK(ini.writeString("clwin", "ignoreupdate", "1"));
    platform::IniFile again(path);
    FUZZ_CHECK(again.readString("clwin", "ignoreupdate") == "1");
    const qint64 written = QFileInfo(path).size();
    // As on Windows, a delete removes the first of duplicate keys, which may leave a later one.
    FUZZ_CHECK(again.deleteKey("clwin", "ignoreupdate"));
    FUZZ_CHECK(QFileInfo(path).size() < written);
    return 0;
}
