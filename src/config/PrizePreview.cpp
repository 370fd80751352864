/*
 * Draws a scaled-down run-screen prize panel over the right-hand part of the activity's
 * background. The constructor sizes the widget to the panel at kScale plus a 6-pixel margin on
 * each side. showClass() resolves the background, reloads it only when the path changed, and fills
 * the panel. paintEvent() scales each new picture once and caches the result.
 */
#include "config/PrizePreview.h"

#include "platform/ProgramFolder.h"
#include "run/PrizePanel.h"
#include "run/RunLayout.h"
#include "run/RunWidgets.h"

#include <QFileInfo>
#include <QPainter>

PrizePreview::PrizePreview(QWidget *parent) : QWidget(parent)
{
    setObjectName("pnlPrizePreview");
    setAccessibleName(QStringLiteral("奖品信息预览"));
    setToolTip(QStringLiteral("抽奖画面上的奖品信息（缩小显示）"));
    const int margin = 6;
    const QSize panelSize(run::scaled(run::kPrizeWidth, kScale), run::scaled(300, kScale));
    setFixedSize(panelSize + QSize(2 * margin, 2 * margin));
    panel = new run::PrizePanel(this, "pnlPrizePreviewPanel");
    panel->setGeometry(QRect(QPoint(margin, margin), panelSize));
    panel->setScale(kScale);
}

void PrizePreview::showClass(const ClassNode *cls, const QString &bkImg)
{
    // The background as the run window finds it: as named, else the program's default picture.
    QString path = run::pictureFile(bkImg);
    if (path.isEmpty() && QFileInfo(platform::programFolder() + "bkimg.jpg").isFile())
        path = platform::programFolder() + "bkimg.jpg";
    // Reloading only when the resolved path differs spares a file read each time another class is
    // selected. Clearing m_scaled makes paintEvent scale the new picture.
    if (path != m_bkPath) {
        m_bkPath = path;
        m_background = path.isEmpty() ? QImage() : run::readPicture(path);
        m_scaled = QImage();
        update();
    }
    if (!cls) {
        // For no class, the panel's own fields are emptied, but lblClassName2 has to be cleared
        // separately.
        panel->showClass(QString(), 0, 0, QString(), QString(), QImage());
        panel->lblClassName2->clear();
        return;
    }
    const QString pic = run::pictureFile(cls->rec.Pic);
    panel->showClass(cls->text, cls->rec.TotalNum, 0, cls->rec.Prize, cls->rec.MemoPrize,
                     pic.isEmpty() ? QImage() : run::readPicture(pic));
}

void PrizePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    // The right edge of the picture stretched over a reference screen, where the panel stands.
    if (m_scaled.isNull())
        m_scaled = m_background.scaled(QSize(run::scaled(1024, kScale), run::scaled(run::kReferenceHeight, kScale)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Aligning the scaled image's right edge with the widget's shows only its right-hand strip, as
    // wide as the preview.
    p.drawImage(QPoint(width() - m_scaled.width(), 0), m_scaled);
}
