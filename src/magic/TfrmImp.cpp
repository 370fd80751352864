/*
 * Dialog with a fixed layout for choosing a movie to import and its play time. The path field is
 * read-only and filled only by the browse button. The time field starts at 4000. OK accepts the
 * dialog only when a file is chosen and the time is a whole number of at least 10; otherwise it
 * explains why and stays open.
 */
#include "magic/TfrmImp.h"

#include "platform/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace magic {
namespace {

// The typed text read as a whole integer, as the program always has: leading blanks and a sign
// are allowed, anything after the digits ("4000 ", "4s") makes it no number, which counts as 0.
int durationValue(const QString &text)
{
    // "  +4000" passes and gives 4000. A number too large for int makes toInt fail, which also
    // gives 0.
    static const QRegularExpression integer(QStringLiteral("^ *[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return 0;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

TfrmImp::TfrmImp(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("TfrmImp");
    setWindowTitle("导入开奖动画");
    setFixedSize(414, 172);

    Label1 = new QLabel("Flash动画", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(24, 28, 80, 24);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setGeometry(104, 28, 248, 24);
    Label1->setBuddy(Edit1);
    btnBrowse = new QPushButton("...", this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setToolTip("选择Flash文件");
    btnBrowse->setAccessibleName("选择Flash文件");
    btnBrowse->setGeometry(358, 28, 32, 24);

    Label2 = new QLabel("播放时长", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(24, 68, 80, 24);
    Edit2 = new QLineEdit("4000", this);
    Edit2->setObjectName("Edit2");
    Edit2->setGeometry(104, 68, 120, 24);
    Label2->setBuddy(Edit2);
    Label3 = new QLabel("毫秒", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(232, 68, 40, 24);

    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(222, 124, 80, 28);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(310, 124, 80, 28);

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmImp::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmImp::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImp::btnBrowseClick()
{
    // A cancelled choice returns empty and leaves the previous path.
    const QString file = Dialogs::openFileName(this, QString(), QString(), "Flash文件(*.swf)|*.swf");
    if (!file.isEmpty())
        Edit1->setText(file);
}

void TfrmImp::btnOKClick()
{
    if (Edit1->text().isEmpty()) {
        Dialogs::info(this, "提示", "请选择Flash文件");
        return;
    }
    // A text that is no number counts as 0 and fails here along with values such as "5"; "10"
    // passes.
    if (durationValue(Edit2->text()) < 10) {
        Dialogs::info(this, "提示", "请输入正确的动画时长");
        Edit2->setFocus();
        return;
    }
    accept();
}

} // namespace magic
