// The run window's widgets, made once: the titles, the winners list, the class and prize panels,
// the overlays and the start button. Where they go is decided later, when the window knows its
// screen (layoutWindow).
#include "run/TfrmRun.h"

#include "run/PrizePanel.h"
#include "run/RunLayout.h"
#include "run/RunWidgets.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace
{

QWidget *transparentPanel(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(false);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

} // namespace

void TfrmRun::buildWindow()
{
    using run::RaisedLabel;
    bkimg = new run::BackgroundPicture(this, "bkimg");
    bkimg->setGeometry(rect());

    lbltitle = new RaisedLabel(this, "lbltitle");
    lblSubtitle = new RaisedLabel(this, "lblSubtitle");

    pnlList = transparentPanel(this, "pnlList");
    lblBingo = new QLabel(pnlList);
    lblBingo->setObjectName("lblBingo");
    lblBingo->setTextFormat(Qt::PlainText);
    lblBingo->setAttribute(Qt::WA_TranslucentBackground);
    // A winner who is not in the room is voided from here (作废重抽).
    pnlList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        std::unique_ptr<QMenu> menu(winnersMenu(pos));
        if (menu)
            menu->exec(pnlList->mapToGlobal(pos));
    });

    pnlClass = transparentPanel(this, "pnlClass");
    lblClassName = new RaisedLabel(pnlClass, "lblClassName");
    lblClass = new RaisedLabel(pnlClass, "lblClass");
    lblClass2 = new RaisedLabel(pnlClass, "lblClass2");
    lblClass2->hide();

    // The anchors: white on a dark band, so a phone at the back of the hall can photograph them.
    const auto anchorLabel = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet("color: white; background: rgba(0, 0, 0, 150); padding: 2px 8px;");
        l->hide();
        return l;
    };
    lblCommitment = anchorLabel("lblCommitment");
    // The class's rule: on the class panel, under its name, in the anchors' plain band.
    lblRule = new QLabel(pnlClass);
    lblRule->setObjectName("lblRule");
    lblRule->setTextFormat(Qt::PlainText);
    lblRule->setStyleSheet("color: white; background: rgba(0, 0, 0, 130); padding: 2px 10px;");
    lblRule->hide();
    lblRecordHead = anchorLabel("lblRecordHead");
    lblPublicValue = anchorLabel("lblPublicValue");
    lblRecordHead->setFont(run::faceFont(QStringLiteral("微软雅黑"), 18, false));
    lblPublicValue->setFont(run::faceFont(QStringLiteral("微软雅黑"), kAnchorLargePixels, true));

    // Over the class panel until the first press: how to work the draw.
    lblCaption = new QLabel(this);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setStyleSheet("color: white; background: rgba(0, 0, 0, 140); border-radius: 12px; padding: 16px 26px;");
    lblCaption->setFont(run::faceFont(QStringLiteral("微软雅黑"), 22, false));
    lblCaption->setAccessibleDescription(QStringLiteral("提示"));
    lblCaption->hide();

    // Without a console the operator reads notices here: small, at the edge, gone after a while.
    lblNotice = new QLabel(this);
    lblNotice->setObjectName("lblNotice");
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setStyleSheet("color: rgba(255, 255, 255, 220); background: rgba(0, 0, 0, 110); padding: 2px 8px;");
    lblNotice->setFont(run::faceFont(QStringLiteral("微软雅黑"), 13, false));
    lblNotice->setAccessibleDescription(QStringLiteral("提示"));
    lblNotice->hide();
    tmrNotice = new QTimer(this);
    tmrNotice->setObjectName("tmrNotice");
    tmrNotice->setSingleShot(true);
    connect(tmrNotice, &QTimer::timeout, lblNotice, &QWidget::hide);

    // A speech between two prizes: the whole window black or white.
    pnlBlank = new QWidget(this);
    pnlBlank->setObjectName("pnlBlank");
    pnlBlank->setAutoFillBackground(true);
    pnlBlank->setFocusPolicy(Qt::NoFocus);
    pnlBlank->hide();

    prizePanel = new run::PrizePanel(this, "pnlPrize");
    pnlPrize = prizePanel;
    pnlPrize->resize(run::kPrizeWidth, 0);
    lblCaptionClass = prizePanel->lblCaptionClass;
    lblCaptionTotal = prizePanel->lblCaptionTotal;
    lblCaptionDrawn = prizePanel->lblCaptionDrawn;
    lblClassName2 = prizePanel->lblClassName2;
    lblTotalNum = prizePanel->lblTotalNum;
    lblCurbingonum = prizePanel->lblCurbingonum;
    lblPrize = prizePanel->lblPrize;
    lblMemoPrize = prizePanel->lblMemoPrize;
    imgpic = prizePanel->imgpic;
    // A label that shows a value is read out by its text; what the value is comes with its
    // description (and, where a caption stands beside it, the caption's buddy relation).
    const std::pair<QLabel *, const char *> described[] = {
        {lbltitle, "主标题"},         {lblSubtitle, "副标题"},  {lblBingo, "中奖名单"},
        {lblClassName, "当前奖项"},   {lblClass, "抽奖号码"},   {lblClass2, "抽奖号码"},
        {lblClassName2, "当前项目"},  {lblTotalNum, "总人数"},  {lblCurbingonum, "已抽出数"},
        {lblPrize, "奖品"},           {lblMemoPrize, "奖品说明"},
    };
    for (const auto &[label, description] : described)
        label->setAccessibleDescription(QString::fromUtf8(description));

    btnStart = new run::PictureButton(this, "btnStart");
    setStartCaption(QStringLiteral("开始"));
    connect(btnStart, &QAbstractButton::clicked, this, [this] {
        if (m_activated)
            m_engine->startKey();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { m_engine->Timer1Timer(); });
}
