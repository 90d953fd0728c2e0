#pragma once

#include "engine/Params.h"
#include "engine/KeyTuning.h"
#include "engine/Mpe.h"
#include "engine/Lfo.h"
#include "engine/OwnTable.h"
#include "engine/TableBank.h"
#include "engine/Voice.h"

#include "engine/Effects.h"
#include "engine/Meters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tb
{
inline constexpr int kNumVoices = 16;

/** How finely the chambers' tables are read and the voices brought down to the host's rate. */
enum class Quality
{
    standard,
    high
};

/** The host's tempo and where its transport stands at a call's first sample. Positions are
    counted in whole samples from the place the transport last moved to, so that a sample has
    the same position whatever blocks the host cuts its audio into. */
struct Transport
{
    double bpm = 120.0;
    double origin = 0.0;         // quarter notes where the transport last moved to
    double beatsPerSample = 0.0;
    int64_t sinceOrigin = 0;     // samples from there to the call's first sample

    /** A transport standing at position, as for a host that reports it afresh. */
    static Transport at (double bpm, double position, double sampleRate) noexcept
    {
        return { bpm, position, bpm / 60.0 / sampleRate, 0 };
    }

    /** The position this many samples after the call's first. */
    double positionAfter (int64_t samples) const noexcept
    {
        return origin + static_cast<double> (sinceOrigin + samples) * beatsPerSample;
    }
};

/** The sound engine. Plain state plus the audio-thread entry points; everything it needs is
    sized in prepare().

    Its control grid is counted in samples from the prepare step, never from the host's
    blocks, so that a sound is the same whatever lengths the host cuts its blocks into. Voices
    take up their controls every control block of internal samples, and a voice that starts
    between two takes them up at once; the step sequencer, the global LFOs and the effects'
    modulation move on every control step of host samples. */
class Synth
{
public:
    static constexpr int kControlBlock = 32; // internal samples between control updates of a voice
    static constexpr int kControlStep = 64;  // host samples between updates of the global sources

    Synth();
    ~Synth();

    /** Engine side of the host's prepare step. Not on a running audio thread. */
    void prepare (double hostSampleRate);

    /** Renders samples start … start + num − 1 of the host buffer, any number of them, with
        the transport as it stands at sample start. */
    void process (const Params& params,
                  const Transport& transport,
                  juce::AudioBuffer<float>& output,
                  int start,
                  int num) noexcept;

    /** A key goes down: voice allocation by the voice mode (POLY steals the oldest released
        voice first; MONO and LEGATO play voice 0 and remember the keys held). The channel
        (0 … 15) tells keys apart only under MPE; otherwise it is 0. */
    void noteOn (const Params& params, int note, float velocity, int channel = 0) noexcept;
    /** A key goes up: its voice releases, or waits for the pedal; MONO and LEGATO fall back to
        the last key still held. */
    void noteOff (const Params& params, int note, int channel = 0) noexcept;
    /** The sustain pedal; letting it go releases every voice it held. Under MPE each zone has
        its own, and channel tells which. */
    void setSustain (bool down, int channel = 0) noexcept;
    /** The quality the voices render in from the next control step on. */
    void setQuality (Quality newQuality) noexcept { quality = newQuality; }

    /** Every voice silent at once and no key held (all notes off, all sound off). */
    void resetVoices() noexcept;
    /** Takes up MPE's zones. Turning MPE on or off lets go of every key: the keys held were told
        apart by channel or not, and their key-ups would find no note. */
    void setZones (const MpeZones& newZones) noexcept;

    /** Starts or restarts one voice. A legato start lets the envelopes continue; with glide the
        pitch may glide from where the voice was. */
    void startVoice (const Params& params, Voice& voice, int note, float velocity, bool legato, bool glide, int channel = 0) noexcept;
    /** A held key as heldNotes keeps it: the note, and under MPE its channel. */
    static int32_t heldKey (int note, int channel) noexcept { return note + 128 * channel; }
    void removeHeldNote (int32_t key) noexcept;

    /** Renders numSamples of every sounding voice at the internal rate and adds them to left
        and right, from blockOffset in the control grid; globalSources are the 20 modulation
        sources of this call. Returns how many voices were sounding. */
    int renderVoices (const Params& params,
                      const TableBank& tables,
                      const float* globalSources,
                      double bpm,
                      float* left,
                      float* right,
                      int numSamples) noexcept;

    // MIDI-derived state, written by the processor's MIDI handling.
    float pitchBend = 0.0f; // −1 … 8191/8192
    float modWheel = 0.0f;
    float pressure = 0.0f;

    /** MPE: the zones, and each channel's own bend (−1 … 1), pressure, mod wheel and slide
        (0 … 1). The voices read them only while zones.on. */
    MpeZones zones;
    struct ChannelExpression
    {
        std::array<float, 16> bend {}, pressure {}, modWheel {}, slide {};
    } channels;
    /** A voice's bend in semitones under MPE: its zone's manager channel with the sound's range,
        its own member channel with the members' range. */
    float mpeBend (const Voice& voice, float soundRange) const noexcept;

    SynthMeters meters;

    Quality quality = Quality::standard;
    float hostRate = 48000.0f;
    float internalRate = 96000.0f;
    bool prepared = false;

    std::shared_ptr<const TableBank> bank;
    /** The fine levels the high quality reads, when its owner has built them; without them the
        voices read as in the standard quality. */
    const FineBank* fineTables = nullptr;
    /** What each key plays, taken up at every key that goes down; notes already sounding keep
        their pitch. */
    LatestValue<KeyTuning> keyTunings { KeyTuning::equalTemperament() };
    /** The chambers' own tables, taken up where every voice sets its chambers up anew. */
    OwnTableHandover ownTables;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> voiceMix; // the voices at host rate
    float* internalLeft = nullptr;     // the voices at twice the rate, in the down-sampler's input
    float* internalRight = nullptr;

    /** The high quality's down-sampler: steeper and deeper, so that nothing above the host's
        half rate comes back into the audible band. A change of quality starts the other
        down-sampler afresh beside the one heard, lets it settle, then fades over to it. */
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerHigh;
    float* highLeft = nullptr; // its input
    float* highRight = nullptr;
    juce::AudioBuffer<float> otherMix; // the other down-sampler's output while it settles and fades in
    static constexpr int kSettle = 2048; // host samples
    static constexpr int kFade = 256;
    int heardDown = 0;     // 0: the standard down-sampler, 1: the high one
    int settlingDown = -1; // the other one while it settles and fades in, −1 when none
    int settled = 0;       // host samples it has run

    /** Host samples after the last sounding voice by which the resampling filters have rung
        out completely (their responses fall below the smallest float within a few hundred). */
    static constexpr int kOversamplerRingOut = 16384;
    int silentSamples = 0;

    std::array<Voice, kNumVoices> voices {};
    std::vector<int32_t> heldNotes; // heldKey of the keys down, oldest first, each at most once
    bool sustainDown = false;
    std::array<bool, 2> zoneSustain {}; // under MPE: the lower zone's (and other channels'), the upper's
    int64_t startCounter = 0;

    GlobalLfo lfo1 { 0.0f, 0.0f, 0.0f, 0.0f, 11 };
    GlobalLfo lfo2 { 0.0f, 0.0f, 0.0f, 0.0f, 22 };
    float stepValue = 0.0f;

    // Where the grid stands: host samples into the control step, internal samples into the
    // voices' control block.
    int stepOffset = 0;
    int blockOffset = 0;
    /** The sources of the control step in hand (those that are neither per voice nor from
        MIDI) and what global sources add to the effect mixes over it. */
    float stepSources[kNumModSources] {};
    float effectMod[kNumModDestinations] {};

    Effects effects;

private:
    static constexpr int kMaxPhaseLanes = kNumVoices * 2 * kMaxUnison;
    // The phases advance in groups of up to 16 lanes, writing the spare rows of the last.
    static_assert (kMaxPhaseLanes % 16 == 0);
    /** Every chamber copy's phase during a control block, and its phases sample by sample. */
    struct PhaseLanes
    {
        double phase[kMaxPhaseLanes];
        double increment[kMaxPhaseLanes];
        float x[kMaxPhaseLanes][kControlBlock];
    };
    PhaseLanes phaseLanes {};

    /** One voice's control settings, kept from one call to the next while its control block
        runs on. */
    struct VoiceWork;
    std::unique_ptr<VoiceWork[]> work; // one for each voice
    /** Every voice's work as new, for a new rate. */
    void forgetVoiceWork() noexcept;

    /** The global sources and effect modulation of the control step starting now. */
    void beginControlStep (const Params& params, double bpm, double position) noexcept;
    /** Starts the down-sampler of the quality in hand settling when it is not the one heard. Before
        the voices are rendered into the down-samplers' input. */
    void followQuality() noexcept;
    /** The down-sampler the quality in hand asks for: the high one only once there are fine levels. */
    int wantedDown() const noexcept { return quality == Quality::high && fineTables != nullptr ? 1 : 0; }
    /** The voices of num host samples brought down into voiceMix by the down-sampler heard, and
        faded over to the other once it has settled. */
    void bringDown (int num) noexcept;
    /** Samples of one control step, from where it stands (num ≤ what is left of it). */
    void renderPart (const Params& params, double bpm, juce::AudioBuffer<float>& output, int start, int num) noexcept;
    void beginVoice (const Params& params, Voice& voice, VoiceWork& work) noexcept;
    /** A voice's sources (the global ones with its own over them, into src) and the patch bay's
        sum of them at each destination, into the voice's mod. */
    void sumPatchBay (const Params& params, Voice& voice, const float* globalSources, double bpm, int n, float* src) noexcept;
    /** Both filters' settings, the drive amount and the panned gain of a voice's control block. */
    static void setUpFiltersAndPan (const Params& params, VoiceWork& work, float envelope2) noexcept;
    /** Sources, modulation and the settings of one control block: chambers, hub, noise, filters,
        drive and pan. */
    void renderVoiceSetUp (const Params& params,
                           VoiceWork& work,
                           const TableBank& tables,
                           const float* globalSources,
                           double bpm,
                           int n) noexcept;
    /** The chambers' phases of all running voices, side by side. */
    void advanceChamberPhases (VoiceWork* const* running, int live, int n) noexcept;
    /** Hub, chambers (from their phases) and noise of one control block. */
    void renderVoiceSound (VoiceWork& work, int n) noexcept;
    /** Both filters of up to four voices, side by side. */
    static void filterVoices (const Params& params, VoiceWork* const* group, int count, int n) noexcept;
    /** Drive and amplifier; the voice ends here when its envelope has, at the end of its
        control block. */
    static void renderVoiceBack (const Params& params, VoiceWork& work, float* left, float* right, int n, bool blockEnds) noexcept;
};
} // namespace tb
