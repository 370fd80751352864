/*
 * The entrant list dialog, with three pages: generate numbers, choose a text file, or import from
 * a sheet. m_kind records which source OK takes. FormShow sets it from whether the current list
 * exists; generating, choosing a file, or loading or changing sheet lines moves it. Switching tabs
 * alone leaves it as it is. btnOKClick either keeps the chosen path, or writes the generated or
 * imported text to the activity's generated list path and writes or removes the columns file
 * beside it. After offering to drop repeats it accepts, and choose hands back m_resultPath.
 * Generation runs in steps on the GUI thread, and m_generating makes the other handlers return at
 * once.
 */
#include "config/TfrmPersonList.h"

#include "activity/Activity.h"
#include "config/LinesBox.h"
#include "config/SheetImportPage.h"
#include "entrants/Duplicates.h"
#include "entrants/ListColumns.h"
#include "entrants/PersonList.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Line breaks in these texts are written as '\r'; shownText turns them into '\n' for labels.
const char *const kHintText = "(文件格式要求：每行一个抽奖人，可以是号码，也可以是姓名或其他信息)\r"
                              "(抽奖进行中请不要改变抽奖名单。以免发生错乱)";
const char *const kFileFilter = "文本文件(*.txt)|*.txt";
// Shown by entrantListCommand when the activity's CurClass is 0 or more; the dialog is not opened
// then.
const char *const kBusyListText = "抽奖进行中，如果要修改抽奖名单\r请先点\"清除当前抽奖\"中止当前正在进行的抽奖，"
                                  "抽奖名单修改后将重新开奖。";
// Lines per step of a generation: small enough that the window answers between steps.
constexpr qint64 kChunkLines = 5000;

QString shownText(const char *text)
{
    return QString::fromUtf8(text).replace('\r', '\n');
}

// A plain QSpinBox with range 0..max: the generator's bounds use INT_MAX, the digit count uses 20.
QSpinBox *spinEdit(QWidget *parent, const char *name, int max, int value)
{
    auto *se = new QSpinBox(parent);
    se->setObjectName(name);
    se->setRange(0, max);
    se->setValue(value);
    se->setMinimumWidth(130);
    return se;
}

// The buddy lets the label's shortcut focus the field, and the field takes the label text as its
// accessible name.
QLabel *labelFor(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    auto *lbl = new QLabel(QString::fromUtf8(text), parent);
    lbl->setObjectName(name);
    lbl->setBuddy(buddy);
    buddy->setAccessibleName(lbl->text());
    return lbl;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setAccessibleName(b->text());
    // Enter in a spin edit must not close the dialog.
    b->setAutoDefault(false);
    return b;
}

// A stored list path may be relative to the program folder.
QString resolvedFile(const QString &path)
{
    // Tried as given first, then inside the program folder. The result is empty when neither names
    // an existing file, so a folder or a missing file counts as no list.
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile())
        return path;
    const QString inFolder = platform::programFolder() + path;
    return QFileInfo(inFolder).isFile() ? inFolder : QString();
}

} // namespace

TfrmPersonList::TfrmPersonList(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmPersonList");
    setWindowTitle(QStringLiteral("抽奖号码选择"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");

    // Page "生成号码": the generator and the editable box of generated lines.
    tsGenerate = new QWidget(pcMain);
    tsGenerate->setObjectName("tsGenerate");
    seMin = spinEdit(tsGenerate, "seMin", INT_MAX, 10);
    seMax = spinEdit(tsGenerate, "seMax", INT_MAX, 300);
    se1 = spinEdit(tsGenerate, "se1", 20, 0);
    btnGenerate = button(tsGenerate, "btnGenerate", "生成");
    pbGenerate = new QProgressBar(tsGenerate);
    pbGenerate->setObjectName("pbGenerate");
    pbGenerate->setAccessibleName(QStringLiteral("生成进度"));
    pbGenerate->setRange(0, 1000);
    pbGenerate->setTextVisible(false);
    btnStop = button(tsGenerate, "btnStop", "停止");
    memNumbers = new config::LinesBox(tsGenerate);
    memNumbers->setObjectName("memNumbers");
    // The box, its view and its editor all get the name, so whichever part has focus is announced
    // the same way.
    for (QWidget *w : {static_cast<QWidget *>(memNumbers), static_cast<QWidget *>(memNumbers->view),
                       static_cast<QWidget *>(memNumbers->editor)})
        w->setAccessibleName(QStringLiteral("生成的号码"));

    auto *grid = new QGridLayout;
    grid->addWidget(labelFor(tsGenerate, "lblMin", "号码最小：", seMin), 0, 0);
    grid->addWidget(seMin, 0, 1);
    grid->addWidget(labelFor(tsGenerate, "lblMax", "号码最大：", seMax), 1, 0);
    grid->addWidget(seMax, 1, 1);
    grid->addWidget(labelFor(tsGenerate, "lbl1", "号码位数（前补0）：", se1), 2, 0);
    grid->addWidget(se1, 2, 1);
    grid->addWidget(btnGenerate, 2, 2);
    // Progress and its stop button take the free space beside the inputs while numbers come,
    // so the page does not keep an empty row for them the rest of the time.
    grid->addWidget(pbGenerate, 0, 2, 1, 2);
    grid->addWidget(btnStop, 1, 2);
    grid->setColumnStretch(3, 1);
    auto *genLayout = new QVBoxLayout(tsGenerate);
    genLayout->addLayout(grid);
    genLayout->addWidget(memNumbers, 1);
    // Hidden until setGenerating shows them for a long generation.
    pbGenerate->hide();
    btnStop->hide();

    // Page "选择号码文件": the chosen file, the format hint and a grey preview.
    tsFile = new QWidget(pcMain);
    tsFile->setObjectName("tsFile");
    edtFile = new QLineEdit(tsFile);
    edtFile->setObjectName("edtFile");
    edtFile->setReadOnly(true);
    edtFile->installEventFilter(this);
    btnFile = new QToolButton(tsFile);
    btnFile->setObjectName("btnFile");
    btnFile->setText(QStringLiteral("..."));
    btnFile->setToolTip(QStringLiteral("导入或者生成抽奖号码"));
    btnFile->setAccessibleName(btnFile->toolTip());
    lblHint = new QLabel(shownText(kHintText), tsFile);
    lblHint->setObjectName("lblHint");
    lblHint->setWordWrap(true);
    memPreview = new QPlainTextEdit(tsFile);
    memPreview->setObjectName("memPreview");
    memPreview->setAccessibleName(QStringLiteral("文件内容"));
    memPreview->setReadOnly(true);
    memPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette grey = memPreview->palette();
    grey.setColor(QPalette::Base, QColor(0xd4, 0xd0, 0xc8));
    memPreview->setPalette(grey);
    lblPreviewInfo = new QLabel(tsFile);
    lblPreviewInfo->setObjectName("lblPreviewInfo");
    lblPreviewInfo->setWordWrap(true);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(labelFor(tsFile, "lblFile", "选择文件：", edtFile));
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnFile);
    auto *fileLayout = new QVBoxLayout(tsFile);
    fileLayout->addLayout(fileRow);
    fileLayout->addWidget(lblHint);
    fileLayout->addWidget(memPreview, 1);
    fileLayout->addWidget(lblPreviewInfo);

    pcMain->addTab(tsGenerate, QStringLiteral("生成号码"));
    pcMain->addTab(tsFile, QStringLiteral("选择号码文件"));
    tsSheet = new SheetImportPage(pcMain);
    pcMain->addTab(tsSheet, QStringLiteral("从表格导入"));

    btnOK = button(this, "btnOK", "确定");
    btnCancel = button(this, "btnCancel", "取消");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);
    setFixedSize(480, 520);

    connect(btnGenerate, &QPushButton::clicked, this, &TfrmPersonList::btnGenerateClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmPersonList::btnStopClick);
    connect(btnFile, &QToolButton::clicked, this, &TfrmPersonList::btnFileClick);
    // The sheet page only asks; btnSheetClick opens the file dialog and calls the page's load.
    connect(tsSheet, &SheetImportPage::chooseRequested, this, &TfrmPersonList::btnSheetClick);
    // Any later change of columns or header choice on a loaded sheet makes the import the result
    // again, even after another page was used.
    connect(tsSheet, &SheetImportPage::linesChanged, this, [this] {
        if (tsSheet->loaded())
            m_kind = ResultKind::Imported;
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmPersonList::btnOKClick);
    // Cancel goes through the overridden reject, which also stops a running generation.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPersonList::reject);
}

bool TfrmPersonList::choose(QWidget *mainWindow, int activityId, const QString &currentPath, QString *newPath)
{
    // Set before FormShow and kept for btnOKClick, which names the written list after it. On
    // cancel, *newPath is not touched; newPath may be null.
    m_activityId = activityId;
    FormShow(currentPath);
    if (mainWindow)
        move(mainWindow->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    if (Dialogs::execModal(this) != QDialog::Accepted)
        return false;
    if (newPath)
        *newPath = m_resultPath;
    return true;
}

bool TfrmPersonList::entrantListCommand(QWidget *mainWindow, ActivityModel &activity)
{
    // Refused while CurClass is 0 or more; otherwise the chosen path is only assigned to
    // activity.s.personList.
    if (activity.CurClass >= 0) {
        Dialogs::warning(mainWindow, QString::fromUtf8(kBusyListText));
        return false;
    }
    QString path;
    if (!choose(mainWindow, activity.id, activity.s.personList, &path))
        return false;
    activity.s.personList = path;
    return true;
}

void TfrmPersonList::FormShow(const QString &currentPath)
{
    // Each showing starts from scratch: the previous result, generated lines, preview and sheet
    // are cleared, and the dialog opens on the file page.
    m_resultPath.clear();
    edtFile->setText(currentPath);
    memNumbers->clear();
    memPreview->clear();
    lblPreviewInfo->clear();
    tsSheet->reset();
    pcMain->setCurrentWidget(tsFile);
    const QString file = resolvedFile(currentPath);
    // With no existing list, the result defaults to the generate page's lines.
    if (file.isEmpty()) {
        m_kind = ResultKind::Generated;
        return;
    }
    // The list exists: it stays the result even when it cannot be shown.
    m_kind = ResultKind::ChosenFile;
    QString error;
    if (!loadPreview(file, &error))
        lblPreviewInfo->setText(error.replace('\r', '\n'));
}

bool TfrmPersonList::loadPreview(const QString &path, QString *error)
{
    personlist::FilePreview preview;
    // The wait cursor is restored before either return, whether or not the read succeeded.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counting the lines of a huge file takes a while: keep painting, take no input meanwhile.
    const bool ok = personlist::readPreview(
        path, &preview, error, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    QApplication::restoreOverrideCursor();
    if (!ok)
        return false;
    memPreview->setPlainText(preview.text);
    // When the preview is incomplete, only shownLines of the lineCount lines are in the box, and
    // the label says so.
    if (preview.complete)
        lblPreviewInfo->setText(QStringLiteral("共%1行").arg(preview.lineCount));
    else
        lblPreviewInfo->setText(
            QStringLiteral("共%1行，这里只显示前%2行").arg(preview.lineCount).arg(preview.shownLines));
    return true;
}

void TfrmPersonList::setGenerating(bool on)
{
    m_generating = on;
    // While the numbers come, the only actions are stopping and cancelling: anything else would
    // race with the result the generation sets at its end.
    const QList<QWidget *> locked = {seMin, seMax, se1, btnGenerate, btnOK, memNumbers, pcMain->tabBar()};
    for (QWidget *w : locked)
        w->setEnabled(!on);
    pbGenerate->setVisible(on);
    btnStop->setVisible(on);
    // Reset both when a generation starts and when it ends.
    pbGenerate->setValue(0);
}

void TfrmPersonList::btnGenerateClick()
{
    if (m_generating)
        return;
    const qint64 min = seMin->value();
    const qint64 max = seMax->value();
    const int width = se1->value();
    QString refusal;
    // The size is checked before anything is cleared, so a refused size keeps the lines already
    // generated.
    if (!personlist::checkGenerationSize(min, max, width, personlist::availableMemory(), &refusal)) {
        Dialogs::message(this, QStringLiteral("提示"), refusal, Dialogs::Icon::Information);
        return;
    }

    memNumbers->clear();
    personlist::NumberGenerator gen(min, max, width);
    // Only a total above kChunkLines shows the progress bar and locks the controls; a smaller list
    // is produced with no event processing in between.
    const bool showProgress = gen.total() > quint64(kChunkLines);
    // Cleared before the loop, so an earlier stop does not cut this generation short.
    m_stopRequested = false;
    if (showProgress)
        setGenerating(true);
    QString chunk;
    while (!gen.atEnd() && !m_stopRequested) {
        chunk.clear();
        gen.appendLines(chunk, kChunkLines);
        memNumbers->appendText(chunk);
        if (showProgress) {
            // Progress is counted per thousand in 64-bit arithmetic: 12000 of 48000 produced gives
            // 250.
            pbGenerate->setValue(int(gen.produced() * 1000 / gen.total()));
            // Lets Stop or Cancel set m_stopRequested between steps; everything else is disabled
            // by setGenerating.
            QCoreApplication::processEvents();
        }
    }
    if (m_stopRequested) {
        // A stopped generation leaves no half list behind, and the result stays what it was.
        memNumbers->clear();
    } else {
        m_kind = ResultKind::Generated;
        memNumbers->scrollToTop();
    }
    if (showProgress)
        setGenerating(false);
}

void TfrmPersonList::btnStopClick()
{
    m_stopRequested = true;
}

void TfrmPersonList::btnFileClick()
{
    if (m_generating)
        return;
    const QString current = resolvedFile(edtFile->text());
    // The file dialog opens in the current list's folder, or in the program folder when there is
    // no list.
    const QString dir = current.isEmpty() ? platform::programFolder() : QFileInfo(current).absolutePath();
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), dir, QString::fromUtf8(kFileFilter));
    if (name.isEmpty())
        return;
    // A file that cannot be read changes nothing: the preview is replaced only after a good read.
    QString error;
    if (!loadPreview(name, &error)) {
        Dialogs::message(this, QStringLiteral("提示"), error, Dialogs::Icon::Information);
        return;
    }
    edtFile->setText(name);
    m_kind = ResultKind::ChosenFile;
}

void TfrmPersonList::btnSheetClick()
{
    if (m_generating)
        return;
    // The sheet dialog always opens in the program folder.
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), platform::programFolder(),
                                               sheetimport::fileFilter());
    if (name.isEmpty())
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = tsSheet->load(name, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Dialogs::message(this, QStringLiteral("提示"), error, Dialogs::Icon::Information);
        return;
    }
    // load has already emitted linesChanged, which set the same kind; this makes it explicit.
    m_kind = ResultKind::Imported;
}

// Returns false only when a removal was attempted and failed. Declining, an unreadable file or no
// repeats all return true, so OK goes on.
bool TfrmPersonList::offerRepeatRemoval(const QString &path, bool justWritten)
{
    duplicates::Report report;
    QString error;
    const auto paint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool checked = duplicates::checkFile(path, &report, &error, paint);
    QApplication::restoreOverrideCursor();
    // A list that cannot be read is reported where it is used; here only repeats are news.
    if (!checked || !report.any())
        return true;
    if (!Dialogs::confirm(this, duplicates::question(report)))
        return true;
    // A list this dialog has just written needs no copy; a chosen file is the organiser's, and
    // its bytes as they were are kept beside it.
    const bool own = justWritten;
    QString kept;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool removed = own ? duplicates::removeRepeats(path, nullptr, &error, paint)
                             : personlist::removeRepeatsKeepingOriginal(path, &kept, &error, paint);
    QApplication::restoreOverrideCursor();
    if (!removed) {
        Dialogs::message(this, QStringLiteral("提示"), error, Dialogs::Icon::Information);
        return false;
    }
    if (!own)
        Dialogs::info(this, QStringLiteral("提示"),
                      QStringLiteral("重复的行已从抽奖名单中删除。\r原来的文件保存在：") +
                          QDir::toNativeSeparators(kept));
    return true;
}

void TfrmPersonList::btnOKClick()
{
    if (m_generating)
        return;
    if (m_kind == ResultKind::ChosenFile) {
        // The checks use the resolved file, but the result is the field's text as stored, which
        // may be relative to the program folder.
        const QString file = resolvedFile(edtFile->text());
        // An activity may name a spreadsheet from before this check: it is not taken as a list.
        const QString notText = file.isEmpty() ? QString() : personlist::notTextRefusal(file);
        if (!notText.isEmpty()) {
            Dialogs::message(this, QStringLiteral("提示"), notText, Dialogs::Icon::Information);
            return;
        }
        // A path that resolves to no file skips both checks and is still kept.
        if (!file.isEmpty() && !offerRepeatRemoval(file, false))
            return;
        m_resultPath = edtFile->text();
        accept();
        return;
    }
    QString text;
    if (m_kind == ResultKind::Imported) {
        if (tsSheet->lines().isEmpty()) {
            Dialogs::message(this, QStringLiteral("提示"), QStringLiteral("所选的列中没有任何名单，请选择其他列。"),
                             Dialogs::Icon::Information);
            return;
        }
        text = tsSheet->lines().join('\n');
    } else {
        text = memNumbers->toPlainText();
    }
    // Generated and imported lines go to the same path for the activity.
    const QString path = personlist::generatedListPath(m_activityId);
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool written = personlist::writeEntrantList(path, text, &error);
    QApplication::restoreOverrideCursor();
    // The sheet's other columns go beside the list for the prizes' rules; a list of numbers
    // must not be read with the columns of an earlier import.
    if (written && m_kind == ResultKind::Imported)
        written = listcolumns::write(path, tsSheet->columns(), &error);
    else if (written && !listcolumns::removeFor(path)) {
        // Failing to remove the old columns file counts as a failed write, so the dialog stays
        // open.
        error = QStringLiteral("无法删除旧名单的表格列：%1").arg(QDir::toNativeSeparators(listcolumns::pathFor(path)));
        written = false;
    }
    if (!written) {
        // The dialog stays open so the lines are not lost; Cancel still leaves everything as it was.
        Dialogs::message(this, QStringLiteral("提示"), error, Dialogs::Icon::Information);
        return;
    }
    // Offered after writing, so the check reads the file as written; a failed removal keeps the
    // dialog open over the written file.
    if (!offerRepeatRemoval(path, true))
        return;
    m_resultPath = path;
    accept();
}

void TfrmPersonList::reject()
{
    // The flag makes a generation loop, running inside processEvents, stop after its current step
    // and clear its lines.
    m_stopRequested = true;
    QDialog::reject();
}

bool TfrmPersonList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFile && event->type() == QEvent::MouseButtonDblClick) {
        btnFileClick();
        // Consumed, so the read-only field does not also handle the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
