#include "run/RunLayout.h"

namespace run
{

Layout computeLayout(const LayoutInput &in)
{
    const int w = in.window.width();
    const int h = in.window.height();
    Layout out;

    const QSize title = in.titleShown ? in.title : QSize(0, 0);
    out.title = QPoint((w - title.width()) / 2, kTitleTop);
    const int subtitleTop = in.titleShown ? kTitleTop + title.height() * 6 / 5 : kTitleTop;
    out.subtitle = QPoint(out.title.x() + title.width() / 3, subtitleTop);

    out.button = QRect((w - kButtonWidth) / 2, h - kButtonBottomGap - kButtonHeight, kButtonWidth, kButtonHeight);

    const int panelTop = in.subtitleShown ? subtitleTop + 2 * in.subtitle.height() : subtitleTop + 10;
    const int panelHeight = in.buttonShown ? out.button.top() - panelTop - 20 : h - panelTop - 20;
    const int listWidth = in.listShown ? in.listWidth : 0;
    out.list = QRect(kListLeft, panelTop, listWidth, panelHeight);

    const int prizeWidth = in.prizeShown ? kPrizeWidth : 0;
    out.prize = QRect(w - prizeWidth - 20, panelTop, prizeWidth, panelHeight);

    const int classLeft = out.list.left() + listWidth + 3;
    out.cls = QRect(classLeft, panelTop, out.prize.left() - classLeft - 3, panelHeight);
    return out;
}

QPoint classNamePos(int panelWidth, QSize label, bool hidden)
{
    return QPoint(centredLeft(panelWidth, label.width()), hidden ? -label.height() - 1 : kClassNameTop);
}

QPoint screenLabelPos(QSize panel, int nameTop, int nameHeight, QSize label)
{
    return QPoint(centredLeft(panel.width(), label.width()),
                  nameTop + (panel.height() - nameTop - nameHeight - label.height()) / 2 + 10);
}

int chooseRunScreen(const QString &setting, const QStringList &screenNames, int mainIndex)
{
    const QString s = setting.trimmed();
    if (s.isEmpty())
        return mainIndex;
    bool isNumber = false;
    const int n = s.toInt(&isNumber);
    if (isNumber)
        return (n >= 1 && n <= screenNames.size()) ? n - 1 : mainIndex;
    for (int i = 0; i < screenNames.size(); ++i) {
        if (screenNames[i].compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return mainIndex;
}

} // namespace run
