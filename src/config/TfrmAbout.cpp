/*
 * Builds the fixed-size about dialog: the picture on the left, the name and the version row
 * stacked beside it, and the OK button at the bottom right. Its only action is OK, which accepts
 * the dialog.
 */
#include "config/TfrmAbout.h"

#include "config/Artwork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("关于澄朗抽奖软件"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(art::aboutPicture(128));
    Image1->setAccessibleName(QStringLiteral("澄朗抽奖软件"));

    lblName = new QLabel(QStringLiteral("澄朗文字抽奖软件V8.2"), this);
    lblName->setObjectName("lblName");
    QFont nameFont = lblName->font();
    nameFont.setPointSize(15);
    nameFont.setBold(true);
    lblName->setFont(nameFont);

    auto *versionCaption = new QLabel(QStringLiteral("版本："), this);
    lblVersion = new QLabel(QStringLiteral("8.2"), this);
    lblVersion->setObjectName("lblVersion");
    versionCaption->setBuddy(lblVersion);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName("btnOK");
    // As the default button, OK is also triggered by Enter.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    // The stretches above and below keep the name and the version row centred vertically beside
    // the picture.
    text->addStretch();
    text->addWidget(lblName);
    auto *version = new QHBoxLayout;
    version->addWidget(versionCaption);
    version->addWidget(lblVersion);
    version->addStretch();
    text->addLayout(version);
    text->addStretch();

    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(Image1);
    top->addLayout(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 16);
    root->addLayout(top);
    root->addSpacing(12);
    root->addLayout(buttons);
    // Called after every layout is in place, because sizeHint depends on them; the width is at
    // least 400 and the height is whatever the layout needs.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
}
