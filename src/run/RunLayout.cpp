/*
 * Places the parts of the run window by integer arithmetic on sizes. computeLayout works from the
 * top down: title, subtitle, then the panels, with the button anchored to the bottom edge. The
 * list panel sits on the left and the prize panel on the right, and the class panel takes the
 * width between them. The other functions place labels inside the class panel or pick the screen
 * the window fills.
 */
#include "run/RunLayout.h"

namespace run
{

Layout computeLayout(const LayoutInput &in)
{
    const int w = in.window.width();
    const int h = in.window.height();
    const auto px = [&](int reference) { return scaled(reference, in.scale); };
    Layout out;

    // A hidden title counts as zero size, so the subtitle starts at the title's top.
    const QSize title = in.titleShown ? in.title : QSize(0, 0);
    const int titleTop = px(kTitleTop);
    out.title = QPoint((w - title.width()) / 2, titleTop);
    // The subtitle sits 6/5 of the title height below the title's top: with top 20 and height 50
    // it is at 80.
    const int subtitleTop = in.titleShown ? titleTop + title.height() * 6 / 5 : titleTop;
    out.subtitle = QPoint(out.title.x() + title.width() / 3, subtitleTop);

    const int buttonWidth = px(kButtonWidth);
    const int buttonHeight = px(kButtonHeight);
    out.button = QRect((w - buttonWidth) / 2, h - px(kButtonBottomGap) - buttonHeight, buttonWidth, buttonHeight);

    // The panels start two subtitle heights below the subtitle's top, or 10 scaled pixels below it
    // when the subtitle is hidden.
    const int panelTop = in.subtitleShown ? subtitleTop + 2 * in.subtitle.height() : subtitleTop + px(10);
    const int panelHeight = in.buttonShown ? out.button.top() - panelTop - px(20) : h - panelTop - px(20);
    const int listWidth = in.listShown ? px(in.listWidth) : 0;
    out.list = QRect(px(kListLeft), panelTop, listWidth, panelHeight);

    const int prizeWidth = in.prizeShown ? px(kPrizeWidth) : 0;
    out.prize = QRect(w - prizeWidth - px(20), panelTop, prizeWidth, panelHeight);

    // Example at scale 1 with width 1024 and list 136: classLeft = 11 + 136 + 3 = 150, prize left
    // = 1024 - 265 - 20 = 739, class width = 739 - 150 - 3 = 586.
    const int classLeft = out.list.left() + listWidth + px(3);
    out.cls = QRect(classLeft, panelTop, out.prize.left() - classLeft - px(3), panelHeight);
    return out;
}

QPoint classNamePos(int panelWidth, QSize label, bool hidden, double scale)
{
    // At -height - 1 the hidden label's bottom is one pixel above the panel.
    return QPoint(centredLeft(panelWidth, label.width()), hidden ? -label.height() - 1 : scaled(kClassNameTop, scale));
}

QPoint screenLabelPos(QSize panel, int nameTop, int nameHeight, QSize label, double scale)
{
    // The label is centred in the space below the name label, then moved 10 scaled pixels down.
    return QPoint(centredLeft(panel.width(), label.width()),
                  nameTop + (panel.height() - nameTop - nameHeight - label.height()) / 2 + scaled(10, scale));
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
