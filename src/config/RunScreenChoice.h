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

} // namespace runscreen

class RunScreenChoice : public QWidget
{
    Q_OBJECT
public:
    explicit RunScreenChoice(QWidget *parent = nullptr);

    // Lists the connected screens again and selects the stored choice.
    void refresh();

    QComboBox *cbRunScreen = nullptr;

private:
    void chosen(int index);

    QVector<runscreen::Item> m_items;
    bool m_filling = false;
};
