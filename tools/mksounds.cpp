// Synthesises the program's default sounds into the program folder:
//   bk.wav  a gentle eight-second loop (arpeggios over a soft pad, C - Am - F - G) that joins
//           seamlessly when it starts over;
//   ok.wav  a short bright jingle for the winners.
// Usage: mksounds <folder>
#include "sound/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

double midiToHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Adds one note into a buffer. With wrap, a tail that runs past the end continues at the start,
// so that the buffer loops without a seam.
void addNote(std::vector<double> &buf, double startSec, double durSec, int note, double gain,
             double attack, double decay, const std::vector<double> &harmonics, bool wrap)
{
    const double hz = midiToHz(note);
    const size_t n = buf.size();
    const size_t start = size_t(startSec * kRate);
    const size_t len = size_t(durSec * kRate);
    for (size_t i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        // A short fade at the very end keeps the cut inaudible.
        const double left = durSec - t;
        if (left < 0.02)
            env *= left / 0.02;
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(2 * kPi * hz * double(h + 1) * t);
        size_t at = start + i;
        if (at >= n) {
            if (!wrap)
                break;
            at %= n;
        }
        buf[at] += gain * env * v;
    }
}

std::vector<int16_t> toPcm(const std::vector<double> &buf, double peak)
{
    double max = 1e-9;
    for (double v : buf)
        max = std::max(max, std::abs(v));
    std::vector<int16_t> out(buf.size());
    for (size_t i = 0; i < buf.size(); ++i)
        out[i] = int16_t(std::lround(buf[i] / max * peak * 32767.0));
    return out;
}

std::vector<int16_t> background()
{
    const double bar = 2.0; // 120 beats a minute, four beats a bar
    std::vector<double> buf(size_t(4 * bar * kRate), 0.0);
    // C major, A minor, F major, G major: root of the pad and the arpeggio's tones.
    const int roots[4] = {48, 45, 41, 43};
    const int chords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    const std::vector<double> pluck = {1.0, 0.35, 0.12, 0.05};
    const std::vector<double> pad = {1.0, 0.2, 0.05};
    for (int b = 0; b < 4; ++b) {
        const double t0 = b * bar;
        for (int k = 0; k < 8; ++k)
            addNote(buf, t0 + k * bar / 8, 0.9, chords[b][pattern[k]], 0.30, 0.005, 0.22, pluck, true);
        // The pad swells and fades over its bar and a little into the next, which masks the change.
        addNote(buf, t0, bar + 0.3, roots[b], 0.22, 0.35, 1.6, pad, true);
        addNote(buf, t0, bar + 0.3, roots[b] + 7, 0.12, 0.35, 1.6, pad, true);
    }
    return toPcm(buf, 0.5);
}

std::vector<int16_t> jingle()
{
    std::vector<double> buf(size_t(2.2 * kRate), 0.0);
    const std::vector<double> bell = {1.0, 0.5, 0.25, 0.12, 0.06};
    const int run[4] = {72, 76, 79, 84}; // C E G C rising
    for (int k = 0; k < 4; ++k)
        addNote(buf, k * 0.11, 0.5, run[k], 0.35, 0.004, 0.15, bell, false);
    for (int note : {72, 76, 79, 84, 60})
        addNote(buf, 0.48, 1.7, note, 0.25, 0.006, 0.55, bell, false);
    return toPcm(buf, 0.7);
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksounds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!writeFile(folder + "/bk.wav", sound::pcm16WaveBytes(background(), kRate)) ||
        !writeFile(folder + "/ok.wav", sound::pcm16WaveBytes(jingle(), kRate))) {
        std::fprintf(stderr, "mksounds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
