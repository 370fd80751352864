// Known-answer vectors (docs/audit-vectors.json): list digests over the same names in every
// encoding the program reads, rare characters included, and picks from a given seed, public
// value and presets. The program must reproduce them, and so must the reference check
// clwin-verify.py, written from docs/audit-format.md. CLWIN_WRITE_VECTORS=1 writes the file anew.
#include "TestUtil.h"
#include "audit/ClassRule.h"
#include "audit/Digest.h"
#include "audit/Evidence.h"
#include "audit/Pick.h"
#include "audit/Record.h"
#include "audit/Replay.h"
#include "audit/Verify.h"
#include "platform/Ansi.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "entrants/IndexPool.h"
#include "entrants/ListColumns.h"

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
const QString kOutsider = QStringLiteral(CLWIN_SOURCE_DIR "/tests/audit/outsider_verify.py");

// Names in rare characters: a CJK extension B character (four bytes in GB18030), extension A,
// full-width Latin (folded by no rule), an emoji, a vertical comma, spaces inside and around.
const QStringList kNames{"张三", "𠀀丽", "䶮", "Ｚhang Wei", "李 四 ", "😀", "︐点", "O'Brien", "王五"};

// Prepends the given byte-order mark exactly as passed, because a QStringEncoder built with
// default flags writes none itself; an empty `bom` gives the bare encoding.
QByteArray encoded(const QString &text, const char *encoding, const QByteArray &bom)
{
    QStringEncoder enc(encoding);
    return bom + QByteArray(enc.encode(text));
}

// Records the raw bytes as hex, so a checker can rebuild the list without re-encoding, next to the
// digest and entry count the program derives from them. The test later requires entries 1 to 5 to
// share entry 0's digest.
QJsonObject listVector(const QString &name, const QByteArray &bytes)
{
    entrants::EntrantList l;
    l.setContent(bytes);
    return {{"name", name}, {"bytes", QString::fromLatin1(bytes.toHex())}, {"digest", l.digest()},
            {"count", qint64(l.size())}};
}

// Used both to build vectors and to build expected arrays in the test, so both sides compare as
// JSON integer arrays of the same type.
QJsonArray ints(const std::vector<qint64> &v)
{
    QJsonArray a;
    for (qint64 x : v)
        a.append(x);
    return a;
}

// One pick to reproduce: the stop number, the screen and class total, how many the class had
// before, presets, lines already drawn, lines named as not fillable, and whether earlier winners
// may win again.
struct PickCase {
    const char *name;
    QString publicValue;
    int stop, screen, total, before;
    std::vector<qint64> presets, drawn, named;
    bool repeat;
};

// Rebuilds a pick from nothing but the case and the list. `drawn` marks earlier winners and `fill`
// marks lines a winner may not come from. Without repeat, earlier winners leave both pools. With
// repeat, only `drawn` holds them, and pickStop gets no drawn pool at all.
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
    // Named lines leave the fill pool whether or not repeat wins are on.
    for (qint64 n : c.named)
        fill.take(n);
    // The stream is fixed by four inputs: seed, public value bytes, the list digest decoded from
    // hex, and the stop number. The same four always give the same stream. An empty public value
    // gives empty bytes, as the "no public value" case tests.
    PickStream s = PickStream::anchored(seed, c.publicValue.toLatin1(), fromHex256(l.digest()), c.stop);
    const StopPick p = pickStop(s, {c.screen, c.total, c.before, c.presets}, fill, c.repeat ? nullptr : &drawn);
    // Each winner is stored as a pair [line, preset]. The preset indices taken are converted to
    // qint64 for QJsonArray.
    QJsonArray winners;
    for (const PickedWinner &w : p.winners)
        winners.append(QJsonArray{w.line, w.preset});
    QJsonArray taken;
    for (size_t t : p.presetsTaken)
        taken.append(qint64(t));
    // Every input is written next to the outputs, so the file alone is enough for another checker
    // to redo the pick.
    return {{"name", c.name},          {"list", QString::fromLatin1(list.toHex())}, {"seed", hex(seed)},
            {"public", c.publicValue}, {"stop", c.stop},       {"screen", c.screen},   {"total", c.total},
            {"before", c.before},      {"presets", ints(c.presets)}, {"drawn", ints(c.drawn)},
            {"named", ints(c.named)},  {"repeat", c.repeat},   {"winners", winners},   {"taken", taken}};
}

// A record as an outsider might hold it: its fields in another order than the canonical one.
QJsonObject recordVector(const QString &name, const Record &rec)
{
    // Parsing the canonical text into a QJsonObject re-sorts its keys, which gives the differently
    // ordered field set. The hash is still taken over the canonical text, so a checker must
    // rebuild that text from the fields before hashing.
    const QString text = recordText(rec);
    const QJsonObject fields = QJsonDocument::fromJson(text.toUtf8()).object();
    return {{"name", name}, {"fields", fields}, {"text", text}, {"hash", recordHash(text)}};
}

// The first record of a vector's chain: what every descriptor of these vectors shares.
Record vectorDescriptor(const QByteArray &seed, const entrants::EntrantList &l)
{
    // The seed hash is the seed's commitment, checked later against the seed revealed by the end
    // record. The list digest and count tie the chain to one list. Callers add classes and any
    // other fields.
    Record d;
    d.kind = Kind::Descriptor;
    d.version = QStringLiteral("8.2");
    d.activity = 1;
    d.seedHash = commitmentOf(seed);
    d.listDigest = l.digest();
    d.listCount = l.size();
    return d;
}

// A vector's chain as it is written: each record linked to the one before and timed by its place.
struct ChainWriter {
    // `prev` starts at the genesis hash, so the first appended record links to it.
    ChainWriter(int r, QString h) : run(r), hour(std::move(h)) {}
    int run;
    QString hour;
    std::vector<Record> recs;
    QString prev = genesisHash();
    // Stamps run, link and time, then hashes the stamped text. The hash must come last, because a
    // field changed after hashing would break the next record's link. The returned copy carries
    // the stamps, so Replay sees the record as written.
    Record append(Record r)
    {
        r.run = run;
        r.prev = prev;
        // The minute is the record's own index, padded to two digits, for example 02 for the third
        // record. It is read before push_back so the index is this record's position.
        r.time = QStringLiteral("2026-12-14 %1:%2:00").arg(hour).arg(recs.size(), 2, 10, QChar(u'0'));
        prev = recordHash(recordText(r));
        recs.push_back(r);
        return r;
    }
    // The record that ends the run and reveals its seed.
    void end(const QByteArray &seed)
    {
        // The end record carries the seed in hex, so a checker can confirm it against the
        // descriptor's seedHash.
        Record r;
        r.kind = Kind::End;
        r.seed = hex(seed);
        append(r);
    }
    // Every record's text and hash, in order.
    void texts(QJsonArray &texts, QJsonArray &hashes) const
    {
        for (const Record &r : recs) {
            texts.append(recordText(r));
            hashes.append(recordHash(recordText(r)));
        }
    }
};

// A whole small run, drawn by the rules of the format from a fixed seed: two classes, a void
// followed by a second public value, an aborted stop drawn again, and the end.
QJsonObject chainVector(const QByteArray &list, const QByteArray &seed)
{
    // Replay follows the records as they are appended. Each stop is therefore drawn from the
    // counts, drawn pool and current public value as a checker would rebuild them from the chain.
    entrants::EntrantList l;
    l.setContent(list);
    ChainWriter chain{7, QStringLiteral("19")};
    std::vector<Record> &recs = chain.recs;
    Replay replay;
    // Routes every record through the writer before Replay sees it, so Replay gets the stamped
    // copy with run, link and time.
    const auto append = [&](const Record &r) { return chain.append(r); };
    Record d = vectorDescriptor(seed, l);
    d.classes = {{0, QStringLiteral("一等奖"), 1, 1}, {1, QStringLiteral("二等奖"), 4, 2}};
    // Replay needs the descriptor before any other record.
    replay.descriptor(append(d), {&l, {}});
    const auto value = [&](const QString &v) {
        Record p;
        p.kind = Kind::Public;
        p.value = v;
        replay.publicValue(append(p));
    };
    // Winner detail numbers count up from here, so the first stop's two winners get 101 and 102.
    qint64 detail = 100;
    // A stop of class `cls` under number `no`; aborted: recorded as not saved.
    const auto stop = [&](int cls, int no, bool aborted) {
        // The screen is at least 1 and never more than the class has left. With c.screen 2,
        // c.total 4 and 3 already counted, it is min(2, 1) = 1.
        const ClassEntry &c = d.classes[size_t(cls)];
        const int before = replay.counted(cls);
        const int screen = std::min(std::max(1, c.screen), c.total - before);
        // A copy of the pool Replay keeps, so earlier winners of any class cannot be drawn again.
        entrants::IndexPool fill = replay.drawn();
        PickStream s = PickStream::anchored(seed, replay.publicValueText().toLatin1(), fromHex256(l.digest()), no);
        const StopPick pick = pickStop(s, {screen, c.total, before, {}}, fill, &replay.drawn());
        Record r;
        r.kind = aborted ? Kind::Aborted : Kind::Stop;
        r.stop = no;
        r.classId = cls;
        // An aborted stop keeps only the winners' line numbers and a reason, with no class name,
        // totals or winner texts.
        if (aborted) {
            for (const PickedWinner &w : pick.winners)
                r.abortedLines.push_back(w.line);
            r.reason = QStringLiteral("disk I/O error");
            replay.aborted(append(r));
            return;
        }
        r.className = c.name;
        r.total = c.total;
        r.drawnInClass = before;
        r.screen = screen;
        for (const PickedWinner &w : pick.winners)
            r.winners.push_back({w.line, platform::fromAnsi(l.line(w.line).toByteArray()), w.preset, ++detail});
        replay.stop(append(r), {});
    };
    // The public value must come before the first stop, because every stream is anchored on
    // Replay's current public value text.
    value(QStringLiteral("2718"));
    stop(1, 1, false);
    // Voids the first stop's second winner. Its detail 102 matches what that winner was given: 101
    // went to the first winner, 102 to the second.
    Record v;
    v.kind = Kind::Void;
    v.detail = 102;
    v.line = recs.back().winners[1].line;
    v.text = recs.back().winners[1].text;
    replay.voided(append(v));
    value(QStringLiteral("31")); // the hall's new value after the void
    // Stop 2 is drawn and then recorded as aborted. Drawing it again under the same number, with
    // the same public value and drawn pool, must yield the same winners, which the test checks
    // through the check's message.
    stop(1, 2, true);
    stop(1, 2, false); // drawn again under its number: the same winners
    stop(1, 3, false);
    // The class-0 stop comes last, after class 1 has had its three stops.
    stop(0, 4, false);
    chain.end(seed);
    QJsonArray texts, hashes;
    chain.texts(texts, hashes);
    // The commitment is the descriptor's hash and the head is the end record's hash, the two
    // values a hall would photograph.
    return {{"name", "a void, a second public value, an aborted stop drawn again"},
            {"list", QString::fromLatin1(list.toHex())},
            {"records", texts},
            {"hashes", hashes},
            {"commitment", hashes.first()},
            {"head", hashes.last()},
            // Checked with the commitment and the final record photographed: consistent, the void
            // named; without the photographs also 3.
            {"exit", 3},
            {"reservations", QJsonArray{"voided winners"}}};
}

using RuleKind = entrants::EligibilityRule::Kind;

// A class rule over a list: both files' bytes, the rule's keys as a descriptor carries them, and
// what it admits.
QJsonObject eligibilityVector(const QString &name, const QByteArray &list, const entrants::EligibilityRule &rule,
                              const QByteArray &file)
{
    entrants::EntrantList l;
    l.setContent(list);
    entrants::RuleFile f;
    // An empty file means no file at all, as in the plain-list case, where the rule reads the
    // list's own second word.
    f.present = !file.isEmpty();
    f.bytes = file;
    const entrants::Eligibility e = entrants::evaluate(rule, l, f);
    // A throwaway class entry into which describeRule writes the rule as a descriptor would carry
    // it. The object below reads those fields back.
    ClassEntry c{0, QStringLiteral("一等奖"), 1, 1};
    describeRule(c, rule, e, f);
    std::vector<qint64> admitted;
    // Whether each line is admitted comes straight from the evaluation, line by line.
    for (qint64 i = 0; i < l.size(); ++i) {
        if (e.admits(i))
            admitted.push_back(i);
    }
    return {{"name", name},          {"list", QString::fromLatin1(list.toHex())},
            {"fileBytes", QString::fromLatin1(file.toHex())},
            {"rule", c.rule},        {"column", c.column},
            {"values", QJsonArray::fromStringList(c.values)},
            {"sublist", c.sublist},  {"file", c.file},
            {"eligible", c.eligible}, {"count", c.count},
            {"admitted", ints(admitted)}, {"words", ruleWords(c)}};
}

QJsonArray eligibilityVectors()
{
    // Nine names, then a blank-only line, which gives no entrant. The rule results are therefore
    // over indices 0 to 8.
    const QByteArray names = encoded(kNames.join("\r\n") + "\r\n  \r\n", "GB18030", {});
    // Aligned rows: row r is entrant r.
    const QStringList depts{"𠀀部", "销售部", "䶮组", "Ｚ组", "𠀀部", "😀组", "销售部", "研发部 二组", "😀组"};
    // Row r holds entrant r's name, then one value per header. With `in` {𠀀部, 😀组}, depts gives
    // rows 0, 4, 5 and 8, the test's first expected set.
    listcolumns::Columns aligned{{"姓名", "部门"}, {}};
    for (qsizetype i = 0; i < kNames.size(); ++i)
        aligned.rows << QStringList{kNames[i], kNames[i], depts[i]};
    // Rows out of order and by their first field: 张三 has no row, 赵六's row is no one's, 😀's
    // row is short; saved with CR LF.
    listcolumns::Columns shuffled{{"姓名", "部门"}, {}};
    // Row values by entrant index. With `notin` {管理层, 𠀀部}, entrants 1, 2 and 6 leave. Entrant 0
    // has no row, 4 has an empty value and 5 a short row, and all three stay, which gives 0, 3, 4,
    // 5, 7, 8.
    const QStringList other{"", "管理层", "𠀀部", "销售部", "", "", "管理层", "销售部", "研发部"};
    // Walks from the last name down to index 1, so rows come reversed and 张三 at index 0 gets none.
    // Index 5 (😀) gets a row of its name alone.
    for (qsizetype i = kNames.size() - 1; i >= 1; --i)
        shuffled.rows << (i == 5 ? QStringList{kNames[i]} : QStringList{kNames[i], kNames[i], other[i]});
    shuffled.rows << QStringList{"赵六", "赵六", "管理层"};
    QByteArray shuffledBytes = listcolumns::fileBytes(shuffled);
    // Turns each line break of the written file into CR LF.
    shuffledBytes.replace("\n", "\r\n");
    // A plain list's second word: ASCII blanks, tabs and the full-width blank, runs of them, a
    // line with one word, a four-byte character.
    const QByteArray words = encoded(QStringList{"001 销售部 张三", "002\u3000管理层\u3000李四", "003\t研发部\t𠀀丽",
                                                 "004", "005  管理层", "006 管理层X 王五", "007 䶮 钱七", "008 𠀀部 孙八"}
                                         .join("\r\n"),
                                     "GB18030", {});
    // A sub-list in UTF-16LE: case folded, a line of no one, a line twice, a blank line.
    const QByteArray twice = encoded((kNames + QStringList{"䶮"}).join("\r\n"), "GB18030", {});
    const QByteArray sub = encoded(QStringList{"o'brien", "䶮", "赵六", "", "  ", "䶮", "😀", "李 四 ", "䶮"}.join("\r\n"),
                                   "UTF-16LE", "\xFF\xFE");
    QJsonArray out;
    out.append(eligibilityVector("in on a kept sheet column, aligned rows", names,
                                 {RuleKind::ColumnIn, "部门", {"𠀀部", "😀组"}, {}}, listcolumns::fileBytes(aligned)));
    out.append(eligibilityVector("notin on a kept sheet column, rows by first field, CR LF", names,
                                 {RuleKind::ColumnNotIn, "部门", {"管理层", "𠀀部"}, {}}, shuffledBytes));
    out.append(eligibilityVector("notin on the second word of a plain list", words,
                                 {RuleKind::ColumnNotIn, "第2列", {"管理层", "", "𠀀部"}, {}}, {}));
    out.append(eligibilityVector("a sub-list in UTF-16LE", twice, {RuleKind::SubList, {}, {}, "三等奖名单.txt"}, sub));
    return out;
}

// A whole small run whose classes have rules: 一等奖 draws from those not 管理层 in the kept
// columns, 二等奖 from a sub-list, its rule hidden on the run window.
QJsonObject ruleChainVector(const QByteArray &list, const QByteArray &seed)
{
    entrants::EntrantList l;
    l.setContent(list);
    // Each row pairs a list line with a department. Every fourth line (0, 4, 8 and so on) is 管理层,
    // so 一等奖's `notin` rule leaves those out.
    listcolumns::Columns cols{{"部门"}, {}};
    for (qint64 i = 0; i < l.size(); ++i) {
        const QString line = platform::fromAnsi(l.line(i).toByteArray());
        cols.rows << QStringList{line, i % 4 == 0 ? "管理层" : "销售部"};
    }
    const QByteArray columns = listcolumns::fileBytes(cols);
    QStringList subLines;
    for (int i = 1; i <= 12; ++i)
        subLines << "员工" + QString::number(i);
    const QByteArray sub = encoded(subLines.join("\r\n") + "\r\n", "GB18030", {});
    const entrants::EligibilityRule rules[] = {{RuleKind::ColumnNotIn, "部门", {"管理层"}, {}},
                                               {RuleKind::SubList, {}, {}, "二等奖.txt"}};
    const QByteArray files[] = {columns, sub};
    std::vector<entrants::Eligibility> admitted;

    ChainWriter chain{9, QStringLiteral("21")};
    Replay replay;
    const auto append = [&](const Record &r) { return chain.append(r); };
    Record d = vectorDescriptor(seed, l);
    d.classes = {{0, QStringLiteral("一等奖"), 2, 2}, {1, QStringLiteral("二等奖"), 4, 2}};
    // Each rule is evaluated once with its file present. describeRule writes its keys into the
    // class, and the evaluation is kept for drawing.
    for (size_t k = 0; k < 2; ++k) {
        entrants::RuleFile f;
        f.present = true;
        f.bytes = files[k];
        admitted.push_back(entrants::evaluate(rules[k], l, f));
        describeRule(d.classes[k], rules[k], admitted.back(), f);
    }
    // Hides 二等奖's rule on the run window. The check must name this, as the test looks for that
    // message.
    d.classes[1].shown = false;
    replay.descriptor(append(d), {&l, {}});
    Record p;
    p.kind = Kind::Public;
    p.value = QStringLiteral("1618");
    replay.publicValue(append(p));
    qint64 detail = 200;
    const auto stop = [&](int cls, int no) {
        const ClassEntry &c = d.classes[size_t(cls)];
        const int before = replay.counted(cls);
        const int screen = std::min(std::max(1, c.screen), c.total - before);
        entrants::IndexPool fill = replay.drawn();
        // On top of earlier winners, drops every line the class's rule does not admit, so winners
        // come only from those it admits.
        entrants::takeOutside(fill, admitted[size_t(cls)]);
        PickStream s = PickStream::anchored(seed, replay.publicValueText().toLatin1(), fromHex256(l.digest()), no);
        const StopPick pick = pickStop(s, {screen, c.total, before, {}}, fill, &replay.drawn());
        Record r;
        r.kind = Kind::Stop;
        r.stop = no;
        r.classId = cls;
        r.className = c.name;
        r.total = c.total;
        r.drawnInClass = before;
        r.screen = screen;
        for (const PickedWinner &w : pick.winners)
            r.winners.push_back({w.line, platform::fromAnsi(l.line(w.line).toByteArray()), w.preset, ++detail});
        replay.stop(append(r), {});
    };
    // Two stops of 二等奖 and then one of 一等奖, each drawn from Replay's state after the previous
    // record.
    stop(1, 1);
    stop(1, 2);
    stop(0, 3);
    chain.end(seed);
    QJsonArray texts, hashes;
    chain.texts(texts, hashes);
    return {{"name", "two classes with rules, one hidden on the run window"},
            {"list", QString::fromLatin1(list.toHex())},
            {"ruleFiles", QJsonArray{QString::fromLatin1(columns.toHex()), QString::fromLatin1(sub.toHex())}},
            {"records", texts},
            {"hashes", hashes},
            {"commitment", hashes.first()},
            {"head", hashes.last()},
            // With the commitment and the final record photographed: consistent, the hidden rule
            // named; without the rule files the check fails.
            {"exit", 3},
            {"exitWithoutRuleFiles", 1},
            {"reservations", QJsonArray{"a class's rule hidden on the run window"}}};
}

// One run of an activity, drawn by the rules from a fixed seed: its descriptor follows `after`;
// with a value typed, one stop of two winners, then the end, or cleared before the stop.
std::vector<QString> activityRun(const entrants::EntrantList &l, const QByteArray &seed, int run,
                                 const QString &after, bool cleared)
{
    // Chains like ChainWriter but without Replay. Its minute is run*10 plus the record's index, so
    // run 2's third record gets minute 22 and runs never share a time.
    std::vector<QString> texts;
    QString prev = genesisHash();
    const auto append = [&](Record r) {
        r.run = run;
        r.prev = prev;
        r.time = QStringLiteral("2026-12-14 20:%1:00").arg(run * 10 + int(texts.size()), 2, 10, QChar(u'0'));
        texts.push_back(recordText(r));
        prev = recordHash(texts.back());
    };
    Record d = vectorDescriptor(seed, l);
    d.classes = {{0, QStringLiteral("一等奖"), 2, 2}};
    // `after` is the hash of the previous run's last record. For the first run it is empty, yet
    // hasAfter is still set.
    d.after = after;
    d.hasAfter = true;
    append(d);
    Record p;
    p.kind = Kind::Public;
    // Each run's public value differs, for example "3333" for run 3.
    p.value = QString::number(run * 1111);
    append(p);
    // A cleared run ends after its public value with a record revealing the seed, and has no stop.
    if (cleared) {
        Record del;
        del.kind = Kind::Deleted;
        del.seed = hex(seed);
        del.reason = QStringLiteral("clear");
        append(del);
        return texts;
    }
    // Both pools start full. This run draws once with screen 2, total 2 and nothing before.
    entrants::IndexPool fill, drawn;
    fill.reset(l.size());
    drawn.reset(l.size());
    PickStream s = PickStream::anchored(seed, p.value.toLatin1(), fromHex256(l.digest()), 1);
    const StopPick pick = pickStop(s, {2, 2, 0, {}}, fill, &drawn);
    Record st;
    st.kind = Kind::Stop;
    st.stop = 1;
    st.classId = 0;
    st.className = d.classes[0].name;
    st.total = 2;
    st.screen = 2;
    // Run r's winners get details r*100+1 and r*100+2.
    qint64 detail = run * 100;
    for (const PickedWinner &w : pick.winners)
        st.winners.push_back({w.line, platform::fromAnsi(l.line(w.line).toByteArray()), w.preset, ++detail});
    append(st);
    Record end;
    end.kind = Kind::End;
    end.seed = hex(seed);
    append(end);
    return texts;
}

// An activity's runs, oldest first, and the verdict on its last run with its commitment and
// final record photographed.
QJsonObject activityVector(const QString &name, const QByteArray &list, const std::vector<bool> &cleared, int exit)
{
    entrants::EntrantList l;
    l.setContent(list);
    QJsonArray runs;
    QString after;
    for (size_t i = 0; i < cleared.size(); ++i) {
        // Each run's seed is 32 copies of the byte 0x40 + i, so every run has a different seed.
        QByteArray seed(32, char(0x40 + i));
        const std::vector<QString> texts = activityRun(l, seed, int(i) + 1, after, cleared[i]);
        QJsonArray a;
        for (const QString &t : texts)
            a.append(t);
        runs.append(a);
        // The next run's descriptor links to this run's last record, whether that is the end or
        // the cleared record.
        after = recordHash(texts.back());
    }
    // Commitment and head are taken from the last run only, as the verdict concerns that run.
    const QJsonArray last = runs.last().toArray();
    return {{"name", name},
            {"list", QString::fromLatin1(list.toHex())},
            {"runs", runs},
            {"commitment", recordHash(last.first().toString())},
            {"head", recordHash(last.last().toString())},
            {"exit", exit}};
}

QJsonObject computeVectors()
{
    // The CR LF text adds a blank-only line and an empty line, and the LF text adds neither. Their
    // digests must still match, so blank lines and break style do not count.
    const QString crlf = kNames.join("\r\n") + "\r\n  \r\n\r\n";
    const QString lf = QStringList(kNames).join("\n") + "\n";
    QJsonArray lists;
    lists.append(listVector("gb18030, CR LF, blank lines", encoded(crlf, "GB18030", {})));
    lists.append(listVector("gb18030, CR only, no last break", encoded(kNames.join("\r"), "GB18030", {})));
    lists.append(listVector("utf-8 with BOM", encoded(lf, "UTF-8", "\xEF\xBB\xBF")));
    lists.append(listVector("utf-8 without BOM", encoded(crlf, "UTF-8", {})));
    lists.append(listVector("utf-16le", encoded(crlf, "UTF-16LE", "\xFF\xFE")));
    lists.append(listVector("utf-16be", encoded(lf, "UTF-16BE", "\xFE\xFF")));
    // Different content from the others, so the test does not compare its digest with them.
    lists.append(listVector("ascii, upper case", "ALPHA\r\nbeta\r\n"));
    // Bytes that do not decode as GB18030 text, to fix how the digest treats them.
    lists.append(listVector("gb18030 bytes that are no valid text", QByteArray("\x81\x30\xFF\r\n\xFE\x7F\r\nok\r\n")));

    // Forty lines, 员工0 to 员工39, read as UTF-8 and then encoded to GB18030. This is the shared list
    // for picks, records and both chains.
    QByteArray list;
    for (int i = 0; i < 40; ++i)
        list += "员工" + QByteArray::number(i) + "\r\n";
    list = encoded(QString::fromUtf8(list), "GB18030", {});
    const QByteArray seed = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // In "the pool runs dry", 37 of the 40 lines are drawn, so only 3 are left for a screen of 5.
    // In "repeat wins on", earlier winners stay fillable and pickStop gets no drawn pool.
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

    // Records: the canonical text of given fields, and its hash.
    QJsonArray records;
    // Fixed fields give a fixed canonical text. The class name holds a quote and the preset digest
    // is that of an empty list.
    Record desc;
    desc.kind = Kind::Descriptor;
    desc.run = 3;
    desc.prev = genesisHash();
    desc.time = QStringLiteral("2026-12-14 18:00:00");
    desc.version = QStringLiteral("8.2");
    desc.activity = 2;
    desc.seedHash = commitmentOf(seed);
    entrants::EntrantList l;
    l.setContent(list);
    desc.listDigest = l.digest();
    desc.listCount = l.size();
    desc.presetDigest = entrants::EntrantList().digest();
    desc.classes = {{0, QStringLiteral("特等奖 \"金\""), 1, 1}, {1, QStringLiteral("二等奖"), 5, 2}};
    desc.drawn = {3, 17};
    records.append(recordVector("a descriptor: its hash is the commitment", desc));
    Record voided;
    voided.kind = Kind::Void;
    voided.run = 3;
    // Each later record links to the hash of the one before it, as in a real chain.
    voided.prev = recordHash(recordText(desc));
    voided.time = QStringLiteral("2026-12-14 18:05:00");
    voided.detail = 12;
    voided.line = 4;
    voided.text = QStringLiteral("引号\"、反斜杠\\、制表\t与\u0001𠀀");
    records.append(recordVector("escapes: quote, backslash, control characters, a four-byte character", voided));
    Record aborted;
    aborted.kind = Kind::Aborted;
    aborted.run = 3;
    aborted.prev = recordHash(recordText(voided));
    aborted.time = QStringLiteral("2026-12-14 18:06:00");
    aborted.stop = 2;
    aborted.classId = 1;
    aborted.abortedLines = {8, -1};
    aborted.reason = QStringLiteral("database is locked");
    records.append(recordVector("an aborted stop, a negative number", aborted));
    // A copy of the descriptor that drops its drawn lines and links to the activity's previous
    // record through `after`.
    Record linked = desc;
    linked.drawn.clear();
    linked.after = recordHash(recordText(aborted));
    linked.hasAfter = true;
    records.append(recordVector("a descriptor that follows the activity's record before it", linked));
    Record broken;
    broken.kind = Kind::Broken;
    broken.run = 3;
    broken.prev = recordHash(recordText(aborted));
    broken.time = QStringLiteral("2026-12-14 18:07:00");
    // Declares the break at record 1. `expected` is the descriptor's hash, while `found` holds the
    // genesis hash.
    broken.at = 1;
    broken.what = QStringLiteral("link");
    broken.expected = recordHash(recordText(desc));
    broken.found = genesisHash();
    records.append(recordVector("a damaged chain, declared where it was found", broken));

    QJsonArray activities;
    // Finished runs give exit 0. A cleared run among them gives 1 for the last run.
    activities.append(activityVector("two finished runs, linked", list, {false, false}, 0));
    activities.append(activityVector("a run cleared after its public value, then a finished one", list,
                                     {false, true, false}, 1));

    return {{"lists", lists},
            {"picks", pickVectors},
            {"records", records},
            {"chains", QJsonArray{chainVector(list, seed)}},
            {"activities", activities},
            {"eligibility", eligibilityVectors()},
            {"ruleChains", QJsonArray{ruleChainVector(list, seed)}}};
}

} // namespace

TEST(Vectors, TheProgramAndTheReferenceCheckReproduceTheKnownAnswers)
{
    const QJsonObject now = computeVectors();
    // The same names give the same content digest in every encoding.
    const QJsonArray lists = now["lists"].toArray();
    // Only entries 1 to 5 hold the same names as entry 0. Entries 6 and 7 hold other content.
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(lists[i]["digest"], lists[0]["digest"]) << lists[i]["name"].toString().toStdString();
    }
    // The write happens before the read, so with the variable set the comparison below checks the
    // freshly written file.
    if (qEnvironmentVariableIsSet("CLWIN_WRITE_VECTORS")) {
        ASSERT_TRUE(testutil::writeFile(kVectors, QJsonDocument(now).toJson(QJsonDocument::Indented)));
    }
    const QJsonObject stored = QJsonDocument::fromJson(testutil::readFile(kVectors)).object();
    ASSERT_FALSE(stored.isEmpty()) << "no vectors at " << kVectors.toStdString();
    // The whole object must match, so any change to a digest, pick or hash fails here until the
    // file is written anew.
    EXPECT_EQ(stored, now) << "the program no longer reproduces docs/audit-vectors.json";

    // The program's check gives every chain its verdict, photographed and not.
    for (const QJsonValue c : now["chains"].toArray()) {
        RunEvidence ev;
        for (const QJsonValue t : c["records"].toArray())
            ev.records.push_back({int(ev.records.size()), t.toString(), QString()});
        ListInput list;
        list.readable = true;
        list.bytes = QByteArray::fromHex(c["list"].toString().toLatin1());
        // Only the first 16 characters of each hash serve as the photographed values.
        const Anchors photos{{c["commitment"].toString().left(16)}, {c["head"].toString().left(16)}};
        const VerifyResult v = verifyExport(auditExportJson(ev), {list}, {}, photos);
        EXPECT_EQ(int(v.outcome), c["exit"].toInt()) << v.lines.join('\n').toStdString();
        EXPECT_TRUE(v.lines.join('\n').contains("作废的中奖者 1 人")) << v.lines.join('\n').toStdString();
        EXPECT_TRUE(v.lines.join('\n').contains("重抽第2次未能保存的抽取，中奖者与当时相同"));
        // Without photos the verdict is still 3.
        EXPECT_EQ(int(verifyExport(auditExportJson(ev), {list}).outcome), 3);
    }

    // What each rule admits, worked out by hand from its files.
    const std::vector<std::vector<qint64>> admitted{{0, 4, 5, 8}, {0, 3, 4, 5, 7, 8}, {0, 2, 5, 6}, {2, 4, 5, 7, 9}};
    const QJsonArray elig = now["eligibility"].toArray();
    ASSERT_EQ(elig.size(), qsizetype(admitted.size()));
    for (qsizetype k = 0; k < elig.size(); ++k) {
        const QJsonObject e = elig[k].toObject();
        EXPECT_EQ(e["admitted"].toArray(), ints(admitted[size_t(k)])) << e["name"].toString().toStdString();
        EXPECT_EQ(e["count"].toInteger(), qint64(admitted[size_t(k)].size()));
        // The descriptor's `file` key must be the digest of the rule file's bytes, or empty when
        // no file was given.
        EXPECT_EQ(e["file"].toString(),
                  e["fileBytes"].toString().isEmpty()
                      ? QString()
                      : fileDigest(QByteArray::fromHex(e["fileBytes"].toString().toLatin1())));
    }

    // The chain whose classes have rules: its verdict with the rule files, and without them.
    for (const QJsonValue c : now["ruleChains"].toArray()) {
        RunEvidence ev;
        for (const QJsonValue t : c["records"].toArray())
            ev.records.push_back({int(ev.records.size()), t.toString(), QString()});
        ListInput list;
        list.readable = true;
        list.bytes = QByteArray::fromHex(c["list"].toString().toLatin1());
        std::vector<ListInput> files;
        for (const QJsonValue f : c["ruleFiles"].toArray())
            files.push_back({QStringLiteral("rule"), true, QByteArray::fromHex(f.toString().toLatin1())});
        const Anchors photos{{c["commitment"].toString().left(16)}, {c["head"].toString().left(16)}};
        const VerifyResult v = verifyExport(auditExportJson(ev), {list}, {}, photos, files);
        EXPECT_EQ(int(v.outcome), c["exit"].toInt()) << v.lines.join('\n').toStdString();
        EXPECT_TRUE(v.lines.join('\n').contains("抽奖时现场没有显示奖项“二等奖”的抽奖范围")) << v.lines.join('\n').toStdString();
        // Exactly four lines of the report may end in "：OK".
        EXPECT_EQ(v.lines.filter(QStringLiteral("：OK")).size(), 4) << v.lines.join('\n').toStdString();
        const VerifyResult without = verifyExport(auditExportJson(ev), {list}, {}, photos);
        EXPECT_EQ(int(without.outcome), c["exitWithoutRuleFiles"].toInt()) << without.lines.join('\n').toStdString();
    }

    // The last run of each activity, its earlier runs carried by the export.
    for (const QJsonValue a : now["activities"].toArray()) {
        RunEvidence ev;
        const QJsonArray runs = a["runs"].toArray();
        // Newest run first. The last run becomes the export's own records, and older runs go to
        // `earlier` from newest to oldest.
        for (qsizetype k = runs.size() - 1; k >= 0; --k) {
            std::vector<StoredRecord> chain;
            for (const QJsonValue t : runs[k].toArray())
                chain.push_back({int(chain.size()), t.toString(), QString()});
            if (k == runs.size() - 1)
                ev.records = chain;
            else
                ev.earlier.push_back(chain);
        }
        ListInput list;
        list.readable = true;
        list.bytes = QByteArray::fromHex(a["list"].toString().toLatin1());
        const Anchors photos{{a["commitment"].toString().left(16)}, {a["head"].toString().left(16)}};
        const VerifyResult v = verifyExport(auditExportJson(ev), {list}, {}, photos);
        EXPECT_EQ(int(v.outcome), a["exit"].toInt()) << v.lines.join('\n').toStdString();
    }

    // The reference check, and an outsider's minimal check written from the format page alone.
    for (const QString &checker : {kReference, kOutsider}) {
        QProcess py;
        // Needs python3 on the PATH. Each script must read the vectors file and exit 0 within 60
        // seconds.
        py.start("python3", {checker, "--vectors", kVectors});
        ASSERT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(py.exitCode(), 0) << checker.toStdString() << "\n"
                                    << py.readAllStandardOutput().toStdString()
                                    << py.readAllStandardError().toStdString();
    }
}
