#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;

// Every message box, file dialog, font dialog and modal window of the program goes through here,
// so tests can queue the answers and read back exactly what was shown.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    struct Shown {
        QString kind; // "message", "open", "save", "font", "modal", "print", "choice"
        QString caption;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons;
        QString text;    // message text as given (with \r), or the filter / window name
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // what Enter would have chosen
    };

    // Message box. Texts use '\r' for a line break, as the program's texts are written.
    static QMessageBox::StandardButton message(QWidget *parent, const QString &caption, const QString &text,
                                               Icon icon,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // A box with an OK button that Page Up and Page Down also close, as Enter and Space do: the
    // keys a presentation remote sends, so a remote alone can answer it.
    static QMessageBox::StandardButton remoteMessage(QWidget *parent, const QString &caption, const QString &text,
                                                     Icon icon);
    // Shortcuts for the program's kinds of boxes.
    static void error(QWidget *parent, const QString &text) { message(parent, "错误", text, Icon::Error); }
    static void warning(QWidget *parent, const QString &text) { message(parent, "警告", text, Icon::Error); }
    static bool confirm(QWidget *parent, const QString &text)
    {
        return message(parent, "确认", text, Icon::Warning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    static void info(QWidget *parent, const QString &caption, const QString &text)
    {
        message(parent, caption, text, Icon::Information);
    }
    static void plain(QWidget *parent, const QString &text) { message(parent, QString(), text, Icon::None); }
    // A Yes/No question that a stray key must not answer, for a step that cannot be undone: "否"
    // is the default, and Enter, Space and the page keys (a presentation remote's, a draw's start
    // keys) answer nothing; the box says so, beneath its question, when one is pressed. A click,
    // a button's letter (Y, N) or Esc ("否") answers. True for "是". Scripted: the queued answer,
    // else "否".
    static bool carefulConfirm(QWidget *parent, const QString &caption, const QString &text, Icon icon);
    static constexpr const char *kKeysDoNotAnswer =
        "回车键、空格键和翻页键不能回答此问题，请用鼠标点击\"是\"或\"否\"。";

    // File dialogs. `filter` is written as "description|*.a;*.b|description2|*.c".
    static QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // `filterIndex`, when given, receives the position of the filter the user chose (0 = first).
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                const QString &defaultSuffix = {}, int *filterIndex = nullptr);
    // Font dialog with a colour; returns false when cancelled. A face the user did not change
    // comes back as given, also when it is not installed.
    static bool chooseFont(QWidget *parent, QFont &font, QColor &color);
    // The system's print dialog on `printer`; false when cancelled. Scripted, it takes the next
    // queued file name: the pages go to that PDF file instead of a printer (empty = cancelled).
    static bool print(QWidget *parent, QPrinter &printer);
    // Whether the system has a printer to print on. Scripted: yes, unless a test said otherwise.
    static bool printerInstalled();
    // A question answered by picking one of `items` (a list, `current` picked at first): the
    // index picked, or -1 when cancelled. Scripted, the next queued choice, else -1; recorded as
    // kind "choice" with the text followed by the items, one a line ('\r').
    static int choose(QWidget *parent, const QString &caption, const QString &text, const QStringList &items,
                      int current);
    // Shows a window modally; returns its result code.
    static int execModal(QDialog *dialog);
    // The same, or with `modal` false shown without blocking the other windows; either way it
    // returns when the window has closed or been hidden. Scripted, it goes as execModal does.
    static int execWindow(QDialog *dialog, bool modal);

    // Converts "desc|*.a;*.b" into Qt's "desc (*.a *.b)" form.
    static QString qtFilter(const QString &filter);

    // ---- scripting for tests -------------------------------------------------------------
    // When scripted, nothing is shown: each call takes the next queued answer (or a neutral
    // default: the first button, Cancel for dialogs) and is recorded.
    static void setScripted(bool on);
    static bool scripted();
    static void queueAnswer(QMessageBox::StandardButton b);
    static void queueFileName(const QString &name, int filterIndex = 0); // empty = cancelled; also print()
    static void queueFont(const QFont &font, const QColor &color, bool accepted = true);
    static void queueChoice(int index); // -1 = cancelled
    static void setPrinterInstalled(bool installed);
    // A callback run instead of exec() for modal windows; returns the result code.
    static void setModalHandler(std::function<int(QDialog *)> fn);
    static QList<Shown> shown();
    static void clearShown();
};
