// The box of generated lines: shown from one string while it is only looked at, handed to a text
// editor with every line, the caret and the first key or click once the user edits.
#include "config/LinesBox.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using config::LinesBox;

namespace
{

class LinesBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box.resize(300, 200);
        box.show();
        // As the generator sends them: no line break before the first line of the first chunk.
        box.appendText("1\n2\n3");
        box.appendText("\n4\n55");
        box.appendText("5\n6");
    }

    // Where the view shows line `line`, `chars` characters in.
    QPoint pointOf(int line, int chars)
    {
        const QFontMetrics fm = box.view->fontMetrics();
        const QString text = box.view->line(line);
        return {4 + fm.horizontalAdvance(text.left(chars)), 4 + line * fm.lineSpacing() + fm.lineSpacing() / 2};
    }

    LinesBox box;
};

} // namespace

TEST_F(LinesBoxTest, HoldsTheLinesAsAppended)
{
    EXPECT_EQ(box.lineCount(), 6);
    EXPECT_EQ(box.toPlainText(), "1\n2\n3\n4\n555\n6");
    EXPECT_EQ(box.view->line(4), "555");
    EXPECT_EQ(box.view->line(5), "6");
    EXPECT_TRUE(box.view->line(6).isNull());
    EXPECT_FALSE(box.editing());

    box.appendPlainText(QString::fromUtf8("张三"));
    EXPECT_EQ(box.toPlainText(), QString::fromUtf8("1\n2\n3\n4\n555\n6\n张三"));
    box.clear();
    EXPECT_EQ(box.lineCount(), 0);
    box.appendPlainText("x"); // into an empty box: the first line, not a line after an empty one
    EXPECT_EQ(box.toPlainText(), "x");
    box.setPlainText("a\n\nb\n");
    EXPECT_EQ(box.lineCount(), 4);
    EXPECT_EQ(box.view->line(1), "");
}

TEST_F(LinesBoxTest, LookingAboutKeepsTheViewAndEditingKeysGoToTheEditor)
{
    for (int key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_Right, Qt::Key_Shift})
        QTest::keyClick(box.view, Qt::Key(key));
    EXPECT_FALSE(box.editing());

    // A typed key lands at the caret, which after filling is at the start, as in a text box.
    QTest::keyClick(box.view, Qt::Key_9);
    ASSERT_TRUE(box.editing());
    EXPECT_EQ(box.toPlainText(), "91\n2\n3\n4\n555\n6");
    EXPECT_EQ(box.lineCount(), 6);
    EXPECT_TRUE(box.editor->isVisible());
    EXPECT_TRUE(box.view->text().isEmpty()); // one copy of the lines, in the editor

    QTest::keyClick(box.editor, Qt::Key_Delete);
    EXPECT_EQ(box.toPlainText(), "9\n2\n3\n4\n555\n6");
    box.appendPlainText("7");
    EXPECT_EQ(box.toPlainText(), "9\n2\n3\n4\n555\n6\n7");

    // Emptied, the box shows lines from the view again.
    box.clear();
    EXPECT_FALSE(box.editing());
    EXPECT_TRUE(box.toPlainText().isEmpty());
    box.appendText("8");
    EXPECT_EQ(box.toPlainText(), "8");
}

TEST_F(LinesBoxTest, ClickPutsTheCaretWhereItLandedAndBackspaceEdits)
{
    QTest::mouseClick(box.view->viewport(), Qt::LeftButton, {}, pointOf(4, 2));
    ASSERT_TRUE(box.editing());
    EXPECT_EQ(box.editor->textCursor().blockNumber(), 4);
    EXPECT_EQ(box.editor->textCursor().positionInBlock(), 2);
    QTest::keyClick(box.editor, Qt::Key_Backspace);
    EXPECT_EQ(box.toPlainText(), "1\n2\n3\n4\n55\n6");
}

TEST_F(LinesBoxTest, AMillionLinesScrollToTheLast)
{
    QString more;
    for (int i = 7; i <= 1000000; ++i)
        more += '\n' + QString::number(i);
    box.appendText(more);
    EXPECT_EQ(box.lineCount(), 1000000);
    QTest::keyClick(box.view, Qt::Key_End);
    const int first = box.view->firstVisibleLine();
    EXPECT_GT(first, 1000000 - 20);
    EXPECT_EQ(box.view->line(999999), "1000000");
    EXPECT_FALSE(box.editing());
}
