#include "engine/TableBank.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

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
    for (int n = 0; n < kCycleLength; ++n)
    {
        const double q = 64.0 * n / kCycleLength;
        const int i = static_cast<int> (q);
        const double w = 0.5 - 0.5 * std::cos (kPi * (q - i));
        wave[n] = static_cast<float> (v[i] + (v[(i + 1) % 64] - v[i]) * w);
    }
}

template <typename Shape>
void writeWave (float* wave, Shape&& shape)
{
    for (int n = 0; n < kCycleLength; ++n)
        wave[n] = static_cast<float> (shape (static_cast<double> (n) / kCycleLength));
}

/** Real transforms of one size N through a complex transform of N/2 points: the even and odd
    samples travel as the real and imaginary parts, and one twiddle pass separates them. Half
    the work of a full complex transform of N points. */
class RealTransform
{
public:
    explicit RealTransform (int size)
        : n (size),
          half (size / 2),
          complexTransform (juce::roundToInt (std::log2 (size / 2))),
          twiddle ((size_t) half),
          in ((size_t) half),
          out ((size_t) half)
    {
        for (int k = 0; k < half; ++k)
        {
            const auto w = std::polar (1.0, kTwoPi * k / n); // e^(+2πik/N)
            twiddle[(size_t) k] = { static_cast<float> (w.real()), static_cast<float> (w.imag()) };
        }
    }

    /** One cycle of N samples from bins 1 … count of an N-point spectrum (others zero),
        scaled by 1/N like the framework's real inverse transform. */
    void inverse (const std::complex<float>* bins, int count, float* cycle)
    {
        // Plain arithmetic: the library's complex product checks for infinities on every call.
        auto bin = [&] (int k) { return k >= 1 && k <= count ? bins[k] : std::complex<float> {}; };
        for (int k = 0; k < half; ++k)
        {
            const auto a = bin (k);
            const auto b = bin (half - k);
            const float evenRe = 0.5f * (a.real() + b.real()), evenIm = 0.5f * (a.imag() - b.imag());
            const float dRe = 0.5f * (a.real() - b.real()), dIm = 0.5f * (a.imag() + b.imag());
            const auto w = twiddle[(size_t) k];
            const float oddRe = dRe * w.real() - dIm * w.imag(), oddIm = dRe * w.imag() + dIm * w.real();
            in[(size_t) k] = { evenRe - oddIm, evenIm + oddRe };
        }
        complexTransform.perform (in.data(), out.data(), true);
        for (int m = 0; m < half; ++m)
        {
            cycle[2 * m] = out[(size_t) m].real();
            cycle[2 * m + 1] = out[(size_t) m].imag();
        }
    }

    /** Bins 0 … count of the unscaled N-point transform of a real cycle. */
    void forward (const float* cycle, std::complex<float>* bins, int count)
    {
        for (int m = 0; m < half; ++m)
            in[(size_t) m] = { cycle[2 * m], cycle[2 * m + 1] };
        complexTransform.perform (in.data(), out.data(), false);
        for (int k = 0; k <= count && k < half; ++k)
        {
            const auto z = out[(size_t) k];
            const auto m = out[(size_t) ((half - k) % half)];
            const float evenRe = 0.5f * (z.real() + m.real()), evenIm = 0.5f * (z.imag() - m.imag());
            // (z − conj m) / 2i
            const float oddRe = 0.5f * (z.imag() + m.imag()), oddIm = -0.5f * (z.real() - m.real());
            const auto w = twiddle[(size_t) k]; // conjugated below: e^(−2πik/N)
            bins[k] = { evenRe + oddRe * w.real() + oddIm * w.imag(), evenIm + oddIm * w.real() - oddRe * w.imag() };
        }
    }

private:
    const int n, half;
    juce::dsp::FFT complexTransform;
    std::vector<std::complex<float>> twiddle;
    std::vector<std::complex<float>> in, out;
};

/** One transform of each size the build needs, created once and reused for every frame. */
struct Transforms
{
    Transforms()
    {
        for (int level = 0; level < 6; ++level)
            bySize.emplace_back (levelLength (level));
    }

    /** The transform for a level of length n (2048 … 64). */
    RealTransform& forLength (int n) { return bySize[(size_t) (11 - juce::roundToInt (std::log2 (n)))]; }

    std::vector<RealTransform> bySize;
};

/** Fills one frame's ten levels from its harmonics, given as 2048-point transform bins. */
void writeLevels (Transforms& transforms, const std::complex<float>* bins, float* frame)
{
    int start = 0;
    for (int level = 0; level < kLevelsPerFrame; ++level)
    {
        const int n = levelLength (level);
        float* cycle = frame + start;
        transforms.forLength (n).inverse (bins, levelHarmonics (level), cycle);

        // The inverse divides by n; the bins carry the scale of a 2048-point transform.
        const float scale = static_cast<float> (n) / static_cast<float> (kCycleLength);
        for (int i = 0; i < n; ++i)
            cycle[i] *= scale;
        start += n;
    }
}

void buildTable (int t, Table& table, Transforms& transforms)
{
    table.name = kWavetables[t].label;
    table.samples.assign ((size_t) kSamplesPerTable, 0.0f);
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

    for (int f = 0; f < kFramesPerTable; ++f)
    {
        const float p = static_cast<float> (f) / static_cast<float> (kFramesPerTable - 1);
        std::fill (std::begin (harmonics.amplitude), std::end (harmonics.amplitude), 0.0f);
        std::fill (std::begin (harmonics.phase), std::end (harmonics.phase), 0.0f);
        std::fill (wave.begin(), wave.end(), 0.0f);
        genFrame (t, p, wave.data(), harmonics, rng);

        if (waveform)
        {
            transforms.forLength (kCycleLength).forward (wave.data(), bins.data(), kMaxHarmonic);
        }
        else
        {
            // Bin k of a 2048-point transform of a(k)·sin(2πkx + φ(k)).
            bins[0] = {};
            for (int k = 1; k <= kMaxHarmonic; ++k)
            {
                const double a = 1024.0 * harmonics.amplitude[k];
                const double phase = harmonics.phase[k];
                if (phase == 0.0)
                    bins[(size_t) k] = { 0.0f, static_cast<float> (-a) };
                else
                    bins[(size_t) k] = { static_cast<float> (a * std::sin (phase)),
                                         static_cast<float> (-a * std::cos (phase)) };
            }
        }
        writeLevels (transforms, bins.data(), table.samples.data() + kSamplesPerFrame * f);
    }

    // Every frame peaks at 0.9 at level 0; its other levels take the same gain.
    for (int f = 0; f < kFramesPerTable; ++f)
    {
        float* frame = table.samples.data() + kSamplesPerFrame * f;
        float peak = 1e-6f;
        for (int i = 0; i < kCycleLength; ++i)
            peak = std::max (peak, std::abs (frame[i]));
        const float gain = 0.9f / peak;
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

bool isWaveformRecipe (int table) noexcept
{
    switch (table)
    {
        case tableSineFold:
        case tableSync:
        case tableFm2:
        case tableFm3:
        case tableStairs:
        case tableWaveFold:
        case tableHalfSine:
        case tableChaos:
        case tableTrianglePulse:
            return true;
        default:
            return false;
    }
}

void genFrame (int table, float p, float* wave, Harmonics& h, rg::Rng& rng)
{
    auto* a = h.amplitude;
    auto* phase = h.phase;
    auto forEachHarmonic = [] (auto&& body) {
        for (int k = 1; k <= kMaxHarmonic; ++k)
            body (k, static_cast<double> (k));
    };

    switch (table)
    {
        case tableKvarnel:
        {
            const double spread = 0.5 + 2.0 * p;
            const double centre = 1.0 + 48.0 * p;
            forEachHarmonic ([&] (int k, double kd) {
                const double l = std::log2 (kd / centre);
                a[k] = static_cast<float> ((0.6 + 0.4 * std::cos (kd * spread))
                                           * (std::exp (-1.6 * l * l) / std::sqrt (kd) + 0.25 / kd));
            });
            break;
        }
        case tableSawBlade:
            forEachHarmonic ([&] (int k, double kd) { a[k] = static_cast<float> ((k % 2 == 1 ? 1.0 : 1.0 - p) / kd); });
            break;
        case tablePulse:
        {
            const double width = 0.5 - 0.47 * p;
            forEachHarmonic ([&] (int k, double kd) {
                a[k] = static_cast<float> (std::sin (kPi * kd * width) / kd);
                phase[k] = static_cast<float> (kPi / 2.0);
            });
            break;
        }
        case tableSineFold:
        {
            const double g = 1.0 + 7.0 * p;
            writeWave (wave, [&] (double x) { return std::sin (g * std::sin (kTwoPi * x) * kPi / 2.0); });
            break;
        }
        case tableFormant:
            formantSpectrum (p, 70.0, h, nullptr);
            break;
        case tableOrgan:
            organSpectrum (p, h);
            break;
        case tableRattle:
        {
            auto own = rg::Rng::withState (0x131A3869u);
            forEachHarmonic ([&] (int k, double kd) {
                const double u1 = own.next(), u2 = own.next(), u3 = own.next(), u4 = own.next();
                const double first = u3 < 0.12 ? u1 : 0.0;
                const double second = u4 < 0.12 ? u2 : 0.0;
                a[k] = static_cast<float> ((first + (second - first) * p) / std::pow (kd, 0.55));
                phase[k] = static_cast<float> (kTwoPi * own.next());
            });
            a[1] += 0.5f;
            break;
        }
        case tableSync:
        {
            const double r = 1.0 + 7.0 * p;
            writeWave (wave, [&] (double x) { return (2.0 * frac (r * x) - 1.0) * (1.0 - 0.3 * x); });
            break;
        }
        case tableFm2:
            writeWave (wave, [&] (double x) { return std::sin (kTwoPi * x + 8.0 * p * std::sin (2.0 * kTwoPi * x)); });
            break;
        case tableFm3:
            writeWave (wave, [&] (double x) { return std::sin (kTwoPi * x + 6.0 * p * std::sin (3.0 * kTwoPi * x)); });
            break;
        case tableReed:
        {
            const double exponent = 1.4 * p - 2.2;
            forEachHarmonic (
                [&] (int k, double kd) { a[k] = k % 2 == 1 ? static_cast<float> (std::pow (kd, exponent)) : 0.0f; });
            break;
        }
        case tableGlass:
        {
            constexpr int partials[12] = { 1, 2, 3, 4, 5, 7, 9, 11, 14, 17, 21, 26 };
            const double decay = 1.2 - p;
            for (int j = 0; j < 12; ++j)
            {
                const double boost = (j % 3 == 1) ? 1.4 : 1.0; // j = 1, 4, 7, 10
                a[partials[j]] = static_cast<float> (std::exp (-j * decay) * boost);
            }
            break;
        }
        case tableNoiseComb:
        {
            auto own = rg::Rng::withState (0x463D8EB7u);
            const double centre = 4.0 + 120.0 * p;
            const double width = 6.0 + 0.3 * centre;
            forEachHarmonic ([&] (int k, double kd) {
                const double u1 = own.next();
                const double d = (kd - centre) / width;
                a[k] = static_cast<float> (std::exp (-d * d) * (0.3 + 0.7 * u1) + 0.02 / kd);
                phase[k] = static_cast<float> (kTwoPi * own.next());
            });
            break;
        }
        case tableStairs:
        {
            const double steps = std::round (std::pow (2.0, 6.0 - 4.4 * p));
            const double divisor = std::max (steps - 1.0, 1.0);
            writeWave (wave, [&] (double x) { return 2.0 * std::floor (x * steps) / divisor - 1.0; });
            break;
        }
        case tableSpectrum:
        {
            const double period = 3.0 + 9.0 * p;
            forEachHarmonic ([&] (int k, double kd) {
                a[k] = static_cast<float> ((0.5 + 0.5 * std::cos (kTwoPi * kd / period)) / std::pow (kd, 0.85));
            });
            break;
        }
        case tableVoice:
            formantSpectrum (p, 140.0, h, &rng);
            break;
        case tableSteel:
        {
            const double resonance = 2.0 + 200.0 * std::pow (static_cast<double> (p), 1.6);
            forEachHarmonic ([&] (int k, double kd) {
                const double y = kd / resonance;
                const double one = 1.0 - y * y;
                a[k] = static_cast<float> (
                    std::min (2.0, 0.25 / (kd * std::sqrt (one * one + (y / 6.0) * (y / 6.0) + 0.001))));
            });
            break;
        }
        case tableOctave:
        {
            const double odd = 0.15 + 0.3 * p;
            a[1] = 1.0f;
            a[2] = static_cast<float> (0.6 * p);
            a[4] = static_cast<float> (0.4 * p * p);
            a[8] = static_cast<float> (0.25 * p * p * p);
            for (int k = 3; k <= 63; k += 2)
                a[k] = static_cast<float> (odd / (static_cast<double> (k) * k));
            break;
        }
        case tableWaveFold:
        {
            const double g = 1.0 + 5.0 * p;
            writeWave (wave, [&] (double x) {
                double s = (4.0 * std::abs (x - 0.5) - 1.0) * g;
                while (s > 1.0 || s < -1.0)
                    s = (s > 1.0 ? 2.0 : -2.0) - s;
                return s;
            });
            break;
        }
        case tableHalfSine:
        {
            const double e = 1.0 + 8.0 * p;
            const double m = std::min (2.0 * p, 1.0);
            writeWave (wave, [&] (double x) {
                const double s = std::sin (kTwoPi * x);
                const double half = std::pow (std::max (s, 0.0), e);
                return s + ((2.0 * half - 0.6) - s) * m;
            });
            break;
        }
        case tableChaos:
            chaosWave (p, wave);
            break;
        case tableTrianglePulse:
        {
            const double w = 0.5 - 0.49 * p;
            writeWave (wave, [&] (double x) { return x < w ? 2.0 * x / w - 1.0 : 1.0 - 2.0 * (x - w) / (1.0 - w); });
            break;
        }
        case tableAcid:
        {
            const double centre = 4.0 + 40.0 * p;
            const double limit = 2.5 * centre;
            const double width = 2.0 + 0.12 * centre;
            forEachHarmonic ([&] (int k, double kd) {
                const double base = (k % 2 == 1 ? 1.0 : 1.0 - p) / kd;
                const double d = (kd - centre) / width;
                a[k] = static_cast<float> (base * (1.0 + 2.5 * std::exp (-d * d)) * (kd < limit ? 1.0 : 0.3));
            });
            break;
        }
        case tableCloud:
        {
            auto own = rg::Rng::withState (0x6D339D6Fu);
            forEachHarmonic ([&] (int k, double kd) {
                const double u1 = own.next();
                const double u2 = own.next();
                a[k] =
                    k <= 48 ? static_cast<float> ((0.3 + 0.7 * std::abs (std::sin (6.0 * u1 + 3.0 * p))) / kd) : 0.0f;
                phase[k] = static_cast<float> (kTwoPi * (u1 + u2 * p / 2.0));
            });
            break;
        }
        default:
            break;
    }
}

std::unique_ptr<TableBank> TableBank::build()
{
    auto bank = std::make_unique<TableBank>();
    Transforms transforms;
    for (int t = 0; t < kNumTables; ++t)
        buildTable (t, bank->tables[(size_t) t], transforms);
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
