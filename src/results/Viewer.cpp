/*
 * Reads the runs of one activity, and the winners of the chosen run, through the one shared query
 * object. From them it fills two grids: `m_grid`, where voided winners stay in place and are
 * marked, and `m_exportGrid`, which has the same rows without the voided ones. listRuns refills
 * the list and chooses the newest run, selectRun and showRun rebuild both grids and the audit
 * fields, and deleteSelected removes the chosen run. exportAudit writes a run's audit JSON
 * together with copies of the files the run was drawn from. setSource must come first. Because
 * every statement shares the query, each result is closed before the next statement is set.
 */
#include "results/Viewer.h"

#include "audit/Digest.h"
#include "audit/Chain.h"
#include "audit/Evidence.h"
#include "audit/KeptFiles.h"
#include "entrants/AnsiLines.h"
#include "entrants/PresetList.h"
#include "platform/ProgramFolder.h"
#include "platform/Ansi.h"
#include "run/Voiding.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QFile>
#include <QFileInfo>

#include <set>

namespace results
{

void Viewer::setSource(store::Query *qry, int activityId)
{
    m_qry = qry;
    m_activityId = activityId;
}

// The list is ordered by id descending, so index 0 is the newest run. The four-blank header stays
// only when the list is empty, because selectRun(0) replaces it with the shown header.
void Viewer::listRuns()
{
    m_runs.clear();
    m_selected = -1;
    if (m_qry) {
        store::runSql(*m_qry,
                      "Select id,btime from w_run where bingoid=" + QString::number(m_activityId) + " order by id desc",
                      false);
        for (; !m_qry->eof(); m_qry->next())
            m_runs.append({QStringLiteral("开奖时间:") + m_qry->fieldText("btime"), m_qry->fieldText("id")});
        m_qry->close();
    }
    m_grid.clearCells(kListedClassHeader, kWinnerHeader);
    if (!m_runs.isEmpty())
        selectRun(0);
}

void Viewer::selectRun(int index)
{
    // Any index out of range, such as -1, chooses nothing, and showRun then leaves both grids
    // empty.
    m_selected = (index >= 0 && index < m_runs.size()) ? index : -1;
    showRun();
}

// Everything is cleared first, so a run that cannot be read leaves an empty grid and an empty
// audit text.
void Viewer::showRun()
{
    m_grid.clearCells(kShownClassHeader, kWinnerHeader);
    m_exportGrid.clearCells(kShownClassHeader, kWinnerHeader);
    m_exportGrid.setRows({}, {});
    m_detailIds.clear();
    m_commitment.clear();
    m_seed.clear();
    if (!hasSelection() || !m_qry)
        return;
    // A curclass of -1 marks a run that has ended, and only then is its seed read.
    m_qry->setSql("select curclass,seed,commitment from w_run where id=" + m_runs[m_selected].id);
    if (m_qry->open() && !m_qry->eof()) {
        m_commitment = m_qry->fieldText("commitment");
        // The seed stays secret while the run can still go on.
        if (m_qry->fieldInt("curclass") == -1)
            m_seed = m_qry->fieldText("seed");
    }
    // The voided ids are read before the winner select, because voidedIn runs on the same query.
    const QSet<int> voided = voiding::voidedIn(*m_qry, m_runs[m_selected].id.toInt());
    store::runSql(*m_qry,
                  "Select id,classid,classname,bingoperson from w_rundetail where runid=" + m_runs[m_selected].id +
                      " order by id desc",
                  false);
    const int count = m_qry->recordCount();
    QStringList classes, winners, keptClasses, keptWinners;
    QList<bool> voidedRows;
    classes.reserve(count);
    winners.reserve(count);
    m_detailIds.reserve(count);
    int lastClass = -1;
    int lastKeptClass = -1;
    // Rows come newest first. A class is named only on the first row of each group of equal class
    // ids; for example, class ids 3, 3, 2 give names " A", "", " B". The leading blank lines the
    // names up under the one-blank header.
    for (; !m_qry->eof(); m_qry->next()) {
        const int classId = m_qry->fieldInt("classid");
        const QString className = ' ' + m_qry->fieldText("classname");
        if (classId != lastClass) {
            lastClass = classId;
            classes.append(className);
        } else {
            classes.append(QString());
        }
        const int id = m_qry->fieldInt("id");
        const bool isVoided = voided.contains(id);
        const QString person = m_qry->fieldText("bingoperson");
        winners.append(isVoided ? voiding::marked(person) : person);
        voidedRows.append(isVoided);
        m_detailIds.append(id);
        // The export grid uses its own last class. For example, with class ids 3 (voided), 3, 2 it
        // names class 3 on its second row, because the first row is left out.
        if (!isVoided) {
            keptClasses.append(classId != lastKeptClass ? className : QString());
            lastKeptClass = classId;
            keptWinners.append(person);
        }
    }
    m_qry->close();
    // Rows are updated in place, which keeps the column widths the user set.
    m_grid.setRows(std::move(classes), std::move(winners));
    m_grid.setVoidedRows(std::move(voidedRows));
    m_exportGrid.setRows(std::move(keptClasses), std::move(keptWinners));
}

// The deletion record is added to the audit chain before the rows go, and winner records are
// deleted before their run.
bool Viewer::deleteSelected()
{
    if (!hasSelection())
        return false;
    const QString id = m_runs[m_selected].id;
    if (m_qry) {
        // The audit chain stays and says the run was deleted; its seed is revealed there.
        QString error;
        audit::appendDeleted(*m_qry, id.toInt(), QStringLiteral("viewer"), &error);
        store::runSql(*m_qry, "delete from w_rundetail where runid=" + id, true);
        store::runSql(*m_qry, "delete from w_run where id=" + id, true);
    }
    m_runs.removeAt(m_selected);
    m_selected = -1;
    showRun();
    return true;
}

// For example, the commitment prefix plus the seed for an ended run, or a note that the seed is
// published after the draw.
QString Viewer::auditText() const
{
    if (m_commitment.isEmpty())
        return {};
    QString text = QStringLiteral("承诺：") + audit::shortCommitment(m_commitment);
    text += m_seed.isEmpty() ? QStringLiteral("    种子在抽奖结束后公开") : QStringLiteral("    种子：") + m_seed;
    return text;
}

bool Viewer::exportAudit(const QString &fileName, QString *reason) const
{
    if (!hasSelection() || !m_qry) {
        if (reason)
            *reason = QStringLiteral("没有选择开奖记录");
        return false;
    }
    audit::RunEvidence ev;
    if (!audit::loadRunEvidence(*m_qry, m_runs[m_selected].id.toInt(), ev, reason))
        return false;
    // Beside the JSON, the list and the preset file exactly as drawn (found by their content
    // digests), so an outsider has everything the check needs.
    std::set<QString> listDigests, presetDigests;
    QStringList ruleDigests; // in the order the classes name them
    // Only descriptor records that parsed are used. Rule digests keep the order in which they are
    // first named, and duplicates are skipped.
    for (const audit::ParsedRecord &p : audit::parseChain(ev.records)) {
        if (p.ok && p.rec.kind == audit::Kind::Descriptor) {
            listDigests.insert(p.rec.listDigest);
            if (!p.rec.presetDigest.isEmpty())
                presetDigests.insert(p.rec.presetDigest);
            for (const audit::ClassEntry &c : p.rec.classes) {
                if (!c.file.isEmpty() && !ruleDigests.contains(c.file))
                    ruleDigests << c.file;
            }
        }
    }
    const QFileInfo target(fileName);
    const QString base = target.path() + "/" + target.completeBaseName();
    QString listCopy, presetCopy;
    // Each file a descriptor names is copied once, whichever name it has now.
    std::set<QString> copiedDigests;
    // Returns true whenever there is nothing to copy: an empty path, a file that cannot be read,
    // content whose digest was not drawn, or a digest already copied. Only a failed write returns
    // false. The digest is taken from the content, so a renamed file still matches, but an edited
    // one does not.
    const auto copyIfDrawn = [&](const QString &source, const std::set<QString> &digests, const QString &suffix,
                                 QString &copied) {
        QFile f(source);
        if (source.isEmpty() || !f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray bytes = f.readAll();
        entrants::EntrantList content;
        content.setContent(bytes);
        if (!digests.count(content.digest()) || !copiedDigests.insert(content.digest()).second)
            return true;
        // For example, an export to "D:/out/run.json" gives the base "D:/out/run" and the list
        // copy "D:/out/run-名单.txt".
        copied = base + suffix;
        return platform::writeFileAtomically(copied, bytes, reason);
    };
    QString listPath;
    m_qry->setSql("select PersonList from w_bingo where id=" + QString::number(ev.activity));
    if (m_qry->open() && !m_qry->eof())
        listPath = platform::existingFile(m_qry->fieldText("PersonList"));
    m_qry->close();
    if (!copyIfDrawn(listPath, listDigests, QStringLiteral("-名单.txt"), listCopy) ||
        !copyIfDrawn(entrants::PresetList::findFile(ev.activity), presetDigests, QStringLiteral("-内定名单.txt"),
                     presetCopy))
        return false;
    // A preset file switched mid-run (F6) is no longer in the folder, but the stops before the
    // switch were drawn with it: it goes along as the program kept it.
    int copies = presetCopy.isEmpty() ? 0 : 1;
    for (const QString &digest : presetDigests) {
        QByteArray bytes;
        if (copiedDigests.count(digest) || !audit::keptFile(*m_qry, digest, bytes))
            continue;
        const QString copied =
            base + (copies == 0 ? QStringLiteral("-内定名单.txt") : QStringLiteral("-内定名单-%1.txt").arg(copies + 1));
        if (!platform::writeFileAtomically(copied, bytes, reason))
            return false;
        if (++copies == 1)
            presetCopy = copied;
    }
    // The files the classes' rules read, as kept with the run: the check finds them by digest.
    QStringList ruleCopies;
    // Digests not kept with the run are skipped, so the copies are numbered 1, 2, … without gaps,
    // in the order the classes name them.
    for (const QString &digest : ruleDigests) {
        const auto kept = ev.ruleFiles.find(digest);
        if (kept == ev.ruleFiles.end())
            continue;
        const QString copied = base + QStringLiteral("-抽奖范围-%1.txt").arg(ruleCopies.size() + 1);
        if (!platform::writeFileAtomically(copied, kept->second, reason))
            return false;
        ruleCopies << QFileInfo(copied).fileName();
    }
    // The JSON is written last and names its companions by file name only; a copy that was never
    // made gives an empty name.
    return platform::writeFileAtomically(fileName,
                                         audit::auditExportJson(ev, QFileInfo(listCopy).fileName(),
                                                                QFileInfo(presetCopy).fileName(), ruleCopies),
                                         reason);
}

} // namespace results
