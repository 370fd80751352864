#include "run/DrawEngine.h"

#include "sound/Music.h"

#include "audit/Digest.h"
#include "run/Voiding.h"

#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <Qt>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace run
{

namespace
{

const QString kInsertWinner = QStringLiteral("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) "
                                             "values(:runid,:classid,:classname,:bingoperson,:personline)");

QString num(qint64 n)
{
    return QString::number(n);
}

} // namespace

const QString DrawEngine::kOpeningHint = QStringLiteral(
    "①  退出当前抽奖界面：连按两次ESC键\r②  开始或结束抽奖请按：空格键、回车键、上下翻页键\r     激光笔翻页键均可");
const QString DrawEngine::kRunEndedText = QStringLiteral("抽奖全部结束，连按两次\"ESC\"键退出");
const QString DrawEngine::kRunEndedCaption = QStringLiteral("抽奖全部结束");
const QString DrawEngine::kRollingEscText = QStringLiteral("抽奖进行中，请先停止抽奖");
const QString DrawEngine::kEscAgainText = QStringLiteral("再按一次 Esc 退出");
const QString DrawEngine::kNoneLeftText =
    QStringLiteral("抽奖名单中已没有可抽取的人员，本屏无法抽出中奖者。\r请检查抽奖名单、内定名单和中奖方式的设置。");
const QString DrawEngine::kStopFailedText =
    QStringLiteral("本屏中奖者未能保存，本屏不计入抽奖结果。再抽本屏时以同一序号重抽，中奖者不变。\r原因：");

qint64 SteadyClock::msecsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CounterSeededRandom::CounterSeededRandom() : m_salt((quint64(std::random_device{}()) << 32) ^ std::random_device{}())
{
    reseed();
}

void CounterSeededRandom::reseed()
{
    const auto counter = quint64(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seq{quint32(counter), quint32(counter >> 32), quint32(m_salt), quint32(m_salt >> 32)};
    m_gen.seed(seq);
}

quint64 CounterSeededRandom::below(quint64 n)
{
    return std::uniform_int_distribution<quint64>(0, n - 1)(m_gen);
}

DrawEngine::DrawEngine(ActivityModel &activity, store::Query &qry, RunView &view, EngineClock &clock, RandomSource &rng)
    : m_act(activity), m_qry(qry), m_view(view), m_clock(clock), m_rng(rng)
{
    m_view.stopRollTimer();
}

bool DrawEngine::isDrawn(qint64 entrant) const
{
    return entrant >= 0 && entrant < m_drawn.size() && m_drawn.isTaken(entrant);
}

QString DrawEngine::stateText(int cls) const
{
    return "抽奖中...,当前奖项:\"" + m_act.classes[cls].text + "\",已抽出" + num(m_act.CurBingoNum) + "人";
}

void DrawEngine::setMainState(const QString &text)
{
    m_act.lblState = text;
    m_view.mainStateChanged();
}

void DrawEngine::notify(const QString &text, RunView::Icon icon, const QString &caption)
{
    m_view.notifyOperator(caption, icon, text);
}

// ---- opening -------------------------------------------------------------------------------

DrawEngine::Preparation DrawEngine::prepare(RunInputs inputs)
{
    Preparation p;
    p.notices = std::move(inputs.notices);
    m_prepared = false;
    if (!inputs.keepListFile) {
        inputs.entrants.finishLoad();
        // The organiser's file changed: say so, and where its bytes as they were are kept.
        if (inputs.entrants.rewritten())
            p.notices.push_back({QStringLiteral("提示"), RunView::Icon::Information,
                                 QStringLiteral("抽奖名单中的%1个空行已从文件中删除（抽奖只用非空的行）。\r"
                                                "原来的文件保存在：%2")
                                     .arg(inputs.entrants.blankLines())
                                     .arg(QDir::toNativeSeparators(inputs.entrants.keptCopy()))});
    }
    m_entrants = std::move(inputs.entrants);
    m_presets = std::move(inputs.presets);
    m_presetLines = m_presets.lines();
    m_presetDigest = m_presets.digest();
    m_named.clear();
    if (!m_presets.isEmpty()) {
        m_named = m_presets.namedEntrants();
        std::sort(m_named.begin(), m_named.end());
        m_named.erase(std::unique(m_named.begin(), m_named.end()), m_named.end());
    }
    m_classPresets.clear();
    m_listDigest = m_entrants.digest();
    m_runDigest.clear();
    m_runCount = -1;
    m_matchDigest.clear();
    m_runId = -1;
    m_typed.clear();
    m_typedOnce = false;
    m_noRepeat = m_act.s.rebingo == 0;
    m_drawn.reset(m_entrants.size());

    if (classCount() == 0) {
        p.notices.push_back({QStringLiteral("错误"), RunView::Icon::Error, QStringLiteral("没有设置任何奖项，请先添加奖项")});
        return p;
    }
    if (!evaluateRules(p))
        return p;
    if (m_act.runInProgress()) {
        if (!findRun(p))
            return p;
        stepBack();
    } else if (refuseShort(p, classCount() - 1, 0) || !createRun(p)) {
        return p;
    }
    readBackWinners(p);
    if (refuseShort(p, m_act.CurClass, m_act.CurBingoNum))
        return p;
    rebuildPools();
    m_prepared = true;
    p.ok = true;
    return p;
}

bool DrawEngine::findRun(Preparation &p)
{
    const QString a = num(m_act.id);
    // Only the run the activity names, and only while it is unfinished: never an older run.
    if (store::runSql(m_qry,
                      "select id,listdigest,listcount,matchdigest,typed,typed is not null as pinned from w_run where id=(select runid from w_bingo "
                      "where id=" + a + ") and bingoid=" + a + " and curclass<>-1",
                      false) &&
        !m_qry.eof()) {
        m_runId = m_qry.fieldInt("id");
        m_runDigest = m_qry.fieldText("listdigest");
        bool ok = false;
        const QString count = m_qry.fieldText("listcount");
        m_runCount = count.toLongLong(&ok);
        if (!ok)
            m_runCount = -1;
        m_matchDigest = m_qry.fieldText("matchdigest");
        m_typed = m_qry.fieldText("typed");
        m_typedOnce = m_qry.fieldInt("pinned") == 1;
        m_qry.close();
        return true;
    }
    m_qry.close();
    // The run in progress is gone (deleted in the results viewer, or the database was changed
    // elsewhere): the activity has no run now.
    m_act.CurClass = -1;
    m_act.CurBingoNum = 0;
    m_act.btnStartCaption = QStringLiteral("开始当前抽奖");
    setMainState(QStringLiteral("当前尚未开始抽奖"));
    p.notices.push_back({QStringLiteral("错误"), RunView::Icon::Error,
                         QStringLiteral("找不到当前抽奖的记录（可能已在\"查看抽奖结果\"中删除），无法继续这一轮抽奖。\r"
                                        "本活动现在没有进行中的抽奖，请再按\"开始当前抽奖\"开始新一轮抽奖。")});
    return false;
}

bool DrawEngine::createRun(Preparation &p)
{
    const int n = classCount();
    const QString a = num(m_act.id);
    // The row, what it was drawn from and the activity's pointer to it land together: a run the
    // activity cannot find again would be continued nowhere.
    QString error;
    bool ok = m_qry.beginTransaction();
    if (!ok)
        error = store::busyText(m_qry);
    if (ok) {
        ok = store::runSql(m_qry,
                           "Insert into w_run(bingoid,btime,curclass,curbingonum) values(" + a + ",'" +
                               store::timestampText() + "'," + num(n - 1) + ",0)",
                           true);
        if (ok)
            m_runId = int(m_qry.lastInsertId());
    }
    if (ok) {
        m_qry.close();
        m_qry.setSql(QStringLiteral("update w_run set listdigest=:d,listcount=:c,matchdigest=:d where id=") +
                     num(m_runId));
        m_qry.setParam("d", m_listDigest);
        m_qry.setParam("c", qlonglong(m_entrants.size()));
        ok = m_qry.execSql();
    }
    if (ok)
        ok = store::runSql(m_qry, "update w_bingo set runid=" + num(m_runId) + " where id=" + a, true);
    if (ok)
        ok = m_qry.commit();
    if (!ok) {
        if (error.isEmpty())
            error = m_qry.lastError();
        if (m_qry.inTransaction())
            m_qry.rollback();
        m_runId = -1;
        p.notices.push_back({QStringLiteral("错误"), RunView::Icon::Error,
                             "无法建立新的抽奖记录，抽奖不能开始。\r请检查程序文件夹和数据库文件是否可以写入，"
                             "以及是否有其他程序正在使用数据库。\r原因：" +
                                 error});
        return false;
    }
    m_act.CurClass = n - 1;
    m_act.CurBingoNum = 0;
    m_runDigest = m_listDigest;
    m_runCount = m_entrants.size();
    m_matchDigest = m_listDigest;
    return true;
}

void DrawEngine::stepBack()
{
    // A class finished before its total was raised on the main window is drawn on.
    const int n = classCount();
    if (!(m_act.CurBingoNum == 0 && m_act.CurClass >= 0 && m_act.CurClass < n - 1))
        return;
    const int k = m_act.CurClass + 1;
    // Only a count that was really read may move the run back. Voided winners do not count.
    const int c = voiding::countingWinners(m_qry, m_runId, k);
    if (c < 0)
        return;
    if (m_act.classes[k].rec.TotalNum > c) {
        m_act.CurClass = k;
        m_act.CurBingoNum = c;
        // This run only: finished runs of the activity keep their end mark.
        store::runSql(m_qry,
                      "update w_run set curclass=" + num(k) + ",curbingonum=" + num(c) + " where id=" + num(m_runId),
                      true);
    }
}

void DrawEngine::FormActivate()
{
    if (!m_prepared) {
        const Preparation p = prepare(loadRunInputs(m_act));
        for (const Notice &n : p.notices)
            m_view.notifyOperator(n.caption, n.icon, n.text);
    }
    m_prepared = false; // one preparation per showing
    m_lastPress = m_clock.msecsNow() - 2000; // the first start is accepted at once
    m_pendingPresses = 0;
    m_screenPicks.clear();
    m_screenText.clear();
    m_view.stopRollTimer();
    m_interval = qMax(10, m_act.s.speed);
    m_tick = 0;
    m_shownClass = -1;
    m_escAt = -1;
    m_lastStop.clear();
    m_animating = false;
    m_screenIsStop = false;
    setBlank(RunView::Blank::None);

    m_view.layoutWindow();
    m_bkMusic = sound::ResolveSoundFile(m_act.s.music1);
    m_winMusic = sound::ResolveSoundFile(m_act.s.music2);
    noteMediaAtOpening();
    rebuildWinnerList();
    openAudit();
    m_act.commitment = m_commitment;
    showAnchors();
    m_view.mainStateChanged();

    EnterClass(true);
    showResumedStop();
    m_state = State::Idle;
    m_view.setStartCaption(QStringLiteral("开始"));
    // How to work the draw, until the first press. Winners back on screen after a resume are
    // not covered by it: the operator reads it at the bottom or on the console instead.
    m_captionShown = m_act.CurClass != -1 && !m_screenIsStop;
    m_view.showCaption(m_captionShown ? kOpeningHint : QString());
    if (m_act.CurClass != -1 && m_screenIsStop)
        notify(kOpeningHint);
}

void DrawEngine::rebuildPools()
{
    const qint64 n = m_entrants.size();
    if (m_noRepeat)
        m_rollPool = m_drawn;
    else
        m_rollPool.reset(n);
    // A class with a rule rolls and draws only the entrants it admits.
    m_poolClass = m_act.CurClass;
    if (hasRule(m_poolClass))
        entrants::takeOutside(m_rollPool, m_eligible[size_t(m_poolClass)]);
    m_fillPool = m_rollPool;
    for (qint64 i : m_named)
        m_fillPool.take(i);
}

void DrawEngine::markDrawn(const std::vector<qint64> &entrants)
{
    for (qint64 i : entrants) {
        m_drawn.take(i);
        if (m_noRepeat) {
            m_rollPool.take(i);
            m_fillPool.take(i);
        }
    }
}

void DrawEngine::rebuildWinnerList()
{
    QStringList lines;
    QList<int> struck;
    m_listIds.clear();
    m_listedClass = -1;
    if (m_runId >= 0) {
        const QSet<int> voided = voiding::voidedIn(m_qry, m_runId);
        if (store::runSql(m_qry,
                          "Select id,classid,classname,bingoperson from w_rundetail where runid=" + num(m_runId) +
                              " order by id asc",
                          false)) {
            lines.reserve(m_qry.recordCount() + 16);
            for (; !m_qry.eof(); m_qry.next()) {
                const int cls = m_qry.fieldInt("classid");
                if (cls != m_listedClass) {
                    m_listedClass = cls;
                    lines << m_qry.fieldText("classname");
                    m_listIds.push_back(-1);
                }
                const int id = m_qry.fieldInt("id");
                const bool isVoided = voided.contains(id);
                const QString person = m_qry.fieldText("bingoperson");
                if (isVoided)
                    struck << int(lines.size());
                lines << (isVoided ? voiding::marked(person) : person);
                m_listIds.push_back(isVoided ? -1 : id);
            }
        }
        m_qry.close();
    }
    m_view.setWinnerList(lines);
    if (!struck.isEmpty())
        m_view.strikeWinnerLines(struck);
}

// ---- classes -------------------------------------------------------------------------------

void DrawEngine::EnterClass(bool opening)
{
    int i = m_act.CurClass;
    if (!validClass(i))
        return;
    const auto total = [this](int c) { return m_act.classes[c].rec.TotalNum; };
    if (!opening && m_act.CurBingoNum > 0 && total(i) > m_act.CurBingoNum)
        return; // the class is under way: the next screen continues it
    // At opening a class with winners stays on screen as it stood, complete or not, its last
    // winners with it; the next press moves on.
    const bool asItStood = opening && m_act.CurBingoNum > 0;
    if (m_act.CurBingoNum >= total(i) && !asItStood) {
        do {
            --i;
        } while (i != -1 && total(i) <= 0);
    }
    if (i == -1) {
        // A run ends only on a press after the top class: never as a window opens, whatever
        // the totals say now.
        if (opening) {
            i = m_act.CurClass;
        } else {
            endRun();
            return;
        }
    }
    if (!opening) {
        m_act.CurClass = i;
        m_act.CurBingoNum = 0;
        setMainState(stateText(i));
    }
    store::runSql(m_qry,
                  "update w_run set curclass=" + num(m_act.CurClass) + ",curbingonum=" + num(m_act.CurBingoNum) +
                      " where id=" + num(m_runId),
                  true);

    const ClassNode &node = m_act.classes[i];
    // At opening a complete class may still be the stored one while the next is shown: nothing
    // has been drawn in the class on screen yet.
    m_view.showClass(node.text, node.rec, i == m_act.CurClass ? m_act.CurBingoNum : 0);
    m_view.showClassRule(m_hideRule ? QString() : ruleText(i));
    // A class begun again after its only winners were voided keeps its one heading.
    if (!opening && i != m_listedClass) {
        m_view.appendToWinnerList(node.text);
        m_listIds.push_back(-1);
        m_listedClass = i;
    }
    m_shownClass = i;
    m_columns = qBound(1, node.rec.Cols + 1, 10);
    m_screenSize = qMax(1, node.rec.ScreenNum);

    refreshClassPresets(i);
}

void DrawEngine::endRun()
{
    m_act.CurClass = -1;
    m_act.CurBingoNum = 0;
    m_act.btnStartCaption = QStringLiteral("开始当前抽奖");
    setMainState(QStringLiteral("抽奖结束，可开始新一轮抽奖"));
    // The end and its audit record land together: an ended run always says so in its chain.
    const bool together = m_qry.beginTransaction();
    store::runSql(m_qry, "update w_run set curclass=-1,curbingonum=0 where id=" + num(m_runId), true);
    store::runSql(m_qry, "update w_bingo set runid=-1 where id=" + num(m_act.id), true);
    const audit::ChainHead before = m_chain;
    closeAudit();
    if (together && !m_qry.commit()) {
        m_qry.rollback();
        m_chain = before;
    }
    m_act.commitment.clear();
    showAnchors();
    // The last winners stay on screen under the end caption; how to leave is the operator's.
    m_view.showRunEnded(kRunEndedCaption, QStringLiteral("抽奖结束"));
    m_view.showClassRule(QString());
    notify(kRunEndedText);
    m_presets.clear();
    m_classPresets.clear();
}

// ---- start / stop ------------------------------------------------------------------------

void DrawEngine::btnStartClick(qint64 pressedAt)
{
    const qint64 now = m_clock.msecsNow();
    if (pressedAt < 0 || pressedAt > now)
        pressedAt = now;
    // The lock-out counts from when the last press that acted was made, so a press held up in
    // the queue by a slow moment is not taken for a second one.
    if (pressedAt - m_lastPress <= 1000)
        return;
    m_lastPress = pressedAt;
    // Inside a roll tick or a stop the press waits for it to end, then acts: a clicker's press
    // must never be swallowed by the window being busy. During the celebration it ends it, so
    // the next roll starts now, as the presenter meant.
    ++m_pendingPresses;
    if (m_animating)
        m_view.closeWinningAnimation();
    runPendingPresses();
}

void DrawEngine::runPendingPresses()
{
    while (m_pendingPresses > 0 && m_tick == 0 && m_state != State::Busy) {
        --m_pendingPresses;
        if (m_act.CurClass == -1) {
            m_view.stopRollTimer();
            continue;
        }
        if (m_state == State::Idle)
            start();
        else
            stop();
    }
}

void DrawEngine::idleWithMessage(const QString &caption, RunView::Icon icon, const QString &text)
{
    m_view.setStartCaption(QStringLiteral("开始"));
    m_state = State::Idle;
    notify(text, icon, caption);
}

void DrawEngine::start()
{
    m_state = State::Busy;
    EnterClass(false);
    if (m_act.CurClass == -1) {
        m_state = State::Idle;
        return;
    }
    if (!validClass(m_act.CurClass)) {
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Information,
                        QStringLiteral("当前抽奖记录的奖项已不存在，请在主窗口清除当前抽奖后重新开始。"));
        return;
    }
    // The public value is sealed before anything is drawn; after that, digits do nothing.
    if (m_runId < 0 || !auditReady() || !sealPublicValue()) {
        idleWithMessage(QStringLiteral("错误"), RunView::Icon::Error,
                        QStringLiteral("无法建立抽奖记录，请检查数据库文件。"));
        return;
    }
    const TClassRec &rec = m_act.classes[m_act.CurClass].rec;
    if (m_poolClass != m_act.CurClass)
        rebuildPools();
    // A class whose rule leaves too few is not drawn with blanks: the operator changes its rule
    // or its total first.
    const QString tooFew = shortClass(m_act.CurClass, m_act.CurBingoNum);
    if (!tooFew.isEmpty()) {
        m_view.stopMusic();
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Warning,
                        tooFew + QStringLiteral("。\r请关闭抽奖窗口，修改这个奖项的抽奖范围或人数后继续。"));
        return;
    }
    m_screenSize = qMin(m_screenSize, rec.TotalNum - m_act.CurBingoNum);
    if (m_rollPool.freeCount() == 0 || m_screenSize < 1) {
        m_view.stopMusic();
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Information, kNoneLeftText);
        return;
    }
    m_view.setStartCaption(QStringLiteral("停止"));
    m_state = State::Rolling;
    checkRollMedia();
    m_view.startBackgroundMusic(m_bkMusic);
    Timer1Timer();
}

void DrawEngine::Timer1Timer()
{
    m_view.stopRollTimer();
    if (m_state != State::Rolling)
        return;
    m_tick = 1;
    m_screenPicks.clear();
    m_screenIsStop = false;
    m_rng.reseed();
    // A rank among the entrants still allowed on screen: uniform over them, no rejection. The
    // picks of this screen are held out until it is complete.
    const qint64 target = qMin<qint64>(m_screenSize, m_rollPool.freeCount());
    while (qint64(m_screenPicks.size()) < target) {
        m_view.processEvents();
        const qint64 idx = m_rollPool.freeAt(qint64(m_rng.below(quint64(m_rollPool.freeCount()))));
        m_rollPool.take(idx);
        m_screenPicks.push_back(idx);
    }
    for (qint64 idx : m_screenPicks)
        m_rollPool.release(idx);
    showScreenPicks();
    m_nextFrameAt = m_clock.msecsNow() + m_interval;
    m_tick = 0;
    runPendingPresses(); // a press that came during the tick acts now
    m_view.processEvents();
    if (m_state == State::Rolling) // a stop may have run while events were let through
        m_view.startRollTimer(m_interval);
}

void DrawEngine::stop()
{
    m_state = State::Busy;
    m_view.processEvents();
    m_view.setStartCaption(QStringLiteral("开始"));
    m_view.stopRollTimer();
    // The winners are the audited pick, not the rolled screen: at a slow roll the operator could
    // otherwise stop on a name of his choosing. The pick replaces the screen on display.
    auditedPick();
    // The winners are the roll's next frame and come when it is due: cutting the frame on show
    // short would look, at a slow roll, as if the names were changed after the press.
    const qint64 early = m_nextFrameAt - m_clock.msecsNow();
    m_nextFrameAt = -1;
    if (!m_screenPicks.empty() && early > 0)
        m_view.wait(int(qMin<qint64>(early, m_interval)));
    if (!m_screenPicks.empty())
        showScreenPicks();
    const std::vector<qint64> winners = m_screenPicks;
    if (winners.empty()) {
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Information, kNoneLeftText);
        return;
    }
    // On disk before the celebration: winners the audience has seen survive a crash or power cut
    // during the music and the animation.
    if (!recordWinners(winners)) {
        // Nothing of this screen counts, its presets included.
        // Names that were not recorded must not stand on the screen as winners, nor the roll's
        // music play on.
        m_screenPicks.clear();
        m_screenText.clear();
        m_screenIsStop = false;
        m_view.showScreenText(QString());
        m_view.stopMusic();
        m_state = State::Idle;
        return;
    }
    checkWinMedia();
    m_view.startWinMusic(m_winMusic);
    m_view.processEvents();
    m_view.wait(100);
    m_view.processEvents();
    m_animating = true;
    m_view.showWinningAnimation(m_act.s.movie);
    m_animating = false;
    m_view.focusRunWindow();
    showRecordedWinners();
    m_state = State::Idle;
}

bool DrawEngine::recordWinners(const std::vector<qint64> &winners)
{
    const int cls = m_act.CurClass;
    const QString className = m_act.classes[cls].text;
    const int newCount = m_act.CurBingoNum + int(winners.size());
    // The audited pick holds these winners in this order, each with its text and, once written,
    // its winner row.
    std::vector<audit::RecordWinner> &picked = m_pendingStop.winners;

    // One transaction: the winners of this screen and the run position land together or not at
    // all, so a crash never leaves a count that disagrees with the records.
    QString error;
    bool ok = m_qry.beginTransaction();
    if (!ok)
        error = m_qry.lastCause();
    for (size_t k = 0; ok && k < winners.size(); ++k) {
        m_qry.close();
        m_qry.setSql(kInsertWinner);
        m_qry.setParam("runid", m_runId);
        m_qry.setParam("classid", cls);
        m_qry.setParam("classname", className);
        m_qry.setParam("bingoperson", picked[k].text);
        m_qry.setParam("personline", num(winners[k]));
        ok = m_qry.execSql();
        if (!ok)
            error = m_qry.lastCause();
        else
            picked[k].detail = m_qry.lastInsertId();
    }
    if (ok) {
        ok = store::runSql(m_qry,
                           "update w_run set curclass=" + num(cls) + ",curbingonum=" + num(newCount) +
                               " where id=" + num(m_runId),
                           true);
        if (!ok)
            error = m_qry.lastCause();
    }
    audit::ChainHead next;
    if (ok)
        ok = appendStopRecord(next, &error);
    if (ok) {
        ok = m_qry.commit();
        if (!ok)
            error = m_qry.lastCause();
    }
    if (!ok) {
        const QString detail = m_qry.lastError();
        if (m_qry.inTransaction())
            m_qry.rollback();
        // The log keeps the database's own words beside the cause the operator is told.
        store::logFailure(QStringLiteral("stop of run %1 not recorded: %2 (%3)").arg(m_runId).arg(error, detail));
        appendAborted(error);
        notify(kStopFailedText + error, RunView::Icon::Error, QStringLiteral("错误"));
        return false;
    }

    m_chain = next;
    // A full disk may have held back the log of an earlier stop: now there is room for it.
    store::retryLog();
    markDrawn(winners);
    m_act.CurBingoNum = newCount;
    stopRecorded();
    return true;
}

void DrawEngine::showRecordedWinners()
{
    m_lastStop.clear();
    for (const audit::RecordWinner &w : m_pendingStop.winners) {
        m_view.appendToWinnerList(w.text);
        m_listIds.push_back(int(w.detail));
        m_lastStop.push_back({int(w.detail), w.text, false});
    }
    m_screenIsStop = m_lastStop.size() == m_screenPicks.size();
    m_listedClass = m_act.CurClass;
    setMainState(stateText(m_act.CurClass));
    m_view.setDrawnCount(m_act.CurBingoNum);
}

void DrawEngine::showScreenPicks()
{
    const bool anyVoided = m_screenIsStop && std::any_of(m_lastStop.begin(), m_lastStop.end(),
                                                         [](const StopWinner &w) { return w.voided; });
    m_screenText = anyVoided ? markedScreenText()
                             : entrants::screenText(m_entrants, m_screenPicks, m_columns, m_act.s.mask,
                                                    m_act.s.maskFrom(), m_act.s.maskTo());
    m_view.showScreenText(m_screenText);
}

void DrawEngine::FormClose()
{
    EnterClass(false);
    const int n = classCount();
    // A run whose public value was typed or sealed is never dropped: its commitment was on
    // screen and its winners are fixed, and a new run would be a second chance.
    const bool pinned = m_chain.sealed || m_typedOnce;
    if (n > 0 && m_act.CurClass == n - 1 && m_act.CurBingoNum == 0 && !pinned && !hasWinnerRecords()) {
        // Nothing was drawn in this run: it leaves no trace. A run whose only winners were voided
        // keeps its records.
        // Its chain stays and says so: a run opened and dropped is no secret.
        QString error;
        audit::appendDeleted(m_qry, m_runId, QStringLiteral("empty"), &error);
        store::runSql(m_qry, "delete from w_run where id=" + num(m_runId), true);
        store::runSql(m_qry, "update w_bingo set runid=-1 where id=" + num(m_act.id), true);
        m_act.CurClass = -1;
        m_act.commitment.clear();
        setMainState(QStringLiteral("当前尚未开始抽奖"));
    }
    m_view.stopRollTimer();
}

} // namespace run
