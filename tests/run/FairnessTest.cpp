// Every draw is uniform over the entrants allowed in it: a chi-square test over many draws, the
// first and the last entrant included.
#include "EngineRig.h"

#include <cmath>
#include <map>

using namespace enginetest;

namespace
{

// Upper critical value of the chi-square distribution (Wilson–Hilferty), z = the normal quantile.
double chiSquareCritical(int df, double z)
{
    const double a = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - a + z * std::sqrt(a), 3);
}

double chiSquare(const std::map<qint64, int> &counts, const std::vector<qint64> &allowed, double expected)
{
    double chi = 0;
    for (qint64 i : allowed) {
        const auto it = counts.find(i);
        const double d = (it == counts.end() ? 0 : it->second) - expected;
        chi += d * d / expected;
    }
    return chi;
}

constexpr double kZ = 3.719; // p = 0.0001

} // namespace

TEST(Fairness, TheRollIsUniformOverTheEntrantsNotYetDrawn)
{
    Rig r;
    r.setClasses({{"一等奖", 1000, 4}});
    r.writeEntrants(40);
    r.activate();
    std::vector<qint64> drawn;
    for (qint64 i = 1; i < 39; i += 3)
        drawn.push_back(i);
    r.engine->markDrawn(drawn); // 0 and 39 stay in
    std::vector<qint64> allowed;
    for (qint64 i = 0; i < 40; ++i)
        if (std::find(drawn.begin(), drawn.end(), i) == drawn.end())
            allowed.push_back(i);

    r.press();
    std::map<qint64, int> counts;
    const int ticks = 15000;
    for (int t = 0; t < ticks; ++t) {
        r.engine->Timer1Timer();
        for (qint64 p : r.engine->screenPicks())
            ++counts[p];
    }
    for (const auto &[idx, n] : counts)
        ASSERT_TRUE(std::find(allowed.begin(), allowed.end(), idx) != allowed.end()) << idx << " was drawn already";
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[39], 0);
    const double expected = 4.0 * ticks / double(allowed.size());
    EXPECT_LT(chiSquare(counts, allowed, expected), chiSquareCritical(int(allowed.size()) - 1, kZ));
}

TEST(Fairness, TheRandomFillOfAStopIsUniformOverTheUnnamedEntrants)
{
    Rig r;
    r.setClasses({{"一等奖", 100000, 6}});
    r.writeEntrants(16);
    r.act.s.rebingo = 1; // every stop draws from the same pool
    r.writePresets("bingo.txt", {"p5", "p10"});
    r.activate();
    std::vector<qint64> allowed;
    for (qint64 i = 0; i < 16; ++i)
        if (i != 5 && i != 10)
            allowed.push_back(i);

    const int stops = 400;
    for (int s = 0; s < stops; ++s)
        r.drawScreen();
    std::map<qint64, int> counts;
    for (const auto &rec : r.records())
        ++counts[rec.second];
    EXPECT_EQ(counts.count(5) + counts.count(10), 0u);
    const double expected = 6.0 * stops / double(allowed.size());
    EXPECT_LT(chiSquare(counts, allowed, expected), chiSquareCritical(int(allowed.size()) - 1, kZ));
}

TEST(Fairness, TheProductionSourceIsUniform)
{
    // Re-seeded before every draw, as during a roll; only gross bias could fail this bound.
    run::CounterSeededRandom rng;
    std::map<qint64, int> counts;
    const int draws = 70000;
    for (int k = 0; k < draws; ++k) {
        rng.reseed();
        ++counts[qint64(rng.below(7))];
    }
    std::vector<qint64> all{0, 1, 2, 3, 4, 5, 6};
    EXPECT_LT(chiSquare(counts, all, draws / 7.0), chiSquareCritical(6, 6.0));
}
