#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the program's name and version.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblVersion = nullptr;
    QPushButton *btnOK = nullptr;
};
