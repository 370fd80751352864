#pragma once
#include "activity/Activity.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class RunScreenChoice;
class SpinEdit;

// The activity's options above the prize classes: titles, list, pictures, music, speed, masking
// and the run screen's switches. Every edit lands in the settings at once; the commands behind
// the chooser buttons belong to the main window, which connects them.
class OptionsPanel : public QWidget
{
    Q_OBJECT
public:
    OptionsPanel(ActivitySettings &settings, QWidget *parent);

    // Shows the settings in the controls without writing them back.
    void showSettings();
    // The mask check box was clicked: the position fields follow it, and are zeroed when off.
    void cbMaskClick();

    QLineEdit *edtTitle = nullptr;
    QLineEdit *edtSubTitle = nullptr;
    QLineEdit *edtPersonList = nullptr;
    QLineEdit *edtBkImg = nullptr;
    QLineEdit *edtMovie = nullptr;
    QLineEdit *edtmusic1 = nullptr;
    QLineEdit *edtmusic2 = nullptr;
    QLineEdit *edtListFont = nullptr;
    QToolButton *btnTitleFont = nullptr;
    QToolButton *btnSubTitleFont = nullptr;
    QToolButton *btnPersonList = nullptr;
    QToolButton *btnBkImg = nullptr;
    QToolButton *btnMovie = nullptr;
    QToolButton *btnMusic1 = nullptr;
    QToolButton *btnMusic2 = nullptr;
    QToolButton *btnListFont = nullptr;
    SpinEdit *sespeed = nullptr;
    SpinEdit *seMaskFrom = nullptr;
    SpinEdit *seMaskTo = nullptr;
    SpinEdit *seListWidth = nullptr;
    SpinEdit *sePhotoWidth = nullptr;  // photo draw: carried, never shown
    SpinEdit *sePhotoHeight = nullptr; // photo draw: carried, never shown
    QComboBox *cbRebingo = nullptr;
    QComboBox *cbPhotoSize = nullptr; // photo draw: carried, never shown
    QCheckBox *cbMask = nullptr;
    QCheckBox *cbHidebtn = nullptr;
    QCheckBox *cbHidebingolist = nullptr;
    QCheckBox *cbHideClass = nullptr;
    QCheckBox *cbHideClassName = nullptr;
    RunScreenChoice *pnlRunScreen = nullptr; // "抽奖画面显示在：", kept in win.ini
    QCheckBox *cbRehearsal = nullptr;        // not kept: a rehearsal is chosen each time

signals:
    // The user changed a setting (not the filling from the settings).
    void edited();

private:
    void build();
    void connectSettings();

    ActivitySettings &m_s;
    bool m_filling = false; // controls being filled from the settings
};
