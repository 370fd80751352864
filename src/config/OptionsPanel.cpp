/*
 * Lays out the activity's options on a four-column grid and binds each control to one field of the
 * ActivitySettings it holds by reference. build() makes the controls, and connectSettings() then
 * wires each control's change signal to write its field and emit edited(). showSettings() goes the
 * other way: it fills the controls from the settings while m_filling makes each of those handlers
 * return early. The chooser buttons, the run-screen choice and the rehearsal box are only built
 * here; this panel never writes them to the settings.
 */
#include "config/OptionsPanel.h"

#include "activity/ActivityStore.h"
#include "config/FormParts.h"
#include "config/RunScreenChoice.h"
#include "config/SpinEdit.h"
#include "entrants/AnsiLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <limits>

using namespace formparts;

// build() must run before connectSettings(), which uses the control pointers that build() fills.
// m_s is a reference, so the settings must outlive the panel.
OptionsPanel::OptionsPanel(ActivitySettings &settings, QWidget *parent) : QWidget(parent), m_s(settings)
{
    setObjectName("pnlOptions");
    build();
    connectSettings();
}

void OptionsPanel::build()
{
    using namespace activitylimits;
    auto *w = this;
    // Columns 0 and 2 hold the labels and columns 1 and 3 the fields. Only the field columns
    // stretch, so they share any extra width, and column 2's 100-pixel minimum keeps the
    // right-hand labels apart from the left-hand fields.
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(2, 100);

    // Left column.
    edtTitle = lineEdit("edtTitle", kTitleMaxLength, w);
    btnTitleFont = pictureButton("btnTitleFont", art::Glyph::Font, QStringLiteral("设置主标题字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("主标题："), edtTitle, w), 0, 0);
    // Every left field keeps room for a note so that the fields line up.
    auto leftNote = [w](const QString &text) {
        QLabel *l = noteLabel(text, w);
        // The width is fixed rather than sized to the text, so the blank notes of rows 0 and 2
        // take as much room as the subtitle's note.
        l->setFixedWidth(64);
        return l;
    };
    grid->addWidget(fieldRow(edtTitle, btnTitleFont, w, leftNote(QString())), 0, 1);

    edtSubTitle = lineEdit("edtSubTitle", kTitleMaxLength, w);
    btnSubTitleFont = pictureButton("btnSubTitleFont", art::Glyph::Font, QStringLiteral("设置副标题字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("副标题："), edtSubTitle, w), 1, 0);
    grid->addWidget(fieldRow(edtSubTitle, btnSubTitleFont, w, leftNote(QStringLiteral("(可不填)"))), 1, 1);

    edtPersonList = lineEdit("edtPersonList", kPathMaxLength, w);
    // Being read-only, the path changes only by setText from code, such as a chooser or
    // showSettings. textChanged still fires then, which the handler below needs.
    edtPersonList->setReadOnly(true);
    // Once a list is the one the next start reads (at start-up, on choosing it, on changing
    // activity), a long list's memory is made ready: the start then does not wait for the system
    // to hand it over page by page.
    QObject::connect(edtPersonList, &QLineEdit::textChanged, w,
                     [](const QString &path) { entrants::keepMemoryReadyFor(path); });
    btnPersonList = pictureButton("btnPersonList", art::Glyph::People, QStringLiteral("导入或者生成抽奖号码"), w);
    grid->addWidget(fieldLabel(QStringLiteral("抽奖名单："), edtPersonList, w), 2, 0);
    grid->addWidget(fieldRow(edtPersonList, btnPersonList, w, leftNote(QString())), 2, 1);

    {
        auto *maskRow = new QWidget(w);
        auto *h = new QHBoxLayout(maskRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        cbMask = checkBox("cbMask", QStringLiteral("隐藏号码位"), maskRow);
        // The position boxes accept any int. What reaches the settings is their text, through the
        // handler in connectSettings, not a checked number.
        seMaskFrom =
            spinEdit("seMaskFrom", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, maskRow);
        seMaskTo = spinEdit("seMaskTo", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, maskRow);
        // Both boxes start disabled; showSettings and cbMaskClick enable them to follow the mask
        // flag.
        seMaskFrom->setEnabled(false);
        seMaskTo->setEnabled(false);
        seMaskFrom->setFixedWidth(64);
        seMaskTo->setFixedWidth(64);
        seMaskFrom->setAccessibleName(QStringLiteral("从第"));
        seMaskTo->setAccessibleName(QStringLiteral("位到第"));
        auto *from = new QLabel(QStringLiteral("从第"), maskRow);
        auto *to = new QLabel(QStringLiteral("位到第"), maskRow);
        from->setBuddy(seMaskFrom);
        to->setBuddy(seMaskTo);
        h->addWidget(cbMask);
        h->addSpacing(8);
        h->addWidget(from);
        h->addWidget(seMaskFrom);
        h->addWidget(to);
        h->addWidget(seMaskTo);
        h->addWidget(new QLabel(QStringLiteral("位"), maskRow));
        h->addStretch();
        grid->addWidget(maskRow, 3, 0, 1, 2);
    }
    {
        auto *speedRow = new QWidget(w);
        auto *h = new QHBoxLayout(speedRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        sespeed = spinEdit("sespeed", kSpeedMin, kSpeedMax, 5, speedRow);
        // The 20 holds only until showSettings puts the activity's speed in; the same goes for the
        // list width's 136 below.
        sespeed->setValue(20);
        sespeed->setFixedWidth(72);
        cbRebingo = new QComboBox(speedRow);
        cbRebingo->setObjectName("cbRebingo");
        // The item order is the stored value: index 0 is kept as rebingo 0 (no repeat wins) and
        // index 1 as 1. Inserting an item would shift what saved activities mean.
        cbRebingo->addItems({QStringLiteral("不允许重复中奖"), QStringLiteral("允许重复中奖")});
        h->addWidget(sespeed);
        h->addWidget(new QLabel(QStringLiteral("毫秒"), speedRow));
        h->addSpacing(18);
        h->addWidget(fieldLabel(QStringLiteral("中奖方式："), cbRebingo, speedRow));
        h->addWidget(cbRebingo);
        h->addStretch();
        grid->addWidget(fieldLabel(QStringLiteral("抽奖速度："), sespeed, w), 4, 0);
        grid->addWidget(speedRow, 4, 1);
    }

    // Right column.
    edtBkImg = lineEdit("edtBkImg", kPathMaxLength, w);
    btnBkImg = pictureButton("btnBkImg", art::Glyph::Picture, QStringLiteral("设置抽奖背景图片"), w);
    grid->addWidget(fieldLabel(QStringLiteral("背景图片："), edtBkImg, w), 0, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtBkImg, btnBkImg, w), 0, 3);

    edtMovie = lineEdit("edtMovie", kPathMaxLength, w);
    btnMovie = pictureButton("btnMovie", art::Glyph::Film, QStringLiteral("设置中奖时的动画"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖动画："), edtMovie, w), 1, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtMovie, btnMovie, w), 1, 3);

    edtmusic1 = lineEdit("edtmusic1", kPathMaxLength, w);
    btnMusic1 = pictureButton("btnMusic1", art::Glyph::Music, QStringLiteral("设置抽奖背景音乐"), w);
    grid->addWidget(fieldLabel(QStringLiteral("背景音乐："), edtmusic1, w), 2, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtmusic1, btnMusic1, w), 2, 3);

    edtmusic2 = lineEdit("edtmusic2", kPathMaxLength, w);
    btnMusic2 = pictureButton("btnMusic2", art::Glyph::Music, QStringLiteral("设置中奖时的音乐"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖音乐："), edtmusic2, w), 3, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtmusic2, btnMusic2, w), 3, 3);
    // The note fills the field column of row 4, which has no field of its own on the right.
    grid->addWidget(noteLabel(QStringLiteral("(需要电脑安装有微软Media player)"), w), 4, 3);

    edtListFont = lineEdit("edtListFont", kPathMaxLength, w);
    // This field is read-only like the list path: the font text is set from code, and outside a
    // fill that setText still reaches the settings through textChanged.
    edtListFont->setReadOnly(true);
    btnListFont = pictureButton("btnListFont", art::Glyph::Font, QStringLiteral("设置抽奖字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖列表字体："), edtListFont, w), 5, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtListFont, btnListFont, w), 5, 3);

    {
        auto *widthRow = new QWidget(w);
        auto *h = new QHBoxLayout(widthRow);
        h->setContentsMargins(0, 0, 0, 0);
        seListWidth = spinEdit("seListWidth", kListWidthMin, kListWidthMax, 5, widthRow);
        seListWidth->setValue(136);
        seListWidth->setFixedWidth(72);
        h->addWidget(seListWidth);
        h->addStretch();
        grid->addWidget(fieldLabel(QStringLiteral("中奖列表宽度："), seListWidth, w), 6, 2, Qt::AlignRight);
        grid->addWidget(widthRow, 6, 3);
    }

    // The run screen's switches.
    {
        auto *hideRow = new QWidget(w);
        auto *h = new QHBoxLayout(hideRow);
        h->setContentsMargins(0, 0, 0, 0);
        cbHidebtn = checkBox("cbHidebtn", QStringLiteral("隐藏\"开始/停止\"按钮"), hideRow);
        h->addWidget(cbHidebtn);
        h->addWidget(
            noteLabel(QStringLiteral("（通过空格键、回车键、上下翻页键控制开奖，并且支持激光笔翻页键）"), hideRow));
        h->addStretch();
        // Rows 5 and 6 span the left label and field columns, beside the list font and the list
        // width on the right.
        grid->addWidget(hideRow, 5, 0, 1, 2);
    }
    {
        auto *hideRow = new QWidget(w);
        auto *h = new QHBoxLayout(hideRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(18);
        cbHidebingolist = checkBox("cbHidebingolist", QStringLiteral("隐藏\"中奖列表“"), hideRow);
        cbHideClass = checkBox("cbHideClass", QStringLiteral("隐藏\"奖品信息\""), hideRow);
        cbHideClassName = checkBox("cbHideClassName", QStringLiteral("隐藏\"当前奖项名\""), hideRow);
        h->addWidget(cbHidebingolist);
        h->addWidget(cbHideClass);
        h->addWidget(cbHideClassName);
        h->addStretch();
        grid->addWidget(hideRow, 6, 0, 1, 2);
    }
    {
        // Where the draw is shown and whether it is only a rehearsal: set at the event itself.
        auto *eventRow = new QWidget(w);
        auto *h = new QHBoxLayout(eventRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(18);
        // Neither the screen choice nor the rehearsal box is wired in connectSettings, so changing
        // them never alters m_s or emits edited().
        pnlRunScreen = new RunScreenChoice(eventRow);
        cbRehearsal = checkBox("cbRehearsal", QStringLiteral("演练模式（不记录结果）"), eventRow);
        cbRehearsal->setToolTip(QStringLiteral("试投影、试音响用：抽奖过程照常进行，但不保存任何中奖结果"));
        h->addWidget(pnlRunScreen);
        h->addWidget(cbRehearsal);
        h->addStretch();
        grid->addWidget(eventRow, 7, 0, 1, 4);
    }

    // Photo-draw settings: carried with the activity, never shown.
    cbPhotoSize = new QComboBox(w);
    cbPhotoSize->setObjectName("cbPhotoSize");
    cbPhotoSize->addItems({QStringLiteral("根据照片原始长宽比例调整"), QStringLiteral("所有照片显示相同的长宽比")});
    sePhotoWidth = spinEdit("sePhotoWidth", kPhotoMin, kPhotoMax, 0, w);
    sePhotoHeight = spinEdit("sePhotoHeight", kPhotoMin, kPhotoMax, 0, w);
    // Though hidden, these controls are bound in connectSettings and filled in showSettings, so
    // the photo values pass through unchanged.
    for (QWidget *hidden : std::initializer_list<QWidget *>{cbPhotoSize, sePhotoWidth, sePhotoHeight})
        hidden->hide();
}

void OptionsPanel::connectSettings()
{
    // textChanged fires on typing and on setText alike. The m_filling test tells the two apart, so
    // showSettings' own fill writes nothing back and emits no edited().
    auto text = [this](QLineEdit *edit, QString ActivitySettings::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &t) {
            if (m_filling)
                return;
            // This writes through a pointer to member: edtTitle's binding sets m_s.title, and
            // likewise for each call below.
            m_s.*field = t;
            emit edited();
        });
    };
    text(edtTitle, &ActivitySettings::title);
    text(edtSubTitle, &ActivitySettings::subTitle);
    text(edtPersonList, &ActivitySettings::personList);
    text(edtBkImg, &ActivitySettings::bkImg);
    text(edtMovie, &ActivitySettings::movie);
    text(edtmusic1, &ActivitySettings::music1);
    text(edtmusic2, &ActivitySettings::music2);
    text(edtListFont, &ActivitySettings::listFont);

    // Numbers listen to SpinEdit's own edited signal and store typedValue().
    auto value = [this](SpinEdit *spin, int ActivitySettings::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (m_filling)
                return;
            m_s.*field = spin->typedValue();
            emit edited();
        });
    };
    value(sespeed, &ActivitySettings::speed);
    value(seListWidth, &ActivitySettings::listWidth);
    value(sePhotoWidth, &ActivitySettings::photoWidth);
    value(sePhotoHeight, &ActivitySettings::photoHeight);

    // The mask positions are stored as displayed.
    auto shown = [this](SpinEdit *spin, QString ActivitySettings::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (m_filling)
                return;
            m_s.*field = spin->text();
            emit edited();
        });
    };
    shown(seMaskFrom, &ActivitySettings::maskFromText);
    shown(seMaskTo, &ActivitySettings::maskToText);

    // The combo's current index is stored as it is; with the two items each box has, rebingo and
    // photoSize come out as 0 or 1.
    auto choice = [this](QComboBox *box, int ActivitySettings::*field) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            if (m_filling)
                return;
            m_s.*field = index;
            emit edited();
        });
    };
    choice(cbRebingo, &ActivitySettings::rebingo);
    choice(cbPhotoSize, &ActivitySettings::photoSize);

    // For cbMask this handler sets only the flag; enabling the position boxes is left to
    // cbMaskClick.
    auto flag = [this](QCheckBox *box, bool ActivitySettings::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (m_filling)
                return;
            m_s.*field = on;
            emit edited();
        });
    };
    flag(cbMask, &ActivitySettings::mask);
    flag(cbHidebtn, &ActivitySettings::hideBtn);
    flag(cbHidebingolist, &ActivitySettings::hideBingoList);
    flag(cbHideClass, &ActivitySettings::hideClass);
    flag(cbHideClassName, &ActivitySettings::hideClassName);
}

void OptionsPanel::showSettings()
{
    // While this guard lives, m_filling is set, so the handlers that each setter below triggers
    // return before touching m_s or emitting edited().
    FlagGuard filling(m_filling);
    const ActivitySettings &s = m_s;
    setTextKeepingCursor(edtTitle, s.title);
    setTextKeepingCursor(edtSubTitle, s.subTitle);
    sespeed->setValue(s.speed);
    cbRebingo->setCurrentIndex(s.rebingo);
    // The mask boxes are filled from the numbers maskFrom() and maskTo(), whereas an edit stores
    // their text.
    seMaskFrom->setValue(s.maskFrom());
    seMaskTo->setValue(s.maskTo());
    setTextKeepingCursor(edtBkImg, s.bkImg);
    setTextKeepingCursor(edtmusic1, s.music1);
    setTextKeepingCursor(edtmusic2, s.music2);
    setTextKeepingCursor(edtMovie, s.movie);
    setTextKeepingCursor(edtPersonList, s.personList);
    cbMask->setChecked(s.mask);
    // cbMask's handler is muted during the fill and enables nothing anyway, so the position boxes
    // are made to follow the mask flag here.
    seMaskFrom->setEnabled(s.mask);
    seMaskTo->setEnabled(s.mask);
    setTextKeepingCursor(edtListFont, s.listFont);
    seListWidth->setValue(s.listWidth);
    cbPhotoSize->setCurrentIndex(s.photoSize);
    sePhotoHeight->setValue(s.photoHeight);
    sePhotoWidth->setValue(s.photoWidth);
    cbHidebtn->setChecked(s.hideBtn);
    cbHidebingolist->setChecked(s.hideBingoList);
    cbHideClass->setChecked(s.hideClass);
    cbHideClassName->setChecked(s.hideClassName);
}

// The position boxes are enabled to match the check box. When it is unchecked, positions 3 to 5
// for example both become 0 and disabled; checking it keeps whatever the boxes show.
void OptionsPanel::cbMaskClick()
{
    const bool on = cbMask->isChecked();
    seMaskFrom->setEnabled(on);
    seMaskTo->setEnabled(on);
    if (!on) {
        seMaskFrom->setValue(0);
        seMaskTo->setValue(0);
    }
}
