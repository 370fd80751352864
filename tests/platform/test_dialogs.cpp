// The dialogs facade's real boxes and file dialogs, driven as a user would.
#include "TestUtil.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

// Page Up and Page Down, which a presentation remote sends, answer a notice as Enter does.
TEST(Dialogs, PageKeysAnswerARemoteMessage)
{
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        bool timedOut = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            timedOut = true;
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Cancel);
        });
        fallback.start(5000);
        QTimer::singleShot(0, [key] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(Dialogs::remoteMessage(nullptr, "提示", "按翻页键继续", Dialogs::Icon::Information), QMessageBox::Ok);
        EXPECT_FALSE(timedOut);
    }
}

// The void question: Enter, Space and the page keys a clicker sends neither answer it nor go
// unnoticed; "否" is what Enter would have chosen; only a click (or Esc, for "否") answers.
TEST(Dialogs, StartKeysNeverAnswerACarefulQuestion)
{
    const struct {
        const char *what;
        std::function<void(QMessageBox *)> answer;
        bool yes;
    } cases[] = {
        {"Esc", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"a click on 是", [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, true},
        {"a click on 否", [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool timedOut = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            timedOut = true;
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Cancel);
        });
        fallback.start(5000);
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            EXPECT_TRUE(box->informativeText().isEmpty());
            // Sent where they land: the focused button (Space clicks it on release), and the box.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_PageDown, Qt::Key_PageUp}) {
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
                QTest::keyClick(box, key);
            }
            EXPECT_TRUE(box->isVisible()) << "a start key answered the question";
            EXPECT_EQ(box->informativeText(), QString::fromUtf8(Dialogs::kKeysDoNotAnswer));
            c.answer(box);
        });
        EXPECT_EQ(Dialogs::carefulConfirm(nullptr, "确认", "确定要作废吗？", Dialogs::Icon::Warning), c.yes);
        EXPECT_FALSE(timedOut);
    }

    // Scripted, nothing queued: the default, "否", as Enter would have had it.
    Dialogs::setScripted(true);
    EXPECT_FALSE(Dialogs::carefulConfirm(nullptr, "确认", "确定要作废吗？", Dialogs::Icon::Warning));
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].defaultButton, QMessageBox::No);
    Dialogs::queueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Dialogs::carefulConfirm(nullptr, "确认", "确定要作废吗？", Dialogs::Icon::Warning));
    Dialogs::setScripted(false);
}

// The real file dialogs of the facade, driven as a user would: `act` sees the dialog once it is
// up and closes it.
template <typename Show>
QStringList filtersShownBy(Show show, const std::function<void(QFileDialog *)> &act)
{
    QStringList shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll.stop();
        auto *combo = dlg->findChild<QComboBox *>("fileTypeCombo");
        for (int i = 0; combo && i < combo->count(); ++i)
            shown << combo->itemText(i);
        act(dlg);
    });
    poll.start(10);
    show();
    return shown;
}

TEST(Dialogs, FileFiltersShowEachDescriptionOnceAndTellTheChoice)
{
    QTemporaryDir dir;
    const QStringList text =
        filtersShownBy([&] { Dialogs::openFileName(nullptr, "打开", dir.path(), "文本文件(*.txt)|*.txt"); },
                       [](QFileDialog *d) { d->reject(); });
    EXPECT_EQ(text, QStringList{"文本文件(*.txt)"});
    const QStringList sound = filtersShownBy(
        [&] { Dialogs::openFileName(nullptr, "打开", dir.path(), "wav,mid,wma文件|*.wav;*.mid;*.wma"); },
        [](QFileDialog *d) {
            // The description is shown alone, the patterns still filter.
            EXPECT_EQ(d->nameFilters(), QStringList{"wav,mid,wma文件 (*.wav *.mid *.wma)"});
            d->reject();
        });
    EXPECT_EQ(sound, QStringList{"wav,mid,wma文件"});

    // A save: the user takes the second filter and types a name.
    QString chosen;
    int filter = -1;
    const QStringList sheet = filtersShownBy(
        [&] {
            chosen = Dialogs::saveFileName(nullptr, QString(), dir.path(),
                                           "Excel 工作簿(*.xlsx)|*.xlsx|Excel文件(*.xls)|*.xls", {}, &filter);
        },
        [&](QFileDialog *d) {
            d->selectNameFilter(d->nameFilters().value(1));
            // Typed into the name box, as a user does (selectFile waits for the folder to load).
            auto *name = d->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("结果"));
            static_cast<QDialog *>(d)->accept(); // as the Save button does
        });
    EXPECT_EQ(sheet, (QStringList{"Excel 工作簿(*.xlsx)", "Excel文件(*.xls)"}));
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(chosen, dir.filePath("结果"));
}

// Whatever the system's locale, the file list speaks the program's language: a folder's type, and
// a file's size and date as Chinese (China) writes them.
TEST(Dialogs, FileListShowsTypesSizesAndDatesInChinese)
{
    platform::useChineseQtTexts(); // as at start
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("活动"));
    const QString file = dir.filePath("名单.txt");
    ASSERT_TRUE(testutil::writeFile(file, QByteArray(2048, 'x')));
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 5));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QHash<QString, QStringList> rows; // name: size, type, date as the list shows them
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        auto *view = dlg->findChild<QTreeView *>("treeView");
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel *m = view->model();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < m->rowCount(root); ++r) {
            QStringList cells;
            for (int c = 1; c < 4; ++c)
                cells << m->index(r, c, root).data().toString();
            rows.insert(m->index(r, 0, root).data().toString(), cells);
        }
        // The folder is read in the background: wait for both entries and the file's details.
        if (rows.size() < 2 || rows.value("名单.txt").value(2).isEmpty())
            return;
        poll.stop();
        dlg->reject();
    });
    poll.start(20);
    QTimer::singleShot(10000, [&] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    Dialogs::openFileName(nullptr, "打开", dir.path(), "所有文件|*");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    ASSERT_TRUE(rows.contains("活动") && rows.contains("名单.txt")) << rows.keys().join(' ').toStdString();
    EXPECT_EQ(rows["活动"][1], "文件夹");
    EXPECT_EQ(rows["名单.txt"][0], chinese.formattedDataSize(2048));
    EXPECT_EQ(rows["名单.txt"][2], "2026/12/13 10:05");
}
