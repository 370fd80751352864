/*
 * Shows generated lines cheaply and switches to a real editor on the first edit. LinesView keeps
 * the whole text in one string plus m_starts, the offset of each line's first character, and
 * paints only the rows in its viewport. Its vertical scroll bar counts lines, and its horizontal
 * one counts pixels. Any key, click or context menu that would edit emits editStarted with the
 * event and the line and column under it. LinesBox stacks the view over a QPlainTextEdit. On that
 * signal it copies the text into the editor once, empties the view and replays the event there,
 * and after that every call goes to the editor.
 */
#include "config/LinesBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace config
{

namespace
{

constexpr int kMargin = 4; // as a QPlainTextEdit's document margin, so the switch does not jump

// These keys only move about, and keyPressEvent turns them into scrolling instead of starting an
// edit.
bool isNavigation(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- view -----------------------------------------------------------------------------------

LinesView::LinesView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void LinesView::clear()
{
    m_text = QString();
    // Emptying m_starts makes lineCount 0, so an empty view reports no lines rather than one.
    m_starts = {};
    m_widest = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void LinesView::setText(const QString &text)
{
    clear();
    appendText(text);
}

void LinesView::appendText(const QString &more)
{
    if (more.isEmpty())
        return;
    // from is the old length, so only the appended characters are scanned for breaks.
    const qsizetype from = m_text.size();
    m_text += more;
    // The first line always starts at 0, so the text "a\nb" gives starts {0, 2}.
    if (m_starts.empty())
        m_starts.push_back(0);
    indexFrom(from);
    updateScrollBars();
    viewport()->update();
}

void LinesView::indexFrom(qsizetype from)
{
    const QChar *text = m_text.constData();
    const qsizetype size = m_text.size();
    // Scanning resumes from the last line's start, so a line split across two appends is measured
    // whole for m_widest.
    qsizetype lineStart = m_starts.back();
    for (qsizetype i = from; i < size; ++i) {
        if (text[i] == u'\n') {
            m_widest = std::max<qsizetype>(m_widest, i - lineStart);
            lineStart = i + 1;
            m_starts.push_back(quint32(lineStart));
        }
    }
    // The last line has no break after it, so it is measured against the text's end. For "ab\ncde"
    // the widths are 2 and then 3, so widest is 3.
    m_widest = int(std::max<qsizetype>(m_widest, size - lineStart));
}

QString LinesView::line(qsizetype i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    const qsizetype start = m_starts[size_t(i)];
    const qsizetype end = i + 1 < lineCount() ? qsizetype(m_starts[size_t(i + 1)]) - 1 : m_text.size();
    return m_text.mid(start, end - start);
}

int LinesView::lineHeight() const
{
    // The result is at least 1, so the divisions by it in scrolling, painting and hit testing
    // never divide by zero.
    return std::max(1, fontMetrics().lineSpacing());
}

int LinesView::firstVisibleLine() const
{
    // The vertical scroll bar counts lines, not pixels, so its value is the top line.
    return verticalScrollBar()->value();
}

void LinesView::updateScrollBars()
{
    // This is the number of rows that fit below the top margin, at least 1. For example, a
    // 204-pixel viewport with 20-pixel lines shows (204 - 4) / 20 = 10.
    const int visible = std::max(1, (viewport()->height() - kMargin) / lineHeight());
    const qsizetype lines = lineCount();
    verticalScrollBar()->setPageStep(visible);
    // Scrolling stops when the last line reaches the bottom: 100 lines with 10 visible scroll
    // 0..90, and fewer lines than rows give 0..0.
    verticalScrollBar()->setRange(0, int(std::clamp<qsizetype>(lines - visible, 0, INT_MAX)));
    // The width is estimated as the widest line's character count times the advance of 'W', plus
    // both margins. It is computed in 64 bits so a long line cannot overflow before the clamp.
    const qint64 width = qint64(m_widest) * fontMetrics().horizontalAdvance(u'W') + 2 * kMargin;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(u'0'));
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(width - viewport()->width(), 0, INT_MAX)));
}

void LinesView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const int lh = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int x = kMargin - horizontalScrollBar()->value();
    const qsizetype first = firstVisibleLine();
    // The two extra rows cover partly shown rows; lines past the end are skipped by the loop's
    // bound.
    const qsizetype rows = viewport()->height() / lh + 2;
    for (qsizetype i = first; i < lineCount() && i < first + rows; ++i)
        p.drawText(x, kMargin + int(i - first) * lh + ascent, line(i));
}

void LinesView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

QPoint LinesView::positionAt(QPoint pos) const
{
    if (lineCount() == 0)
        return {0, 0};
    // The row is clamped, so a click below the last line or in the top margin still lands on a
    // real line.
    const qsizetype row =
        std::clamp<qsizetype>(firstVisibleLine() + (pos.y() - kMargin) / lineHeight(), 0, lineCount() - 1);
    const QString text = line(row);
    // x is in text coordinates: the margin is removed and the horizontal scroll is added back.
    const int x = pos.x() - kMargin + horizontalScrollBar()->value();
    const QFontMetrics fm = fontMetrics();
    int column = 0;
    // The caret goes to the nearer edge of the character under the mouse.
    while (column < text.size() && fm.horizontalAdvance(text.left(column)) + fm.horizontalAdvance(text[column]) / 2 < x)
        ++column;
    return {column, int(row)};
}

void LinesView::keyPressEvent(QKeyEvent *e)
{
    // Ctrl, Alt or Meta make a key a shortcut rather than typing. Shift stays plain, so capitals
    // count as typing.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (isNavigation(e->key())) {
        // Moving about only scrolls; the lines stay in the light view.
        QScrollBar *v = verticalScrollBar();
        switch (e->key()) {
        case Qt::Key_Up:
            v->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            v->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            v->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            v->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            v->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        case Qt::Key_Left:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        }
        return;
    }
    // Printable keys without modifiers, the deleting and Enter keys, and paste, cut and select all
    // are the ones that start an edit.
    const bool edits = (plain && !e->text().isEmpty() && e->text().at(0).isPrint()) || e->key() == Qt::Key_Backspace ||
                       e->key() == Qt::Key_Delete || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
                       e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                       e->matches(QKeySequence::SelectAll);
    if (!edits) {
        QAbstractScrollArea::keyPressEvent(e); // Tab, Escape and the like belong to the dialog
        return;
    }
    // A text box types at its caret, which after filling is at the start.
    emit editStarted(e, 0, 0);
}

void LinesView::mousePressEvent(QMouseEvent *e)
{
    const QPoint at = positionAt(e->position().toPoint());
    // The point's line and column become the editor's caret position.
    emit editStarted(e, at.y(), at.x());
}

void LinesView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Handled as a press, so a double click also moves the lines into the editor at that point.
    mousePressEvent(e);
}

void LinesView::contextMenuEvent(QContextMenuEvent *e)
{
    // The event's position is in the scroll area's coordinates, so it is mapped to the viewport,
    // as positionAt expects.
    const QPoint at = positionAt(viewport()->mapFrom(this, e->pos()));
    emit editStarted(e, at.y(), at.x());
}

// ---- box ------------------------------------------------------------------------------------

LinesBox::LinesBox(QWidget *parent) : QWidget(parent)
{
    view = new LinesView(this);
    editor = new QPlainTextEdit(this);
    // The view never wraps, so turning wrapping off keeps each line on its own row after the
    // switch.
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(view);
    m_stack->addWidget(editor);
    m_stack->setCurrentWidget(view);
    // Focus given to the box goes to the shown child; clear and startEditing move the proxy along
    // with the stack.
    setFocusProxy(view);
    connect(view, &LinesView::editStarted, this, &LinesBox::startEditing);
}

void LinesBox::clear()
{
    // After editing, clear empties the editor and returns to the view, so later lines are shown
    // cheaply again.
    if (m_editing) {
        editor->clear();
        m_editing = false;
        m_stack->setCurrentWidget(view);
        setFocusProxy(view);
    }
    view->clear();
}

void LinesBox::setPlainText(const QString &text)
{
    if (m_editing)
        editor->setPlainText(text);
    else
        view->setText(text);
}

void LinesBox::appendPlainText(const QString &text)
{
    if (m_editing)
        editor->appendPlainText(text);
    else
        view->appendText(view->text().isEmpty() ? text : '\n' + text);
}

void LinesBox::appendText(const QString &more)
{
    if (!m_editing) {
        view->appendText(more);
        return;
    }
    // A separate cursor appends at the end without moving the user's caret or adding the line
    // break that appendPlainText would.
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End);
    c.insertText(more);
}

QString LinesBox::toPlainText() const
{
    return m_editing ? editor->toPlainText() : view->text();
}

qsizetype LinesBox::lineCount() const
{
    // An empty document still has one block, so it counts as 0 lines here, as the empty view does.
    if (m_editing)
        return editor->document()->isEmpty() ? 0 : editor->document()->blockCount();
    return view->lineCount();
}

void LinesBox::scrollToTop()
{
    if (m_editing) {
        editor->moveCursor(QTextCursor::Start);
    } else {
        view->verticalScrollBar()->setValue(0);
        view->horizontalScrollBar()->setValue(0);
    }
}

void LinesBox::startEditing(QEvent *event, qsizetype line, int column)
{
    if (!m_editing) {
        // The top line is read before the view is cleared, so the editor opens scrolled to where
        // the view was.
        const int first = view->firstVisibleLine();
        // Filling the editor with many lines takes noticeable time, so the wait cursor covers it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        editor->setPlainText(view->text());
        QApplication::restoreOverrideCursor();
        view->clear(); // the editor holds the lines now
        m_editing = true;
        m_stack->setCurrentWidget(editor);
        setFocusProxy(editor);
        editor->setFocus();
        editor->verticalScrollBar()->setValue(first);
        // The caret goes to the line and column the view reported; for a key press both are 0.
        QTextCursor c(editor->document()->findBlockByNumber(int(line)));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        editor->setTextCursor(c);
    }
    // The event that began the edit is the editor's first.
    switch (event->type()) {
    // The key is passed on, so the typed character, deletion or paste acts at the editor's caret.
    case QEvent::KeyPress:
        QCoreApplication::sendEvent(editor, event);
        break;
    case QEvent::ContextMenu: {
        auto *cm = static_cast<QContextMenuEvent *>(event);
        // The menu event is rebuilt with its global point mapped into the editor's viewport, where
        // QPlainTextEdit handles its menu.
        QContextMenuEvent again(cm->reason(), editor->viewport()->mapFromGlobal(cm->globalPos()), cm->globalPos(),
                                cm->modifiers());
        QCoreApplication::sendEvent(editor->viewport(), &again);
        break;
    }
    default:
        break; // a click: the caret is where it landed
    }
}

} // namespace config
