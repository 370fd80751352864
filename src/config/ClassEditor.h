#pragma once
#include "activity/Activity.h"

#include <QGroupBox>
#include <QHash>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class ScopeEditor;
class SpinEdit;

// The prize class group "奖项设置": the class list with its buttons and the editor of the
// selected class. It edits the activity's classes in place; the main window supplies the font
// and picture dialogs, which it shares with its other fields.
class ClassEditor : public QGroupBox
{
    Q_OBJECT
public:
    ClassEditor(ActivityModel &activity, QWidget *parent);

    // Dialogs shared with the rest of the main window.
    std::function<bool(QString &spec)> chooseFontSpec; // false when cancelled
    std::function<QString()> openPicture;              // empty when cancelled
    std::function<QString()> lastPicture;              // most recent file chosen in the picture dialog
    // Winners already drawn in a class (position) by the run in progress: its total may not go
    // below them. Unset or 0: no limit.
    std::function<int(int position)> drawnInClass;

    // Position of the selected class, -1 when none.
    int selectedClass() const;
    // The class list's updating flag: while set, list and editor notifications are ignored.
    bool classUpdating() const { return m_classUpdating; }

    // Rebuilds the list from the model, keeping the selection where the list still has it.
    void showClasses();
    // Empties the list before another activity is shown, selecting nothing.
    void clearList();

    QListWidget *tvClass = nullptr;
    QToolButton *btnAddClass = nullptr;
    QToolButton *btnDelClass = nullptr;
    QToolButton *btnUpClass = nullptr;
    QToolButton *btnDownClass = nullptr;
    QToolButton *btnTips = nullptr;
    QLabel *lblOrder = nullptr;
    QLabel *lblDrawOrder = nullptr; // "抽奖顺序：1 … → 2 …", the classes as the draw takes them
    QLabel *imgArrow = nullptr;
    QGroupBox *gb = nullptr;
    QLabel *lblClassName = nullptr;
    QLineEdit *edtClassname = nullptr;
    QLineEdit *edtPrize = nullptr;
    QLineEdit *edtPic = nullptr;
    QToolButton *btnPic = nullptr;
    QPlainTextEdit *MemoPrize = nullptr;
    SpinEdit *seTotalNum = nullptr;
    SpinEdit *seScreenNum = nullptr;
    QComboBox *cbCols = nullptr;
    QComboBox *cbShowPicName = nullptr; // photo draw: carried, never shown
    QLineEdit *edtClassFont = nullptr;
    QToolButton *btnClassFont = nullptr;
    QLineEdit *edtClassNameFont = nullptr;
    QToolButton *btnClassNameFont = nullptr;
    ScopeEditor *scope = nullptr; // "抽奖范围"

signals:
    // The user changed the classes: a field, a font, the picture, or the list itself.
    void edited();
    // The editor shows another class (or none).
    void classShown();

public slots:
    void tvClassChange();
    void btnAddClassClick();
    void btnDelClassClick();
    void btnUpClassClick();
    void btnDownClassClick();
    void btnTipsClick();
    void btnPicClick();
    void btnClassFontClick();
    void btnClassNameFontClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void showDrawOrder();
    void fillEditor();
    void connectEditor();
    void showClassList(int select);
    void selectClass(int position);
    void showVerticalCaption(const QString &name);
    bool refuseDuringRun();
    // A total typed below what the run has drawn in the class: held back while typing, refused
    // when the field is left.
    void totalEdited();
    void totalFinished();
    int leastTotal() const;
    void markTotal(bool tooLow, int least);
    void moveClass(int from, int to);
    TClassRec *selectedRec();

    ActivityModel &m_activity;
    bool m_classUpdating = false;
    QHash<QObject *, std::function<void()>> m_doubleClick;
};
