/*
 * Edits one class's eligibility rule, which is either the whole list, a column with ticked values,
 * a separate list file or the checked-in entrants, and shows how many entrants the rule leaves.
 * show() loads a stored rule into the controls and reads the class's entrant list only when the
 * rule needs it. Each edit by the operator then recounts and emits ruleEdited with the rule's
 * stored form. m_filling is set while the code itself fills controls, so their change signals do
 * not count as edits. The list is cached by path, modification time and size.
 */
#include "config/ScopeEditor.h"

#include "platform/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

using entrants::EligibilityRule;
using Kind = EligibilityRule::Kind;

namespace
{

// Sets the flag for its scope and sets it false on leaving, whatever it held before, so a Flag
// nested in another ends the outer one's effect at its own end.
struct Flag {
    bool &f;
    explicit Flag(bool &flag) : f(flag) { f = true; }
    ~Flag() { f = false; }
};

} // namespace

ScopeEditor::ScopeEditor(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    cbScope = new QComboBox(this);
    cbScope->setObjectName("cbScope");
    // The entries follow the order of Kind: the index is cast to Kind and back in show(),
    // showControls() and rule().
    cbScope->addItems({QStringLiteral("全部名单"), QStringLiteral("某列是其中之一"),
                       QStringLiteral("某列不是其中任何一个"), QStringLiteral("单独的名单文件"),
                       QStringLiteral("仅已签到")});
    cbScopeColumn = new QComboBox(this);
    cbScopeColumn->setObjectName("cbScopeColumn");
    edtScopeFile = new QLineEdit(this);
    edtScopeFile->setObjectName("edtScopeFile");
    edtScopeFile->setReadOnly(true);
    btnScopeFile = new QToolButton(this);
    btnScopeFile->setObjectName("btnScopeFile");
    btnScopeFile->setText(QStringLiteral("…"));
    btnScopeFile->setToolTip(QStringLiteral("选择本奖项的名单文件（每行须是抽奖名单中的一行）"));
    btnScopeValues = new QToolButton(this);
    btnScopeValues->setObjectName("btnScopeValues");
    btnScopeValues->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnScopeValues->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The values open below their button, so the row stays one line high in the editor.
    lstScopeValues = new QListWidget(this);
    lstScopeValues->setObjectName("lstScopeValues");
    // As a popup the list is a window of its own, placed by the button's click handler and closed
    // by a click outside it.
    lstScopeValues->setWindowFlags(Qt::Popup);
    lblScopeCount = new QLabel(this);
    lblScopeCount->setObjectName("lblScopeCount");
    lblScopeCount->setWordWrap(true);
    grid->addWidget(cbScope, 0, 0);
    grid->addWidget(cbScopeColumn, 0, 1);
    grid->addWidget(btnScopeValues, 0, 2);
    grid->addWidget(edtScopeFile, 0, 3);
    grid->addWidget(btnScopeFile, 0, 4);
    grid->addWidget(lblScopeCount, 1, 0, 1, 5);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    connect(cbScope, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        // A class shown without a rule has no columns filled; choosing a kind now reads the list,
        // fills the columns with the first one selected, and lists its values unticked.
        if (!m_columnsShown) {
            loadList(m_wantedPath);
            fillColumns(QString());
            fillValues({});
        }
        showControls();
        changed();
    });
    connect(cbScopeColumn, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        // Values belong to a column, so a new column starts with none ticked.
        fillValues({});
        changed();
    });
    connect(lstScopeValues, &QListWidget::itemChanged, this, [this] {
        if (m_filling)
            return;
        showValuesCaption();
        changed();
    });
    connect(btnScopeValues, &QToolButton::clicked, this, [this] {
        // At least 200 pixels wide and 240 high, with its top-left corner at the button's
        // bottom-left in screen coordinates.
        lstScopeValues->resize(qMax(btnScopeValues->width(), 200), 240);
        lstScopeValues->move(btnScopeValues->mapToGlobal(QPoint(0, btnScopeValues->height())));
        lstScopeValues->show();
    });
    connect(btnScopeFile, &QToolButton::clicked, this, &ScopeEditor::chooseFile);
    showControls();
}

void ScopeEditor::loadList(const QString &listPath)
{
    // Read again only when the list changed: the editor shows a class at every click.
    const QFileInfo info(listPath);
    if (listPath == m_listPath && info.lastModified() == m_listTime && info.size() == m_listSize)
        return;
    m_listPath = listPath;
    m_listTime = info.lastModified();
    m_listSize = info.size();
    m_list.clear();
    // An empty path leaves the list empty; nothing is read.
    if (!listPath.isEmpty())
        m_list.loadKeepingFile(listPath);
}

void ScopeEditor::show(const QString &stored, const QString &listPath)
{
    const EligibilityRule r = EligibilityRule::fromStored(stored);
    m_wantedPath = listPath;
    // A class drawn from the whole list needs nothing read: a long list is read only when a
    // class has a rule or the operator gives it one.
    m_columnsShown = !r.isWhole();
    if (m_columnsShown)
        loadList(listPath);
    {
        // Keeps the combo's handler from treating the loaded rule as an edit; fillColumns() sets
        // its own Flag, which clears m_filling when it returns, so nothing after it here would be
        // guarded.
        Flag filling(m_filling);
        cbScope->setCurrentIndex(int(r.kind));
        edtScopeFile->setText(QDir::toNativeSeparators(r.subList));
        if (m_columnsShown)
            fillColumns(r.column);
        else
            cbScopeColumn->clear();
    }
    // fillValues() reads the column just selected, so it has to follow fillColumns(); it guards
    // itself with its own Flag.
    if (m_columnsShown)
        fillValues(r.values);
    else
        lstScopeValues->clear();
    showControls();
    showCount();
}

void ScopeEditor::fillColumns(const QString &column)
{
    Flag filling(m_filling);
    m_columnsShown = true;
    cbScopeColumn->clear();
    QStringList columns = entrants::ruleColumns(m_list, m_listPath);
    // A rule on a column the list no longer has still shows what it says.
    if (!column.isEmpty() && !columns.contains(column))
        columns.prepend(column);
    cbScopeColumn->addItems(columns);
    // With an empty `column`, indexOf gives -1 and the first column is selected.
    cbScopeColumn->setCurrentIndex(qMax(0, int(columns.indexOf(column))));
}

void ScopeEditor::fillValues(const QStringList &ticked)
{
    Flag filling(m_filling);
    lstScopeValues->clear();
    QStringList values = entrants::columnValues(m_list, m_listPath, cbScopeColumn->currentText());
    // The cap applies before the ticked values are added, so a ticked value beyond it is still
    // listed and ticked. Each missing one is put in front, which reverses them: ticked a and b,
    // both missing, give b, a, then the rest.
    if (values.size() > kMaxValues)
        values = values.mid(0, kMaxValues);
    for (const QString &v : ticked) {
        if (!values.contains(v))
            values.prepend(v);
    }
    for (const QString &v : values) {
        // An empty value is shown as （空） but kept empty in UserRole, which rule() reads back.
        auto *item = new QListWidgetItem(v.isEmpty() ? QStringLiteral("（空）") : v, lstScopeValues);
        item->setData(Qt::UserRole, v);
        // Checkable but not selectable, so a click only changes the tick and raises itemChanged.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    showValuesCaption();
}

void ScopeEditor::showValuesCaption()
{
    QStringList ticked;
    for (int i = 0; i < lstScopeValues->count(); ++i) {
        if (lstScopeValues->item(i)->checkState() == Qt::Checked)
            ticked << lstScopeValues->item(i)->text();
    }
    const QString text = ticked.isEmpty() ? QStringLiteral("选择值…") : ticked.join(QStringLiteral("、"));
    // Elided to 220 pixels so the button stays one line; the tooltip keeps the whole text.
    btnScopeValues->setText(btnScopeValues->fontMetrics().elidedText(text, Qt::ElideRight, 220) + QStringLiteral(" ▾"));
    btnScopeValues->setToolTip(text);
}

void ScopeEditor::showControls()
{
    const auto kind = Kind(cbScope->currentIndex());
    const bool column = kind == Kind::ColumnIn || kind == Kind::ColumnNotIn;
    cbScopeColumn->setVisible(column);
    btnScopeValues->setVisible(column);
    edtScopeFile->setVisible(kind == Kind::SubList);
    btnScopeFile->setVisible(kind == Kind::SubList);
}

EligibilityRule ScopeEditor::rule() const
{
    EligibilityRule r;
    // An emptied combo gives -1, taken here as the first kind.
    r.kind = Kind(qMax(0, cbScope->currentIndex()));
    if (r.kind == Kind::ColumnIn || r.kind == Kind::ColumnNotIn) {
        r.column = cbScopeColumn->currentText();
        for (int i = 0; i < lstScopeValues->count(); ++i) {
            // Values come from UserRole, not from the shown text.
            if (lstScopeValues->item(i)->checkState() == Qt::Checked)
                r.values << lstScopeValues->item(i)->data(Qt::UserRole).toString();
        }
    } else if (r.kind == Kind::SubList) {
        // Kept with forward slashes, though it is shown with the platform's own separators.
        r.subList = QDir::fromNativeSeparators(edtScopeFile->text());
    }
    return r;
}

void ScopeEditor::showCount()
{
    const EligibilityRule r = rule();
    // A whole-list rule gets a fixed text and causes no reading.
    if (r.isWhole()) {
        lblScopeCount->setText(QStringLiteral("本奖项从全部名单中抽取"));
        return;
    }
    // Reading waits until here, so the list is loaded the first time a rule needs counting.
    loadList(m_wantedPath);
    entrants::Eligibility e;
    if (r.kind == Kind::CheckedIn) {
        QString why;
        // Without a presentSet callback the check-in file counts as absent; its reason replaces
        // the error only when the callback gave one.
        const entrants::RuleFile present = presentSet ? presentSet(&why) : entrants::RuleFile();
        e = entrants::evaluate(r, m_list, present);
        if (!present.present && !why.isEmpty())
            e.error = why;
    } else {
        e = entrants::evaluate(r, m_list, m_listPath);
    }
    QString text = entrants::countText(r, e);
    // At most five unmatched lines are named, followed by … when there are more; with 7 unmatched
    // the text gives 7 and names the first five.
    if (!e.unmatched.isEmpty())
        text += QStringLiteral("\n名单文件中有 %1 行不在抽奖名单中：%2")
                    .arg(e.unmatched.size())
                    .arg(e.unmatched.mid(0, 5).join(QStringLiteral("、")) +
                         (e.unmatched.size() > 5 ? QStringLiteral("…") : QString()));
    lblScopeCount->setText(text);
}

void ScopeEditor::changed()
{
    showCount();
    // The count is redone first, so the label is up to date by the time ruleEdited reaches its
    // receivers.
    emit ruleEdited(rule().stored());
}

void ScopeEditor::chooseFile()
{
    const QString file = Dialogs::openFileName(this, QStringLiteral("选择本奖项的名单文件"), QString(),
                                               QStringLiteral("文本文件(*.txt)|*.txt"));
    // An empty name leaves the rule and the count as they were.
    if (file.isEmpty())
        return;
    edtScopeFile->setText(QDir::toNativeSeparators(file));
    changed();
}
