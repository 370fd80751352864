/*
 * Moves one activity between the database and an ActivityModel: load reads its w_bingo row, then
 * the run that row's runid names, then its w_bingoclass rows, and save writes settings and classes
 * back. The other ActivityStore methods find, inspect, clear or drop the activity's unfinished
 * draw runs, and the classlist functions make new classes and the texts shown for the class list.
 * Every method runs its statements through the one shared query m_qry, so each reads what it needs
 * from a result before issuing the next statement, and closes the query when done.
 */
#include "activity/ActivityStore.h"

#include "audit/Chain.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QFileInfo>

namespace
{

// A drop-down list takes any index; one outside its entries leaves nothing chosen.
int choiceIndex(int value, int count)
{
    // With two entries, 0 and 1 come back unchanged, while 2 or -1 give -1.
    return (value >= 0 && value < count) ? value : -1;
}

} // namespace

// A run counts as unpinned when it has no winner rows, no audit record of kind 'public', and a
// null typed column. Of those, only the ones that already have an audit chain get a dropped record
// before every unpinned run is deleted.
void ActivityStore::removeRunsWithoutWinners()
{
    // Their audit chains stay, each ended by a record saying the run was dropped. A run whose
    // public value was typed or sealed stays: its commitment was on screen and its winners are
    // fixed, so dropping it would be a second chance (only "清除当前抽奖" ends it).
    const QString unpinned = QStringLiteral(
        "id not in(select distinct runid from w_rundetail) and id not in(select runid from w_audit where "
        "kind='public') and typed is null");
    // The ids are collected and the query closed before any record is appended, because
    // appendDeleted is given the same m_qry and would replace the result being walked.
    std::vector<int> ids;
    if (store::runSql(m_qry, "select id from w_run where " + unpinned + " and id in(select distinct runid from w_audit)",
                      false)) {
        for (; !m_qry.eof(); m_qry.next())
            ids.push_back(m_qry.fieldInt("id"));
    }
    m_qry.close();
    QString error;
    for (int id : ids)
        audit::appendDeleted(m_qry, id, QStringLiteral("empty"), &error);
    store::runSql(m_qry, "delete from w_run where " + unpinned, true);
}

// Numbers are clamped into the activitylimits ranges on the way in, so a damaged row gives usable
// settings rather than values the controls or the run window cannot hold.
void ActivityStore::load(int id, ActivityModel &m)
{
    using namespace activitylimits;
    const QString n = QString::number(id);
    m.id = id;
    ActivitySettings &s = m.s;

    store::runSql(m_qry, "select * From w_bingo where id=" + n, false);
    s.title = m_qry.fieldText("title");
    s.subTitle = m_qry.fieldText("Subtitle");
    // A stored speed outside the range is pulled to the nearer bound.
    s.speed = qBound(kSpeedMin, m_qry.fieldInt("Speed"), kSpeedMax);
    s.rebingo = choiceIndex(m_qry.fieldInt("Rebingo"), 2);
    const int maskFrom = m_qry.fieldInt("MaskFrom");
    const int maskTo = m_qry.fieldInt("MaskTo");
    s.maskFromText = QString::number(maskFrom);
    s.maskToText = QString::number(maskTo);
    s.bkImg = m_qry.fieldText("BkImg");
    s.music1 = m_qry.fieldText("music1");
    s.music2 = m_qry.fieldText("music2");
    s.movie = m_qry.fieldText("Movie");
    s.personList = m_qry.fieldText("PersonList");
    // The run id is taken now, because the next statement replaces this row in m_qry.
    const QString runId = QString::number(m_qry.fieldInt("runid"));

    // The mask box follows the loaded positions; only a box that becomes unticked zeroes them.
    const bool mask = qint64(maskFrom) * qint64(maskTo) > 0;
    // Nothing changes when the box already matches. So when the box was unticked and stays
    // unticked, loaded texts such as "0" and "7" are kept as they are.
    if (mask != s.mask) {
        s.mask = mask;
        if (!mask) {
            s.maskFromText = QStringLiteral("0");
            s.maskToText = QStringLiteral("0");
        }
    }

    m.lblTitle = m_qry.fieldText("TitleFont");
    m.lblSubTitle = m_qry.fieldText("SubTitleFont");
    s.listFont = m_qry.fieldText("Listfont");
    s.listWidth = qBound(kListWidthMin, m_qry.fieldInt("ListWidth"), kListWidthMax);
    const int photoSize = m_qry.fieldInt("PhotoSize");
    // A stored 2 shows as choice 0, 0 and 1 stay as they are, and any other value leaves nothing
    // chosen.
    s.photoSize = photoSize == 2 ? 0 : choiceIndex(photoSize, 2);
    s.photoHeight = qBound(kPhotoMin, m_qry.fieldInt("PhotoHeight"), kPhotoMax);
    s.photoWidth = qBound(kPhotoMin, m_qry.fieldInt("PhotoWidth"), kPhotoMax);
    s.hideBtn = m_qry.fieldInt("Hidebtn") == 1;
    s.hideBingoList = m_qry.fieldInt("HidebingoList") == 1;
    s.hideClass = m_qry.fieldInt("HideClass") == 1;
    s.hideClassName = m_qry.fieldInt("HideClassName") == 1;

    store::runSql(m_qry, "select * From w_run where id=" + runId, false);
    // When runid names no row, for example -1, the model shows that no run is in progress.
    if (!m_qry.eof()) {
        m.CurClass = m_qry.fieldInt("CurClass");
        // A count the engine subtracts from class totals: kept where that cannot overflow.
        m.CurBingoNum = qBound(0, m_qry.fieldInt("CurBingoNum"), kTotalNumMax);
        m.commitment = m_qry.fieldText("commitment");
    } else {
        m.CurClass = -1;
        m.CurBingoNum = 0;
        m.commitment.clear();
    }
    // The state text names the class by its stored position, looked up in this activity only.
    setStateTexts(m, m.runInProgress() ? storedClassName(id, m.CurClass) : QString());

    // Rows are read in id order, and that order becomes each class's position in m.classes.
    store::runSql(m_qry, "select * From w_bingoclass where mid=" + n + " order by id asc", false);
    m.classes.clear();
    m.classes.reserve(m_qry.recordCount());
    for (; !m_qry.eof(); m_qry.next()) {
        ClassNode node;
        node.text = m_qry.fieldText("ClassName");
        TClassRec &r = node.rec;
        r.Prize = m_qry.fieldText("Prize");
        r.Pic = m_qry.fieldText("pic");
        r.MemoPrize = m_qry.fieldText("MemoPrize");
        // Clamped into the class editor's ranges: an edited or damaged row must not make the run
        // window allocate a screen of billions or lay out zero columns.
        r.TotalNum = qBound(kTotalNumMin, m_qry.fieldInt("TotalNum"), kTotalNumMax);
        r.ScreenNum = qBound(kScreenNumMin, m_qry.fieldInt("ScreenNum"), kScreenNumMax);
        r.Cols = qBound(kColsMin, m_qry.fieldInt("cols"), kColsMax);
        r.ClassFont = m_qry.fieldText("Classfont");
        r.classNamefont = m_qry.fieldText("ClassNamefont");
        r.showPicName = m_qry.fieldInt("ShowPicName");
        r.Scope = m_qry.fieldText("scope");
        m.classes.append(node);
    }
    m_qry.close();
}

QString ActivityStore::storedClassName(int id, int classPosition)
{
    // Restricted to the activity: every activity numbers its classes from 0.
    if (!store::runSql(m_qry,
                       "select ClassName From w_bingoclass where classid=" + QString::number(classPosition) +
                           " and mid=" + QString::number(id),
                       false))
        return {};
    const QString name = m_qry.fieldText("ClassName");
    m_qry.close();
    return name;
}

// For a run in progress with CurBingoNum 3, the state ends with "已抽出3人" and the button reads
// "继续当前抽奖".
void ActivityStore::setStateTexts(ActivityModel &m, const QString &className)
{
    if (!m.runInProgress()) {
        m.lblState = QStringLiteral("当前尚未开始新抽奖");
        m.btnStartCaption = QStringLiteral("开始当前抽奖");
    } else {
        m.lblState = QStringLiteral("抽奖中...,当前奖项:\"") + className + QStringLiteral("\",已抽出") +
                     QString::number(m.CurBingoNum) + QStringLiteral("人");
        m.btnStartCaption = QStringLiteral("继续当前抽奖");
    }
}

QString ActivityStore::storedFile(const QString &name)
{
    return platform::existingFile(name);
}

QString ActivityStore::storedPersonList(const QString &name)
{
    // A name is kept only when a file exists at that path; otherwise an empty string is stored.
    return (!name.isEmpty() && QFileInfo(name).isFile()) ? name : QString();
}

QString ActivityStore::storedMovie(const QString &name)
{
    // The movie is stored by bare name and is kept only when Magic/<name>.swf exists in the
    // program folder.
    return QFileInfo(platform::programFolder() + "Magic/" + name + ".swf").isFile() ? name : QString();
}

QString ActivityStore::saveSql(int id)
{
    // The activity id is written into the text, and every other value is bound through a named
    // parameter.
    return QStringList{
        "update w_bingo set ",
        "title=:title,subtitle=:subtitle,speed=:speed,maskfrom=:maskfrom,",
        "maskto=:maskto,bkimg=:bkimg,music1=:music1,music2=:music2,movie=:movie,personlist=:personlist,"
        "titlefont=:titlefont,listfont=:listfont,listwidth=:listwidth,",
        "subtitlefont=:subtitlefont,photosize=:photosize,photoheight=:photoheight,photoWidth=:photoWidth,"
        "Hidebtn=:hidebtn,hidebingolist=:hidebingolist,hideclass=:hideclass,hideclassname=:hideclassname ",
        ",Rebingo=:Rebingo",
        " where id=" + QString::number(id),
    }
        .join("\r\n");
}

int ActivityStore::storedMaskPosition(const QString &displayed)
{
    // Text that is not a number, such as an empty box or "abc", is saved as 0; " 12 " is saved as
    // 12.
    bool ok = false;
    const int n = displayed.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool ActivityStore::save(const ActivityModel &m, const std::function<void()> &afterEachClass, QString *error)
{
    const ActivitySettings &s = m.s;
    const QString n = QString::number(m.id);

    // One transaction: a long class list is written at once instead of a disk sync per row, and
    // a save that fails anywhere leaves the activity as it was rather than half of it.
    const bool outer = m_qry.inTransaction();
    if (!outer && !m_qry.beginTransaction()) {
        if (error)
            *error = store::busyText(m_qry);
        return false;
    }
    QString why;
    // Returns true on failure and keeps only the first error message, so a later failure cannot
    // replace the cause.
    const auto failed = [&](bool ok) {
        if (!ok && why.isEmpty())
            why = m_qry.lastError();
        return !ok;
    };

    m_qry.close();
    m_qry.setSql(saveSql(m.id));
    m_qry.setParam("title", s.title);
    m_qry.setParam("subtitle", s.subTitle);
    m_qry.setParam("maskfrom", storedMaskPosition(s.maskFromText));
    m_qry.setParam("maskto", storedMaskPosition(s.maskToText));
    m_qry.setParam("bkimg", storedFile(s.bkImg));
    m_qry.setParam("music1", storedFile(s.music1));
    m_qry.setParam("music2", storedFile(s.music2));
    m_qry.setParam("movie", storedMovie(s.movie));
    m_qry.setParam("personlist", storedPersonList(s.personList));
    m_qry.setParam("titlefont", m.lblTitle);
    m_qry.setParam("subtitlefont", m.lblSubTitle);
    m_qry.setParam("Listfont", s.listFont);
    m_qry.setParam("Listwidth", s.listWidth);
    m_qry.setParam("speed", s.speed);
    m_qry.setParam("photoheight", s.photoHeight);
    m_qry.setParam("photowidth", s.photoWidth);
    m_qry.setParam("Rebingo", s.rebingo);
    m_qry.setParam("photosize", s.photoSize);
    m_qry.setParam("Hidebtn", s.hideBtn ? 1 : 0);
    m_qry.setParam("Hidebingolist", s.hideBingoList ? 1 : 0);
    m_qry.setParam("HideClass", s.hideClass ? 1 : 0);
    m_qry.setParam("HideClassName", s.hideClassName ? 1 : 0);
    bool bad = failed(m_qry.execSql());

    // Every class row of the activity is deleted and written again with classid equal to its list
    // position. That position is what storedClassName and a run's CurClass refer to.
    bad = bad || failed(store::runSql(m_qry, "delete from w_bingoclass where mid=" + n, true));
    for (int p = 0; !bad && p < m.classes.size(); ++p) {
        const ClassNode &node = m.classes[p];
        const TClassRec &r = node.rec;
        m_qry.close();
        m_qry.setSql(kClassInsertSql);
        m_qry.setParam("mid", m.id);
        m_qry.setParam("classid", p);
        m_qry.setParam("classname", node.text);
        m_qry.setParam("Prize", r.Prize);
        m_qry.setParam("Pic", storedFile(r.Pic));
        m_qry.setParam("MemoPrize", r.MemoPrize);
        m_qry.setParam("TotalNum", r.TotalNum);
        m_qry.setParam("ScreenNum", r.ScreenNum);
        m_qry.setParam("Cols", r.Cols);
        m_qry.setParam("ClassFont", r.ClassFont);
        m_qry.setParam("classNamefont", r.classNamefont);
        m_qry.setParam("showPicName", r.showPicName);
        // An empty scope is stored as NULL.
        m_qry.setParam("scope", r.Scope.isEmpty() ? QVariant() : QVariant(r.Scope));
        bad = failed(m_qry.execSql());
        // The callback runs after each insert, whether or not it succeeded.
        if (afterEachClass)
            afterEachClass();
    }
    m_qry.close();
    if (!outer) {
        // A commit that fails is reported with the busy text and still rolled back.
        if (!bad && !m_qry.commit()) {
            bad = true;
            why = store::busyText(m_qry);
        }
        if (bad)
            m_qry.rollback();
    }
    if (bad && error)
        *error = why;
    return !bad;
}

// The model is reset first, whatever the database holds.
void ActivityStore::clearDraw(ActivityModel &m)
{
    m.CurClass = -1;
    m.CurBingoNum = 0;
    setStateTexts(m, QString());

    const QString n = QString::number(m.id);
    // Only the activity's own unfinished run: its pointer may name a finished or deleted run.
    const bool found =
        store::runSql(m_qry,
                      "select id from w_run where id=(select runid from w_bingo where id=" + n + ") and bingoid=" + n +
                          " and curclass<>-1",
                      false) &&
        !m_qry.eof();
    const QString runId = found ? QString::number(m_qry.fieldInt("id")) : QString();
    // The activity's run pointer is cleared even when no matching run was found.
    store::runSql(m_qry, "update w_bingo set runid=-1 where id=" + n, true);
    if (found) {
        QString error;
        // The dropped record is appended before the run's winner rows and the run itself are
        // deleted.
        audit::appendDeleted(m_qry, runId.toInt(), QStringLiteral("clear"), &error);
        store::runSql(m_qry, "delete from w_rundetail where runid=" + runId, true);
        store::runSql(m_qry, "delete from w_run where id=" + runId, true);
    }
    m_qry.close();
}

bool ActivityStore::hasRunInProgress(int id)
{
    const QString n = QString::number(id);
    // A failed query answers true, so callers treat an unreadable database as a run still in
    // progress.
    if (!store::runSql(m_qry,
                       "select count(*) as c from w_run where id=(select runid from w_bingo where id=" + n +
                           ") and bingoid=" + n + " and curclass<>-1",
                       false))
        return true;
    const bool found = m_qry.fieldInt("c") > 0;
    m_qry.close();
    return found;
}

bool ActivityStore::runValueTyped(int id)
{
    const QString n = QString::number(id);
    const QString run = "(select id from w_run where id=(select runid from w_bingo where id=" + n +
                        ") and bingoid=" + n + " and curclass<>-1)";
    // A run counts as typed when its typed column is set or it has a 'public' audit record. A
    // failed query answers false.
    if (!store::runSql(m_qry,
                       "select count(*) as c from w_run where id=" + run +
                           " and (typed is not null or id in(select runid "
                           "from w_audit where kind='public'))",
                       false))
        return false;
    const bool typed = m_qry.fieldInt("c") > 0;
    m_qry.close();
    return typed;
}

int ActivityStore::lastDrawnInProgress()
{
    // The run each activity names, unfinished, with at least one winner: the newest winner
    // record tells which one was drawn last.
    if (!store::runSql(m_qry,
                       "select top 1 b.id as c from w_bingo b, w_run r, w_rundetail d where r.id=b.runid and "
                       "r.bingoid=b.id and r.curclass<>-1 and d.runid=r.id order by d.id desc",
                       false))
        return 0;
    const int id = m_qry.eof() ? 0 : m_qry.fieldInt("c");
    m_qry.close();
    return id;
}

namespace classlist
{

QString newClassName(const QVector<ClassNode> &classes)
{
    auto taken = [&](const QString &name) {
        for (const ClassNode &c : classes) {
            if (c.text == name)
                return true;
        }
        return false;
    };
    QString candidate;
    // Tries "新奖项", then "新奖项1" up to "新奖项1000". With "新奖项" and "新奖项1" taken, the result is "新奖项2".
    // If every candidate is taken, "新奖项1000" comes back anyway.
    for (int n = 0; n <= 1000; ++n) {
        candidate = n == 0 ? QStringLiteral("新奖项") : QStringLiteral("新奖项") + QString::number(n);
        if (!taken(candidate))
            break;
    }
    return candidate;
}

ClassNode newClass(const QString &name)
{
    ClassNode node;
    node.text = name;
    // Prize and description may stay empty; an empty field shows nothing on the run screen.
    node.rec.TotalNum = 10;
    node.rec.ScreenNum = 5;
    // Cols 0 gives one column.
    node.rec.Cols = 0;
    node.rec.ClassFont = QStringLiteral("134,幼圆,16777215,24,0,0,0,0");
    node.rec.classNamefont = node.rec.ClassFont;
    node.rec.showPicName = 1;
    return node;
}

int newClassPosition(int selected, int count)
{
    // A selection outside the list, such as -1 when nothing is selected, puts the new class at
    // position 0, the top.
    return selected >= 0 && selected < count ? selected : 0;
}

QString drawOrderText(const QVector<ClassNode> &classes)
{
    QStringList steps;
    int n = 0;
    // Walks from the last position to the first, since position 0 is the highest prize. For
    // example, [一等奖, 二等奖] gives "抽奖顺序：1 二等奖 → 2 一等奖", and an empty list gives an empty string.
    for (qsizetype i = classes.size() - 1; i >= 0; --i)
        steps << QString::number(++n) + ' ' + classes[i].text;
    return steps.isEmpty() ? QString() : QStringLiteral("抽奖顺序：") + steps.join(QStringLiteral(" → "));
}

QString verticalCaption(const QString &name)
{
    QString out;
    // By code point, so a character outside the basic plane stays one line.
    for (const char32_t c : name.toUcs4())
        out += QString::fromUcs4(&c, 1) + '\r';
    return out;
}

int selectionAfterDelete(int p, int remaining)
{
    // Deleting at p keeps p selected while a class remains there. Deleting the last of 3, at p 2
    // with 2 remaining, selects 1, and deleting the only class selects -1.
    if (p < remaining)
        return p;
    return p - 1 >= 0 ? p - 1 : -1;
}

} // namespace classlist
