/*
 * Builds the animation chooser: an icon-mode list of the names from listAnimations, with buttons
 * to import, preview, accept and cancel. The list is refilled on each showing, in choose, and
 * after an accepted import. Preview and OK both insist on a selection; preview plays it modally
 * over this dialog through ShowWinningAnimation. choose runs the dialog modally and hands back the
 * selected name, or empty when it is not accepted.
 */
#include "magic/TfrmMagicset.h"

#include "magic/AnimationFiles.h"
#include "magic/TfrmImp.h"
#include "magic/TfrmMagic.h"
#include "platform/Dialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtMath>

namespace magic {
namespace {

// The picture of every animation in the list: a strip of film with a star on it.
QIcon animationIcon()
{
    // Filled transparent so the corners outside the rounded film strip show through.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x44, 0x66));
    p.drawRoundedRect(QRectF(2, 4, 28, 24), 3, 3);
    p.setBrush(Qt::white);
    // Four sprocket holes along the top and along the bottom, 6.5 apart: x = 5, 11.5, 18 and 24.5.
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(5 + i * 6.5, 6, 3, 3));
        p.drawRect(QRectF(5 + i * 6.5, 23, 3, 3));
    }
    QPainterPath star;
    // Ten points 36 degrees apart, starting straight up, alternating outer radius 7.5 (even i) and
    // inner 3.2 (odd i): a five-pointed star centred at (16, 16.5).
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? 3.2 : 7.5;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(16 + r * std::cos(a), 16.5 + r * std::sin(a));
        // The first point starts the path; each later one extends it.
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setBrush(QColor(0xff, 0xc8, 0x20));
    p.drawPath(star);
    return QIcon(pm);
}

} // namespace

TfrmMagicset::TfrmMagicset(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("TfrmMagicset");
    setWindowTitle("选择中奖动画");
    setFixedSize(527, 278);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setAccessibleName("中奖动画");
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setGridSize(QSize(96, 64));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list takes the full width and stops 41 pixels short of the bottom; the buttons sit 8
    // pixels into that strip.
    ListView1->setGeometry(0, 0, 527, 278 - 41);

    auto button = [this](const char *name, const QString &text, int x) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(x, 278 - 41 + 8, 75, 25);
        // No button becomes the default just by taking focus.
        b->setAutoDefault(false);
        return b;
    };
    btnImport = button("btnImport", "导入", 14);
    btnPreview = button("btnPreview", "预览", 98);
    btnOK = button("btnOK", "确定", 354);
    btnCancel = button("btnCancel", "取消", 438);

    frmImp = new TfrmImp(this);

    connect(btnImport, &QPushButton::clicked, this, &TfrmMagicset::btnImportClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmMagicset::btnPreviewClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmMagicset::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click goes through the same selection check as the preview button.
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TfrmMagicset::btnPreviewClick);
}

void TfrmMagicset::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    fillList();
}

void TfrmMagicset::fillList()
{
    // Painted once, at the first fill, and shared by every item.
    static const QIcon icon = animationIcon();
    ListView1->clear();
    for (const QString &name : listAnimations())
        ListView1->addItem(new QListWidgetItem(icon, name));
    // Nothing is selected after a fill, so OK and preview ask for a choice until the user picks
    // one.
    ListView1->setCurrentItem(nullptr);
    ListView1->clearSelection();
}

QString TfrmMagicset::selectedName() const
{
    const QList<QListWidgetItem *> items = ListView1->selectedItems();
    // Single selection, so the first item is the only one.
    return items.isEmpty() ? QString() : items.first()->text();
}

QString TfrmMagicset::choose(QWidget *owner)
{
    // rect() is this dialog's own size, so its centre lands on the owner's centre.
    if (owner)
        move(owner->geometry().center() - rect().center());
    // The list is filled on showing; filled here too for a scripted showing that never shows.
    fillList();
    if (Dialogs::execModal(this) != QDialog::Accepted)
        return {};
    return selectedName();
}

void TfrmMagicset::btnPreviewClick()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        Dialogs::info(this, "提示", "请选择中奖动画");
        return;
    }
    // Keys::Take by default: modal, Esc closes it, and it returns once the window has closed.
    ShowWinningAnimation(this, name);
}

void TfrmMagicset::btnOKClick()
{
    if (selectedName().isEmpty()) {
        Dialogs::info(this, "提示", "请选择中奖动画");
        return;
    }
    accept();
}

void TfrmMagicset::btnImportClick()
{
    // The import dialog is kept, so its fields still hold what was entered last time; the texts go
    // to importAnimation as typed.
    if (Dialogs::execModal(frmImp) != QDialog::Accepted)
        return;
    importAnimation(frmImp->Edit1->text(), frmImp->Edit2->text());
    fillList();
}

} // namespace magic
