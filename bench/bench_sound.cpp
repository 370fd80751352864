// What starting a sound costs the GUI thread: a roll start (background MIDI, whose soundfont takes
// a good part of a second to load) and a stop (win WAV, which tears the MIDI pipeline down). Both
// must return at once; the decoding work belongs to the playback thread.
#include "sound/MediaPlayer.h"
#include "sound/Music.h"
#include "sound/WaveFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

QTemporaryDir *g_dir = nullptr;

QString writeFixtures()
{
    const QString d = g_dir->path() + '/';
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * double(i) / 22050));
    const std::string wav = sound::pcm16WaveBytes(samples, 22050);
    QFile w(d + "win.wav");
    w.open(QIODevice::WriteOnly);
    w.write(wav.data(), qint64(wav.size()));
    // Two seconds of piano: four quarter notes at 120 beats a minute.
    QByteArray track = QByteArray::fromHex("00c000");
    for (int i = 0; i < 4; ++i)
        track += QByteArray::fromHex("00903c64") + QByteArray::fromHex("60803c00");
    track += QByteArray::fromHex("00ff2f00");
    QFile m(d + "bk.mid");
    m.open(QIODevice::WriteOnly);
    m.write(QByteArray::fromHex("4d546864000000060000000100604d54726b") +
            QByteArray::fromHex("000000") + char(track.size()) + track);
    return d;
}

void pumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

void BM_StartAndStopOnGuiThread(benchmark::State &state)
{
    const QString d = g_dir->path() + '/';
    sound::MediaPlayer mp;
    mp.setNotify(true);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sound::StartBackgroundMusic(mp, d + "bk.mid");
        const qint64 start = t.nsecsElapsed();
        // Let the roll run long enough for the MIDI file to load and sound.
        pumpEvents(400);
        t.restart();
        sound::StartWinMusic(mp, d + "win.wav");
        const qint64 stop = t.nsecsElapsed();
        state.SetIterationTime(double(start + stop) / 1e9);
        pumpEvents(100);
    }
    sound::StopMusic(mp);
}
BENCHMARK(BM_StartAndStopOnGuiThread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    writeFixtures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
