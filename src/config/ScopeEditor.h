#pragma once
// The class editor's row "抽奖范围": who may win the selected class (the whole list, a column's
// values, a list file of its own, or those checked in on site) and how many that is of the list.
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"

#include <QDateTime>
#include <functional>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

class ScopeEditor : public QWidget
{
    Q_OBJECT
public:
    explicit ScopeEditor(QWidget *parent);

    // Shows `stored` (a class's rule) over the list at `listPath`; nothing is written back.
    void show(const QString &stored, const QString &listPath);
    // The rule as the controls say.
    entrants::EligibilityRule rule() const;

    QComboBox *cbScope = nullptr; // 全部名单 / 是其中之一 / 不是其中任何一个 / 单独的名单文件 / 仅已签到
    QComboBox *cbScopeColumn = nullptr;    // the column a column rule reads
    QToolButton *btnScopeValues = nullptr; // shows the ticked values; opens the list below
    QListWidget *lstScopeValues = nullptr; // popup: the column's values, ticked ones in the rule
    QLineEdit *edtScopeFile = nullptr;
    QToolButton *btnScopeFile = nullptr;
    QLabel *lblScopeCount = nullptr; // "本奖项可抽 212 / 300 人：…"

    // The entrants checked in on site, for "仅已签到" (set by the main window, which has the
    // database); without it such a rule counts no one.
    std::function<entrants::RuleFile(QString *why)> presentSet;

    // Values offered at most: a column of names is no column to choose from.
    static constexpr int kMaxValues = 2000;

signals:
    // The operator changed the rule; `stored` is its stored form.
    void ruleEdited(const QString &stored);

private:
    void loadList(const QString &listPath);
    void fillColumns(const QString &column);
    void fillValues(const QStringList &ticked);
    void showControls();
    void showCount();
    void changed();
    void chooseFile();
    void showValuesCaption();

    entrants::EntrantList m_list;
    QString m_listPath;
    QDateTime m_listTime;
    qint64 m_listSize = -1;
    bool m_filling = false;
    QString m_wantedPath;        // the list of the activity shown
    bool m_columnsShown = false; // the column choices are filled from that list
};
