/*
 * Edits the activity's prize classes: a list of class names on the left and a form for the one
 * selected, and every field writes straight into that class's record in the activity model and
 * then emits edited. The flag m_classUpdating keeps the code's own changes to the widgets from
 * being taken for user edits: each change handler returns while it is set, and the code sets it
 * through FlagGuard whenever it fills, rebuilds or moves rows. A class counts as selected only
 * when the list's current row is also selected, and fillEditor refills the form from the model on
 * each selection change. Adding, deleting and moving classes are refused once a draw has a current
 * class, and the total of a class can't be set below the winners already drawn from it.
 */
#include "config/ClassEditor.h"

#include "activity/ActivityStore.h"
#include "config/FormParts.h"
#include "config/ScopeEditor.h"
#include "config/SpinEdit.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using namespace formparts;

ClassEditor::ClassEditor(ActivityModel &activity, QWidget *parent) : QGroupBox(parent), m_activity(activity)
{
    // The widgets must exist before connectEditor wires their change signals; build itself
    // connects only the buttons and the double-click table.
    build();
    connectEditor();
    // Any edit, whether a rename, a new class or a move, rewrites the draw-order text below the
    // list.
    connect(this, &ClassEditor::edited, this, &ClassEditor::showDrawOrder);
}

void ClassEditor::showDrawOrder()
{
    lblDrawOrder->setText(classlist::drawOrderText(m_activity.classes));
}

void ClassEditor::build()
{
    using namespace activitylimits;
    setTitle(QStringLiteral("奖项设置"));
    setObjectName("gbClass");
    QGroupBox *gbClass = this;
    auto *groupLayout = new QHBoxLayout(gbClass);
    groupLayout->setContentsMargins(8, 6, 8, 8);
    groupLayout->setSpacing(8);

    // The list with its buttons.
    auto *listColumn = new QVBoxLayout;
    listColumn->setSpacing(3);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    btnAddClass = pictureButton("btnAddClass", art::Glyph::Add, QStringLiteral("增加新奖项"), gbClass);
    btnDelClass = pictureButton("btnDelClass", art::Glyph::Delete, QStringLiteral("删除奖项"), gbClass);
    btnUpClass = pictureButton("btnUpClass", art::Glyph::Up, QStringLiteral("上移奖项"), gbClass);
    btnDownClass = pictureButton("btnDownClass", art::Glyph::Down, QStringLiteral("下移奖项"), gbClass);
    btnTips = pictureButton("btnTips", art::Glyph::Tips, QStringLiteral("小技巧"), gbClass);
    for (QToolButton *b : {btnAddClass, btnDelClass, btnUpClass, btnDownClass, btnTips})
        buttons->addWidget(b);
    buttons->addStretch();
    listColumn->addLayout(buttons);
    tvClass = new QListWidget(gbClass);
    tvClass->setObjectName("tvClass");
    tvClass->setAccessibleName(QStringLiteral("奖项设置"));
    // Same fixed width as lblDrawOrder below, so the list column keeps one width.
    tvClass->setFixedWidth(170);
    tvClass->setSelectionMode(QAbstractItemView::SingleSelection);
    tvClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible when the list loses focus.
    QPalette pal = tvClass->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    tvClass->setPalette(pal);
    listColumn->addWidget(tvClass, 1);
    // The order of the draw in words, so that nobody has to work it out from the arrow.
    lblDrawOrder = new QLabel(gbClass);
    lblDrawOrder->setObjectName("lblDrawOrder");
    lblDrawOrder->setWordWrap(true);
    lblDrawOrder->setFixedWidth(170);
    lblDrawOrder->setStyleSheet("color: #8a5a00;");
    listColumn->addWidget(lblDrawOrder);
    groupLayout->addLayout(listColumn);

    // The draw order: from the bottom of the list up.
    auto *orderColumn = new QVBoxLayout;
    orderColumn->setSpacing(4);
    lblOrder = new QLabel(forDisplay(QStringLiteral("开奖顺序\r由低到高")), gbClass);
    lblOrder->setObjectName("lblOrder");
    lblOrder->setAlignment(Qt::AlignHCenter);
    lblOrder->setStyleSheet("color: #8a5a00;");
    imgArrow = new QLabel(gbClass);
    imgArrow->setObjectName("imgArrow");
    imgArrow->setPixmap(art::orderArrow(30, 180));
    imgArrow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgArrow->setAccessibleName(QStringLiteral("开奖顺序由低到高"));
    orderColumn->addSpacing(26);
    orderColumn->addWidget(lblOrder);
    orderColumn->addWidget(imgArrow, 1);
    groupLayout->addLayout(orderColumn);

    // The editor of the selected class.
    gb = new QGroupBox(gbClass);
    gb->setObjectName("gb");
    auto *gbLayout = new QHBoxLayout(gb);
    gbLayout->setContentsMargins(6, 8, 8, 8);
    gbLayout->setSpacing(8);
    lblClassName = new QLabel(gb);
    lblClassName->setObjectName("lblClassName");
    // Microsoft YaHei first, with Noto Sans CJK SC as the fallback family, at 21 pixels bold.
    QFont captionFont(QStringLiteral("微软雅黑"));
    captionFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    captionFont.setPixelSize(21);
    captionFont.setBold(true);
    lblClassName->setFont(captionFont);
    lblClassName->setStyleSheet("color: #008080;");
    lblClassName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblClassName->setAccessibleDescription(QStringLiteral("奖项名称"));
    // Only 30 pixels wide, since showVerticalCaption fills it with the name from
    // classlist::verticalCaption rather than a single line.
    lblClassName->setFixedWidth(30);
    gbLayout->addWidget(lblClassName);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(6);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    edtClassname = lineEdit("edtClassname", kTitleMaxLength, gb);
    form->addWidget(fieldLabel(QStringLiteral("奖项名称："), edtClassname, gb), 0, 0);
    form->addWidget(edtClassname, 0, 1);
    edtPrize = lineEdit("edtPrize", kTitleMaxLength, gb);
    form->addWidget(fieldLabel(QStringLiteral("奖品名称："), edtPrize, gb), 0, 2, Qt::AlignRight);
    form->addWidget(fieldRow(edtPrize, nullptr, gb, noteLabel(QStringLiteral("(可不填)"), gb)), 0, 3);

    // 32767 is QLineEdit's own default maximum, so the picture path has no extra limit.
    edtPic = lineEdit("edtPic", 32767, gb);
    btnPic = pictureButton("btnPic", art::Glyph::Picture, QStringLiteral("设置奖品图片"), gb);
    form->addWidget(fieldLabel(QStringLiteral("奖品图片："), edtPic, gb), 1, 0);
    form->addWidget(fieldRow(edtPic, btnPic, gb), 1, 1, 1, 3);

    MemoPrize = new QPlainTextEdit(gb);
    MemoPrize->setObjectName("MemoPrize");
    MemoPrize->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the memo instead of inserting a tab character.
    MemoPrize->setTabChangesFocus(true);
    // Hints only: an empty field stays empty, and the run screen shows nothing for it.
    edtPrize->setPlaceholderText(QStringLiteral("奖品"));
    MemoPrize->setPlaceholderText(QStringLiteral("奖品介绍"));
    form->addWidget(fieldLabel(QStringLiteral("奖品介绍："), MemoPrize, gb), 2, 0, Qt::AlignTop);
    form->addWidget(MemoPrize, 2, 1, 1, 3);
    form->setRowStretch(2, 1);

    {
        auto *numbers = new QWidget(gb);
        auto *h = new QHBoxLayout(numbers);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        seTotalNum = spinEdit("seTotalNum", kTotalNumMin, kTotalNumMax, 0, numbers);
        seTotalNum->setFixedWidth(86);
        seScreenNum = spinEdit("seScreenNum", kScreenNumMin, kScreenNumMax, 0, numbers);
        seScreenNum->setFixedWidth(60);
        cbCols = new QComboBox(numbers);
        cbCols->setObjectName("cbCols");
        // Items read "1列" to "10列", and the combo index is stored as Cols unchanged: Cols 0 shows
        // one column, Cols 2 shows "3列".
        for (int i = 1; i <= 10; ++i)
            cbCols->addItem(QString::number(i) + QStringLiteral("列"));
        h->addWidget(seTotalNum);
        h->addSpacing(14);
        h->addWidget(fieldLabel(QStringLiteral("每屏中奖数："), seScreenNum, numbers));
        h->addWidget(seScreenNum);
        h->addSpacing(14);
        h->addWidget(fieldLabel(QStringLiteral("显示列数："), cbCols, numbers));
        h->addWidget(cbCols);
        h->addStretch();
        form->addWidget(fieldLabel(QStringLiteral("该奖项中奖人数："), seTotalNum, gb), 3, 0);
        form->addWidget(numbers, 3, 1, 1, 3);
    }

    edtClassFont = lineEdit("edtClassFont", 32767, gb);
    // Read-only: the font spec changes only through the font button or a double click, both going
    // to btnClassFontClick.
    edtClassFont->setReadOnly(true);
    btnClassFont = pictureButton("btnClassFont", art::Glyph::Font, QStringLiteral("设置抽奖字体"), gb);
    form->addWidget(fieldLabel(QStringLiteral("该奖项抽奖时字体："), edtClassFont, gb), 4, 0);
    form->addWidget(fieldRow(edtClassFont, btnClassFont, gb), 4, 1, 1, 3);

    edtClassNameFont = lineEdit("edtClassNameFont", 32767, gb);
    edtClassNameFont->setReadOnly(true);
    btnClassNameFont = pictureButton("btnClassNameFont", art::Glyph::Font, QStringLiteral("设置奖项名称字体"), gb);
    form->addWidget(fieldLabel(QStringLiteral("奖项名称字体："), edtClassNameFont, gb), 5, 0);
    form->addWidget(fieldRow(edtClassNameFont, btnClassNameFont, gb), 5, 1, 1, 3);

    scope = new ScopeEditor(gb);
    scope->setObjectName("scope");
    form->addWidget(fieldLabel(QStringLiteral("抽奖范围："), scope->cbScope, gb), 6, 0, Qt::AlignTop);
    form->addWidget(scope, 6, 1, 1, 3);

    cbShowPicName = new QComboBox(gb);
    cbShowPicName->setObjectName("cbShowPicName");
    cbShowPicName->addItems({QStringLiteral("不显示照片名称"), QStringLiteral("显示照片名称")});
    // Kept hidden and outside the form, though fillEditor still sets it and its handler still
    // writes showPicName.
    cbShowPicName->hide();
    gbLayout->addLayout(form, 1);
    // Disabled until fillEditor finds a selected class.
    gb->setEnabled(false);
    groupLayout->addWidget(gb, 1);

    connect(btnAddClass, &QToolButton::clicked, this, &ClassEditor::btnAddClassClick);
    connect(btnDelClass, &QToolButton::clicked, this, &ClassEditor::btnDelClassClick);
    connect(btnUpClass, &QToolButton::clicked, this, &ClassEditor::btnUpClassClick);
    connect(btnDownClass, &QToolButton::clicked, this, &ClassEditor::btnDownClassClick);
    connect(btnTips, &QToolButton::clicked, this, &ClassEditor::btnTipsClick);
    connect(btnPic, &QToolButton::clicked, this, &ClassEditor::btnPicClick);
    connect(btnClassFont, &QToolButton::clicked, this, &ClassEditor::btnClassFontClick);
    connect(btnClassNameFont, &QToolButton::clicked, this, &ClassEditor::btnClassNameFontClick);
    // A double click on these three fields runs the same handler as their buttons; eventFilter
    // finds the handler by widget in m_doubleClick.
    for (const auto &[edit, handler] : std::initializer_list<std::pair<QLineEdit *, void (ClassEditor::*)()>>{
             {edtPic, &ClassEditor::btnPicClick},
             {edtClassFont, &ClassEditor::btnClassFontClick},
             {edtClassNameFont, &ClassEditor::btnClassNameFontClick}}) {
        edit->installEventFilter(this);
        // The handler is copied under a new name because C++17 lambdas can't capture a structured
        // binding.
        m_doubleClick.insert(edit, [this, handler = handler] { (this->*handler)(); });
    }
}

void ClassEditor::showClasses()
{
    // Keeps the current class if it still exists, else picks the first, else none: with row 4
    // selected and only 3 classes left it selects row 0; with no classes it passes -1.
    const int keep = selectedClass();
    showClassList(keep >= 0 && keep < m_activity.classes.size() ? keep : (m_activity.classes.isEmpty() ? -1 : 0));
}

void ClassEditor::clearList()
{
    // While the guard is set, the selection signals fired by clear() return at once in
    // tvClassChange, so the form is not refilled here.
    FlagGuard updating(m_classUpdating);
    tvClass->clear();
    lblDrawOrder->clear();
}

bool ClassEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Only double clicks on the registered fields are consumed; every other event goes on to the
    // base filter.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto it = m_doubleClick.constFind(watched);
        if (it != m_doubleClick.constEnd()) {
            it.value()();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void ClassEditor::connectEditor()
{
    // A mouse click makes the item current before it selects it; a key selects it first. The
    // editor follows whichever comes last, so both paths end with the class filled in.
    connect(tvClass, &QListWidget::currentRowChanged, this, &ClassEditor::tvClassChange);
    connect(tvClass, &QListWidget::itemSelectionChanged, this, &ClassEditor::tvClassChange);

    // The name is kept in three places, the model's text, the list item and the vertical caption,
    // and all are set here together.
    connect(edtClassname, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_classUpdating || selectedClass() < 0)
            return;
        FlagGuard updating(m_classUpdating);
        const int p = selectedClass();
        m_activity.classes[p].text = t;
        tvClass->item(p)->setText(t);
        showVerticalCaption(t);
        emit edited();
    });
    // Binds a line edit to one QString member of the selected TClassRec through a member pointer.
    auto text = [this](QLineEdit *edit, QString TClassRec::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &t) {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = t;
            emit edited();
        });
    };
    text(edtPrize, &TClassRec::Prize);
    connect(MemoPrize, &QPlainTextEdit::textChanged, this, [this] {
        if (m_classUpdating || !selectedRec())
            return;
        FlagGuard updating(m_classUpdating);
        QString t = MemoPrize->toPlainText();
        // Stored with CRLF line ends, and the 250-character limit counts them. If the cut falls
        // inside a break, for example 249 characters followed by "\r\n", truncating to 250 leaves
        // a lone '\r', which is chopped to 249, so no half break is kept.
        t.replace('\n', "\r\n");
        if (t.size() > 250) {
            t.truncate(250);
            if (t.endsWith('\r'))
                t.chop(1);
            // Rewriting the widget runs under the guard, so this handler is not entered again; the
            // cursor goes back to the end of the shortened text.
            MemoPrize->setPlainText(forDisplay(t));
            MemoPrize->moveCursor(QTextCursor::End);
        }
        selectedRec()->MemoPrize = t;
        emit edited();
    });
    // Same member-pointer binding for int fields, taking the spin box's typedValue on each edited
    // signal.
    auto number = [this](SpinEdit *spin, int TClassRec::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = spin->typedValue();
            emit edited();
        });
    };
    // The total has its own handlers because it must not drop below the winners already drawn.
    connect(seTotalNum, &SpinEdit::edited, this, &ClassEditor::totalEdited);
    connect(seTotalNum, &QAbstractSpinBox::editingFinished, this, &ClassEditor::totalFinished);
    number(seScreenNum, &TClassRec::ScreenNum);
    auto choice = [this](QComboBox *box, int TClassRec::*field) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = index;
            emit edited();
        });
    };
    // The scope editor hands over the rule already in its stored form, which is saved as it is.
    connect(scope, &ScopeEditor::ruleEdited, this, [this](const QString &stored) {
        if (m_classUpdating || !selectedRec())
            return;
        FlagGuard updating(m_classUpdating);
        selectedRec()->Scope = stored;
        emit edited();
    });
    choice(cbCols, &TClassRec::Cols);
    choice(cbShowPicName, &TClassRec::showPicName);

    // The picture field only ever holds a file chosen through the picture dialog.
    connect(edtPic, &QLineEdit::textChanged, this, [this] {
        if (m_classUpdating || !selectedRec())
            return;
        FlagGuard updating(m_classUpdating);
        // Every text change, typed or set by btnPicClick, is replaced with lastPicture(); the
        // setText runs under the guard, so it doesn't fire this handler again.
        const QString picture = lastPicture();
        edtPic->setText(picture);
        selectedRec()->Pic = picture;
        emit edited();
    });
}

int ClassEditor::selectedClass() const
{
    // A current row alone is not enough: after clearSelection the row can stay current, so the
    // item must also be selected, and the row must be inside classes; otherwise -1.
    const int row = tvClass->currentRow();
    return (row >= 0 && row < m_activity.classes.size() && tvClass->currentItem() &&
            tvClass->currentItem()->isSelected())
               ? row
               : -1;
}

TClassRec *ClassEditor::selectedRec()
{
    const int p = selectedClass();
    // Points into the classes list, so it is valid only until that list changes; each handler
    // takes it fresh.
    return p >= 0 ? &m_activity.classes[p].rec : nullptr;
}

void ClassEditor::showVerticalCaption(const QString &name)
{
    lblClassName->setText(forDisplay(classlist::verticalCaption(name)));
    lblClassName->setAccessibleName(name); // read as a word, not character by character
}

void ClassEditor::showClassList(int select)
{
    {
        // The list is rebuilt and the row set without reaching tvClassChange, so the form is
        // filled exactly once afterwards.
        FlagGuard updating(m_classUpdating);
        tvClass->clear();
        for (const ClassNode &node : m_activity.classes)
            tvClass->addItem(node.text);
        if (select >= 0)
            tvClass->setCurrentRow(select);
    }
    showDrawOrder();
    tvClassChange();
}

void ClassEditor::selectClass(int position)
{
    {
        FlagGuard updating(m_classUpdating);
        if (position >= 0) {
            tvClass->setCurrentRow(position);
        } else {
            // Clearing both the current row and the selection makes selectedClass return -1, so
            // fillEditor blanks and disables the form.
            tvClass->setCurrentRow(-1);
            tvClass->clearSelection();
        }
    }
    tvClassChange();
}

void ClassEditor::tvClassChange()
{
    // Ignored while the code itself is changing rows, which otherwise would refill the form
    // halfway through.
    if (m_classUpdating)
        return;
    fillEditor();
    emit classShown();
}

void ClassEditor::fillEditor()
{
    // The fields are blanked first, so with no class selected the form shows nothing left over
    // from the last class.
    FlagGuard updating(m_classUpdating);
    edtClassname->clear();
    showVerticalCaption(QString());
    edtPrize->clear();
    edtPic->clear();
    MemoPrize->clear();
    seTotalNum->setValue(0);
    seScreenNum->setValue(0);
    cbCols->setCurrentIndex(0);
    const int p = selectedClass();
    gb->setEnabled(p >= 0);
    if (p < 0)
        return;
    const ClassNode &node = m_activity.classes[p];
    edtClassname->setText(node.text);
    showVerticalCaption(node.text);
    edtPrize->setText(node.rec.Prize);
    edtPic->setText(node.rec.Pic);
    MemoPrize->setPlainText(forDisplay(node.rec.MemoPrize));
    seTotalNum->setValue(node.rec.TotalNum);
    // Clears any red mark and tooltip left from the previous class's total.
    markTotal(false, 0);
    seScreenNum->setValue(node.rec.ScreenNum);
    cbCols->setCurrentIndex(node.rec.Cols);
    edtClassFont->setText(node.rec.ClassFont);
    edtClassNameFont->setText(node.rec.classNamefont);
    cbShowPicName->setCurrentIndex(node.rec.showPicName);
    QString list = m_activity.s.personList;
    // A relative person-list path that doesn't exist from the working folder is taken as relative
    // to the program folder.
    if (!list.isEmpty() && QFileInfo(list).isRelative() && !QFileInfo::exists(list))
        list = platform::programFolder() + list;
    scope->show(node.rec.Scope, list);
}

int ClassEditor::leastTotal() const
{
    const int p = selectedClass();
    // The floor applies only while a run is in progress and a drawnInClass callback is set;
    // otherwise any total down to the spin box minimum is accepted.
    return p >= 0 && drawnInClass && m_activity.runInProgress() ? drawnInClass(p) : 0;
}

void ClassEditor::markTotal(bool tooLow, int least)
{
    seTotalNum->setStyleSheet(tooLow ? QStringLiteral("QSpinBox { color: #c62828; }") : QString());
    seTotalNum->setToolTip(tooLow ? QStringLiteral("该奖项已抽出%1人，人数不能少于%1").arg(least) : QString());
}

void ClassEditor::totalEdited()
{
    if (m_classUpdating || !selectedRec())
        return;
    // While "50" is typed the field reads 5 for a moment: a number below the winners drawn never
    // reaches the class, so no save and no draw can take it for the class's end.
    const int least = leastTotal();
    // With 12 drawn, typing "50" first reads 5: it is marked red and not stored; at 50 the mark
    // clears and the total is saved.
    const bool tooLow = seTotalNum->typedValue() < least;
    markTotal(tooLow, least);
    if (tooLow)
        return;
    FlagGuard updating(m_classUpdating);
    selectedRec()->TotalNum = seTotalNum->typedValue();
    emit edited();
}

// Runs when editing ends: if the value is still below the floor, the spin box goes back to the
// stored total and a warning names the floor. With 12 drawn and 8 left in the field, the field
// shows the old total again.
void ClassEditor::totalFinished()
{
    TClassRec *rec = selectedRec();
    if (m_classUpdating || !rec)
        return;
    const int least = leastTotal();
    if (seTotalNum->typedValue() >= least)
        return;
    {
        FlagGuard updating(m_classUpdating);
        seTotalNum->setValue(rec->TotalNum);
    }
    markTotal(false, least);
    Dialogs::warning(window(), QString::fromUtf8(classlist::kTotalBelowDrawn).arg(least));
}

bool ClassEditor::refuseDuringRun()
{
    // Any CurClass of 0 or more counts as a run under way; callers then do nothing beyond this
    // warning.
    if (m_activity.CurClass < 0)
        return false;
    Dialogs::warning(window(), QString::fromUtf8(classlist::kInProgressWarning));
    return true;
}

void ClassEditor::btnAddClassClick()
{
    if (refuseDuringRun())
        return;
    int at = 0;
    {
        FlagGuard updating(m_classUpdating);
        // The new name is chosen from the existing names, and the position comes from the current
        // selection, which may be -1.
        const ClassNode node = classlist::newClass(classlist::newClassName(m_activity.classes));
        at = classlist::newClassPosition(selectedClass(), int(m_activity.classes.size()));
        // The model and the list get the same index, which keeps list rows and classes in step.
        m_activity.classes.insert(at, node);
        tvClass->insertItem(at, node.text);
    }
    // Outside the guard, so the new class is selected and its form is filled.
    selectClass(at);
    emit edited();
}

void ClassEditor::btnDelClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    if (!Dialogs::confirm(window(), QStringLiteral("确定要删除此奖项吗？删除后不能恢复！")))
        return;
    {
        FlagGuard updating(m_classUpdating);
        m_activity.classes.removeAt(p);
        // takeItem hands the item back to the caller, so it must be deleted here.
        delete tvClass->takeItem(p);
    }
    // classlist picks the row to select next from the deleted row and the new count, possibly -1.
    selectClass(classlist::selectionAfterDelete(p, m_activity.classes.size()));
    emit edited();
}

void ClassEditor::moveClass(int from, int to)
{
    {
        FlagGuard updating(m_classUpdating);
        // The model and the list are moved the same way, and the row set under the guard, so the
        // form keeps showing the same class without a refill.
        m_activity.classes.move(from, to);
        QListWidgetItem *item = tvClass->takeItem(from);
        tvClass->insertItem(to, item);
        tvClass->setCurrentRow(to);
    }
    emit edited();
}

void ClassEditor::btnUpClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    // The run check comes before the edge check, so during a run a click on the top class still
    // warns.
    if (p == 0)
        return;
    moveClass(p, p - 1);
}

void ClassEditor::btnDownClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    if (p == m_activity.classes.size() - 1)
        return;
    moveClass(p, p + 1);
}

void ClassEditor::btnTipsClick()
{
    const QStringList tips = {QStringLiteral("1、开奖顺序由低到高依次抽出；"),
                              QStringLiteral("2、抽奖开始后不能再增加奖项；"),
                              QStringLiteral("3、某奖项在抽完后，进入下一奖项之前，可以临时增加人数；"),
                              QStringLiteral("4、奖项中间如果需要临时增加奖项，请事先在奖项中增加一项"),
                              QStringLiteral("   中奖数为0的奖项，待需要加奖时，修改此奖项即可！")};
    // The tips are joined with '\r', the line break the dialog text uses.
    Dialogs::info(window(), QStringLiteral("小技巧"), tips.join('\r'));
}

void ClassEditor::btnPicClick()
{
    if (selectedClass() < 0) {
        Dialogs::plain(window(), QStringLiteral("请选择奖项"));
        return;
    }
    // An empty name means the dialog was cancelled; a chosen one goes through the picture field's
    // textChanged handler, which stores it.
    const QString name = openPicture();
    if (!name.isEmpty())
        edtPic->setText(name);
}

void ClassEditor::btnClassFontClick()
{
    TClassRec *rec = selectedRec();
    if (!rec) {
        Dialogs::plain(window(), QStringLiteral("请选择奖项"));
        return;
    }
    // chooseFontSpec starts from the current spec, changes it in place and returns false on
    // cancel, which leaves field and record unchanged.
    QString spec = edtClassFont->text();
    if (!chooseFontSpec(spec))
        return;
    FlagGuard updating(m_classUpdating);
    edtClassFont->setText(spec);
    rec->ClassFont = spec;
    emit edited();
}

void ClassEditor::btnClassNameFontClick()
{
    TClassRec *rec = selectedRec();
    if (!rec) {
        Dialogs::plain(window(), QStringLiteral("请选择奖项"));
        return;
    }
    // Same flow as the draw font, writing classNamefont instead.
    QString spec = edtClassNameFont->text();
    if (!chooseFontSpec(spec))
        return;
    FlagGuard updating(m_classUpdating);
    edtClassNameFont->setText(spec);
    rec->classNamefont = spec;
    emit edited();
}
