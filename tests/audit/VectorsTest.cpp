// Known-answer vectors (docs/audit-vectors.json): list digests over the same names in every
// encoding the program reads, rare characters included, and picks from a given seed, public
// value and presets. The program must reproduce them, and so must the reference check
// clwin-verify.py, written from docs/audit-format.md. CLWIN_WRITE_VECTORS=1 writes the file anew.
#include "TestUtil.h"
#include "audit/Digest.h"
#include "audit/Pick.h"
#include "entrants/AnsiLines.h"
#include "entrants/IndexPool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>

using namespace audit;

namespace
{

const QString kVectors = QStringLiteral(CLWIN_SOURCE_DIR "/docs/audit-vectors.json");
const QString kReference = QStringLiteral(CLWIN_SOURCE_DIR "/tools/clwin-verify.py");

// Names in rare characters: a CJK extension B character (four bytes in GB18030), extension A,
// full-width Latin (folded by no rule), an emoji, a vertical comma, spaces inside and around.
const QStringList kNames{"张三", "𠀀丽", "䶮", "Ｚhang Wei", "李 四 ", "😀", "︐点", "O'Brien", "王五"};

QByteArray encoded(const QString &text, const char *encoding, const QByteArray &bom)
{
    QStringEncoder enc(encoding);
    return bom + QByteArray(enc.encode(text));
}

QJsonObject listVector(const QString &name, const QByteArray &bytes)
{
    entrants::EntrantList l;
    l.setContent(bytes);
    return {{"name", name}, {"bytes", QString::fromLatin1(bytes.toHex())}, {"digest", l.digest()},
            {"count", qint64(l.size())}};
}

QJsonArray ints(const std::vector<qint64> &v)
{
    QJsonArray a;
    for (qint64 x : v)
        a.append(x);
    return a;
}

struct PickCase {
    const char *name;
    QString publicValue;
    int stop, screen, total, before;
    std::vector<qint64> presets, drawn, named;
    bool repeat;
};

QJsonObject pickVector(const PickCase &c, const QByteArray &list, const QByteArray &seed)
{
    entrants::EntrantList l;
    l.setContent(list);
    entrants::IndexPool drawn, fill;
    drawn.reset(l.size());
    fill.reset(l.size());
    for (qint64 d : c.drawn) {
        drawn.take(d);
        if (!c.repeat)
            fill.take(d);
    }
    for (qint64 n : c.named)
        fill.take(n);
    PickStream s = PickStream::anchored(seed, c.publicValue.toLatin1(), fromHex256(l.digest()), c.stop);
    const StopPick p = pickStop(s, {c.screen, c.total, c.before, c.presets}, fill, c.repeat ? nullptr : &drawn);
    QJsonArray winners;
    for (const PickedWinner &w : p.winners)
        winners.append(QJsonArray{w.line, w.preset});
    QJsonArray taken;
    for (size_t t : p.presetsTaken)
        taken.append(qint64(t));
    return {{"name", c.name},          {"list", QString::fromLatin1(list.toHex())}, {"seed", hex(seed)},
            {"public", c.publicValue}, {"stop", c.stop},       {"screen", c.screen},   {"total", c.total},
            {"before", c.before},      {"presets", ints(c.presets)}, {"drawn", ints(c.drawn)},
            {"named", ints(c.named)},  {"repeat", c.repeat},   {"winners", winners},   {"taken", taken}};
}

QJsonObject computeVectors()
{
    const QString crlf = kNames.join("\r\n") + "\r\n  \r\n\r\n";
    const QString lf = QStringList(kNames).join("\n") + "\n";
    QJsonArray lists;
    lists.append(listVector("gb18030, CR LF, blank lines", encoded(crlf, "GB18030", {})));
    lists.append(listVector("gb18030, CR only, no last break", encoded(kNames.join("\r"), "GB18030", {})));
    lists.append(listVector("utf-8 with BOM", encoded(lf, "UTF-8", "\xEF\xBB\xBF")));
    lists.append(listVector("utf-8 without BOM", encoded(crlf, "UTF-8", {})));
    lists.append(listVector("utf-16le", encoded(crlf, "UTF-16LE", "\xFF\xFE")));
    lists.append(listVector("utf-16be", encoded(lf, "UTF-16BE", "\xFE\xFF")));
    lists.append(listVector("ascii, upper case", "ALPHA\r\nbeta\r\n"));
    lists.append(listVector("gb18030 bytes that are no valid text", QByteArray("\x81\x30\xFF\r\n\xFE\x7F\r\nok\r\n")));

    QByteArray list;
    for (int i = 0; i < 40; ++i)
        list += "员工" + QByteArray::number(i) + "\r\n";
    list = encoded(QString::fromUtf8(list), "GB18030", {});
    const QByteArray seed = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const PickCase picks[] = {
        {"plain screen of five", "20261213", 1, 5, 10, 0, {}, {}, {}, false},
        {"no public value", "", 1, 5, 10, 0, {}, {}, {}, false},
        {"sixty-four digits", QString(64, u'9'), 2, 3, 3, 0, {}, {3, 4, 5}, {}, false},
        {"presets with room: the coin", "7", 3, 6, 20, 2, {11, 12, -1}, {1}, {11, 12, 30}, false},
        {"presets when room runs low", "7", 4, 3, 3, 0, {11, 1, 12}, {1}, {11, 12, 1}, false},
        {"repeat wins on", "31415", 5, 8, 8, 0, {}, {0, 1, 2, 3, 4, 5}, {}, true},
        {"the pool runs dry", "1", 6, 5, 5, 0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36},
         {}, false},
    };
    QJsonArray pickVectors;
    for (const PickCase &c : picks)
        pickVectors.append(pickVector(c, list, seed));
    return {{"lists", lists}, {"picks", pickVectors}};
}

} // namespace

TEST(Vectors, TheProgramAndTheReferenceCheckReproduceTheKnownAnswers)
{
    const QJsonObject now = computeVectors();
    // The same names give the same content digest in every encoding.
    const QJsonArray lists = now["lists"].toArray();
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(lists[i]["digest"], lists[0]["digest"]) << lists[i]["name"].toString().toStdString();
    }
    if (qEnvironmentVariableIsSet("CLWIN_WRITE_VECTORS")) {
        ASSERT_TRUE(testutil::writeFile(kVectors, QJsonDocument(now).toJson(QJsonDocument::Indented)));
    }
    const QJsonObject stored = QJsonDocument::fromJson(testutil::readFile(kVectors)).object();
    ASSERT_FALSE(stored.isEmpty()) << "no vectors at " << kVectors.toStdString();
    EXPECT_EQ(stored, now) << "the program no longer reproduces docs/audit-vectors.json";

    QProcess py;
    py.start("python3", {kReference, "--vectors", kVectors});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardOutput().toStdString() << py.readAllStandardError().toStdString();
}
