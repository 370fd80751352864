#pragma once
// What the audit tests of the engine share: drawing a run to its end, both checks (the program's
// and the reference one) on the same input, the strongest forger's rewrite of a chain, and what
// the hall photographed.
#include "EngineRig.h"

#include "audit/Chain.h"
#include "audit/Digest.h"
#include "audit/Evidence.h"
#include "audit/Verify.h"

#include <QProcess>

namespace enginetest
{

using Outcome = audit::VerifyResult::Outcome;

inline QString joined(const audit::VerifyResult &r)
{
    return r.lines.join('\n');
}

// Presses until the run has ended; a resume in between when asked.
inline void drawToEnd(Rig &r, int resumeAfter = -1, const std::function<void()> &betweenShowings = {})
{
    for (int screens = 0; r.act.CurClass != -1 && screens < 200; ++screens) {
        if (screens == resumeAfter) {
            r.engine->FormClose();
            if (betweenShowings)
                betweenShowings();
            r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
            r.activate();
        }
        r.drawScreen();
    }
    r.press(); // the press after the top class ends the run
    ASSERT_EQ(r.act.CurClass, -1) << "the operator was told: " << r.view.texts().join('\n').toStdString();
}

// A run of three classes over 30 entrants, with the list named in the database.
inline void setUp(Rig &r, int entrants = 30)
{
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 5, 2}, {"三等奖", 6, 3}});
    r.writeEntrants(entrants);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
}

inline std::vector<QString> chainTexts(Rig &r, int runId)
{
    std::vector<audit::StoredRecord> stored;
    QString err;
    EXPECT_TRUE(audit::readChain(r.store.qry, runId, stored, &err));
    std::vector<QString> out;
    for (const auto &s : stored)
        out.push_back(s.text);
    return out;
}

// The strongest forger: edits the records, then re-hashes the whole chain and writes the new
// commitment into the run's row, as whoever holds the database can.
inline void rewriteChain(Rig &r, int runId, const std::function<void(std::vector<audit::Record> &)> &edit)
{
    std::vector<audit::StoredRecord> stored;
    QString err;
    ASSERT_TRUE(audit::readChain(r.store.qry, runId, stored, &err));
    std::vector<audit::Record> recs;
    for (const audit::ParsedRecord &p : audit::parseChain(stored)) {
        ASSERT_TRUE(p.ok) << p.error.toStdString();
        recs.push_back(p.rec);
    }
    edit(recs);
    r.exec("delete from w_audit where runid=" + QString::number(runId));
    audit::ChainHead head;
    for (audit::Record &rec : recs)
        ASSERT_TRUE(audit::appendRecord(r.store.qry, runId, head, rec, &err)) << err.toStdString();
    r.exec("update w_run set commitment='" + audit::recordHash(chainTexts(r, runId)[0]) +
           "' where id=" + QString::number(runId));
}

// Both checks on the same input, the program's and the reference one: their exit codes.
inline std::pair<int, int> bothChecks(const QStringList &args, QString *out = nullptr)
{
    const auto run = [&](const QString &program, QStringList a) {
        QProcess p;
        p.start(program, a);
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        EXPECT_FALSE(said.contains("Traceback")) << said.toStdString(); // an answer, never a crash
        if (out)
            *out += said;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const int program = run(QStringLiteral(CLWIN_VERIFY), args);
    const int reference = run(QStringLiteral("python3"), QStringList{QStringLiteral(CLWIN_VERIFY_PY)} + args);
    return {program, reference};
}

inline QStringList anchorArgs(const audit::Anchors &a)
{
    QStringList out;
    for (const QString &c : a.commitments)
        out << "--commitment" << c;
    for (const QString &h : a.heads)
        out << "--head" << h;
    return out;
}

// What the hall photographed on the run window: the commitment, and the final record at the end.
inline audit::Anchors photos(Rig &r)
{
    return {{r.engine->commitment().left(16)}, {r.engine->recordHead().left(16)}};
}

inline audit::Record *firstOf(std::vector<audit::Record> &recs, audit::Kind kind, int skip = 0)
{
    for (audit::Record &rec : recs) {
        if (rec.kind == kind && skip-- == 0)
            return &rec;
    }
    return nullptr;
}

} // namespace enginetest
