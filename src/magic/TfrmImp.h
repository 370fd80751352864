#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace magic {

// "导入开奖动画": picks a Flash file and its playing time. Created once; its fields keep what
// was entered from one import to the next.
class TfrmImp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImp(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr; // the file to import, filled only by the browse button
    QPushButton *btnBrowse = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr; // duration in milliseconds, as typed
    QLabel *Label3 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnBrowseClick();
    void btnOKClick();
};

} // namespace magic
