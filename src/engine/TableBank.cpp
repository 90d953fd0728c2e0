#include "engine/TableBank.h"

#include "engine/OwnTable.h"

#include "engine/SineOfTurns.h"

#include <fftw3.h>

#if defined(__linux__)
    #include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tb
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

double frac (double y) { return y - std::floor (y); }

/** Five vowels of three formant frequencies in Hz; the formant tables and the FORMANT filter
    both sweep through them. */
constexpr double kVowels[5][3] = {
    { 800, 1150, 2900 }, { 400, 2000, 2550 }, { 290, 2250, 3000 }, { 450, 800, 2830 }, { 325, 700, 2530 },
};

// Drawbar registrations of the organ table, and the harmonic each drawbar sets.
constexpr int kRegistrations[4][9] = {
    { 8, 8, 8, 0, 0, 0, 0, 0, 0 },
    { 8, 6, 8, 4, 0, 3, 0, 0, 2 },
    { 0, 0, 8, 8, 6, 4, 4, 2, 2 },
    { 8, 0, 0, 8, 0, 8, 0, 0, 8 },
};
constexpr int kDrawbarHarmonic[9] = { 1, 3, 2, 4, 6, 8, 10, 12, 16 };

void formantSpectrum (float p, double f0, Harmonics& h, rg::Rng* phaseRng)
{
    double formant[3];
    vowelFormants (p, formant);
    for (int k = 1; k <= kMaxHarmonic; ++k)
    {
        const double f = f0 * k;
        double g = 0.0;
        const double weight[3] = { 1.0, 0.6, 0.35 };
        for (int j = 0; j < 3; ++j)
        {
            const double bandwidth = 0.08 * formant[j] + 60.0;
            const double d = (f - formant[j]) / bandwidth;
            g += weight[j] / (1.0 + d * d);
        }
        h.amplitude[k] = f < 9000.0 ? static_cast<float> (g / std::sqrt (static_cast<double> (k))) : 0.0f;
        if (phaseRng != nullptr)
            h.phase[k] = static_cast<float> (kTwoPi * 0.15 * phaseRng->next());
    }
}

void organSpectrum (float p, Harmonics& h)
{
    const double s = 3.0 * p;
    const int r = std::min (static_cast<int> (s), 2);
    const double u = s - r;
    for (int j = 0; j < 9; ++j)
    {
        const double drawbar = (kRegistrations[r][j] + (kRegistrations[r + 1][j] - kRegistrations[r][j]) * u) / 8.0;
        h.amplitude[kDrawbarHarmonic[j]] = static_cast<float> (drawbar);
    }
}

void chaosWave (float p, float* wave)
{
    const double r = 3.5 + 0.49 * p;
    double z = 0.31;
    for (int i = 0; i < 200; ++i)
        z = r * z * (1.0 - z);
    double v[64];
    for (auto& value : v)
    {
        z = r * z * (1.0 - z);
        value = 2.0 * z - 1.0;
    }
    // The crossfade between two values repeats every 32 samples.
    static const auto fades = [] {
        std::array<double, kCycleLength / 64> w {};
        for (size_t n = 0; n < w.size(); ++n)
        {
            const double q = 64.0 * static_cast<double> (n) / kCycleLength;
            w[n] = 0.5 - 0.5 * std::cos (kPi * (q - static_cast<int> (q)));
        }
        return w;
    }();
    for (int n = 0; n < kCycleLength; ++n)
    {
        const int i = n / static_cast<int> (fades.size());
        const double w = fades[(size_t) n % fades.size()];
        wave[n] = static_cast<float> (v[i] + (v[(i + 1) % 64] - v[i]) * w);
    }
}

/** sin (h·2πx) at the 2048 points x = n / 2048 of a cycle, for h = 1, 2, 3: computed once for
    the process, with the very arguments the recipes would use, so the values are the same. */
struct CycleSines
{
    static const CycleSines& get()
    {
        static const CycleSines sines;
        return sines;
    }

    std::array<std::array<double, kCycleLength>, 3> harmonic;

private:
    CycleSines()
    {
        for (int n = 0; n < kCycleLength; ++n)
        {
            const double x = static_cast<double> (n) / kCycleLength;
            harmonic[0][(size_t) n] = std::sin (kTwoPi * x);
            harmonic[1][(size_t) n] = std::sin (2.0 * kTwoPi * x);
            harmonic[2][(size_t) n] = std::sin (3.0 * kTwoPi * x);
        }
    }
};

/** k^exponent for every harmonic k, for recipes whose exponent never changes. */
std::array<double, kMaxHarmonic + 1> powersOf (double exponent)
{
    std::array<double, kMaxHarmonic + 1> powers {};
    for (size_t k = 1; k < powers.size(); ++k)
        powers[k] = std::pow (static_cast<double> (k), exponent);
    return powers;
}

/** wave[n] = shape (x, n) at x = n / 2048. */
template <typename Shape>
void writeWave (float* wave, Shape&& shape)
{
    for (int n = 0; n < kCycleLength; ++n)
        wave[n] = static_cast<float> (shape (static_cast<double> (n) / kCycleLength, (size_t) n));
}

/** FFTW's real transforms at every level length, planned once for the process: planning is
    not thread-safe, executing a plan on arrays of one's own is. */
class Plans
{
public:
    static const Plans& get()
    {
        static const Plans plans;
        return plans;
    }

    /** Spectrum bins 0 … n/2 to n samples (64 … 2048), unscaled. */
    fftwf_plan inverse (int n) const { return inverses[(size_t) (11 - std::lround (std::log2 (n)))]; }
    /** The same at 4096 samples, for the fine levels. */
    fftwf_plan inverseLongest() const { return inverse4096; }
    /** 2048 samples to bins 0 … 1024, unscaled. */
    fftwf_plan forward() const { return forwardPlan; }
    /** n samples (256 … 4096, a power of two) to bins 0 … n/2, unscaled. */
    fftwf_plan forward (int n) const { return forwards[(size_t) (std::lround (std::log2 (n)) - 8)]; }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

private:
    Plans()
    {
        // Planned on arrays from fftwf_malloc, as every buffer they run on is, so that the SIMD
        // code the planner picks finds the alignment it expects.
        auto* spectrum = fftwf_alloc_complex ((size_t) kLongestOwnFrame / 2 + 1);
        auto* cycle = fftwf_alloc_real ((size_t) kLongestOwnFrame);
        for (size_t i = 0; i < inverses.size(); ++i)
            inverses[i] = fftwf_plan_dft_c2r_1d (levelLength ((int) i), spectrum, cycle, FFTW_ESTIMATE);
        inverse4096 = fftwf_plan_dft_c2r_1d (2 * kCycleLength, spectrum, cycle, FFTW_ESTIMATE);
        forwardPlan = fftwf_plan_dft_r2c_1d (kCycleLength, cycle, spectrum, FFTW_ESTIMATE);
        for (size_t i = 0; i < forwards.size(); ++i)
            forwards[i] = fftwf_plan_dft_r2c_1d (256 << i, cycle, spectrum, FFTW_ESTIMATE);
        fftwf_free (cycle);
        fftwf_free (spectrum);
    }

    ~Plans()
    {
        for (auto plan : inverses)
            fftwf_destroy_plan (plan);
        for (auto plan : forwards)
            fftwf_destroy_plan (plan);
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inverse4096);
        // The planner's own tables too: this copy of FFTW is ours alone, and a host that unloads
        // the plug-in would otherwise lose them with every load.
        fftwf_cleanup();
    }

    std::array<fftwf_plan, 6> inverses {}; // 2048, 1024 … 64 samples
    fftwf_plan inverse4096 = nullptr;
    fftwf_plan forwardPlan = nullptr;
    std::array<fftwf_plan, 5> forwards {}; // 256, 512 … 4096 samples
};

/** One builder's transform buffers, aligned as the plans expect, for frames of up to length
    samples. */
struct Scratch
{
    explicit Scratch (int length = kCycleLength)
        : spectrum (reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((size_t) length / 2 + 1))),
          cycle (fftwf_alloc_real ((size_t) length))
    {
        if (spectrum == nullptr || cycle == nullptr)
            throw std::bad_alloc();
    }

    ~Scratch()
    {
        fftwf_free (spectrum);
        fftwf_free (cycle);
    }

    Scratch (const Scratch&) = delete;
    Scratch& operator= (const Scratch&) = delete;

    std::complex<float>* spectrum; // layout-compatible with fftwf_complex
    float* cycle;
};

/** Fills one frame's ten levels from its harmonics 1 … 512, given as bins of a 2048-point
    transform scaled by 1/2048: each level is the inverse transform of its own length over the
    harmonics it can hold. */
void writeLevels (const Plans& plans, Scratch& scratch, const std::complex<float>* bins, float* frame)
{
    auto* spectrum = reinterpret_cast<fftwf_complex*> (scratch.spectrum);
    int start = 0;
    for (int level = 0; level < kLevelsPerFrame; ++level)
    {
        const int n = levelLength (level);
        const int count = levelHarmonics (level);
        scratch.spectrum[0] = {};
        std::copy (bins + 1, bins + count + 1, scratch.spectrum + 1);
        std::fill (scratch.spectrum + count + 1, scratch.spectrum + n / 2 + 1, std::complex<float> {});

        // Straight into the table where it is aligned as the plans expect (the bank's memory
        // and every level's start are), through the scratch cycle otherwise.
        float* out = frame + start;
        if (fftwf_alignment_of (out) == fftwf_alignment_of (scratch.cycle))
        {
            fftwf_execute_dft_c2r (plans.inverse (n), spectrum, out);
        }
        else
        {
            fftwf_execute_dft_c2r (plans.inverse (n), spectrum, scratch.cycle);
            std::copy (scratch.cycle, scratch.cycle + n, out);
        }
        start += n;
    }
}

/** The largest magnitude of a level-0 cycle, at least 1e-6. */
float peakOfCycle (const float* cycle)
{
    // Eight running maxima side by side, which the compiler keeps in one vector register.
    std::array<float, 8> peaks;
    peaks.fill (1e-6f);
    for (int i = 0; i < kCycleLength; i += 8)
        for (size_t j = 0; j < peaks.size(); ++j)
            peaks[j] = std::max (peaks[j], std::abs (cycle[i + (int) j]));
    return *std::max_element (peaks.begin(), peaks.end());
}

constexpr float kPeak = 0.9f; // of every frame of the bank, and of an own table's loudest

void buildTable (int t, Table& table, const Plans& plans, Scratch& scratch)
{
    // The inverse transforms do not scale; a power of two in the bins does it exactly.
    constexpr float kBinScale = 1.0f / static_cast<float> (kCycleLength);

    table.name = kWavetables[t].label;
    for (int f = 0; f < kFramesPerTable; ++f)
    {
        int start = kSamplesPerFrame * f;
        for (int level = 0; level < kLevelsPerFrame; ++level)
        {
            table.levelStart[f][level] = start;
            start += levelLength (level);
        }
    }

    rg::Rng rng (rg::lowbias32 (static_cast<uint32_t> (t + 1)));
    Harmonics harmonics;
    std::vector<float> wave ((size_t) kCycleLength);
    std::vector<std::complex<float>> bins ((size_t) (kMaxHarmonic + 1));
    const bool waveform = isWaveformRecipe (t);
    // Many spectra keep a harmonic's phase from frame to frame; its sine and cosine are kept.
    struct Turn
    {
        double phase = std::numeric_limits<double>::quiet_NaN(), sine = 0.0, cosine = 0.0;
    };
    std::vector<Turn> turns ((size_t) kMaxHarmonic + 1);

    for (int f = 0; f < kFramesPerTable; ++f)
    {
        const float p = static_cast<float> (f) / static_cast<float> (kFramesPerTable - 1);
        std::fill (std::begin (harmonics.amplitude), std::end (harmonics.amplitude), 0.0f);
        std::fill (std::begin (harmonics.phase), std::end (harmonics.phase), 0.0f);
        std::fill (wave.begin(), wave.end(), 0.0f);
        genFrame (t, p, wave.data(), harmonics, rng);

        if (waveform)
        {
            std::copy (wave.begin(), wave.end(), scratch.cycle);
            fftwf_execute_dft_r2c (plans.forward(), scratch.cycle, reinterpret_cast<fftwf_complex*> (scratch.spectrum));
            for (int k = 0; k <= kMaxHarmonic; ++k)
                bins[(size_t) k] = scratch.spectrum[k] * kBinScale;
        }
        else
        {
            // Bin k of a 2048-point transform of a(k)·sin(2πkx + φ(k)), scaled by 1/2048.
            bins[0] = {};
            for (int k = 1; k <= kMaxHarmonic; ++k)
            {
                const double a = 0.5 * harmonics.amplitude[k];
                const double phase = harmonics.phase[k];
                if (phase == 0.0)
                {
                    bins[(size_t) k] = { 0.0f, static_cast<float> (-a) };
                    continue;
                }
                auto& turn = turns[(size_t) k];
                if (phase != turn.phase)
                    turn = { phase, std::sin (phase), std::cos (phase) };
                bins[(size_t) k] = { static_cast<float> (a * turn.sine), static_cast<float> (-a * turn.cosine) };
            }
        }
        writeLevels (plans, scratch, bins.data(), table.samples + kSamplesPerFrame * f);
    }

    // Every frame peaks at 0.9 at level 0; its other levels take the same gain.
    for (int f = 0; f < kFramesPerTable; ++f)
    {
        float* frame = table.samples + kSamplesPerFrame * f;
        const float gain = kPeak / peakOfCycle (frame);
        for (int i = 0; i < kSamplesPerFrame; ++i)
            frame[i] *= gain;
    }
}
} // namespace

void vowelFormants (float position, double* formants)
{
    const double s = 4.0 * position;
    const int v = std::min (static_cast<int> (s), 3);
    const double u = s - v;
    for (int j = 0; j < 3; ++j)
        formants[j] = kVowels[v][j] + (kVowels[v + 1][j] - kVowels[v][j]) * u;
}

const char* tableName (int index) { return index >= 0 && index < kNumTables ? kWavetables[index].label : ""; }

namespace
{
/** A table's recipe at frame position p (0 … 1): a spectrum recipe fills the harmonics, a
    waveform recipe writes one cycle into wave. */
struct Recipe
{
    void (*make) (float p, float* wave, Harmonics& h, rg::Rng& rng);
    bool waveform;
};

/** Every harmonic of a spectrum recipe in turn, with its number as an integer and a double. */
template <typename Body>
void forEachHarmonic (Body&& body)
{
    for (int k = 1; k <= kMaxHarmonic; ++k)
        body (k, static_cast<double> (k));
}

void kvarnel (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double spread = 0.5 + 2.0 * p;
    const double centre = 1.0 + 48.0 * p;
    forEachHarmonic ([&] (int k, double kd) {
        const double l = std::log2 (kd / centre);
        a[k] = static_cast<float> ((0.6 + 0.4 * std::cos (kd * spread))
                                   * (std::exp (-1.6 * l * l) / std::sqrt (kd) + 0.25 / kd));
    });
}

void sawBlade (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    forEachHarmonic ([&] (int k, double kd) { a[k] = static_cast<float> ((k % 2 == 1 ? 1.0 : 1.0 - p) / kd); });
}

void pulse (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    auto* phase = h.phase;
    const double width = 0.5 - 0.47 * p;
    forEachHarmonic ([&] (int k, double kd) {
        a[k] = static_cast<float> (std::sin (kPi * kd * width) / kd);
        phase[k] = static_cast<float> (kPi / 2.0);
    });
}

void sineFold (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double g = 1.0 + 7.0 * p;
    const auto& sine = CycleSines::get().harmonic[0];
    writeWave (wave, [&] (double, size_t n) { return sineOfTurns (frac (g * sine[n] / 4.0)); });
}

void formant (float p, float*, Harmonics& h, rg::Rng&)
{
    formantSpectrum (p, 70.0, h, nullptr);
}

void organ (float p, float*, Harmonics& h, rg::Rng&)
{
    organSpectrum (p, h);
}

void rattle (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    auto* phase = h.phase;
    auto own = rg::Rng::withState (0x131A3869u);
    static const auto roll = powersOf (0.55);
    forEachHarmonic ([&] (int k, double) {
        const double u1 = own.next(), u2 = own.next(), u3 = own.next(), u4 = own.next();
        const double first = u3 < 0.12 ? u1 : 0.0;
        const double second = u4 < 0.12 ? u2 : 0.0;
        a[k] = static_cast<float> ((first + (second - first) * p) / roll[(size_t) k]);
        phase[k] = static_cast<float> (kTwoPi * own.next());
    });
    a[1] += 0.5f;
}

void sync (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double r = 1.0 + 7.0 * p;
    writeWave (wave, [&] (double x, size_t) { return (2.0 * frac (r * x) - 1.0) * (1.0 - 0.3 * x); });
}

void fm2 (float p, float* wave, Harmonics&, rg::Rng&)
{
    const auto& second = CycleSines::get().harmonic[1];
    writeWave (wave, [&] (double x, size_t n) { return sineOfTurns (frac (x + 8.0 * p * second[n] / kTwoPi)); });
}

void fm3 (float p, float* wave, Harmonics&, rg::Rng&)
{
    const auto& third = CycleSines::get().harmonic[2];
    writeWave (wave, [&] (double x, size_t n) { return sineOfTurns (frac (x + 6.0 * p * third[n] / kTwoPi)); });
}

void reed (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double exponent = 1.4 * p - 2.2;
    forEachHarmonic (
        [&] (int k, double kd) { a[k] = k % 2 == 1 ? static_cast<float> (std::pow (kd, exponent)) : 0.0f; });
}

void glass (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    constexpr int partials[12] = { 1, 2, 3, 4, 5, 7, 9, 11, 14, 17, 21, 26 };
    const double decay = 1.2 - p;
    for (int j = 0; j < 12; ++j)
    {
        const double boost = (j % 3 == 1) ? 1.4 : 1.0; // j = 1, 4, 7, 10
        a[partials[j]] = static_cast<float> (std::exp (-j * decay) * boost);
    }
}

void noiseComb (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    auto* phase = h.phase;
    auto own = rg::Rng::withState (0x463D8EB7u);
    const double centre = 4.0 + 120.0 * p;
    const double width = 6.0 + 0.3 * centre;
    forEachHarmonic ([&] (int k, double kd) {
        const double u1 = own.next();
        const double d = (kd - centre) / width;
        a[k] = static_cast<float> (std::exp (-d * d) * (0.3 + 0.7 * u1) + 0.02 / kd);
        phase[k] = static_cast<float> (kTwoPi * own.next());
    });
}

void stairs (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double steps = std::round (std::pow (2.0, 6.0 - 4.4 * p));
    const double divisor = std::max (steps - 1.0, 1.0);
    writeWave (wave, [&] (double x, size_t) { return 2.0 * std::floor (x * steps) / divisor - 1.0; });
}

void spectrum (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double period = 3.0 + 9.0 * p;
    static const auto tilt = powersOf (0.85);
    forEachHarmonic ([&] (int k, double kd) {
        a[k] = static_cast<float> ((0.5 + 0.5 * std::cos (kTwoPi * kd / period)) / tilt[(size_t) k]);
    });
}

void voice (float p, float*, Harmonics& h, rg::Rng& rng)
{
    formantSpectrum (p, 140.0, h, &rng);
}

void steel (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double resonance = 2.0 + 200.0 * std::pow (static_cast<double> (p), 1.6);
    forEachHarmonic ([&] (int k, double kd) {
        const double y = kd / resonance;
        const double one = 1.0 - y * y;
        a[k] = static_cast<float> (
            std::min (2.0, 0.25 / (kd * std::sqrt (one * one + (y / 6.0) * (y / 6.0) + 0.001))));
    });
}

void octave (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double odd = 0.15 + 0.3 * p;
    a[1] = 1.0f;
    a[2] = static_cast<float> (0.6 * p);
    a[4] = static_cast<float> (0.4 * p * p);
    a[8] = static_cast<float> (0.25 * p * p * p);
    for (int k = 3; k <= 63; k += 2)
        a[k] = static_cast<float> (odd / (static_cast<double> (k) * k));
}

void waveFold (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double g = 1.0 + 5.0 * p;
    writeWave (wave, [&] (double x, size_t) {
        double s = (4.0 * std::abs (x - 0.5) - 1.0) * g;
        while (s > 1.0 || s < -1.0)
            s = (s > 1.0 ? 2.0 : -2.0) - s;
        return s;
    });
}

void halfSine (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double e = 1.0 + 8.0 * p;
    const double m = std::min (2.0 * p, 1.0);
    const auto& sine = CycleSines::get().harmonic[0];
    writeWave (wave, [&] (double, size_t n) {
        const double s = sine[n];
        const double half = std::pow (std::max (s, 0.0), e);
        return s + ((2.0 * half - 0.6) - s) * m;
    });
}

void chaos (float p, float* wave, Harmonics&, rg::Rng&)
{
    chaosWave (p, wave);
}

void trianglePulse (float p, float* wave, Harmonics&, rg::Rng&)
{
    const double w = 0.5 - 0.49 * p;
    writeWave (wave, [&] (double x, size_t) { return x < w ? 2.0 * x / w - 1.0 : 1.0 - 2.0 * (x - w) / (1.0 - w); });
}

void acid (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    const double centre = 4.0 + 40.0 * p;
    const double limit = 2.5 * centre;
    const double width = 2.0 + 0.12 * centre;
    forEachHarmonic ([&] (int k, double kd) {
        const double base = (k % 2 == 1 ? 1.0 : 1.0 - p) / kd;
        const double d = (kd - centre) / width;
        a[k] = static_cast<float> (base * (1.0 + 2.5 * std::exp (-d * d)) * (kd < limit ? 1.0 : 0.3));
    });
}

void cloud (float p, float*, Harmonics& h, rg::Rng&)
{
    auto* a = h.amplitude;
    auto* phase = h.phase;
    auto own = rg::Rng::withState (0x6D339D6Fu);
    forEachHarmonic ([&] (int k, double kd) {
        const double u1 = own.next();
        const double u2 = own.next();
        a[k] =
            k <= 48 ? static_cast<float> ((0.3 + 0.7 * std::abs (std::sin (6.0 * u1 + 3.0 * p))) / kd) : 0.0f;
        phase[k] = static_cast<float> (kTwoPi * (u1 + u2 * p / 2.0));
    });
}

/** The recipes in the order of the table list. */
const Recipe kRecipes[] = {
    { kvarnel, false },
    { sawBlade, false },
    { pulse, false },
    { sineFold, true },
    { formant, false },
    { organ, false },
    { rattle, false },
    { sync, true },
    { fm2, true },
    { fm3, true },
    { reed, false },
    { glass, false },
    { noiseComb, false },
    { stairs, true },
    { spectrum, false },
    { voice, false },
    { steel, false },
    { octave, false },
    { waveFold, true },
    { halfSine, true },
    { chaos, true },
    { trianglePulse, true },
    { acid, false },
    { cloud, false },
};
static_assert (std::size (kRecipes) == kNumTables, "a recipe for every table");

/** Runs work on up to four threads, this one among them: work (first, step) takes tables
    first, first + step, … so that the threads share them out. */
template <typename Work>
void onEveryTable (Work&& work)
{
    const int workers = static_cast<int> (std::clamp (std::thread::hardware_concurrency(), 1u, 4u));
    std::vector<std::future<void>> helpers;
    for (int w = 1; w < workers; ++w)
        helpers.push_back (std::async (std::launch::async, [&work, w, workers] { work (w, workers); }));
    work (0, workers);
    for (auto& helper : helpers)
        helper.get();
}
} // namespace

bool isWaveformRecipe (int table) noexcept { return table >= 0 && table < kNumTables && kRecipes[table].waveform; }

void genFrame (int table, float p, float* wave, Harmonics& h, rg::Rng& rng)
{
    if (table >= 0 && table < kNumTables)
        kRecipes[table].make (p, wave, h, rng);
}

TableBank::TableBank()
{
    constexpr size_t kHugePage = size_t { 2 } << 20;
    // One sample past the last level stays readable: the voices read each sample with the one
    // after it in one load.
    const size_t samples = (size_t) kSamplesPerTable * kNumTables;
    const size_t bytes = sizeof (float) * (samples + 1);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Aligned to a huge page, which also aligns every level's start as the transforms expect.
    auto* memory = static_cast<float*> (std::aligned_alloc (kHugePage, rounded));
    if (memory == nullptr)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise (memory, rounded, MADV_HUGEPAGE); // only advice: ordinary pages work too
#endif
    memory[samples] = 0.0f;
    for (size_t t = 0; t < tables.size(); ++t)
        tables[t].samples = memory + t * kSamplesPerTable;
}

TableBank::~TableBank() { std::free (tables[0].samples); }

std::unique_ptr<TableBank> TableBank::build()
{
    auto bank = std::make_unique<TableBank>();
    const auto& plans = Plans::get();
    // Every table seeds its own random source, so tables built side by side come out as they
    // would one after another.
    onEveryTable ([&] (int first, int step) {
        Scratch scratch;
        for (int t = first; t < kNumTables; t += step)
            buildTable (t, bank->tables[(size_t) t], plans, scratch);
    });
    return bank;
}

std::shared_ptr<const TableBank> TableBank::get()
{
    static std::mutex m;
    static std::weak_ptr<const TableBank> cached;

    const std::lock_guard<std::mutex> lock (m);
    if (auto bank = cached.lock())
        return bank;
    std::shared_ptr<const TableBank> bank = build();
    cached = bank;
    return bank;
}
} // namespace tb

namespace tb
{
OwnTable::OwnTable (int frameCount)
    : frames (frameCount),
      // Aligned as the transforms expect, as the bank is: every level then starts aligned too.
      samples (static_cast<float*> (std::aligned_alloc (64, ((size_t) frameCount * kSamplesPerFrame + 16) * sizeof (float))))
{
    if (samples == nullptr)
        throw std::bad_alloc();
    std::fill (samples, samples + (size_t) frameCount * kSamplesPerFrame + 16, 0.0f);
}

OwnTable::~OwnTable() { std::free (samples); }

std::shared_ptr<const OwnTable> bandLimit (const float* frameSamples, int frameSize, int frameCount)
{
    const bool sizeIsPowerOfTwo = frameSize > 0 && (frameSize & (frameSize - 1)) == 0;
    if (frameSamples == nullptr || ! sizeIsPowerOfTwo || frameSize < kShortestOwnFrame || frameSize > kLongestOwnFrame
        || frameCount < 1 || frameCount > kMostOwnFrames)
        return nullptr;

    auto table = std::make_shared<OwnTable> (frameCount);
    const auto& plans = Plans::get();
    Scratch scratch (kLongestOwnFrame);
    // A power of two scales the bins exactly, as in the bank.
    const float binScale = 1.0f / static_cast<float> (frameSize);
    // Harmonics below the frame's own Nyquist bin, which its samples cannot tell from a cosine.
    const int highest = std::min (kMaxHarmonic, frameSize / 2 - 1);
    std::vector<std::complex<float>> bins ((size_t) kMaxHarmonic + 1);
    for (int f = 0; f < frameCount; ++f)
    {
        const float* frame = frameSamples + (size_t) f * (size_t) frameSize;
        std::copy (frame, frame + frameSize, scratch.cycle);
        fftwf_execute_dft_r2c (plans.forward (frameSize), scratch.cycle, reinterpret_cast<fftwf_complex*> (scratch.spectrum));
        for (int k = 1; k <= highest; ++k)
            bins[(size_t) k] = scratch.spectrum[k] * binScale;
        writeLevels (plans, scratch, bins.data(), table->samples + (size_t) kSamplesPerFrame * (size_t) f);
    }

    // One gain for the whole table, so that its frames keep their levels to each other.
    float peak = 1e-6f;
    for (int f = 0; f < frameCount; ++f)
        peak = std::max (peak, peakOfCycle (table->samples + (size_t) kSamplesPerFrame * (size_t) f));
    const float gain = kPeak / peak;
    auto* samples = table->samples;
    for (size_t i = 0, n = (size_t) frameCount * kSamplesPerFrame; i < n; ++i)
        samples[i] *= gain;
    table->fine = std::make_unique<const FineFrames> (table->samples, frameCount);
    return table;
}
} // namespace tb

namespace tb
{
FineFrames::FineFrames (const float* frameSamples, int frameCount)
    : samples (static_cast<float*> (std::aligned_alloc (64, ((size_t) frameCount * kFineSamplesPerFrame * sizeof (float) + 63) / 64 * 64)))
{
    if (samples == nullptr)
        throw std::bad_alloc();
    const auto& plans = Plans::get();
    Scratch scratch (2 * kCycleLength);
    auto* spectrum = reinterpret_cast<fftwf_complex*> (scratch.spectrum);
    std::vector<std::complex<float>> bins ((size_t) kCycleLength / 2 + 1);
    for (int f = 0; f < frameCount; ++f)
    {
        // Level 0 holds every harmonic of the frame, and each level the first of them: its
        // transform gives every fine level.
        const float* frame = frameSamples + (size_t) f * kSamplesPerFrame;
        std::copy (frame, frame + kCycleLength, scratch.cycle);
        fftwf_execute_dft_r2c (plans.forward(), scratch.cycle, spectrum);
        std::copy (scratch.spectrum, scratch.spectrum + kCycleLength / 2 + 1, bins.begin());

        for (int level = 0; level < kLevelsPerFrame; ++level)
        {
            const int n = fineLevelLength (level);
            const int count = levelHarmonics (level);
            // Bins of a 2048-point transform give n samples when scaled by n / 2048 / n.
            const float scale = 1.0f / static_cast<float> (kCycleLength);
            scratch.spectrum[0] = {};
            for (int k = 1; k <= count; ++k)
                scratch.spectrum[k] = bins[(size_t) k] * scale;
            std::fill (scratch.spectrum + count + 1, scratch.spectrum + n / 2 + 1, std::complex<float> {});
            fftwf_execute_dft_c2r (n == 2 * kCycleLength ? plans.inverseLongest() : plans.inverse (n), spectrum, scratch.cycle);

            float* out = samples + (size_t) f * kFineSamplesPerFrame + fineLevelStart (level);
            std::copy (scratch.cycle, scratch.cycle + n, out);
            std::copy (out + n - kFinePadBefore, out + n, out - kFinePadBefore);
            std::copy (out, out + kFinePadAfter, out + n);
        }
    }
}

FineFrames::~FineFrames() { std::free (samples); }

FineBank::FineBank (const TableBank& bank)
{
    tables.resize (kNumTables);
    onEveryTable ([&] (int first, int step) {
        for (int t = first; t < kNumTables; t += step)
            tables[(size_t) t] = std::make_unique<FineFrames> (bank.tables[(size_t) t].samples, kFramesPerTable);
    });
}

std::shared_ptr<const FineBank> FineBank::get()
{
    static std::mutex m;
    static std::weak_ptr<const FineBank> cached;

    const std::lock_guard<std::mutex> lock (m);
    if (auto fine = cached.lock())
        return fine;
    const auto bank = TableBank::get();
    std::shared_ptr<const FineBank> fine = std::make_shared<FineBank> (*bank);
    cached = fine;
    return fine;
}
} // namespace tb
