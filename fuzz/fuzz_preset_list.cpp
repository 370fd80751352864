// The preset-winners file reader and its matching against an entrant list. The input is the
// entrant list, a zero byte, and the preset file (without a zero byte, the same bytes serve as
// both). After matching, every line that is no section header names an entrant.
#include "FuzzCheck.h"
#include "entrants/AnsiLines.h"
#include "entrants/PresetList.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray all = fuzzBytes(data, size);
    const qsizetype cut = all.indexOf('\0');
    const QByteArray entrantBytes = cut < 0 ? all : all.left(cut);
    const QByteArray presetBytes = cut < 0 ? all : all.mid(cut + 1);

    const QString path = dir.filePath("bingo1.txt");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(presetBytes) == presetBytes.size());
    }
    entrants::EntrantList entrants;
    entrants.setContent(entrantBytes);
    entrants::PresetList presets;
    FUZZ_CHECK(presets.load(path));
    const qsizetype before = presets.size();
    const std::vector<QByteArray> removed = presets.matchEntrants(entrants);
    FUZZ_CHECK(presets.size() + qsizetype(removed.size()) == before);

    const std::vector<QByteArray> kept = presets.lines();
    FUZZ_CHECK(qsizetype(kept.size()) == presets.size());
    for (const QByteArray &line : kept) {
        if (!entrants::isSectionHeader(line))
            FUZZ_CHECK(presets.firstEntrant(line) >= 0);
    }
    for (const qint64 i : presets.namedEntrants())
        FUZZ_CHECK(i >= 0 && i < entrants.size());
    if (!kept.empty()) {
        const QByteArray first = kept.front();
        if (entrants::isSectionHeader(first))
            presets.section(first.mid(1, first.size() - 2));
        FUZZ_CHECK(presets.removeFirst(first));
        FUZZ_CHECK(presets.size() == qsizetype(kept.size()) - 1);
    }
    return 0;
}
