// The aliasing report: non-harmonic energy in the audible band, STANDARD beside HIGH, for plain
// chambers over notes 36 … 118 at three rates, and for a phase-modulated patch. Not a test: it
// prints the full tables that the tests check a handful of.
//
//   kvarnel_aliasing [--notes FIRST-LAST] [--step N]

#include "Aliasing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// One chamber to measure: its heading, a wavetable and a position in it.
struct PlainCase
{
    const char* name;
    int table;
    float position;
};

constexpr PlainCase kPlain[] = { { "SÅGBLAD, position 0", tb::tableSawBlade, 0.0f },
                                 { "PULS, position 1", tb::tablePulse, 1.0f },
                                 { "VASS, position 0.5", tb::tableReed, 0.5f },
                                 { "KAOS, position 0", tb::tableChaos, 0.0f } };

constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };

BandEnergy energyOf (const tb::Params& p, double rate, int note, tb::Quality quality)
{
    // One second of the note, split by bandEnergy into energy at the note's harmonics and all
    // other energy in the band.
    return bandEnergy (oneSecondOf (p, rate, note, quality), rate, noteFrequency (note));
}

double measure (const tb::Params& p, double rate, int note, tb::Quality quality)
{
    const auto e = energyOf (p, rate, note, quality);
    // Other energy over harmonic energy in dB. The 1e-300 floor keeps log10 finite: other energy
    // of 0 against harmonic energy of 1 gives -3000 dB.
    return 10.0 * std::log10 (std::max (e.other, 1e-300) / std::max (e.harmonic, 1e-300));
}

/** A note whose partials all lie above the band (KAOS at position 0 repeats 16 times a cycle)
    has no harmonics there to compare with: its non-harmonic energy is given against the
    harmonics the same chamber has at note 60, marked with a star. */
struct Measured
{
    double db;
    bool againstNote60;
};

Measured measureNote (const tb::Params& p, double rate, int note, tb::Quality quality, double note60Harmonic)
{
    const auto e = energyOf (p, rate, note, quality);
    // Harmonic energy below a billionth of note 60's counts as none in the band, so note 60's
    // harmonics become the reference.
    if (e.harmonic < 1e-9 * note60Harmonic)
        return { 10.0 * std::log10 (std::max (e.other, 1e-300) / note60Harmonic), true };
    return { 10.0 * std::log10 (std::max (e.other, 1e-300) / std::max (e.harmonic, 1e-300)), false };
}
std::string shown (const Measured& m)
{
    // Anything below -1000 dB is printed as silent.
    if (m.db < -1000.0)
        return "silent";
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f%s", m.db, m.againstNote60 ? "*" : "");
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    int first = 36, last = 118, step = 1;
    // Options come in pairs, so a lone trailing option is ignored. '--notes 48-72' sets first 48
    // and last 72, and a step below 1, or text that is no number, becomes 1.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--notes") == 0)
            std::sscanf (argv[i + 1], "%d-%d", &first, &last);
        else if (std::strcmp (argv[i], "--step") == 0)
            step = std::max (1, std::atoi (argv[i + 1]));
    }

    const auto started = std::chrono::steady_clock::now();
    // Called once before the timer is read, so the printed time covers building it.
    fineBank();
    std::printf ("The fine levels built in %.0f ms (the bank's included)\n\n",
                 std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count());
    {
        tb::Synth synth;
        // A synth prepared at 48 kHz only to print the two oversamplers' latency.
        synth.prepare (48000.0);
        std::printf ("The down-samplers' delay at low frequencies, in host samples: STANDARD %.3f, HIGH %.3f\n\n",
                     static_cast<double> (synth.oversampler->getLatencyInSamples()),
                     static_cast<double> (synth.oversamplerHigh->getLatencyInSamples()));
    }
    std::printf ("Non-harmonic energy in 20 Hz - 20 kHz relative to the harmonics, dB (STANDARD / HIGH)\n");
    for (const auto& c : kPlain)
    {
        const auto p = plainChamber (c.table, c.position);
        std::printf ("\n%s\n\n| note | 44.1 kHz | 48 kHz | 96 kHz |\n|---|---|---|---|\n", c.name);
        double worstHigh = -400.0;
        for (int note = first; note <= last; note += step)
        {
            std::printf ("| %d |", note);
            for (double rate : kRates)
            {
                // Note 60's harmonic energy at the same rate and quality is the fallback
                // reference; it is measured again for every row.
                const auto standard = measureNote (p, rate, note, tb::Quality::standard,
                                                   energyOf (p, rate, 60, tb::Quality::standard).harmonic);
                const auto high = measureNote (p, rate, note, tb::Quality::high, energyOf (p, rate, 60, tb::Quality::high).harmonic);
                // Only the HIGH results feed the worst-case line.
                worstHigh = std::max (worstHigh, high.db);
                std::printf (" %s / %s |", shown (standard).c_str(), shown (high).c_str());
            }
            std::printf ("\n");
            // Flushed each row, so a long run shows progress as it goes.
            std::fflush (stdout);
        }
        std::printf ("\nworst HIGH: %.1f dB (* against the harmonics at note 60: none of this note's lies in the band)\n", worstHigh);
    }

    // Saw chamber A with nav_a 0.5 and b_till_a 0.3 from a second saw table B, as the heading
    // describes.
    auto modulated = plainChamber (tb::tableSawBlade, 0.0f);
    modulated.nav_a = 0.5f;
    modulated.b_till_a = 0.3f;
    modulated.b_tab = tb::tableSawBlade;
    std::printf ("\nSÅGBLAD with hub -> A 0.5 and B -> A 0.3, 48 kHz\n\n| note | STANDARD | HIGH | less |\n|---|---|---|---|\n");
    for (int note : { 60, 84, 100 })
    {
        const double standard = measure (modulated, 48000.0, note, tb::Quality::standard);
        const double high = measure (modulated, 48000.0, note, tb::Quality::high);
        // less is how many dB HIGH takes off STANDARD's non-harmonic energy.
        std::printf ("| %d | %.1f | %.1f | %.1f dB |\n", note, standard, high, standard - high);
    }
    return 0;
}
