#pragma once
#include "activity/Activity.h"

#include <QImage>
#include <QWidget>

namespace run
{
class PrizePanel;
}

// The run screen's prize panel for the selected class, over the activity's background picture, as
// the hall will see it (smaller): the organiser sees at once what an empty field or a long prize
// name looks like, before the draw.
class PrizePreview : public QWidget
{
public:
    explicit PrizePreview(QWidget *parent);

    // The class to show (none: an empty panel) over the background the run window would load
    // for `bkImg`.
    void showClass(const ClassNode *cls, const QString &bkImg);

    run::PrizePanel *panel = nullptr;

    // The preview stands for a 768-pixel screen at this scale.
    static constexpr double kScale = 0.55;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_bkPath;
    QImage m_background;
    QImage m_scaled;
};
