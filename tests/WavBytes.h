/*
 * Builds a RIFF WAVE file in memory from a WavContent description, so tests can make float or PCM
 * files with optional extra chunks and then damage the bytes. putLe writes little-endian integers.
 * putChunk wraps a body as a chunk with its size and a pad byte. wavBytes places fmt, then the
 * optional clm and srge chunks, then data, under the RIFF header. sweptSaw supplies sample frames
 * to fill it.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** A WAV file written byte by byte, so that a test can make any file another program might,
    and damage it. */
struct WavContent
{
    int format = 3; // 1: PCM, 3: float
    int bits = 32;
    int channels = 1;
    int rate = 44100;
    std::vector<float> samples; // interleaved
    std::optional<std::string> clm;      // the "clm " chunk's text
    std::optional<int> surgeFrameLength; // a "srge" chunk with version 1 and this length
};

inline void putLe (std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xFF));
}

inline void putChunk (std::string& out, const char* id, const std::string& body)
{
    out.append (id, 4);
    putLe (out, static_cast<uint32_t> (body.size()), 4);
    out += body;
    // RIFF chunks are padded to an even length, while the size field keeps the unpadded count.
    if (body.size() % 2 != 0)
        out.push_back (0);
}

inline std::string wavBytes (const WavContent& wav)
{
    std::string format;
    putLe (format, static_cast<uint32_t> (wav.format), 2);
    putLe (format, static_cast<uint32_t> (wav.channels), 2);
    putLe (format, static_cast<uint32_t> (wav.rate), 4);
    // blockAlign is bytes per frame: 2 channels of 16 bits give 4, so the byte rate at 44100 Hz is
    // 176400.
    const int blockAlign = wav.channels * wav.bits / 8;
    putLe (format, static_cast<uint32_t> (wav.rate * blockAlign), 4);
    putLe (format, static_cast<uint32_t> (blockAlign), 2);
    putLe (format, static_cast<uint32_t> (wav.bits), 2);

    std::string data;
    for (const float sample : wav.samples)
    {
        if (wav.format == 3)
        {
            uint32_t bits = 0;
            static_assert (sizeof bits == sizeof sample);
            // Copies the float's bit pattern unchanged, which is what format 3 stores.
            __builtin_memcpy (&bits, &sample, sizeof bits);
            putLe (data, bits, 4);
        }
        else
        {
            // Full scale is 32767 for 16 bits and 8388607 for any other PCM width; samples are
            // first clamped to -1..1.
            const double full = wav.bits == 16 ? 32767.0 : 8388607.0;
            const auto value = static_cast<int32_t> (std::lround (std::fmax (-1.0, std::fmin (1.0, sample)) * full));
            // Only the low bits/8 bytes are written, so a negative value's two's complement is cut
            // to the sample width.
            putLe (data, static_cast<uint32_t> (value), wav.bits / 8);
        }
    }

    std::string body = "WAVE";
    putChunk (body, "fmt ", format);
    if (wav.clm)
        putChunk (body, "clm ", *wav.clm);
    if (wav.surgeFrameLength)
    {
        std::string surge;
        putLe (surge, 1, 4);
        putLe (surge, static_cast<uint32_t> (*wav.surgeFrameLength), 4);
        putChunk (body, "srge", surge);
    }
    putChunk (body, "data", data);

    std::string file = "RIFF";
    // The RIFF size counts everything after itself, starting with "WAVE".
    putLe (file, static_cast<uint32_t> (body.size()), 4);
    return file + body;
}

/** count frames of frameSize samples: a saw whose brightness grows frame by frame. */
inline std::vector<float> sweptSaw (int frameSize, int count)
{
    std::vector<float> samples;
    // Frame f sums harmonics 1 to 2+f at amplitude 1/k, halved: frame 0 has two harmonics, frame 3
    // has five.
    for (int f = 0; f < count; ++f)
        for (int n = 0; n < frameSize; ++n)
        {
            double sum = 0.0;
            for (int k = 1; k <= 2 + f; ++k)
                sum += std::sin (6.283185307179586 * k * n / frameSize) / k;
            samples.push_back (static_cast<float> (0.5 * sum));
        }
    return samples;
}
