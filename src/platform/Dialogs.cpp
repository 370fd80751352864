/*
 * Puts up the program's message boxes and Qt's file, font, colour, print and choice dialogs, using
 * Qt's own widgets rather than the desktop's. A process-wide script switches every call into a
 * test mode. In that mode each call appends a record of what would have been shown, takes its
 * answer from a first-in-first-out queue that tests fill beforehand, and falls back to a fixed
 * answer when that queue is empty. Event filters give two kinds of box their own key handling, and
 * a local event loop waits on non-modal windows.
 */
#include "platform/Dialogs.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QQueue>
#include <QTreeView>

namespace {

// One queued answer for chooseFont; when accepted is false, the caller's font and colour stay as
// they were.
struct FontAnswer {
    QFont font;
    QColor color;
    bool accepted;
};

struct FileAnswer {
    QString name; // empty = cancelled
    int filterIndex = 0;
};

// Test-mode state, all reset together by setScripted. Each queue is consumed front first, one
// entry per dialog call of its kind. shown collects every call in order, whether or not an answer
// was queued for it.
struct Script {
    bool on = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<FileAnswer> fileNames;
    QQueue<FontAnswer> fonts;
    std::function<int(QDialog *)> modal;
    QQueue<int> choices;
    bool printerInstalled = true;
    QList<Dialogs::Shown> shown;
};

// A function-local static, so the script exists from the first dialog call without any set-up
// call.
Script &script()
{
    static Script s;
    return s;
}

// None, and any value outside the enum, gives a box without an icon.
QMessageBox::Icon qtIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    case Dialogs::Icon::Question: return QMessageBox::Question;
    case Dialogs::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The answer of a scripted box when no answer is queued. It walks single bits upward from
// FirstButton, so the lowest-valued button in the set wins, and an empty set gives Ok.
QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (buttons & b)
            return QMessageBox::StandardButton(b);
    }
    return QMessageBox::Ok;
}

} // namespace

// Scripted, the box is only recorded and answers from the answer queue, or else with its first
// button; otherwise it runs modally and returns the button pressed.
QMessageBox::StandardButton Dialogs::message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                             QMessageBox::StandardButtons buttons)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"message", caption, icon, buttons, text});
        if (!s.answers.isEmpty())
            return s.answers.dequeue();
        return firstButton(buttons);
    }
    QString shownText = text;
    // \r\n is replaced first, so a Windows line end becomes one line break and not two:
    // "a\r\nb\rc" becomes "a\nb\nc".
    shownText.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(qtIcon(icon), caption, shownText, buttons, parent);
    // Plain text, so characters that look like markup in the message are shown as typed and not
    // read as rich text.
    box.setTextFormat(Qt::PlainText);
    // A Windows message box without a caption shows the application title.
    if (caption.isEmpty())
        box.setWindowTitle(platform::applicationTitle());
    return QMessageBox::StandardButton(box.exec());
}

namespace {

// Makes PageUp and PageDown answer a box with Ok. It is installed on the box and on each of its
// child widgets.
class PageKeysPressOk : public QObject {
public:
    explicit PageKeysPressOk(QMessageBox *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() != Qt::Key_PageUp && k->key() != Qt::Key_PageDown)
            return false;
        // A key held down sends auto-repeats, and these click nothing, so only the first press
        // answers. Every page-key press, repeated or not, is consumed, so no child scrolls or
        // moves focus on it.
        if (!k->isAutoRepeat()) {
            if (QAbstractButton *ok = m_box->button(QMessageBox::Ok))
                ok->click();
        }
        return true;
    }

private:
    QMessageBox *m_box;
};

} // namespace

// A box with only an Ok button, which the page keys also close. Scripted, it is recorded and
// answered as an ordinary message.
QMessageBox::StandardButton Dialogs::remoteMessage(QWidget *parent, const QString &caption, const QString &text,
                                                   Icon icon)
{
    Script &s = script();
    if (s.on)
        return message(parent, caption, text, icon);
    QString shownText = text;
    shownText.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(qtIcon(icon), caption, shownText, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // Here a missing caption falls back to Qt's application display name, not to
    // platform::applicationTitle().
    if (caption.isEmpty())
        box.setWindowTitle(QApplication::applicationDisplayName());
    // The keys reach the box's focused button first: watch every child.
    auto *filter = new PageKeysPressOk(&box);
    box.installEventFilter(filter);
    for (QWidget *w : box.findChildren<QWidget *>())
        w->installEventFilter(filter);
    return QMessageBox::StandardButton(box.exec());
}

namespace
{

// Enter, Space and the page keys neither answer nor move anything in the box; the first of them
// shows why. Both press and release are taken: a button clicks on Space's release.
class StartKeysAnswerNothing : public QObject
{
public:
    explicit StartKeysAnswerNothing(QMessageBox *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            break;
        default:
            return false;
        }
        // Only a press adds the hint, and only while the informative text is empty, so later keys
        // leave the text as it is. The matching releases are consumed without effect.
        if (e->type() == QEvent::KeyPress && m_box->informativeText().isEmpty())
            m_box->setInformativeText(QString::fromUtf8(Dialogs::kKeysDoNotAnswer));
        return true;
    }

private:
    QMessageBox *m_box;
};

} // namespace

// A Yes/No question in which Escape or closing the box answers No and the Enter, Space and page
// keys answer nothing. It returns true only for Yes.
bool Dialogs::carefulConfirm(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    Script &s = script();
    if (s.on) {
        s.shown.append({"message", caption, icon, buttons, text, QMessageBox::No});
        // Scripted, an empty answer queue, or any queued answer but Yes, counts as No. The queue
        // is dequeued only when it holds something.
        return !s.answers.isEmpty() && s.answers.dequeue() == QMessageBox::Yes;
    }
    QString shownText = text;
    shownText.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(qtIcon(icon), caption, shownText, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (caption.isEmpty())
        box.setWindowTitle(platform::applicationTitle());
    // No is both the default and the escape button, so the box starts on No and closing it gives
    // No.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    auto *filter = new StartKeysAnswerNothing(&box);
    box.installEventFilter(filter);
    for (QWidget *w : box.findChildren<QWidget *>())
        w->installEventFilter(filter);
    return box.exec() == QMessageBox::Yes;
}

// Turns the program's filter string, descriptions and patterns alternating between '|', into Qt's
// form: "Text|*.txt;*.ini|All|*.*" gives "Text (*.txt *.ini);;All (*.*)". A trailing description
// without patterns is dropped, and an empty string gives an empty filter.
QString Dialogs::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(";;");
}

namespace {

// Qt's file list writes sizes and dates in the system's locale, whatever the program's language:
// under LANG=C a Chinese dialog would show "13 Dec". Shown here in the default locale, Chinese.
class FileColumnsInChinese : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces only the display text of the size and date-modified columns, and only over a
    // QFileSystemModel source. Other roles, columns and source models pass through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1: // size; folders have none
            // A folder falls through to the source model's own text for this column.
            if (!files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            break;
        case 3: // date modified
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's own dialogs, so they speak Chinese like the rest of the program whatever desktop they run
// on, with each filter shown as the program words it: Qt needs the patterns in the filter, the
// user sees only the description.
void prepareFileDialog(QFileDialog &dlg, const QString &filter)
{
    // Qt's widget dialog rather than the desktop's, so its texts come from Qt's translations and
    // the proxy model set below takes effect.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    // SkipEmptyParts turns an empty filter into no name filters at all, rather than one empty
    // filter.
    dlg.setNameFilters(Dialogs::qtFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    dlg.setProxyModel(new FileColumnsInChinese(&dlg));
    // Room for a whole date in the detail view: Qt sizes the column for its own shorter form.
    dlg.resize(dlg.sizeHint().expandedTo(QSize(760, 460)));
    if (auto *view = dlg.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // A date with a two-digit month, day, hour and minute sets the column's width, with 24
        // pixels of padding.
        const QString longest = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
        view->header()->resizeSection(3, view->fontMetrics().horizontalAdvance(longest) + 24);
        // And for a type such as "纯文本文档" or "PNG 图像".
        view->header()->resizeSection(2, view->fontMetrics().horizontalAdvance(QString(6, u'文')) + 16);
    }
}

} // namespace

// Scripted, returns the next queued name, or an empty string (a cancel) when none is queued.
// Otherwise only an existing file can be picked, and cancelling gives an empty string.
QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"open", caption, Icon::None, {}, filter});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue().name;
    }
    QFileDialog dlg(parent, caption, dir);
    prepareFileDialog(dlg, filter);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              const QString &defaultSuffix, int *filterIndex)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"save", caption, Icon::None, {}, filter});
        // An empty queue answers as a cancel: an empty name and filter index 0.
        const FileAnswer a = s.fileNames.isEmpty() ? FileAnswer() : s.fileNames.dequeue();
        if (filterIndex)
            *filterIndex = a.filterIndex;
        return a.name;
    }
    QFileDialog dlg(parent, caption, dir);
    prepareFileDialog(dlg, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Overwriting is the caller's decision.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    if (filterIndex) {
        // Qt names the chosen filter as shown, that is the description alone.
        const QString selected = dlg.selectedNameFilter();
        const QStringList parts = filter.split('|');
        *filterIndex = 0;
        // Filter pair i (description at i, patterns at i+1) is filter number i/2. For example,
        // with "A|*.a|B|*.b" and "B" chosen the match is at i=2, giving index 1. The index stays 0
        // when nothing matches, and when two descriptions are the same the later one wins.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            if (selected == parts[i] || selected == dlg.nameFilters().value(i / 2))
                *filterIndex = i / 2;
        }
    }
    return dlg.selectedFiles().first();
}

// Shows a font dialog, then a colour dialog. Cancelling the font dialog returns false and leaves
// both values untouched. Cancelling only the colour dialog still returns true, with the new font
// and the old colour.
bool Dialogs::chooseFont(QWidget *parent, QFont &font, QColor &color)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"font", QString(), Icon::None, {}, font.family()});
        if (s.fonts.isEmpty())
            return false;
        const FontAnswer a = s.fonts.dequeue();
        if (a.accepted) {
            font = a.font;
            color = a.color;
        }
        return a.accepted;
    }
    QFontDialog dlg(parent);
    dlg.setOption(QFontDialog::DontUseNativeDialog, true);
    // A stored face that is not installed (黑体 on most Linux desktops) is not in the dialog's
    // list: preset the installed face it is shown with, so size, weight and style are preset too.
    const QString storedFace = font.family();
    QFont shown = font;
    shown.setFamily(QFontInfo(font).family());
    // The dialog matches the style by name, and with Qt's texts in Chinese it would look for
    // "粗体" among the face's own style names ("Bold"): name the face's own style.
    const QStringList styles = QFontDatabase::styles(shown.family());
    for (const QString &style : styles) {
        if (QFontDatabase::bold(shown.family(), style) == font.bold() &&
            QFontDatabase::italic(shown.family(), style) == font.italic()) {
            shown.setStyleName(style);
            break;
        }
    }
    dlg.setCurrentFont(shown);
    // The font as the dialog actually preset it, after its own matching. The checks below compare
    // against this rather than the stored font, to tell what the user changed.
    const QFont preset = dlg.currentFont();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QFont chosen = dlg.selectedFont();
    // What the user left alone stays as given, also where the dialog could not show it: a face
    // that is not installed, an italic the face has no style for.
    if (chosen.family() == preset.family())
        chosen.setFamily(storedFace);
    // Weight and italic are restored only together, when neither was changed; changing either one
    // takes both as the dialog gives them.
    if (chosen.weight() == preset.weight() && chosen.italic() == preset.italic()) {
        chosen.setWeight(font.weight());
        chosen.setItalic(font.italic());
    }
    // Asked only after a font was accepted, with the current colour preset. A cancelled colour
    // dialog gives an invalid colour, which leaves the caller's colour as it was.
    const QColor c = QColorDialog::getColor(color, parent, QString(), QColorDialog::DontUseNativeDialog);
    font = chosen;
    if (c.isValid())
        color = c;
    return true;
}

bool Dialogs::print(QWidget *parent, QPrinter &printer)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"print", QString(), Icon::None, {}, printer.docName()});
        // Scripted, a queued file name counts as a chosen printer, and output goes to a PDF file
        // of that name. An empty queue or an empty name means cancel.
        const FileAnswer a = s.fileNames.isEmpty() ? FileAnswer() : s.fileNames.dequeue();
        if (a.name.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.name);
        return true;
    }
    QPrintDialog dlg(&printer, parent);
    return dlg.exec() == QDialog::Accepted;
}

// Scripted, returns the value from setPrinterInstalled, which is true until changed. Otherwise it
// tells whether the system lists any printer.
bool Dialogs::printerInstalled()
{
    const Script &s = script();
    if (s.on)
        return s.printerInstalled;
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

// Scripted, records the text and items joined by '\r' and answers with the next queued index. An
// empty queue or an index out of range gives -1.
int Dialogs::choose(QWidget *parent, const QString &caption, const QString &text, const QStringList &items, int current)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"choice", caption, Icon::Question, {}, (QStringList{text} + items).join('\r')});
        const int picked = s.choices.isEmpty() ? -1 : s.choices.dequeue();
        return picked >= 0 && picked < items.size() ? picked : -1;
    }
    QInputDialog dlg(parent);
    dlg.setWindowTitle(caption.isEmpty() ? platform::applicationTitle() : caption);
    QString shownText = text;
    dlg.setLabelText(shownText.replace('\r', '\n'));
    dlg.setComboBoxItems(items);
    dlg.setComboBoxEditable(false);
    dlg.setOption(QInputDialog::UseListViewForComboBoxItems);
    // A current index out of range preselects nothing here.
    if (current >= 0 && current < items.size())
        dlg.setTextValue(items[current]);
    if (dlg.exec() != QDialog::Accepted)
        return -1;
    // Maps the chosen text back to its index; if two items have the same text, this gives the
    // first of them.
    return int(items.indexOf(dlg.textValue()));
}

// Scripted, the dialog is recorded by title and object name and never shown. The handler from
// setModalHandler decides its result, or the result is Rejected when no handler is set.
int Dialogs::execModal(QDialog *dialog)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"modal", dialog->windowTitle(), Icon::None, {}, dialog->objectName()});
        if (s.modal)
            return s.modal(dialog);
        return QDialog::Rejected;
    }
    return dialog->exec();
}

namespace
{

// Quits a local event loop when the watched window hides. It returns false, so the Hide event
// still reaches the window.
class QuitOnHide : public QObject
{
public:
    QuitOnHide(QEventLoop *loop, QObject *parent) : QObject(parent), m_loop(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide)
            m_loop->quit();
        return false;
    }

private:
    QEventLoop *m_loop;
};

} // namespace

// Runs a window until it hides and returns its result. Modal windows, and every window while
// scripted, go through execModal instead.
int Dialogs::execWindow(QDialog *dialog, bool modal)
{
    // A scripted showing shows the window with the modality it would really have.
    dialog->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    if (modal || script().on)
        return execModal(dialog);
    // A window hidden without done() or setResult() then reports 0 (Rejected), rather than a
    // result left from an earlier showing.
    dialog->setResult(0);
    QEventLoop loop;
    QuitOnHide watch(&loop, nullptr);
    // watch lives in this stack frame and is removed below, before it goes out of scope.
    dialog->installEventFilter(&watch);
    dialog->show();
    // If show() left the window hidden, no Hide event would come and the loop would never quit, so
    // the loop is skipped.
    if (dialog->isVisible())
        loop.exec(QEventLoop::DialogExec);
    dialog->removeEventFilter(&watch);
    return dialog->result();
}

// Turning scripting on or off also clears every queue, the modal handler, the printer setting and
// the record of shown dialogs.
void Dialogs::setScripted(bool on)
{
    Script &s = script();
    s = Script();
    s.on = on;
}

bool Dialogs::scripted()
{
    return script().on;
}

// Each queue is first in, first out: answers are taken in the order they were queued.
void Dialogs::queueAnswer(QMessageBox::StandardButton b)
{
    script().answers.enqueue(b);
}

void Dialogs::queueFileName(const QString &name, int filterIndex)
{
    script().fileNames.enqueue({name, filterIndex});
}

void Dialogs::queueFont(const QFont &font, const QColor &color, bool accepted)
{
    script().fonts.enqueue({font, color, accepted});
}

void Dialogs::queueChoice(int index)
{
    script().choices.enqueue(index);
}

void Dialogs::setPrinterInstalled(bool installed)
{
    script().printerInstalled = installed;
}

void Dialogs::setModalHandler(std::function<int(QDialog *)> fn)
{
    script().modal = std::move(fn);
}

// Returns a copy of the record, which later dialogs do not change.
QList<Dialogs::Shown> Dialogs::shown()
{
    return script().shown;
}

// Clears only the record of shown dialogs; queued answers remain.
void Dialogs::clearShown()
{
    script().shown.clear();
}
