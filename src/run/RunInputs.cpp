/*
 * Loads what a run is drawn from and turns every problem found on the way into a notice for the
 * operator. loadRunInputs reads the entrant list first and maps its load outcome either to a
 * notice or, for a loaded list, to the check that it is text. It then loads the preset file and
 * matches it against those entrants, so the list must be read first. missingFileNotices is
 * independent of it: it gathers every named file that cannot be found into a single notice.
 */
#include "run/RunInputs.h"

#include "entrants/PersonList.h"
#include "magic/AnimationFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/TextFile.h"
#include "sound/Music.h"

#include <QDir>

namespace run
{

namespace
{

// At most this many mismatch boxes one after the other; a file of garbage would otherwise keep
// the operator clicking for ever.
constexpr int kMaxMismatchBoxes = 20;

// Every notice built here carries the Information icon; only the caption and text differ.
Notice info(const QString &caption, const QString &text)
{
    return {caption, RunView::Icon::Information, text};
}

// The first lines as read, for the check that the file is text at all; the file is not opened
// again for it.
QByteArray headSample(const entrants::EntrantList &list)
{
    QByteArray sample;
    // A line is cut to the sample limit before it is added, and the loop stops once the sample has
    // reached that limit, so the sample can pass it by at most one cut line and its '\n'.
    for (qsizetype i = 0; i < list.size() && sample.size() < platform::kNonTextSampleBytes; ++i) {
        sample += list.line(i).first(qMin(list.line(i).size(), platform::kNonTextSampleBytes));
        sample += '\n';
    }
    return sample;
}

} // namespace

RunInputs loadRunInputs(const ActivityModel &act)
{
    RunInputs in;
    const QString path = act.s.personList;
    in.listLoad = in.entrants.loadKeepingFile(path);
    switch (in.listLoad) {
    case entrants::EntrantList::Load::Missing:
        // An empty path means no list is set, so it is missing without a notice.
        if (!path.isEmpty())
            in.notices.push_back(info(QStringLiteral("提示"), "抽奖名单文件不存在：\r" + QDir::toNativeSeparators(path)));
        break;
    case entrants::EntrantList::Load::Loaded:
        // Only a list that was read is checked for being text.
        in.notText = personlist::notTextRefusal(path, platform::nonTextKind(headSample(in.entrants)));
        break;
    case entrants::EntrantList::Load::TooLarge:
        in.notices.push_back(
            info(QStringLiteral("提示"), "抽奖名单文件过大，无法读取：\r" + QDir::toNativeSeparators(path)));
        break;
    case entrants::EntrantList::Load::Unreadable:
        in.notices.push_back(
            info(QStringLiteral("提示"), "抽奖名单文件无法读取：\r" + QDir::toNativeSeparators(path)));
        break;
    }

    // Without a preset file, or when it fails to load, the notices about the list are all that is
    // returned.
    if (!in.presets.load(entrants::PresetList::findFile(act.id)))
        return in;
    const std::vector<QByteArray> dropped = in.presets.matchEntrants(in.entrants);
    entrants::LineDecoder dec;
    int shown = 0;
    for (const QByteArray &line : dropped) {
        // With 25 unmatched lines, 20 boxes are shown; at the 21st line shown is 20, so the
        // summary reports 25 - 20 = 5 more and the loop ends.
        if (shown == kMaxMismatchBoxes) {
            in.notices.push_back(info(QStringLiteral("提醒"),
                                      "bingo内另有" + QString::number(qint64(dropped.size()) - shown) +
                                          "行与抽奖名单不匹配，已全部忽略，请检查两者文字是否完全相同！"));
            break;
        }
        // The unmatched line is kept as bytes, so it is decoded with dec for the message.
        in.notices.push_back(info(QStringLiteral("提醒"), "bingo内的\"" + dec(line) +
                                                               "\"与抽奖名单不匹配，请检查两者文字是否完全相同！" +
                                                               "\r" + "(提醒：多一个空格或大小写也会使文字不匹配)"));
        ++shown;
    }
    return in;
}

std::vector<Notice> missingFileNotices(const ActivityModel &act)
{
    QStringList missing;
    // A setting with no file name is not configured rather than missing, so it is skipped.
    const auto check = [&](const QString &what, const QString &name, bool found) {
        if (!name.isEmpty() && !found)
            missing << what + "：" + QDir::toNativeSeparators(name);
    };
    const ActivitySettings &s = act.s;
    check(QStringLiteral("背景图片"), s.bkImg, platform::fileExistsHereOrInProgramFolder(s.bkImg));
    check(QStringLiteral("背景音乐"), s.music1, !sound::ResolveSoundFile(s.music1).isEmpty());
    check(QStringLiteral("中奖音乐"), s.music2, !sound::ResolveSoundFile(s.music2).isEmpty());
    check(QStringLiteral("中奖动画"), s.movie, !magic::ResolveAnimationFile(s.movie).isEmpty());
    // Each prize class's picture is checked, labelled with the class's text.
    for (const ClassNode &c : act.classes)
        check("奖品图片（" + c.text + "）", c.rec.Pic, platform::fileExistsHereOrInProgramFolder(c.rec.Pic));
    // When nothing is missing there is no notice at all, not an empty one.
    if (missing.isEmpty())
        return {};
    return {info(QStringLiteral("提示"),
                 "以下文件找不到，抽奖时将不显示或不播放：\r" + missing.join('\r'))};
}

} // namespace run
