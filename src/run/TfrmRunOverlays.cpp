// The run window's overlays: the caption over the class panel, the operator's notice line, the
// blanking panel, and the anchors of the draw's proof (commitment, record head, public value).
#include "run/TfrmRun.h"

#include "run/RunWidgets.h"

#include <QLabel>
#include <QTimer>

void TfrmRun::placeOverlays()
{
    lblCaption->move(pnlClass->x() + (pnlClass->width() - lblCaption->width()) / 2,
                     pnlClass->y() + (pnlClass->height() - lblCaption->height()) / 2);
    lblNotice->move(20, height() - lblNotice->height() - 8);
    pnlBlank->setGeometry(rect());
}

void TfrmRun::showCaption(const QString &text)
{
    lblCaption->setText(run::lineBreaks(text));
    lblCaption->adjustSize();
    lblCaption->setVisible(!text.isEmpty());
    lblCaption->raise();
    pnlBlank->raise();
    lblNotice->raise();
    placeOverlays();
    if (m_operator)
        m_operator->caption(text);
}

void TfrmRun::notifyOperator(const QString &caption, Icon icon, const QString &text)
{
    if (m_operator)
        m_operator->notice(caption, icon, text);
    if (m_operator && m_operator->showing())
        return;
    lblNotice->setText(run::lineBreaks(text));
    lblNotice->adjustSize();
    placeOverlays();
    lblNotice->show();
    lblNotice->raise();
    const int showFor = icon == Icon::Error ? 15000 : 5000;
    if (m_covered)
        m_noticeLeftMs = showFor;
    else
        tmrNotice->start(showFor);
}

void TfrmRun::setBlank(Blank blank)
{
    QPalette pal = pnlBlank->palette();
    pal.setColor(QPalette::Window, blank == Blank::White ? Qt::white : Qt::black);
    pnlBlank->setPalette(pal);
    pnlBlank->setVisible(blank != Blank::None);
    pnlBlank->raise();
    lblNotice->raise();
    tellConsole();
}

void TfrmRun::tellConsole()
{
    // Many changes of one press reach the console as one.
    if (!m_operator || m_consoleDirty)
        return;
    m_consoleDirty = true;
    QTimer::singleShot(0, this, [this] {
        m_consoleDirty = false;
        if (m_operator)
            m_operator->drawChanged();
    });
}

void TfrmRun::placeAnchors()
{
    // Bottom right, the newest record's hash above the commitment. The public value is typed
    // bottom left, large, while the winners list is still empty; once sealed it joins the
    // anchors, small, so the list never runs under it.
    const int margin = 12;
    // Above the start button when a large anchor would run into it.
    const auto clear = [this](QLabel *l) { return btnStart->isHidden() || !l->geometry().intersects(btnStart->geometry()); };
    const auto stack = [&](int bottom) {
        bool ok = true;
        for (QLabel *l : {lblCommitment, lblRecordHead, m_publicOpen ? nullptr : lblPublicValue}) {
            if (!l)
                continue;
            l->move(width() - l->width() - margin, bottom - l->height());
            if (!l->isHidden()) {
                bottom -= l->height() + 4;
                ok = ok && clear(l);
            }
        }
        return ok;
    };
    if (!stack(height() - margin))
        stack(btnStart->y() - 8);
    if (m_publicOpen) {
        lblPublicValue->move(margin, height() - margin - lblPublicValue->height());
        if (!clear(lblPublicValue))
            lblPublicValue->move(margin, btnStart->y() - 8 - lblPublicValue->height());
    }
}

void TfrmRun::setAnchorText(QLabel *label, const QString &text)
{
    label->setText(text);
    // Read out as shown: the value is what a listener needs.
    label->setAccessibleName(text);
    label->adjustSize();
    label->setVisible(!text.isEmpty());
    label->raise();
}

void TfrmRun::showAnchors(const QString &shortCommitment, const QString &shortHead, bool large)
{
    // A rehearsal's commitment is no promise: where it would stand, the audience reads "演练", so
    // no photograph of a rehearsal can pass for one of the evening.
    const auto anchor = [this](const QString &caption, const QString &value) {
        if (value.isEmpty())
            return QString();
        return m_rehearsal ? QStringLiteral("演练") : caption + value;
    };
    // Large before the first stop: the commitment; at the end: the final record, which the hall
    // photographs so that nothing can be cut off or added afterwards.
    const bool finalHead = large && !shortHead.isEmpty();
    lblCommitment->setFont(
        run::faceFont(QStringLiteral("微软雅黑"), large && !finalHead ? kAnchorLargePixels : 18, large && !finalHead));
    lblRecordHead->setFont(run::faceFont(QStringLiteral("微软雅黑"), finalHead ? kAnchorLargePixels : 18, finalHead));
    setAnchorText(lblCommitment, anchor(QStringLiteral("承诺 "), shortCommitment));
    setAnchorText(lblRecordHead, anchor(finalHead ? QStringLiteral("请拍下最终记录 ") : QStringLiteral("记录 "), shortHead));
    if (m_laidOut)
        placeAnchors();
    tellConsole();
}

void TfrmRun::showPublicValue(const QString &digits, bool shown, bool open)
{
    m_publicOpen = open;
    lblPublicValue->setFont(run::faceFont(QStringLiteral("微软雅黑"), open ? kAnchorLargePixels : 18, open));
    const QString caption =
        m_askNewValue ? QStringLiteral("请现场报一个新的公开随机数：") : QStringLiteral("现场公开随机数：");
    setAnchorText(lblPublicValue, shown ? caption + digits : QString());
    if (m_laidOut)
        placeAnchors();
    tellConsole();
}
