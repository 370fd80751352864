#pragma once
// The entrant list dialog's box of generated lines.
//
// A million lines put into a QPlainTextEdit take seconds: the document builds a block for every
// line. The box therefore holds its lines as one string with an index of line starts and shows
// them through a light view that paints only the visible lines. It stays a text box for the
// user: the first edit (a typed key, a paste, a click into the text) moves the lines into a text
// editor, once, and from then on the editor holds them.
#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>

#include <vector>

class QPlainTextEdit;
class QStackedLayout;

namespace config
{

// Shows lines of text from a string with '\n' line breaks, painting only the visible ones.
class LinesView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LinesView(QWidget *parent = nullptr);

    void clear();
    void setText(const QString &text);
    // Appends characters to the text; a '\n' in them starts a new line.
    void appendText(const QString &more);
    const QString &text() const { return m_text; }
    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    QString line(qsizetype i) const;
    int firstVisibleLine() const;
    // The line and column under a point of the viewport.
    QPoint positionAt(QPoint viewportPos) const;

signals:
    // The user began to change the text: `event` is the key or mouse event that did it (not yet
    // handled), `line` and `column` where it happened.
    void editStarted(QEvent *event, qsizetype line, int column);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    int lineHeight() const;
    void updateScrollBars();
    void indexFrom(qsizetype from);

    QString m_text;
    std::vector<quint32> m_starts; // first character of each line; the text stays below 2^31
    int m_widest = 0;              // characters of the longest line, for the horizontal range
};

// The box: the view while the lines are only shown, the editor once the user edits them. Speaks
// the part of QPlainTextEdit's language the dialog and its callers use.
class LinesBox : public QWidget
{
    Q_OBJECT
public:
    explicit LinesBox(QWidget *parent = nullptr);

    void clear();
    void setPlainText(const QString &text);
    // Adds the text as a new line (or lines) after the last one.
    void appendPlainText(const QString &text);
    // Appends characters as they come from the number generator (a '\n' before all but the first line).
    void appendText(const QString &more);
    QString toPlainText() const;
    qsizetype lineCount() const;
    bool isReadOnly() const { return false; }
    // True once the lines moved into the editor.
    bool editing() const { return m_editing; }
    // Shows the first line.
    void scrollToTop();

    LinesView *view = nullptr;
    QPlainTextEdit *editor = nullptr;

private:
    void startEditing(QEvent *event, qsizetype line, int column);

    QStackedLayout *m_stack = nullptr;
    bool m_editing = false;
};

} // namespace config
