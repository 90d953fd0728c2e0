#pragma once

// How much of a steady note is not its harmonics: the measure of aliasing that the quality
// settings are held to, shared by the tests and the benchmark report.

#include "engine/Synth.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

/** A plain chamber A: one copy, no chamber B, no noise, filters and drive off, the amplifier
    open at once and held, every effect off. */
inline tb::Params plainChamber (int table, float position)
{
    tb::Params p;
    p.a_tab = table;
    p.a_pos = position;
    p.a_niva = 1.0f;
    p.a_uni = 1;
    p.niva = 0.5f; // the limiter stays out of it
    p.amp = { 0.0f, 0.0f, 1.0f, 0.1f, false };
    p.e2 = p.e3 = { 0.0f, 0.0f, 1.0f, 0.1f, false };
    p.ch_mix = p.dl_mix = p.rv_mix = 0.0f;
    p.dl_aterk = 0.0f;
    p.bredd = 1.0f;
    p.masterGain = 1.0f;
    return p;
}

/** The fine levels the high quality reads, built once for the process. */
inline const tb::FineBank& fineBank()
{
    static const auto fine = tb::FineBank::get();
    return *fine;
}

/** One second of a held note's left channel, from a quarter of a second after it starts,
    rendered by the engine alone in blocks of 256; chamber A reads own, when given. */
inline std::vector<float> oneSecondOf (const tb::Params& p,
                                       double rate,
                                       int note,
                                       tb::Quality quality,
                                       std::shared_ptr<const tb::OwnTable> own = {})
{
    tb::Synth synth;
    synth.fineTables = &fineBank();
    synth.setQuality (quality);
    synth.prepare (rate);
    if (own != nullptr)
        synth.ownTables.offer (0, std::move (own));
    synth.noteOn (p, note, 1.0f);
    const auto total = static_cast<int> (1.25 * rate);
    const auto skip = static_cast<int> (0.25 * rate);
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int done = 0; done < total; done += 256)
    {
        const int n = std::min (256, total - done);
        buffer.clear();
        synth.process (p, tb::Transport::at (120.0, 0.0, rate), buffer, 0, n);
        for (int i = 0; i < n; ++i)
            if (done + i >= skip)
                left.push_back (buffer.getSample (0, i));
    }
    return left;
}

/** The energy in 20 Hz … 20 kHz of a note's harmonics and of everything else. */
struct BandEnergy
{
    double harmonic = 0.0, other = 0.0;
};

/** The spectrum is of one second (bins of 1 Hz) under a five-term Blackman-Harris window, whose
    leakage lies 110 dB under a perfect saw's harmonics (the four-term window's lies only 89 dB
    under them); bins within 6 of a harmonic count as that harmonic's. */
inline BandEnergy bandEnergy (const std::vector<float>& oneSecond, double rate, double fundamental)
{
    const auto n = static_cast<int> (rate);
    std::vector<double> windowed ((size_t) n);
    double harmonic = 0.0, other = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = 2.0 * M_PI * i / n;
        const double window = 0.3232153788877343 - 0.4714921439576260 * std::cos (x) + 0.1755341299601972 * std::cos (2 * x)
                              - 0.0284969901061499 * std::cos (3 * x) + 0.0012613570882927 * std::cos (4 * x);
        windowed[(size_t) i] = window * (i < (int) oneSecond.size() ? oneSecond[(size_t) i] : 0.0f);
    }
    std::vector<fftw_complex> spectrum ((size_t) n / 2 + 1);
    const auto plan = fftw_plan_dft_r2c_1d (n, windowed.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);

    const double binWidth = rate / n;
    for (int bin = static_cast<int> (std::ceil (20.0 / binWidth)); bin <= static_cast<int> (20000.0 / binWidth); ++bin)
    {
        const double power = spectrum[(size_t) bin][0] * spectrum[(size_t) bin][0] + spectrum[(size_t) bin][1] * spectrum[(size_t) bin][1];
        const double frequency = bin * binWidth;
        const double nearest = std::max (1.0, std::round (frequency / fundamental)) * fundamental;
        if (std::abs (frequency - nearest) <= 6.0 * binWidth)
            harmonic += power;
        else
            other += power;
    }
    return { harmonic, other };
}

/** The energy in 20 Hz … 20 kHz that is not a harmonic of fundamental, relative to the energy of
    its harmonics there, in dB. */
inline double nonHarmonicDb (const std::vector<float>& oneSecond, double rate, double fundamental)
{
    const auto energy = bandEnergy (oneSecond, rate, fundamental);
    return 10.0 * std::log10 (std::max (energy.other, 1e-300) / std::max (energy.harmonic, 1e-300));
}

inline double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
