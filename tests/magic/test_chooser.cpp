/*
 * Tests the movie chooser TfrmMagicset and the import dialog TfrmImp. The chooser lists the Magic
 * folder, and choose() returns the selected caption or an empty string. Its Import button opens
 * TfrmImp, then copies the movie and refills the list. ScriptedDialogs makes Dialogs record each
 * modal showing, message and file dialog instead of showing them. A handler set before a call
 * plays the user while a dialog is modal, and its return value is the dialog's result.
 */
#include "MagicTestUtil.h"

#include "magic/TfrmImp.h"
#include "magic/TfrmMagicset.h"
#include "platform/Dialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace magic;

namespace {

// Scripting is switched back off in the destructor, so it ends even when an ASSERT leaves the test
// early.
struct ScriptedDialogs {
    ScriptedDialogs() { Dialogs::setScripted(true); }
    ~ScriptedDialogs() { Dialogs::setScripted(false); }
};

// Sorted, so the checks do not depend on the order the list was filled in.
QStringList captions(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    out.sort();
    return out;
}

// Selects the last row with that caption. If none matches, the selection stays as it was.
void selectCaption(QListWidget *list, const QString &caption)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == caption)
            list->setCurrentRow(i);
    }
}

} // namespace

TEST(Chooser, ChoosesTheSelectedCaptionOrNothing)
{
    testutil::TempProgramFolder folder(false);
    ScriptedDialogs scripted;
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/sky.swf"), "x"));
    ASSERT_TRUE(testutil::writeFile(folder.file(QStringLiteral("Magic/从天而降.swf")), "x"));
    TfrmMagicset chooser;
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("选择中奖动画"));

    // OK without a selection: the message, and the dialog stays open.
    Dialogs::setModalHandler([](QDialog *d) {
        auto *c = static_cast<TfrmMagicset *>(d);
        EXPECT_EQ(captions(c->ListView1), (QStringList{"sky", QStringLiteral("从天而降")}));
        EXPECT_TRUE(c->ListView1->selectedItems().isEmpty());
        c->btnOK->click();
        EXPECT_EQ(c->result(), QDialog::Rejected);
        selectCaption(c->ListView1, QStringLiteral("从天而降"));
        c->btnOK->click();
        return c->result();
    });
    EXPECT_EQ(chooser.choose(nullptr), QStringLiteral("从天而降"));
    const auto shown = Dialogs::shown();
    // Entry 0 is the chooser's own modal showing, and entry 1 is the message asking for a
    // selection.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(shown[1].icon, Dialogs::Icon::Information);
    EXPECT_EQ(shown[1].text, QStringLiteral("请选择中奖动画"));

    // Cancel gives nothing, even with a selection; the list is read again at each showing.
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/sea.swf"), "x"));
    Dialogs::setModalHandler([](QDialog *d) {
        auto *c = static_cast<TfrmMagicset *>(d);
        EXPECT_TRUE(captions(c->ListView1).contains("sea"));
        EXPECT_TRUE(c->ListView1->selectedItems().isEmpty());
        selectCaption(c->ListView1, "sea");
        c->btnCancel->click();
        return c->result();
    });
    EXPECT_EQ(chooser.choose(nullptr), QString());
}

TEST(Chooser, PreviewWithoutSelectionAsksForOne)
{
    testutil::TempProgramFolder folder(false);
    ScriptedDialogs scripted;
    TfrmMagicset chooser;
    // fillList is called directly, with no choose() and no movies, so Preview has nothing
    // selected.
    chooser.fillList();
    chooser.btnPreview->click();
    const auto shown = Dialogs::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("请选择中奖动画"));
}

TEST(ImportDialog, ChecksFileAndDuration)
{
    ScriptedDialogs scripted;
    TfrmImp imp;
    // The duration field starts at 4000. The path field is read-only, so only Browse can set it.
    EXPECT_EQ(imp.Edit2->text(), "4000");
    EXPECT_TRUE(imp.Edit1->isReadOnly());

    imp.btnOK->click();
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].text, QStringLiteral("请选择Flash文件"));
    EXPECT_EQ(imp.result(), QDialog::Rejected);

    // The browse button fills the path; cancelling it changes nothing.
    Dialogs::queueFileName("/films/a.swf");
    imp.btnBrowse->click();
    Dialogs::queueFileName("");
    imp.btnBrowse->click();
    EXPECT_EQ(imp.Edit1->text(), "/films/a.swf");
    // The file dialog is recorded too, with its filter text.
    EXPECT_EQ(Dialogs::shown()[1].text, QStringLiteral("Flash文件(*.swf)|*.swf"));

    // 9 is refused and 10 accepted, so durations start at 10. A leading zero is accepted, while a
    // trailing space, letters, an empty field or a minus sign are not.
    const struct { const char *typed; bool accepted; } cases[] = {
        {"9", false}, {"4000 ", false}, {"abc", false}, {"", false}, {"-50", false}, {"10", true}, {"04000", true},
    };
    for (const auto &c : cases) {
        Dialogs::clearShown();
        // The result is reset each time, so an earlier acceptance cannot pass for this one.
        imp.setResult(QDialog::Rejected);
        imp.Edit2->setText(c.typed);
        imp.btnOK->click();
        EXPECT_EQ(imp.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (!c.accepted) {
            ASSERT_EQ(Dialogs::shown().size(), 1) << c.typed;
            EXPECT_EQ(Dialogs::shown()[0].text, QStringLiteral("请输入正确的动画时长"));
        }
    }
}

TEST(Chooser, ImportCopiesAndRefillsTheList)
{
    testutil::TempProgramFolder folder(false);
    ScriptedDialogs scripted;
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/a.swf"), "old"));
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/a1.swf"), "old"));
    ASSERT_TRUE(testutil::writeFile(folder.file("in/a.swf"), "new"));
    TfrmMagicset chooser;
    chooser.fillList();

    // A cancelled import changes nothing.
    Dialogs::setModalHandler([](QDialog *) { return QDialog::Rejected; });
    chooser.btnImport->click();
    EXPECT_EQ(captions(chooser.ListView1), (QStringList{"a", "a1"}));

    const QString source = folder.file("in/a.swf");
    // Plays the user inside TfrmImp: browse to the source, type the duration, press OK.
    Dialogs::setModalHandler([source](QDialog *d) {
        auto *imp = static_cast<TfrmImp *>(d);
        Dialogs::queueFileName(source);
        imp->btnBrowse->click();
        imp->Edit2->setText("04000");
        imp->btnOK->click();
        return imp->result();
    });
    chooser.btnImport->click();
    // a and a1 exist, so the copy becomes a2. The refilled list has no selection.
    EXPECT_EQ(captions(chooser.ListView1), (QStringList{"a", "a1", "a2"}));
    EXPECT_TRUE(chooser.ListView1->selectedItems().isEmpty());
    EXPECT_EQ(testutil::readFile(folder.file("Magic/a2.swf")), "new");
    EXPECT_TRUE(testutil::readFile(folder.file("Magic/movetime.ini")).contains("a2=04000"));
    // The dialog keeps its fields for the next import.
    EXPECT_EQ(chooser.frmImp->Edit1->text(), source);
    EXPECT_EQ(chooser.frmImp->Edit2->text(), "04000");
}
