/*
 * Turns the connected screens and the stored RunScreen value into the entries of a choice, and
 * keeps that choice in win.ini. The runscreen functions work only on names and sizes, so the
 * widget and askBeforeDraw() both feed them from QGuiApplication::screens(). items() builds the
 * combo's entries and finds the stored one, mustAsk() decides whether a draw needs a question
 * first, and askItems() words that question with the values items() gives. The widget reads the
 * file at every refresh and writes it at every pick; askBeforeDraw() reads and writes it without
 * any widget.
 */
#include "config/RunScreenChoice.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace runscreen
{

QVector<Item> items(const QVector<Screen> &screens, const QString &stored, int *current)
{
    QVector<Item> out;
    out.append({QStringLiteral("主窗口所在屏幕"), QString()});
    for (int i = 0; i < screens.size(); ++i) {
        const Screen &s = screens[i];
        // Counts the screens with this name regardless of case, the screen itself included, so a
        // unique name gives 1; two screens both called DISPLAY1 get numbers instead, such as 屏幕2
        // with value "2".
        int sameName = 0;
        for (const Screen &other : screens)
            sameName += other.name.compare(s.name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        const bool named = !s.name.trimmed().isEmpty() && sameName == 1;
        const QString shownName = named ? s.name : QStringLiteral("屏幕%1").arg(i + 1);
        out.append({QStringLiteral("%1（%2×%3）").arg(shownName).arg(s.size.width()).arg(s.size.height()),
                    named ? s.name : QString::number(i + 1)});
    }

    const QString want = stored.trimmed();
    int at = 0;
    // Empty and "0" both leave entry 0 selected; mustAsk() tells them apart by looking at `stored`
    // itself.
    if (!want.isEmpty() && want != u"0") {
        at = -1;
        bool isNumber = false;
        // A number is matched by position, entry i being screen i, whatever that entry's own value
        // is; any other text is matched against the screens' values regardless of case.
        const int n = want.toInt(&isNumber);
        for (int i = 1; i < out.size() && at < 0; ++i) {
            if (isNumber ? (n == i) : out[i].value.compare(want, Qt::CaseInsensitive) == 0)
                at = i;
        }
        // When nothing matched, the stored value gets a trailing entry marked 未连接 that keeps the
        // value unchanged, so selecting it writes back the same text. With two screens and stored
        // "5", entries 0 to 2 are the real ones and 屏幕5（未连接） lands at 3.
        if (at < 0) {
            const QString caption =
                isNumber ? QStringLiteral("屏幕%1（未连接）").arg(n) : QStringLiteral("%1（未连接）").arg(want);
            out.append({caption, want});
            at = int(out.size()) - 1;
        }
    }
    if (current)
        *current = at;
    return out;
}

bool mustAsk(const QVector<Screen> &screens, const QString &stored)
{
    // With one screen there is nothing to choose, whatever is stored.
    if (screens.size() < 2)
        return false;
    int current = 0;
    const QVector<Item> listed = items(screens, stored, &current);
    // Entry 0 with a value is "0", the main window's screen chosen on purpose; an entry past the
    // connected screens is a stored screen that is not there.
    return (current == 0 && stored.trimmed().isEmpty()) || current > int(screens.size());
}

QVector<Item> askItems(const QVector<Screen> &screens, int mainIndex, int primaryIndex, int *suggested)
{
    // The values are those of the main window's choice, so the answer shows there too.
    const QVector<Item> listed = items(screens, QString(), nullptr);
    QVector<Item> out;
    int first = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const Screen &s = screens[i];
        // mainIndex is -1 when the window's screen is not among the connected ones, and then no
        // answer is worded as the laptop's.
        const bool own = i == mainIndex;
        QStringList marks;
        if (!s.name.trimmed().isEmpty())
            marks << s.name;
        if (i == primaryIndex)
            marks << QStringLiteral("主屏幕");
        const QString kind = own ? QStringLiteral("笔记本屏幕") : QStringLiteral("投影/外接屏幕");
        // listed[i + 1] skips entry 0, so each answer carries the value items() gives that screen:
        // its unique name or its number.
        out.append({QStringLiteral("%1 %2×%3（%4）")
                        .arg(kind)
                        .arg(s.size.width())
                        .arg(s.size.height())
                        .arg(marks.join(QStringLiteral("，"))),
                    listed[i + 1].value});
        if (!own && first < 0)
            first = i;
    }
    // When no screen other than the main window's exists, the first answer is suggested.
    if (suggested)
        *suggested = first < 0 ? 0 : first;
    return out;
}

} // namespace runscreen

namespace
{

const char *const kSection = "clwin";
const char *const kKey = "RunScreen";

QString iniPath()
{
    return platform::programFolder() + "win.ini";
}

} // namespace

RunScreenChoice::RunScreenChoice(QWidget *parent) : QWidget(parent)
{
    setObjectName("pnlRunScreen");
    cbRunScreen = new QComboBox(this);
    cbRunScreen->setObjectName("cbRunScreen");
    cbRunScreen->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *label = new QLabel(QStringLiteral("抽奖画面显示在："), this);
    label->setBuddy(cbRunScreen);
    cbRunScreen->setAccessibleName(label->text());
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(label);
    h->addWidget(cbRunScreen);
    h->addStretch();

    // The signal also fires for the index changes refresh() makes while refilling; m_filling keeps
    // chosen() from writing those.
    connect(cbRunScreen, &QComboBox::currentIndexChanged, this, &RunScreenChoice::chosen);
    // A projector plugged in or out while the program runs shows up at once.
    connect(qApp, &QGuiApplication::screenAdded, this, &RunScreenChoice::refresh);
    connect(qApp, &QGuiApplication::screenRemoved, this, &RunScreenChoice::refresh);
    refresh();
}

void RunScreenChoice::refresh()
{
    QVector<runscreen::Screen> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.append({s->name(), s->geometry().size()});
    const platform::IniFile ini(iniPath());
    int current = 0;
    m_items = runscreen::items(screens, ini.readString(kSection, kKey), &current);
    // clear(), addItem() and setCurrentIndex() can each emit currentIndexChanged; without
    // m_filling a refresh would write its own selection back to win.ini.
    m_filling = true;
    cbRunScreen->clear();
    for (const runscreen::Item &item : m_items)
        cbRunScreen->addItem(item.caption);
    cbRunScreen->setCurrentIndex(current);
    m_filling = false;
}

void RunScreenChoice::chosen(int index)
{
    if (m_filling || index < 0 || index >= m_items.size())
        return;
    platform::IniFile ini(iniPath());
    // The main window's screen is kept as "0", chosen: no question at the next draw.
    const QString value = m_items[index].value.isEmpty() ? QStringLiteral("0") : m_items[index].value;
    const bool saved = ini.writeString(kSection, kKey, value);
    if (!saved) {
        Dialogs::message(
            window(), QStringLiteral("提示"),
            QStringLiteral("无法保存到win.ini，请检查程序文件夹是否可以写入。\r抽奖画面仍显示在原来的屏幕上。"),
            Dialogs::Icon::Information);
        // Refreshing re-reads the value still in the file, so the combo returns to the screen that
        // will really be used.
        refresh();
    }
}

bool RunScreenChoice::askBeforeDraw(QWidget *over)
{
    const QList<QScreen *> connected = QGuiApplication::screens();
    QVector<runscreen::Screen> screens;
    for (QScreen *s : connected)
        screens.append({s->name(), s->geometry().size()});
    platform::IniFile ini(iniPath());
    if (!runscreen::mustAsk(screens, ini.readString(kSection, kKey)))
        return true;
    // Without `over`, the primary screen is treated as the main window's screen when the answers
    // are worded.
    QWidget *main = over ? over->window() : nullptr;
    int suggested = 0;
    const QVector<runscreen::Item> answers =
        runscreen::askItems(screens, int(connected.indexOf(main ? main->screen() : QGuiApplication::primaryScreen())),
                            int(connected.indexOf(QGuiApplication::primaryScreen())), &suggested);
    QStringList captions;
    for (const runscreen::Item &item : answers)
        captions << item.caption;
    const int picked = Dialogs::choose(over, QStringLiteral("选择抽奖画面的屏幕"),
                                       QStringLiteral("连接了%1个屏幕。抽奖画面（观众看的画面）显示在哪个屏幕上？\r"
                                                      "以后可在“抽奖画面显示在：”中更改。")
                                           .arg(screens.size()),
                                       captions, suggested);
    // A negative pick writes nothing and keeps the draw closed.
    if (picked < 0)
        return false;
    // Had the answer stayed unsaved, mustAsk() would hold again at the next draw; this draw does
    // not open either.
    if (!ini.writeString(kSection, kKey, answers[picked].value)) {
        Dialogs::message(over, QStringLiteral("提示"),
                         QStringLiteral("无法保存到win.ini，请检查程序文件夹是否可以写入。"),
                         Dialogs::Icon::Information);
        return false;
    }
    return true;
}
