// Test music made in memory: 16-bit stereo WAV files of sine tones centred on
// spectrum bands.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/snd.h"

namespace sound_test {

constexpr double PI = 3.14159265358979323846;

// Frequency at the centre of a spectrum band.
inline double band_hz(int band) { return band * static_cast<double>(SND_RATE) / SPECTRUM_FFT_SIZE; }

inline void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A 16-bit stereo WAV file in memory. `declared_frames` larger than the
// samples makes a truncated file.
inline std::string wav_bytes(const std::vector<int16_t>& mono, size_t declared_frames = 0) {
    if (declared_frames == 0) declared_frames = mono.size();
    uint32_t data_size = static_cast<uint32_t>(declared_frames * 4);
    std::string w = "RIFF";
    put_le(w, 36 + data_size, 4);
    w += "WAVEfmt ";
    put_le(w, 16, 4);
    put_le(w, 1, 2);  // PCM
    put_le(w, 2, 2);  // stereo
    put_le(w, SND_RATE, 4);
    put_le(w, SND_RATE * 4, 4);
    put_le(w, 4, 2);
    put_le(w, 16, 2);
    w += "data";
    put_le(w, data_size, 4);
    for (int16_t s : mono) {
        put_le(w, static_cast<uint16_t>(s), 2);
        put_le(w, static_cast<uint16_t>(s), 2);
    }
    return w;
}

// One second of each band's tone in turn, at half of full scale.
inline std::vector<int16_t> tones(const std::vector<int>& bands, double seconds_each = 1.0) {
    std::vector<int16_t> out;
    size_t per = static_cast<size_t>(seconds_each * SND_RATE);
    for (int band : bands)
        for (size_t i = 0; i < per; i++)
            out.push_back(static_cast<int16_t>(16000 * std::sin(2 * PI * band_hz(band) * i / SND_RATE)));
    return out;
}

}  // namespace sound_test
