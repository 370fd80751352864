#include "TestUtil.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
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

TEST(NamedLock, ALockFileBesideTheDatabaseHoldsForWhoeverStarts)
{
    QTemporaryDir dir, runtimeA, runtimeB;
    platform::setProgramFolder(dir.path());
    const QString path = platform::NamedLock::programFolderLockPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path() + "/win.mdb").absolutePath());
    qputenv("CLWIN_LOCK_DIR", runtimeA.path().toUtf8());
    auto first = platform::NamedLock::onFile(path);
    EXPECT_FALSE(first->createAlreadyExisted());
    // Another runtime folder changes nothing: the file is where the database is.
    qputenv("CLWIN_LOCK_DIR", runtimeB.path().toUtf8());
    auto second = platform::NamedLock::onFile(path);
    EXPECT_TRUE(second->createAlreadyExisted());
    first->close();
    EXPECT_FALSE(second->createAlreadyExisted());
}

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

TEST(Ansi, GbkRoundTripAndBom)
{
    const QString text = QStringLiteral("张三 Li 一等奖");
    const QByteArray gbk = platform::toAnsi(text);
    EXPECT_EQ(gbk.size(), 14); // five Chinese characters of two bytes each, four ASCII bytes
    EXPECT_EQ(platform::fromAnsi(gbk), text);
    EXPECT_EQ(platform::decodeFileText(gbk), text);
    EXPECT_EQ(platform::decodeFileText("\xEF\xBB\xBF" + text.toUtf8()), text);
}
