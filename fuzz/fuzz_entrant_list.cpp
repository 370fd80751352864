// The entrant list reader on any bytes: every kept line is non-blank, holds no line break, and
// all of them together stay near the size of the file.
#include "FuzzCheck.h"
#include "entrants/AnsiLines.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    entrants::EntrantList list;
    list.setContent(fuzzBytes(data, size));
    qsizetype total = 0;
    entrants::LineDecoder decode;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArrayView line = list.line(i);
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
        bool blank = true;
        for (char c : line)
            blank = blank && c == ' ';
        FUZZ_CHECK(!blank);
        total += line.size();
        decode(line);
    }
    // Lines in another encoding are held as GB18030 bytes: up to four for a character that took
    // one byte (a broken UTF-8 byte becomes the four-byte replacement character).
    FUZZ_CHECK(total <= 4 * qsizetype(size) + 16);
    return 0;
}
