#pragma once
// The main window's choice "抽奖画面显示在：": which connected screen the run window fills, kept
// as RunScreen in section clwin of win.ini, so nobody has to edit the file by hand.
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

class QComboBox;

namespace runscreen
{

struct Screen {
    QString name;
    QSize size;
};

// One entry of the choice: what it shows and the RunScreen value it stands for.
struct Item {
    QString caption;
    QString value;
};

// "主窗口所在屏幕" first (value empty), then every connected screen by name and size (value: its
// name, or its number from 1 when the name does not tell it apart). A stored value that names no
// connected screen stays as an entry of its own, so that unplugging the projector for a moment
// does not lose the choice. `current` gets the entry of `stored`.
QVector<Item> items(const QVector<Screen> &screens, const QString &stored, int *current);

// Whether the draw's screen is to be asked for before the draw opens: more than one screen is
// connected and `stored` names none of them (absent or empty on a new laptop; a screen of the
// laptop an activity came from). "0" is the main window's screen, chosen on purpose.
bool mustAsk(const QVector<Screen> &screens, const QString &stored);

// The answers to that question, one per connected screen: the main window's (`mainIndex`) as the
// laptop's own "笔记本屏幕", every other as "投影/外接屏幕", each with its size and name, the
// primary screen marked "主屏幕". `suggested` gets the first screen that is not the main window's.
QVector<Item> askItems(const QVector<Screen> &screens, int mainIndex, int primaryIndex, int *suggested);

} // namespace runscreen

class RunScreenChoice : public QWidget
{
    Q_OBJECT
public:
    explicit RunScreenChoice(QWidget *parent = nullptr);

    // Lists the connected screens again and selects the stored choice.
    void refresh();

    // Before a draw opens over `over` (the main window): when mustAsk() holds, asks which screen
    // is the projector and keeps the answer as RunScreen. False when the operator cancelled or
    // the answer could not be kept (the draw then does not open).
    static bool askBeforeDraw(QWidget *over);

    QComboBox *cbRunScreen = nullptr;

private:
    void chosen(int index);

    QVector<runscreen::Item> m_items;
    bool m_filling = false;
};
