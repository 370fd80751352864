// The audited pick: the same inputs always give the same winners, any input changed gives
// others, the numbers are uniform, and a stop keeps the rules of the screen drawn with presets.
#include "audit/Digest.h"
#include "audit/Pick.h"
#include "audit/Record.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "entrants/IndexPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace audit;

namespace
{

QByteArray bytes32(char c)
{
    return QByteArray(32, c);
}

PickStream stream(char seed = 's', qint64 stop = 1, char fresh = 'f', char list = 'l')
{
    return PickStream(bytes32(seed), stop, bytes32(fresh), bytes32(list));
}

entrants::IndexPool pool(qint64 n, std::initializer_list<qint64> taken = {})
{
    entrants::IndexPool p;
    p.reset(n);
    for (qint64 t : taken)
        p.take(t);
    return p;
}

std::vector<qint64> lines(const StopPick &p)
{
    std::vector<qint64> out;
    for (const PickedWinner &w : p.winners)
        out.push_back(w.line);
    return out;
}

} // namespace

TEST(PickStream, DependsOnEveryInputAndNothingElse)
{
    std::vector<quint64> base;
    PickStream a = stream();
    for (int i = 0; i < 10; ++i) // past the first 32-byte block
        base.push_back(a.next64());
    PickStream again = stream();
    for (quint64 v : base)
        EXPECT_EQ(again.next64(), v);

    PickStream others[] = {stream('t'), stream('s', 2), stream('s', 1, 'g'), stream('s', 1, 'f', 'm')};
    for (PickStream &o : others)
        EXPECT_NE(o.next64(), base[0]);
}

TEST(PickStream, BelowIsUniformAndInRange)
{
    PickStream s = stream();
    // 3 does not divide 2^64: a plain modulo would favour 0 (too little to see here, but the
    // range and spread are what can break).
    std::map<quint64, int> counts;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i)
        ++counts[s.below(3)];
    ASSERT_EQ(counts.size(), 3u);
    double chi = 0;
    for (const auto &[v, n] : counts) {
        const double d = n - draws / 3.0;
        chi += d * d / (draws / 3.0);
    }
    EXPECT_LT(chi, 18.4); // df 2, p = 0.0001

    // Near the top of the range most words are rejected; values still stay below n.
    const quint64 huge = (quint64(1) << 63) + 1;
    for (int i = 0; i < 50; ++i)
        EXPECT_LT(s.below(huge), huge);
    EXPECT_EQ(s.below(1), 0u);
    EXPECT_EQ(s.below(0), 0u);
}

TEST(PickStop, RandomScreenTakesDistinctEligibleEntrantsAndLeavesThePool)
{
    entrants::IndexPool fill = pool(20, {0, 1, 2, 3}); // drawn or named: never picked
    PickStream s = stream();
    const StopPick p = pickStop(s, {5, 100, 0, {}}, fill, nullptr);
    const std::vector<qint64> got = lines(p);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(std::set<qint64>(got.begin(), got.end()).size(), 5u);
    for (qint64 w : got)
        EXPECT_GE(w, 4);
    EXPECT_EQ(fill.freeCount(), 16);
    PickStream same = stream();
    EXPECT_EQ(lines(pickStop(same, {5, 100, 0, {}}, fill, nullptr)), got);

    // Fewer eligible entrants than slots: the screen takes those there are.
    entrants::IndexPool small = pool(6, {0, 1, 2, 3});
    PickStream s2 = stream();
    EXPECT_EQ(pickStop(s2, {5, 100, 0, {}}, small, nullptr).winners.size(), 2u);
}

TEST(PickStop, APoolLimitedByARuleIsDrawnUniformlyAndNeverOutsideIt)
{
    // Twelve entrants; the rule admits the five not in 管理层, of whom one has already won.
    entrants::EntrantList list;
    QByteArray text;
    for (int i = 0; i < 12; ++i)
        text += "p" + QByteArray::number(i) + (i % 3 == 0 || i == 11 ? " 销售部\n" : " 管理层\n");
    list.setContent(text);
    const entrants::Eligibility e = entrants::evaluate(
        {entrants::EligibilityRule::Kind::ColumnNotIn, "第2列", {"管理层"}, {}}, list, QString());
    ASSERT_EQ(e.count, 5); // 0, 3, 6, 9, 11
    entrants::IndexPool fill = pool(12, {3});
    entrants::takeOutside(fill, e);
    ASSERT_EQ(fill.freeCount(), 4);

    std::map<qint64, int> counts;
    const int stops = 20000;
    for (int stop = 1; stop <= stops; ++stop) {
        PickStream s = PickStream::anchored(bytes32('s'), "2718", bytes32('l'), stop);
        const StopPick p = pickStop(s, {1, 100, 0, {}}, fill, nullptr);
        ASSERT_EQ(p.winners.size(), 1u);
        ++counts[p.winners[0].line];
    }
    EXPECT_EQ(fill.freeCount(), 4) << "the pool is left as it was given";
    ASSERT_EQ(counts.size(), 4u);
    double chi = 0;
    for (const auto &[line, n] : counts) {
        EXPECT_TRUE(line == 0 || line == 6 || line == 9 || line == 11) << line;
        const double d = n - stops / 4.0;
        chi += d * d / (stops / 4.0);
    }
    EXPECT_LT(chi, 21.1); // df 3, p = 0.0001
}

TEST(PickStop, PresetRules)
{
    struct Case {
        const char *name;
        StopRules rules;
        std::initializer_list<qint64> drawnBefore; // with repeat wins off
        std::vector<qint64> mustWin;               // as presets
        std::vector<qint64> mustNotWin;
        size_t winners;
    } cases[] = {
        // Little room: every slot up to the presets takes one; the rest is chance.
        {"tight class", {3, 3, 0, {7, 9}}, {}, {7, 9}, {}, 3},
        // The same person twice in a section wins once; the second slot goes to chance.
        {"named twice", {3, 3, 0, {7, 7}}, {}, {7}, {}, 3},
        // Already drawn with repeat wins off: the preset gives way.
        {"already drawn", {2, 2, 0, {7, 9}}, {9}, {7}, {9}, 2},
        // A preset line that names no entrant leaves its slot to chance.
        {"unmatched", {2, 2, 0, {-1, 8}}, {}, {8}, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        entrants::IndexPool drawn = pool(20, c.drawnBefore);
        entrants::IndexPool fill = pool(20, c.drawnBefore);
        for (qint64 x : c.rules.classPresets) // named in the presets: kept off the fill
            if (x >= 0)
                fill.take(x);
        PickStream s = stream();
        const StopPick p = pickStop(s, c.rules, fill, &drawn);
        EXPECT_EQ(p.winners.size(), c.winners);
        std::set<qint64> presetWinners, all;
        for (const PickedWinner &w : p.winners) {
            EXPECT_TRUE(all.insert(w.line).second) << "twice on one screen: " << w.line;
            if (w.preset)
                presetWinners.insert(w.line);
        }
        EXPECT_EQ(presetWinners, std::set<qint64>(c.mustWin.begin(), c.mustWin.end()));
        for (qint64 x : c.mustNotWin)
            EXPECT_FALSE(all.count(x));
        EXPECT_EQ(p.presetsTaken.size(), c.rules.classPresets.size());
    }
}

TEST(PickStop, WithRoomToSpareACoinDecidesEachPreset)
{
    // A class of 10 in one screen with two presets: each of the first two slots takes a preset
    // with probability 1/2, so neither wins about a quarter of the time.
    int neither = 0, both = 0;
    const int trials = 4000;
    for (int t = 0; t < trials; ++t) {
        entrants::IndexPool fill = pool(30, {0, 1});
        PickStream s(bytes32('s'), t + 1, bytes32('f'), bytes32('l'));
        const StopPick p = pickStop(s, {10, 10, 0, {0, 1}}, fill, nullptr);
        int presets = 0;
        for (const PickedWinner &w : p.winners)
            presets += w.preset;
        neither += presets == 0;
        both += presets == 2;
        ASSERT_EQ(p.winners.size(), 10u);
    }
    EXPECT_NEAR(neither / double(trials), 0.25, 0.03);
    EXPECT_NEAR(both / double(trials), 0.25, 0.03);
}

TEST(Record, EveryKindReadsBackAsWrittenAndOnlyTheCanonicalTextIsRead)
{
    Record d;
    d.kind = Kind::Descriptor;
    d.run = 4;
    d.prev = genesisHash();
    d.time = "2026-12-13 10:00:00";
    d.version = "8.2";
    d.activity = 2;
    d.seedHash = commitmentOf("x");
    d.listDigest = commitmentOf("a\nb\n");
    d.listCount = 2;
    d.classes = {{0, "一等奖", 1, 1}, {1, "二等奖 \"A\"\\", 10, 2}};
    d.repeatWins = true;
    d.drawn = {0, 5};
    Record pub = d;
    pub.kind = Kind::Public;
    pub.value = "0123";
    Record stop = d;
    stop.kind = Kind::Stop;
    stop.stop = 3;
    stop.classId = 1;
    stop.className = "二等奖 \"A\"";
    stop.total = 10;
    stop.drawnInClass = 4;
    stop.screen = 2;
    stop.classPresets = {5, -1};
    stop.taken = {1, 0};
    stop.excludedCount = 2;
    stop.winners = {{5, "张三", true, 17}, {0, "李四\t\u0001", false, 18}};
    Record aborted = stop;
    aborted.kind = Kind::Aborted;
    aborted.abortedLines = {3, 4};
    aborted.reason = "disk full";
    Record voided = d;
    voided.kind = Kind::Void;
    voided.detail = 17;
    voided.line = 5;
    voided.text = "张三";
    Record end = d;
    end.kind = Kind::End;
    end.seed = hex(bytes32('s'));
    Record deleted = end;
    deleted.kind = Kind::Deleted;
    deleted.reason = "viewer";

    for (const Record &r : {d, pub, stop, aborted, voided, end, deleted}) {
        SCOPED_TRACE(kindName(r.kind).toStdString());
        const QString text = recordText(r);
        Record back;
        QString err;
        ASSERT_TRUE(parseRecord(text, back, &err)) << err.toStdString();
        EXPECT_EQ(recordText(back), text);
        EXPECT_EQ(recordHash(text), hex(sha256(text.toUtf8())));
    }
    EXPECT_TRUE(recordText(stop).startsWith("{\"kind\":\"stop\",\"run\":4,\"prev\":"));
    EXPECT_TRUE(recordText(stop).contains("\"李四\\u0009\\u0001\""));

    // The same content in any other spelling is refused: it could hide a second meaning.
    const QString text = recordText(stop);
    const struct {
        const char *what;
        QString text;
    } refused[] = {
        {"a duplicate key", QString(text).replace("\"screen\":2", "\"screen\":2,\"screen\":3")},
        {"an extra key", QString(text).replace("\"screen\":2", "\"screen\":2,\"note\":1")},
        {"white space", QString(text).replace("\"screen\":2", "\"screen\": 2")},
        {"keys in another order", QString(text).replace("\"total\":10,\"before\":4", "\"before\":4,\"total\":10")},
        {"an escaped letter", QString(text).replace("\"kind\":\"stop\"", "\"kind\":\"st\\u006fp\"")},
        {"a number as text", QString(text).replace("\"screen\":2", "\"screen\":\"2\"")},
        {"a fraction", QString(text).replace("\"screen\":2", "\"screen\":2.5")},
        {"an exponent", QString(text).replace("\"screen\":2", "\"screen\":2e0")},
        {"an older kind", recordText([] { Record r; r.kind = Kind::Start; return r; }())},
        {"not json", "not json"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        Record back;
        QString err;
        ASSERT_NE(r.text, text);
        EXPECT_FALSE(parseRecord(r.text, back, &err));
    }

    // An older run's records still read as they were written.
    Record start;
    start.kind = Kind::Start;
    start.run = 4;
    start.prev = genesisHash();
    start.time = "2026-12-13 10:00:00";
    start.activity = 2;
    start.commitment = commitmentOf("x");
    start.listDigest = fileDigest("a\r\nb\r\n");
    start.listCount = 2;
    Record old = stop;
    old.legacy = true;
    old.fresh = hex(bytes32('f'));
    old.excluded = {5, 9};
    for (const Record &r : {start, old}) {
        Record back;
        QString err;
        ASSERT_TRUE(parseRecord(recordText(r), back, &err, true)) << err.toStdString();
        EXPECT_EQ(recordText(back), recordText(r));
    }
}

TEST(Digest, SeedsAreFreshAndCommitmentsCheckable)
{
    const QByteArray a = osRandom(), b = osRandom();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    const QString c = commitmentOf(a);
    EXPECT_EQ(c.size(), 64);
    EXPECT_EQ(c, hex(sha256(a)));
    EXPECT_EQ(shortCommitment(c), c.left(16));
    EXPECT_EQ(fromHex256(hex(a)), a);
    EXPECT_EQ(fromHex256(hex(a).toUpper()), a);
    EXPECT_TRUE(fromHex256(hex(a).left(63)).isEmpty());
    EXPECT_TRUE(fromHex256(QString(64, u'g')).isEmpty());
}
