#include "TestUtil.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

using platform::IniFile;

TEST(IniFile, ProfileSemantics)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/win.ini";
    ASSERT_TRUE(testutil::writeFile(path, "; comment\r\n[other]\r\nkey=x\r\n\r\n[CLWIN]\r\n LiveUpdate = up.exe \r\nignoreupdate=1\r\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("clwin", "liveupdate", "liveupdate1.exe"), "up.exe");
    EXPECT_EQ(ini.readString("clwin", "missing", "def"), "def");
    EXPECT_EQ(ini.readString("nosection", "key", "d"), "d");
    EXPECT_EQ(ini.readString("OTHER", "KEY"), "x");

    ASSERT_TRUE(ini.deleteKey("clwin", "IGNOREUPDATE"));
    ASSERT_TRUE(ini.writeString("other", "new", "中文"));
    ASSERT_TRUE(ini.writeString("fresh", "a", "1"));
    const QByteArray bytes = testutil::readFile(path);
    // Lines the program did not touch stay as they were; the value is stored in GBK.
    EXPECT_EQ(bytes, "; comment\r\n[other]\r\nkey=x\r\nnew=" + platform::toAnsi("中文") +
                         "\r\n\r\n[CLWIN]\r\n LiveUpdate = up.exe \r\n[fresh]\r\na=1\r\n");
    IniFile again(path);
    EXPECT_FALSE(again.hasKey("clwin", "ignoreupdate"));
    EXPECT_EQ(again.readString("other", "new"), "中文");
}

TEST(IniFile, MissingOrGarbageFileGivesDefaults)
{
    QTemporaryDir dir;
    IniFile missing(dir.path() + "/none.ini");
    EXPECT_EQ(missing.readString("clwin", "Liveupdate", "liveupdate1.exe"), "liveupdate1.exe");

    const QString garbage = dir.path() + "/garbage.ini";
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131) % 256));
    ASSERT_TRUE(testutil::writeFile(garbage, junk));
    IniFile g(garbage);
    EXPECT_EQ(g.readString("clwin", "ignoreupdate", "0"), "0");

    // A folder where the file should be cannot be read: still the defaults, and no crash.
    QDir().mkpath(dir.path() + "/dir.ini");
    IniFile d(dir.path() + "/dir.ini");
    EXPECT_EQ(d.readString("clwin", "ignoreupdate", "0"), "0");
    EXPECT_FALSE(d.writeString("clwin", "x", "1"));
}

TEST(NamedLock, SecondHolderSeesItAndReleaseFreesIt)
{
    QTemporaryDir dir;
    qputenv("CLWIN_LOCK_DIR", dir.path().toUtf8());
    platform::NamedLock first(platform::kInstanceMutexName);
    EXPECT_FALSE(first.createAlreadyExisted());
    EXPECT_TRUE(first.held());

    platform::NamedLock second(platform::kInstanceMutexName);
    EXPECT_TRUE(second.createAlreadyExisted());
    EXPECT_FALSE(second.held());

    platform::NamedLock other(platform::kUpdaterMutexName);
    EXPECT_FALSE(other.createAlreadyExisted());

    first.close();
    EXPECT_FALSE(second.createAlreadyExisted());
    EXPECT_TRUE(QFileInfo(platform::NamedLock::lockFilePath(platform::kInstanceMutexName)).fileName()
                    .contains("EA3CD519-F8F0-4E4E-9ADF-B7F7CF84E330"));
}

TEST(Ansi, GbkRoundTripAndBom)
{
    const QString text = QStringLiteral("张三 Li 一等奖");
    const QByteArray gbk = platform::toAnsi(text);
    EXPECT_EQ(gbk.size(), 14); // five Chinese characters of two bytes each, four ASCII bytes
    EXPECT_EQ(platform::fromAnsi(gbk), text);
    EXPECT_EQ(platform::decodeFileText(gbk), text);
    EXPECT_EQ(platform::decodeFileText("\xEF\xBB\xBF" + text.toUtf8()), text);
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
            d->selectFile(dir.filePath("结果"));
            static_cast<QDialog *>(d)->accept(); // as the Save button does
        });
    EXPECT_EQ(sheet, (QStringList{"Excel 工作簿(*.xlsx)", "Excel文件(*.xls)"}));
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(chosen, dir.filePath("结果"));
}
