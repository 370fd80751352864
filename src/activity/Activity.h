#pragma once
#include <QString>
#include <QVector>

// The prize class record owned by each entry of the class list.
struct TClassRec {
    QString Prize;
    QString Pic;
    QString MemoPrize;
    int TotalNum = 0;
    int ScreenNum = 0;
    int Cols = 0; // column choice index: columns = Cols + 1
    QString ClassFont;
    QString classNamefont;
    int showPicName = 0;
    // Who may win the class, in the stored form of entrants::EligibilityRule; empty: the whole list.
    QString Scope;
};

// One entry of the class list `tvClass`: its text is the class name. Position 0 is the top,
// the highest prize; a class's position is its identity for draw runs.
struct ClassNode {
    QString text;
    TClassRec rec;
};

// The activity settings of the activity shown, as the main window's controls hold them. The
// main window keeps this in step with its controls; the run window reads it in place.
struct ActivitySettings {
    QString title;          // edtTitle
    QString subTitle;       // edtSubTitle
    QString personList;     // edtPersonList
    QString bkImg;          // edtBkImg
    QString movie;          // edtMovie
    QString music1;         // edtmusic1
    QString music2;         // edtmusic2
    int speed = 20;         // sespeed, 10..1000
    int rebingo = 0;        // cbRebingo index
    QString maskFromText = QStringLiteral("0"); // seMaskFrom as displayed
    QString maskToText = QStringLiteral("0");   // seMaskTo as displayed
    bool mask = false;      // cbMask
    QString listFont;       // edtListFont
    int listWidth = 136;    // seListWidth, 1..1024
    bool hideBtn = false;        // cbHidebtn
    bool hideBingoList = false;  // cbHidebingolist
    bool hideClass = false;      // cbHideClass
    bool hideClassName = false;  // cbHideClassName
    int photoSize = 0;      // cbPhotoSize
    int photoWidth = 100;   // sePhotoWidth
    int photoHeight = 100;  // sePhotoHeight

    int maskFrom() const { return maskFromText.trimmed().toInt(); }
    int maskTo() const { return maskToText.trimmed().toInt(); }
};

// Everything the main window holds of the activity shown: settings, the hidden carriers under
// their names, and the class list.
struct ActivityModel {
    int id = 1;               // activity number: tab index + 1
    ActivitySettings s;
    QString lblTitle;         // TitleFont spec
    QString lblSubTitle;      // SubTitleFont spec
    int CurClass = -1;        // lblCurClass: class being drawn, -1 when no run is in progress
    int CurBingoNum = 0;      // lblCurBingoNum: winners drawn in it
    QVector<ClassNode> classes;
    QString lblState;         // state text after "当前状态："
    QString btnStartCaption;  // caption of btnStart
    QString commitment;       // the commitment of the run in progress (hex), empty when none

    bool runInProgress() const { return !(CurClass == -1 && CurBingoNum == 0); }
};
