// Entrant lines shown on a roll screen: each line in its own characters, whether it is plain
// ASCII, GB18030 or a mix, and a long one cut at a character boundary.
#include "entrants/AnsiLines.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace entrants;

TEST(LineDecoder, ShowsEachLineAsGb18030)
{
    QStringEncoder toAnsi("GB18030");
    const QByteArray lines[] = {
        "13800001234",
        "Zhang San (No.7)",
        toAnsi.encode(QStringLiteral("张三丰")),
        "A" + QByteArray(toAnsi.encode(QStringLiteral("李四"))) + "7",
        QByteArray("\x80\x7f\xff", 3), // not GB18030: replaced, as the converter does
        QByteArray(),
    };
    LineDecoder dec;
    for (const QByteArray &line : lines) {
        QStringDecoder plain("GB18030", QStringDecoder::Flag::Stateless);
        EXPECT_EQ(dec(line), QString(plain.decode(line))) << line.toHex().toStdString();
    }
    // Long lines are cut to what is shown, with a mark.
    const QByteArray longAscii(LineDecoder::kMaxShownBytes + 10, 'x');
    EXPECT_EQ(dec(longAscii), QString(LineDecoder::kMaxShownBytes, 'x') + QStringLiteral("…"));
}
