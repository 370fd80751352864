#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QQueue>

namespace {

struct FontAnswer {
    QFont font;
    QColor color;
    bool accepted;
};

struct Script {
    bool on = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QQueue<FontAnswer> fonts;
    std::function<int(QDialog *)> modal;
    QList<Dialogs::Shown> shown;
};

Script &script()
{
    static Script s;
    return s;
}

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

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (buttons & b)
            return QMessageBox::StandardButton(b);
    }
    return QMessageBox::Ok;
}

} // namespace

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
    shownText.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(qtIcon(icon), caption, shownText, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // A Windows message box without a caption shows the application title.
    if (caption.isEmpty())
        box.setWindowTitle(QApplication::applicationDisplayName());
    return QMessageBox::StandardButton(box.exec());
}

namespace {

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
    if (caption.isEmpty())
        box.setWindowTitle(QApplication::applicationDisplayName());
    // The keys reach the box's focused button first: watch every child.
    auto *filter = new PageKeysPressOk(&box);
    box.installEventFilter(filter);
    for (QWidget *w : box.findChildren<QWidget *>())
        w->installEventFilter(filter);
    return QMessageBox::StandardButton(box.exec());
}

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

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"open", caption, Icon::None, {}, filter});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, qtFilter(filter));
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              const QString &defaultSuffix)
{
    Script &s = script();
    if (s.on) {
        s.shown.append({"save", caption, Icon::None, {}, filter});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    QFileDialog dlg(parent, caption, dir, qtFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Overwriting is the caller's decision.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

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
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (!ok)
        return false;
    const QColor c = QColorDialog::getColor(color, parent);
    font = chosen;
    if (c.isValid())
        color = c;
    return true;
}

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

void Dialogs::queueAnswer(QMessageBox::StandardButton b)
{
    script().answers.enqueue(b);
}

void Dialogs::queueFileName(const QString &name)
{
    script().fileNames.enqueue(name);
}

void Dialogs::queueFont(const QFont &font, const QColor &color, bool accepted)
{
    script().fonts.enqueue({font, color, accepted});
}

void Dialogs::setModalHandler(std::function<int(QDialog *)> fn)
{
    script().modal = std::move(fn);
}

QList<Dialogs::Shown> Dialogs::shown()
{
    return script().shown;
}

void Dialogs::clearShown()
{
    script().shown.clear();
}
