/*
 * Exercises the platform layer against temporary folders and environment variables: an INI profile
 * reader and writer, named locks, GBK conversion, the choice and seeding of the folder the program
 * keeps its data in, and SHA-256 digests. Each test builds its own files inside QTemporaryDir
 * folders. The lock tests set CLWIN_LOCK_DIR, or the program folder, before creating any lock,
 * because the lock checks depend on them. The folder tests call chooseProgramFolder with explicit
 * executable and per-user paths, so the real home folder is read only by the XDG test.
 */
#include "TestUtil.h"
#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"
#include "platform/ProgramFolder.h"
#include "platform/Sha256.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <unistd.h>

using platform::IniFile;

TEST(IniFile, ProfileSemantics)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/win.ini";
    // The file mixes a comment, CRLF endings, a blank line, an upper-case section name and a
    // padded key and value. The reads below therefore show that section and key names match
    // regardless of case, and that " LiveUpdate = up.exe " reads as "up.exe".
    ASSERT_TRUE(testutil::writeFile(path, "; comment\r\n[other]\r\nkey=x\r\n\r\n[CLWIN]\r\n LiveUpdate = up.exe \r\nignoreupdate=1\r\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("clwin", "liveupdate", "liveupdate1.exe"), "up.exe");
    EXPECT_EQ(ini.readString("clwin", "missing", "def"), "def");
    EXPECT_EQ(ini.readString("nosection", "key", "d"), "d");
    EXPECT_EQ(ini.readString("OTHER", "KEY"), "x");

    // The expected bytes after these three edits show the deleted key's whole line gone. The new
    // key is appended to its existing section, ahead of that section's blank line, and a section
    // that did not exist is added at the end of the file.
    ASSERT_TRUE(ini.deleteKey("clwin", "IGNOREUPDATE"));
    ASSERT_TRUE(ini.writeString("other", "new", "中文"));
    ASSERT_TRUE(ini.writeString("fresh", "a", "1"));
    const QByteArray bytes = testutil::readFile(path);
    // Lines the program did not touch stay as they were; the value is stored in GBK.
    EXPECT_EQ(bytes, "; comment\r\n[other]\r\nkey=x\r\nnew=" + platform::toAnsi("中文") +
                         "\r\n\r\n[CLWIN]\r\n LiveUpdate = up.exe \r\n[fresh]\r\na=1\r\n");
    // A second IniFile reads the file from disk. This shows the edits were written, and that the
    // GBK bytes decode back to the same text.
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
    // The bytes are (i*131) mod 256; 131 is odd, so each run of 256 bytes holds every byte value
    // once (i=1 gives 131, i=2 gives 6). Newlines, brackets and '=' therefore fall at arbitrary
    // places, and the default must still come back.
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
    // The write reports false when its target path is a folder.
    EXPECT_FALSE(d.writeString("clwin", "x", "1"));
}

TEST(NamedLock, SecondHolderSeesItAndReleaseFreesIt)
{
    QTemporaryDir dir;
    // A fresh folder per run keeps this test from meeting lock files left by another process.
    qputenv("CLWIN_LOCK_DIR", dir.path().toUtf8());
    platform::NamedLock first(platform::kInstanceMutexName);
    EXPECT_FALSE(first.createAlreadyExisted());
    EXPECT_TRUE(first.held());

    // A second lock of the same name sees the first holder and does not hold the lock itself. A
    // lock of another name is independent of both.
    platform::NamedLock second(platform::kInstanceMutexName);
    EXPECT_TRUE(second.createAlreadyExisted());
    EXPECT_FALSE(second.held());

    platform::NamedLock other(platform::kUpdaterMutexName);
    EXPECT_FALSE(other.createAlreadyExisted());

    // After the first holder closes, the second reports false. So createAlreadyExisted is checked
    // again on each call, not remembered from construction.
    first.close();
    EXPECT_FALSE(second.createAlreadyExisted());
    EXPECT_TRUE(QFileInfo(platform::NamedLock::lockFilePath(platform::kInstanceMutexName)).fileName()
                    .contains("EA3CD519-F8F0-4E4E-9ADF-B7F7CF84E330"));
}

TEST(NamedLock, ALockFileBesideTheDatabaseHoldsForWhoeverStarts)
{
    QTemporaryDir dir, runtimeA, runtimeB;
    // The lock path is derived from the program folder, beside the database file win.mdb.
    platform::setProgramFolder(dir.path());
    const QString path = platform::NamedLock::programFolderLockPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path() + "/win.mdb").absolutePath());
    qputenv("CLWIN_LOCK_DIR", runtimeA.path().toUtf8());
    // onFile locks an explicit file path, unlike the constructor, which takes a name.
    auto first = platform::NamedLock::onFile(path);
    EXPECT_FALSE(first->createAlreadyExisted());
    // Another runtime folder changes nothing: the file is where the database is.
    qputenv("CLWIN_LOCK_DIR", runtimeB.path().toUtf8());
    auto second = platform::NamedLock::onFile(path);
    EXPECT_TRUE(second->createAlreadyExisted());
    first->close();
    EXPECT_FALSE(second->createAlreadyExisted());
}

TEST(Ansi, GbkRoundTripAndBom)
{
    const QString text = QStringLiteral("张三 Li 一等奖");
    const QByteArray gbk = platform::toAnsi(text);
    EXPECT_EQ(gbk.size(), 14); // five Chinese characters of two bytes each, four ASCII bytes
    EXPECT_EQ(platform::fromAnsi(gbk), text);
    EXPECT_EQ(platform::decodeFileText(gbk), text);
    // decodeFileText reads plain bytes as GBK. After the EF BB BF mark it reads UTF-8, so both
    // encodings give the same text.
    EXPECT_EQ(platform::decodeFileText("\xEF\xBB\xBF" + text.toUtf8()), text);
}

namespace {

// A small installation: what the install rules lay out beside the executable.
void makeInstallation(const QString &dir)
{
    ASSERT_TRUE(testutil::writeFile(dir + "/clwin", "#!/bin/sh\n"));
    ASSERT_TRUE(testutil::writeFile(dir + "/liveupdate1.exe", "#!/bin/sh\n"));
    for (const char *f : {"clwin", "liveupdate1.exe"})
        QFile::setPermissions(dir + '/' + f, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // "pristine" lets later checks tell a seeded copy apart from a file the user changed.
    ASSERT_TRUE(testutil::writeFile(dir + "/ini.mdb", "pristine"));
    ASSERT_TRUE(testutil::writeFile(dir + "/bkimg.jpg", "jpg"));
    ASSERT_TRUE(testutil::writeFile(dir + "/bkimg/red.jpg", "red"));
    ASSERT_TRUE(testutil::writeFile(dir + "/Magic/movetime.ini", "[movetime]\r\n"));
    ASSERT_TRUE(testutil::writeFile(dir + "/Magic/a.swf", "swf"));
    ASSERT_TRUE(testutil::writeFile(dir + "/ruffle/ruffle.js", "js"));
    // This marker is what makes chooseProgramFolder treat the folder as an installation and seed a
    // per-user folder.
    ASSERT_TRUE(testutil::writeFile(dir + '/' + platform::kInstalledMarker, ""));
    // Installed files are not the user's to change.
    for (const char *f : {"ini.mdb", "bkimg.jpg", "Magic/movetime.ini"})
        QFile::setPermissions(dir + '/' + f, QFile::ReadOwner | QFile::ReadOther);
}

} // namespace

TEST(ProgramFolder, WritableFolderWithoutMarkerIsItsOwn)
{
    QTemporaryDir exe, home;
    const QString user = home.path() + "/share/clwin";
    // Without the marker, a writable folder is used as it is, returned with a trailing slash, and
    // the per-user folder is not created.
    EXPECT_EQ(platform::chooseProgramFolder(exe.path(), user), exe.path() + '/');
    EXPECT_FALSE(QFileInfo::exists(user));
}

TEST(ProgramFolder, InstallationIsSeededIntoPerUserFolderOnce)
{
    QTemporaryDir exe, home;
    makeInstallation(exe.path());
    const QString user = home.path() + "/share/clwin/";
    QString error;
    // The error text is streamed only so that a failure shows why.
    ASSERT_EQ(platform::chooseProgramFolder(exe.path(), user, &error), user) << error.toStdString();

    // Executables and the Flash player point into the installation.
    for (const char *f : {"clwin", "liveupdate1.exe", "ruffle"}) {
        const QFileInfo link(user + f);
        EXPECT_TRUE(link.isSymLink()) << f;
        EXPECT_EQ(link.symLinkTarget(), QFileInfo(exe.path() + '/' + f).canonicalFilePath()) << f;
    }
    EXPECT_TRUE(QFileInfo(user + "ruffle/ruffle.js").isFile());
    // Everything else is the user's own copy, writable even where the installed file is not.
    for (const char *f : {"ini.mdb", "bkimg.jpg", "bkimg/red.jpg", "Magic/movetime.ini", "Magic/a.swf"}) {
        const QFileInfo copy(user + f);
        EXPECT_TRUE(copy.isFile() && !copy.isSymLink()) << f;
        EXPECT_TRUE(copy.permissions() & QFile::WriteOwner) << f;
    }
    EXPECT_TRUE(QFileInfo(user + "Magic").isDir() && !QFileInfo(user + "Magic").isSymLink());
    EXPECT_EQ(testutil::readFile(user + "ini.mdb"), "pristine");
    // The marker is not copied, so the seeded folder does not itself look like an installation.
    EXPECT_FALSE(QFileInfo::exists(user + platform::kInstalledMarker));
    EXPECT_EQ(QDir(home.path() + "/share").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"clwin"}); // no half-filled folder left beside it

    // Later starts use the folder as the user left it: nothing is seeded again.
    ASSERT_TRUE(QFile::remove(user + "bkimg.jpg"));
    ASSERT_TRUE(testutil::writeFile(user + "Magic/movetime.ini", "mine"));
    EXPECT_EQ(platform::chooseProgramFolder(exe.path(), user), user);
    EXPECT_FALSE(QFileInfo::exists(user + "bkimg.jpg"));
    EXPECT_EQ(testutil::readFile(user + "Magic/movetime.ini"), "mine");
}

TEST(ProgramFolder, ReadOnlyFolderUsesPerUserFolder)
{
    // Root ignores folder permissions, so the read-only setup below would not force the per-user
    // folder.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write to any folder";
    QTemporaryDir exe, home;
    ASSERT_TRUE(testutil::writeFile(exe.path() + "/ini.mdb", "pristine"));
    // The read-only folder has no marker, yet its files are still copied into the per-user folder,
    // as the ini.mdb check after the call shows.
    QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString user = home.path() + "/clwin/";
    EXPECT_EQ(platform::chooseProgramFolder(exe.path(), user), user);
    // Write permission is given back so the folder can be checked and its QTemporaryDir can remove
    // it.
    QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(testutil::readFile(user + "ini.mdb"), "pristine");
}

TEST(ProgramFolder, UnusablePerUserFolderIsAnError)
{
    QTemporaryDir exe, home;
    makeInstallation(exe.path());
    // A regular file stands where a parent of the per-user folder would go, so that folder cannot
    // be made. The result is empty and the error text is filled in.
    ASSERT_TRUE(testutil::writeFile(home.path() + "/file", "not a folder"));
    QString error;
    EXPECT_EQ(platform::chooseProgramFolder(exe.path(), home.path() + "/file/clwin", &error), QString());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProgramFolder, UserFolderFollowsXdgDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // An absolute XDG_DATA_HOME gives that path plus "/clwin/". An empty or relative value falls
    // back to ~/.local/share/clwin/.
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(platform::userProgramFolder(), "/data/home/clwin/");
    for (const char *unusable : {"", "relative/path"}) {
        qputenv("XDG_DATA_HOME", unusable);
        EXPECT_EQ(platform::userProgramFolder(), QDir::homePath() + "/.local/share/clwin/") << unusable;
    }
    qputenv("XDG_DATA_HOME", saved);
}

// Known answers of FIPS 180-2 and RFC 4231, and a digest fed in pieces equal to one of the whole.
TEST(Sha256, KnownAnswersAndPiecewiseFeeding)
{
    EXPECT_EQ(platform::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(platform::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(platform::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    // The 300,000 bytes cycle through 'a' to 'w'. Feeding 7 bytes and then the rest makes the
    // second piece start partway into a 64-byte block, so buffered partial input must carry over
    // between add calls.
    QByteArray big;
    for (int i = 0; i < 300'000; ++i)
        big += char('a' + i % 23);
    platform::Sha256 pieces;
    pieces.add(QByteArrayView(big).first(7));
    pieces.add(QByteArrayView(big).sliced(7));
    EXPECT_EQ(pieces.result(), platform::sha256(big));
    // The QBuffer serves the same bytes as a stream, so add(QIODevice&) must give the digest of
    // the whole buffer.
    QBuffer device(&big);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ASSERT_TRUE(pieces.add(device)); // starts over after result()
    EXPECT_EQ(pieces.result(), platform::sha256(big));
}
