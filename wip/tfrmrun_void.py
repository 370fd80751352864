import os
os.chdir('/work/wt/organiser')
def edit(p, a, b, count=1):
    s=open(p).read()
    assert a in s, (p, a)
    s=s.replace(a,b,count)
    open(p,'w').write(s)
p='src/run/TfrmRun.cpp'
edit(p,'''    lblBingo->setAccessibleName(QStringLiteral("中奖名单"));
''','''    lblBingo->setAccessibleName(QStringLiteral("中奖名单"));
    // A winner who is not in the room is voided from here (作废重抽).
    pnlList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        std::unique_ptr<QMenu> menu(winnersMenu(pos));
        if (menu)
            menu->exec(pnlList->mapToGlobal(pos));
    });
''')
edit(p,'''    setLabel(lblBingo, m_winners.mid(from).join('\\n'));''','''    m_winnersFrom = int(from);
    setLabel(lblBingo, m_winners.mid(from).join('\\n'));''')
edit(p,'''// ---- buttons, focus, main window ----''','''int TfrmRun::winnerLineAt(QPoint posInList) const
{
    const int step = QFontMetrics(lblBingo->font()).lineSpacing();
    const int y = posInList.y() - lblBingo->y();
    if (step <= 0 || y < 0 || posInList.x() < 0 || posInList.x() > pnlList->width())
        return -1;
    const int line = m_winnersFrom + y / step;
    return line < m_winners.size() ? line : -1;
}

QMenu *TfrmRun::winnersMenu(QPoint posInList)
{
    const int detailId = m_engine->winnerIdAtLine(winnerLineAt(posInList));
    if (detailId < 0)
        return nullptr;
    auto *menu = new QMenu(this);
    QAction *voidAction = menu->addAction(QStringLiteral("作废重抽"));
    voidAction->setObjectName("actVoid");
    connect(voidAction, &QAction::triggered, this, [this, detailId] { voidWinner(detailId); });
    return menu;
}

void TfrmRun::voidWinner(int detailId)
{
    const QString refused = m_engine->voidRefusal(detailId);
    if (!refused.isEmpty()) {
        message(QStringLiteral("提示"), Icon::Information, refused);
        return;
    }
    if (message(QStringLiteral("确认"), Icon::Warning, m_engine->voidQuestion(detailId), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const QString failed = m_engine->voidWinner(detailId);
    if (!failed.isEmpty())
        message(QStringLiteral("错误"), Icon::Error, failed);
    setFocus(Qt::OtherFocusReason);
}

// ---- buttons, focus, main window ----''')
edit(p,'#include <QLabel>\n','#include <QLabel>\n#include <QMenu>\n')
p='src/run/TfrmRun.h'
edit(p,'''    // The lines of the winners list, oldest first.
    const QStringList &winnerLines() const { return m_winners; }
''','''    // The lines of the winners list, oldest first.
    const QStringList &winnerLines() const { return m_winners; }
    // The winners list line under a point of the list panel, -1 for none.
    int winnerLineAt(QPoint posInList) const;
    // The context menu of the winners list at a point of its panel: "作废重抽" on a winner, no
    // menu elsewhere. The caller owns and shows it.
    QMenu *winnersMenu(QPoint posInList);
    // Voids a winner after the operator's confirmation; refusals and failures are shown.
    void voidWinner(int detailId);
''')
edit(p,'class QLabel;\n','class QLabel;\nclass QMenu;\n')
edit(p,'''    QStringList m_winners;
''','''    QStringList m_winners;
    int m_winnersFrom = 0; // index of the first line the list label holds
''')
print('tfrmrun void')
