// Background and win music, played for real (headless through GStreamer's fakeaudiosink) from
// files the tests make themselves.
#include "TestUtil.h"
#include "sound/MediaPlayer.h"
#include "sound/Music.h"
#include "sound/WaveFile.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <cmath>
#include <functional>
#include <map>

using sound::MediaPlayer;
using Mode = MediaPlayer::Mode;
using Kind = MediaPlayer::NotifyValue;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

QByteArray wavBytes(double seconds)
{
    const int rate = 22050;
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * double(i) / rate));
    const std::string bytes = sound::pcm16WaveBytes(samples, rate);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A type-0 MIDI file of `notes` quarter notes at the default 120 beats a minute (0.5 s each).
QByteArray midiBytes(int notes)
{
    QByteArray track;
    track += QByteArray::fromHex("00c000"); // piano
    for (int i = 0; i < notes; ++i) {
        const char note = char(60 + 4 * (i % 3));
        track += QByteArray::fromHex("0090") + note + char(100);
        track += QByteArray::fromHex("6080") + note + char(0); // 96 ticks later
    }
    track += QByteArray::fromHex("00ff2f00");
    QByteArray file = QByteArray::fromHex("4d546864000000060000000100604d54726b");
    const quint32 n = quint32(track.size());
    file += char(n >> 24) + QByteArray(1, char(n >> 16)) + char(n >> 8) + char(n);
    return file + track;
}

// Records every notification of a player by kind, with the time it arrived.
struct Notifications {
    explicit Notifications(MediaPlayer &mp)
    {
        clock.start();
        connection = QObject::connect(&mp, &MediaPlayer::Notify, &mp, [this](Kind kind) {
            ++count[kind];
            if (kind == Kind::Successful)
                ends.push_back(clock.elapsed());
        });
    }
    ~Notifications() { QObject::disconnect(connection); }
    Notifications(const Notifications &) = delete;
    Notifications &operator=(const Notifications &) = delete;
    int operator[](Kind kind) const { return count.count(kind) ? count.at(kind) : 0; }
    std::map<Kind, int> count;
    std::vector<qint64> ends;
    QElapsedTimer clock;
    QMetaObject::Connection connection;
};

} // namespace

class MusicTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString d = s_dir->path() + '/';
        ASSERT_TRUE(testutil::writeFile(d + "short.wav", wavBytes(0.3)));
        ASSERT_TRUE(testutil::writeFile(d + "second.wav", wavBytes(1.0)));
        ASSERT_TRUE(testutil::writeFile(d + "long.wav", wavBytes(5.0)));
        ASSERT_TRUE(testutil::writeFile(d + "loop.mid", midiBytes(1)));
        ASSERT_TRUE(testutil::writeFile(d + "bad.wav", QByteArray("RIFF this is no sound at all").repeated(40)));
        ASSERT_TRUE(testutil::writeFile(d + "empty.wav", QByteArray()));
        ASSERT_TRUE(testutil::writeFile(d + "nosamples.wav", wavBytes(0)));
        ASSERT_TRUE(testutil::writeFile(d + "empty.mid", QByteArray()));
        ASSERT_TRUE(testutil::writeFile(d + "noise.wma", QByteArray("\x30\x26\xb2\x75 not really").repeated(64)));
        // WMA is encoded by GStreamer itself (libav's wmav2 encoder in an ASF container).
        const int rc = QProcess::execute("gst-launch-1.0",
                                         {"-q", "audiotestsrc", "num-buffers=12", "samplesperbuffer=1024", "!",
                                          "audioconvert", "!", "avenc_wmav2", "!", "asfmux", "!", "filesink",
                                          "location=" + d + "win.wma"});
        ASSERT_EQ(rc, 0) << "gst-launch-1.0 could not encode the WMA fixture";
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString file(const QString &name) { return s_dir->path() + '/' + name; }

    void SetUp() override { mp.setNotify(true); }
    void TearDown() override { sound::StopMusic(mp); }

    static QTemporaryDir *s_dir;
    MediaPlayer mp;
};
QTemporaryDir *MusicTest::s_dir = nullptr;

TEST_F(MusicTest, BackgroundWavLoopsUntilStopped)
{
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("short.wav"));
    EXPECT_EQ(mp.Tag, 1);
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] >= 3; }))
        << "ends seen: " << seen[Kind::Successful] << ", failures: " << seen[Kind::Failure]
        << ", mode: " << int(mp.mode()) << ", mark: " << mp.Tag;
    EXPECT_EQ(mp.Tag, 1);
    EXPECT_EQ(mp.mode(), Mode::Playing);
    // Each round plays the whole file again from its beginning.
    for (size_t i = 1; i < seen.ends.size(); ++i)
        EXPECT_GE(seen.ends[i] - seen.ends[i - 1], 250) << "round " << i;

    sound::StopMusic(mp);
    EXPECT_EQ(mp.Tag, 0);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
    const int ends = seen[Kind::Successful];
    QTest::qWait(800);
    EXPECT_EQ(seen[Kind::Successful], ends);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
}

TEST_F(MusicTest, BackgroundMidiLoops)
{
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("loop.mid"));
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] >= 2; })) << "a MIDI file does not play or loop";
    EXPECT_GE(seen.ends[1] - seen.ends[0], 400);
    EXPECT_EQ(mp.mode(), Mode::Playing);
    EXPECT_EQ(mp.Tag, 1);
}

TEST_F(MusicTest, WinWmaPlaysOnceAndIsNeverRestarted)
{
    Notifications seen(mp);
    sound::StartWinMusic(mp, file("win.wma"));
    EXPECT_FALSE(mp.AutoRewind);
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] == 1; })) << "the WMA file does not play";
    EXPECT_GE(seen.ends[0], 200) << "ended without playing its quarter second";
    QTest::qWait(800);
    EXPECT_EQ(seen[Kind::Successful], 1);
    // Finished but still current: the next start stops and closes it.
    EXPECT_EQ(mp.Tag, 1);
    EXPECT_EQ(mp.mode(), Mode::Stopped);
    sound::StartBackgroundMusic(mp, QString());
    EXPECT_EQ(mp.Tag, 0);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
}

TEST_F(MusicTest, StopJustBeforeTheEndIsNotUndone)
{
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("second.wav"));
    ASSERT_TRUE(waitFor([&] { return mp.length() > 0 && mp.position() >= mp.length() - 150; }));
    sound::StopMusic(mp);
    const int ends = seen[Kind::Successful];
    QTest::qWait(800);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
    EXPECT_EQ(mp.Tag, 0);
    EXPECT_EQ(seen[Kind::Successful], ends);
    // A notification handled any later still finds nothing to restart.
    sound::mpNotify(mp);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
}

TEST_F(MusicTest, LateNotificationOfTheBackgroundDoesNotRestartIt)
{
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("long.wav"));
    ASSERT_TRUE(waitFor([&] { return mp.length() > 0 && mp.position() > 0; })) << mp.length() << " " << mp.position() << " " << int(mp.mode());
    sound::StartWinMusic(mp, file("short.wav"));
    // The stopped background sends its notification now, after the win music has started.
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Aborted] == 1; }));
    EXPECT_FALSE(mp.AutoRewind);
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] == 1; }));
    QTest::qWait(500);
    // Reopening the win music would have superseded a play and ended it a second time.
    EXPECT_EQ(seen[Kind::Superseded], 0);
    EXPECT_EQ(seen[Kind::Successful], 1);
    EXPECT_EQ(mp.mode(), Mode::Stopped);
}

TEST_F(MusicTest, StartingWithoutAFileStillEndsTheOtherSound)
{
    struct Case {
        const char *name;
        std::function<void(MediaPlayer &)> playFirst;
        std::function<void(MediaPlayer &)> startWithoutFile;
    };
    const QString longWav = file("long.wav");
    const Case cases[] = {
        {"win music without a file ends the background",
         [&](MediaPlayer &p) { sound::StartBackgroundMusic(p, longWav); },
         [](MediaPlayer &p) { sound::StartWinMusic(p, QString()); }},
        {"background .mp3 ends the win music",
         [&](MediaPlayer &p) { sound::StartWinMusic(p, longWav); },
         [](MediaPlayer &p) { sound::StartBackgroundMusic(p, sound::ResolveSoundFile(file("long.mp3"))); }},
    };
    ASSERT_TRUE(QFile::copy(longWav, file("long.mp3")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.playFirst(mp);
        ASSERT_TRUE(waitFor([&] { return mp.position() > 0; }));
        c.startWithoutFile(mp);
        EXPECT_EQ(mp.Tag, 0);
        EXPECT_EQ(mp.mode(), Mode::NotReady);
        QTest::qWait(300);
        EXPECT_EQ(mp.mode(), Mode::NotReady);
    }
}

TEST_F(MusicTest, UndecodableFileIsSilentAndTriedOncePerStart)
{
    int failures = 0;
    QObject::connect(&mp, &MediaPlayer::OpenFailed, &mp, [&] { ++failures; });
    sound::StartBackgroundMusic(mp, file("bad.wav"));
    ASSERT_TRUE(waitFor([&] { return failures == 1; }));
    EXPECT_EQ(mp.Tag, 0);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
    QTest::qWait(600);
    EXPECT_EQ(failures, 1);

    sound::StartBackgroundMusic(mp, file("bad.wav"));
    ASSERT_TRUE(waitFor([&] { return failures == 2; })) << "the next start must try again";
    // A good file afterwards plays normally.
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("short.wav"));
    EXPECT_TRUE(waitFor([&] { return seen[Kind::Successful] >= 1; }));
    EXPECT_EQ(mp.Tag, 1);
}

TEST_F(MusicTest, BackgroundThatCannotPlayIsNotRetriedInALoop)
{
    for (const char *name : {"empty.wav", "nosamples.wav", "empty.mid", "noise.wma"}) {
        SCOPED_TRACE(name);
        sound::StartBackgroundMusic(mp, file(name));
        // Silence until the next start: the mark cleared, nothing playing ...
        EXPECT_TRUE(waitFor([&] { return mp.Tag == 0 && mp.mode() != Mode::Playing; }, 5000))
            << "mode " << int(mp.mode()) << ", mark " << mp.Tag;
        // ... and no file opened and ended again and again, which keeps a core busy.
        Notifications seen(mp);
        QTest::qWait(1000);
        EXPECT_EQ(seen.count.size(), 0u);
        EXPECT_EQ(mp.Tag, 0);
        sound::StopMusic(mp);
    }
    // A good file afterwards loops as ever.
    Notifications seen(mp);
    sound::StartBackgroundMusic(mp, file("short.wav"));
    EXPECT_TRUE(waitFor([&] { return seen[Kind::Successful] >= 2; }));
    EXPECT_EQ(mp.Tag, 1);
}

TEST_F(MusicTest, HungPlaybackThreadIsReplaced)
{
    Notifications seen(mp);
    sound::StartWinMusic(mp, file("short.wav"));
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] == 1; }));
    // The back end hangs in its next call, for longer than a file may take to load.
    mp.runOnPlaybackThread([] { QThread::sleep(6); });
    QElapsedTimer clock;
    clock.start();
    sound::StartBackgroundMusic(mp, file("short.wav"));
    EXPECT_LT(clock.elapsed(), 100) << "the start must not wait for the playback thread";
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] >= 3; }, 5500))
        << "the background music did not start on a fresh playback thread";
    EXPECT_EQ(mp.mode(), Mode::Playing);
}

TEST_F(MusicTest, MissingFileLeavesTheMarkClear)
{
    sound::StartBackgroundMusic(mp, file("short.wav"));
    sound::StartWinMusic(mp, file("gone.wav"));
    EXPECT_EQ(mp.Tag, 0);
    EXPECT_EQ(mp.mode(), Mode::NotReady);
}

TEST(ResolveSoundFile, ExtensionRuleAndLookup)
{
    testutil::TempProgramFolder folder(false);
    for (const char *name : {"b.Wav", "sub/c.mid", "d.WMA", "e.mp3", "noext", "my.wav/track", "dir.wav/x.txt"})
        ASSERT_TRUE(testutil::writeFile(folder.file(name), "x"));
    QTemporaryDir cwd;
    ASSERT_TRUE(testutil::writeFile(cwd.path() + "/here.wav", "x"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());

    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {folder.file("b.Wav"), folder.file("b.Wav")}, // absolute, any case of the extension
        {"b.Wav", folder.file("b.Wav")},              // relative: below the program folder
        {"here.wav", "here.wav"},                     // relative to the current folder, as written
        {"sub\\c.mid", folder.file("sub/c.mid")},     // a Windows sub-folder name
        {"d.WMA", folder.file("d.WMA")},
        {"e.mp3", ""},
        {"noext", ""},
        {"my.wav/track", ""},  // the point belongs to a folder name
        {"dir.wav", ""},       // a folder, not a file
        {"missing.wav", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sound::ResolveSoundFile(c.text), c.expected) << c.text.toStdString();
    QDir::setCurrent(previous);
}

// The MIDI soundfont is found below the system data folder even when the desktop's XDG data
// folders leave it out; glib reads them once per process, hence the separate run.
TEST(MidiSoundfont, FoundWhenXdgDataFoldersOmitTheSystemFolder)
{
    if (qEnvironmentVariable("XDG_DATA_DIRS") == "/nonexistent")
        GTEST_SKIP() << "already the child run";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_DIRS", "/nonexistent");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MusicTest.BackgroundMidiLoops"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

// The program folder ships its own background loop and win jingle, matching the upgrade defaults.
TEST(DefaultSounds, ShipInTheProgramFolderAndPlay)
{
    platform::setProgramFolder(testutil::appDir());
    const QString bk = sound::ResolveSoundFile("bk.wav");
    const QString ok = sound::ResolveSoundFile("ok.wav");
    ASSERT_FALSE(bk.isEmpty());
    ASSERT_FALSE(ok.isEmpty());

    // bk.wav starts over without a click: its last sample leads smoothly into its first.
    const QByteArray bytes = testutil::readFile(bk);
    ASSERT_GT(bytes.size(), 44 + 22050 * 2);
    const auto *pcm = reinterpret_cast<const int16_t *>(bytes.constData() + 44);
    const qsizetype n = (bytes.size() - 44) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(pcm[i]) * pcm[i];
    const double rms = std::sqrt(sum / double(n));
    EXPECT_GT(rms, 1000.0) << "too quiet to hear";
    EXPECT_LT(std::abs(pcm[n - 1] - pcm[0]), rms / 4) << "audible seam at the loop point";

    MediaPlayer mp;
    mp.setNotify(true);
    Notifications seen(mp);
    sound::StartWinMusic(mp, ok);
    ASSERT_TRUE(waitFor([&] { return seen[Kind::Successful] == 1; }));
    EXPECT_GE(seen.ends[0], 1000) << "the jingle is over too soon";
    sound::StartBackgroundMusic(mp, bk);
    EXPECT_TRUE(waitFor([&] { return mp.position() > 0; }));
    EXPECT_GE(mp.length(), 4000) << "the background loop is too short";
    sound::StopMusic(mp);
}
