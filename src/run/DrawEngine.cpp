#include "run/DrawEngine.h"

#include "sound/Music.h"

#include "audit/Digest.h"

#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <Qt>

#include <chrono>

namespace run
{

namespace
{

const QString kInsertWinner = QStringLiteral("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) "
                                             "values(:runid,:classid,:classname,:bingoperson,:personline)");

// At most this many mismatch boxes one after the other; a file of garbage would otherwise keep
// the operator clicking for ever.
constexpr int kMaxMismatchBoxes = 20;

QString num(qint64 n)
{
    return QString::number(n);
}

} // namespace

const QString DrawEngine::kOpeningHint = QStringLiteral(
    "①  退出当前抽奖界面：按ESC键\r②  开始或结束抽奖请按：空格键、回车键、上下翻页键\r     激光笔翻页键均可");
const QString DrawEngine::kRunEndedText = QStringLiteral("抽奖全部结束，按\"ESC\"键退出");
const QString DrawEngine::kRollingEscText = QStringLiteral("抽奖进行中，请先停止抽奖");
const QString DrawEngine::kNoneLeftText =
    QStringLiteral("抽奖名单中已没有可抽取的人员，本屏无法抽出中奖者。\r请检查抽奖名单、内定名单和中奖方式的设置。");
const QString DrawEngine::kStopFailedText =
    QStringLiteral("本屏中奖者未能保存，本屏不计入抽奖结果，请重新抽取。\r原因：");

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

// ---- opening -------------------------------------------------------------------------------

void DrawEngine::FormActivate()
{
    m_lastPress = m_clock.msecsNow() - 2000; // the first start is accepted at once
    const int a = m_act.id;
    const int n = classCount();

    // A class finished before its total was raised on the main window is drawn on.
    if (m_act.CurBingoNum == 0 && m_act.CurClass >= 0 && m_act.CurClass < n - 1) {
        const int k = m_act.CurClass + 1;
        // Only a count that was really read may move the run back.
        if (store::runSql(m_qry,
                          "select count(*) as c from w_rundetail where classid=" + num(k) +
                              " and runid=(select runid from w_bingo where id=" + num(a) + ")",
                          false)) {
            const int c = m_qry.fieldInt("c");
            if (m_act.classes[k].rec.TotalNum > c) {
                m_act.CurClass = k;
                m_act.CurBingoNum = c;
                store::runSql(m_qry,
                              "update w_run set curclass=" + num(k) + ",curbingonum=" + num(c) +
                                  " where bingoid=" + num(a),
                              true);
            }
        }
    }

    m_entrants.clear();
    m_screenPicks.clear();
    m_screenText.clear();
    m_presets.clear();
    m_classPresets.clear();
    m_view.stopRollTimer();
    m_interval = qMax(10, m_act.s.speed);
    m_tick = 0;

    m_view.layoutWindow();
    m_bkMusic = sound::ResolveSoundFile(m_act.s.music1);
    m_winMusic = sound::ResolveSoundFile(m_act.s.music2);
    loadEntrants();
    loadPresets();

    m_runId = -1;
    m_noRepeat = m_act.s.rebingo == 0;
    if (n > 0) {
        if (m_act.CurClass == -1) {
            m_act.CurClass = n - 1;
            m_act.CurBingoNum = 0;
            store::runSql(m_qry,
                          "Insert into w_run(bingoid,btime,curclass,curbingonum) values(" + num(a) + ",'" +
                              store::timestampText() + "'," + num(n - 1) + ",0)",
                          true);
        }
        if (store::runSql(m_qry, "Select top 1 id from w_run where bingoid=" + num(a) + " order by id desc", false) &&
            !m_qry.eof()) {
            m_runId = m_qry.fieldInt("id");
            store::runSql(m_qry, "update w_bingo set runid=" + num(m_runId) + " where id=" + num(a), true);
        }
    }
    readBackWinners();
    rebuildPools();
    rebuildWinnerList();
    openAudit();
    m_act.commitment = m_commitment;
    m_view.showCommitment(audit::shortCommitment(m_commitment));
    m_view.mainStateChanged();

    EnterClass(true);
    m_state = State::Idle;
    m_view.setStartCaption(QStringLiteral("开始"));
    m_view.message(QStringLiteral("提示"), RunView::Icon::Information, kOpeningHint);
}

void DrawEngine::loadEntrants()
{
    const QString path = m_act.s.personList;
    switch (m_entrants.load(path)) {
    case EntrantList::Load::Missing:
    case EntrantList::Load::Loaded:
        break;
    case EntrantList::Load::TooLarge:
        m_view.message(QStringLiteral("提示"), RunView::Icon::Information,
                       "抽奖名单文件过大，无法读取：\r" + QDir::toNativeSeparators(path));
        break;
    case EntrantList::Load::Unreadable:
        m_view.message(QStringLiteral("提示"), RunView::Icon::Information,
                       "抽奖名单文件无法读取：\r" + QDir::toNativeSeparators(path));
        break;
    }
}

void DrawEngine::loadPresets()
{
    if (!m_presets.load(PresetList::findFile(m_act.id)))
        return;
    const std::vector<QByteArray> dropped = m_presets.matchEntrants(m_entrants);
    LineDecoder dec;
    int shown = 0;
    for (const QByteArray &line : dropped) {
        if (shown == kMaxMismatchBoxes) {
            m_view.message(QStringLiteral("提醒"), RunView::Icon::Information,
                           "bingo内另有" + num(qint64(dropped.size()) - shown) +
                               "行与抽奖名单不匹配，已全部忽略，请检查两者文字是否完全相同！");
            break;
        }
        m_view.message(QStringLiteral("提醒"), RunView::Icon::Information,
                       "bingo内的\"" + dec(line) + "\"与抽奖名单不匹配，请检查两者文字是否完全相同！" + "\r" +
                           "(提醒：多一个空格或大小写也会使文字不匹配)");
        ++shown;
    }
}

void DrawEngine::readBackWinners()
{
    m_drawn.reset(m_entrants.size());
    if (m_runId < 0)
        return;
    const bool withPresets = !m_presets.isEmpty();
    const QString sql = withPresets ? "Select personline,bingoperson from w_rundetail where runid=" + num(m_runId)
                                    : "Select personline from w_rundetail where runid=" + num(m_runId);
    if (!store::runSql(m_qry, sql, false))
        return;
    QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    for (; !m_qry.eof(); m_qry.next()) {
        if (withPresets && !m_presets.isEmpty()) {
            const QByteArray person = enc.encode(m_qry.fieldText("bingoperson"));
            m_presets.removeFirst(person);
        }
        // A null or non-numeric personline names no entrant (it never matched in the drawn set).
        bool ok = false;
        const qint64 idx = m_qry.fieldText("personline").trimmed().toLongLong(&ok);
        if (ok)
            m_drawn.take(idx); // an index beyond the list cannot be drawn anyway
    }
}

void DrawEngine::rebuildPools()
{
    const qint64 n = m_entrants.size();
    if (m_noRepeat)
        m_rollPool = m_drawn;
    else
        m_rollPool.reset(n);
    m_fillPool = m_rollPool;
    if (!m_presets.isEmpty()) {
        for (qint64 i : m_presets.namedEntrants())
            m_fillPool.take(i);
    }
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
    if (m_runId >= 0 && store::runSql(m_qry,
                                      "Select classid,classname,bingoperson from w_rundetail where runid=" +
                                          num(m_runId) + " order by id asc",
                                      false)) {
        lines.reserve(m_qry.recordCount() + 16);
        int previous = -1;
        for (; !m_qry.eof(); m_qry.next()) {
            const int cls = m_qry.fieldInt("classid");
            if (cls != previous) {
                previous = cls;
                lines << m_qry.fieldText("classname");
            }
            lines << m_qry.fieldText("bingoperson");
        }
    }
    m_view.setWinnerList(lines);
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
    if (m_act.CurBingoNum >= total(i)) {
        do {
            --i;
        } while (i != -1 && total(i) <= 0);
    }
    if (i == -1) {
        endRun();
        return;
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
    if (!opening)
        m_view.appendToWinnerList(node.text);
    m_columns = qBound(1, node.rec.Cols + 1, 10);
    m_screenSize = qMax(1, node.rec.ScreenNum);

    m_classPresets.clear();
    if (!m_presets.isEmpty())
        m_classPresets = m_presets.section(platform::toAnsi(node.text));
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
    closeAudit();
    if (together && !m_qry.commit())
        m_qry.rollback();
    m_act.commitment.clear();
    m_view.showRunEnded(kRunEndedText, QStringLiteral("抽奖结束"));
    m_view.message(QStringLiteral("提示"), RunView::Icon::Information, kRunEndedText);
    m_presets.clear();
    m_classPresets.clear();
}

// ---- start / stop ------------------------------------------------------------------------

void DrawEngine::btnStartClick()
{
    const qint64 now = m_clock.msecsNow();
    if (now - m_lastPress <= 1000)
        return;
    m_lastPress = now; // also an action dropped below restarts the 1000 ms
    if (m_tick == 1)
        return;
    if (m_act.CurClass == -1) {
        m_view.stopRollTimer();
        return;
    }
    switch (m_state) {
    case State::Busy:
        return;
    case State::Idle:
        start();
        return;
    case State::Rolling:
        stop();
        return;
    }
}

void DrawEngine::idleWithMessage(const QString &caption, RunView::Icon icon, const QString &text)
{
    m_view.setStartCaption(QStringLiteral("开始"));
    m_state = State::Idle;
    m_view.message(caption, icon, text);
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
    if (m_runId < 0 || !auditReady()) {
        idleWithMessage(QStringLiteral("错误"), RunView::Icon::Error,
                        QStringLiteral("无法建立抽奖记录，请检查数据库文件。"));
        return;
    }
    const TClassRec &rec = m_act.classes[m_act.CurClass].rec;
    m_screenSize = qMin(m_screenSize, rec.TotalNum - m_act.CurBingoNum);
    if (m_rollPool.freeCount() == 0 || m_screenSize < 1) {
        m_view.stopMusic();
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Information, kNoneLeftText);
        return;
    }
    m_view.setStartCaption(QStringLiteral("停止"));
    m_state = State::Rolling;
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
    m_tick = 0;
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
    const std::vector<QByteArray> classPresetsBefore = m_classPresets;
    // The winners are the audited pick, not the rolled screen: at a slow roll the operator could
    // otherwise stop on a name of his choosing. The pick replaces the screen on display.
    auditedPick();
    if (!m_screenPicks.empty())
        showScreenPicks();
    const std::vector<qint64> winners = m_screenPicks;
    if (winners.empty()) {
        idleWithMessage(QStringLiteral("提示"), RunView::Icon::Information, kNoneLeftText);
        return;
    }
    m_view.startWinMusic(m_winMusic);
    m_view.processEvents();
    m_view.wait(100);
    m_view.processEvents();
    m_view.showWinningAnimation(m_act.s.movie);
    m_view.focusRunWindow();
    if (!recordWinners(winners))
        m_classPresets = classPresetsBefore; // nothing of this screen counts, its presets included
    m_state = State::Idle;
}

bool DrawEngine::recordWinners(const std::vector<qint64> &winners)
{
    const int cls = m_act.CurClass;
    const QString className = m_act.classes[cls].text;
    const int newCount = m_act.CurBingoNum + int(winners.size());
    QStringList persons;
    persons.reserve(qsizetype(winners.size()));
    for (qint64 w : winners)
        persons << platform::fromAnsi(m_entrants.line(w).toByteArray());

    // One transaction: the winners of this screen and the run position land together or not at
    // all, so a crash never leaves a count that disagrees with the records.
    QString error;
    bool ok = m_qry.beginTransaction();
    if (!ok)
        error = QStringLiteral("cannot begin a transaction");
    for (size_t k = 0; ok && k < winners.size(); ++k) {
        m_qry.close();
        m_qry.setSql(kInsertWinner);
        m_qry.setParam("runid", m_runId);
        m_qry.setParam("classid", cls);
        m_qry.setParam("classname", className);
        m_qry.setParam("bingoperson", persons[qsizetype(k)]);
        m_qry.setParam("personline", num(winners[k]));
        ok = m_qry.execSql();
        if (!ok)
            error = m_qry.lastError();
        else
            m_pendingStop.winners[k].detail = m_qry.lastInsertId();
    }
    if (ok) {
        ok = store::runSql(m_qry,
                           "update w_run set curclass=" + num(cls) + ",curbingonum=" + num(newCount) +
                               " where id=" + num(m_runId),
                           true);
        if (!ok)
            error = m_qry.lastError();
    }
    audit::ChainHead next;
    if (ok)
        ok = appendStopRecord(next, &error);
    if (ok) {
        ok = m_qry.commit();
        if (!ok)
            error = QStringLiteral("cannot commit");
    }
    if (!ok) {
        if (m_qry.inTransaction())
            m_qry.rollback();
        m_view.message(QStringLiteral("错误"), RunView::Icon::Error, kStopFailedText + error);
        return false;
    }

    m_chain = next;
    for (size_t k = 0; k < winners.size(); ++k)
        m_view.appendToWinnerList(persons[qsizetype(k)]);
    markDrawn(winners);
    m_act.CurBingoNum = newCount;
    setMainState(stateText(cls));
    m_view.setDrawnCount(newCount);
    return true;
}

void DrawEngine::showScreenPicks()
{
    m_screenText =
        run::screenText(m_entrants, m_screenPicks, m_columns, m_act.s.mask, m_act.s.maskFrom(), m_act.s.maskTo());
    m_view.showScreenText(m_screenText);
}

// ---- keys and closing --------------------------------------------------------------------------

void DrawEngine::FormKeyDown(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        if (m_state == State::Idle)
            m_view.closeWindow();
        else
            m_view.message(QStringLiteral("提示"), RunView::Icon::Information, kRollingEscText);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        btnStartClick();
        return;
    default:
        return;
    }
}

void DrawEngine::FormClose()
{
    EnterClass(false);
    const int n = classCount();
    if (n > 0 && m_act.CurClass == n - 1 && m_act.CurBingoNum == 0) {
        // Nothing was drawn in this run: it leaves no trace.
        store::runSql(m_qry, "delete from w_run where id=" + num(m_runId), true);
        store::runSql(m_qry, "delete from w_audit where runid=" + num(m_runId), true);
        store::runSql(m_qry, "update w_bingo set runid=-1 where id=" + num(m_act.id), true);
        m_act.CurClass = -1;
        m_act.commitment.clear();
        setMainState(QStringLiteral("当前尚未开始抽奖"));
    }
    m_view.stopRollTimer();
}

} // namespace run
