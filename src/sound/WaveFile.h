#pragma once
// 16-bit PCM RIFF/WAVE bytes. Header-only and free of Qt so that the build-time sound tool can use
// it as well as the program and its tests.
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

inline std::string pcm16WaveBytes(const std::vector<int16_t> &samples, int sampleRate, int channels = 1)
{
    auto le32 = [](std::string &out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::string &out, uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    le32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    le32(out, 16);
    le16(out, 1); // PCM
    le16(out, uint16_t(channels));
    le32(out, uint32_t(sampleRate));
    le32(out, uint32_t(sampleRate * channels * 2));
    le16(out, uint16_t(channels * 2));
    le16(out, 16);
    out += "data";
    le32(out, dataBytes);
    for (int16_t s : samples)
        le16(out, uint16_t(s));
    return out;
}

} // namespace sound
