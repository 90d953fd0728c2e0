/*
 * Binds MIDI controllers to host parameters. On the audio thread, handleController stores a bound
 * controller's value straight into the parameter's raw value and records it in pendingValue. A 20
 * ms timer on the message thread runs applyMoves, which completes a pending learn and replays each
 * pending value as one host gesture; every 50th tick it also rereads the settings file. Bindings
 * are held as controller → parameter index atomics, saved and loaded as text through toText and
 * fromText. save records the file's stamp so the next reload does not read back its own write.
 */
#include "MidiLearn.h"

#include "UserSettings.h"

namespace tb
{
namespace
{
constexpr int kTimerMs = 20;
// 50 ticks of 20 ms make one second.
constexpr int kTicksPerReload = 50; // the settings file is looked at once a second
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& tree, juce::File settingsFile)
    : settings (std::move (settingsFile))
{
    // Indices follow getParameters() order; a parameter that is not ranged gets null entries, so
    // it can never be bound.
    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        parameters.push_back (ranged);
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->paramID) : nullptr);
    }
    // The arrays start at 0, which would bind every controller to parameter 0, so both are set to
    // -1 (none) before anything reads them.
    for (auto& entry : parameterFor)
        entry.store (-1);
    for (auto& entry : pendingValue)
        entry.store (-1);
    reload();
    startTimer (kTimerMs);
}

MidiLearn::~MidiLearn() { stopTimer(); }

bool MidiLearn::isReserved (int controller) noexcept
{
    // 1, 64 and 120 … 127 are refused.
    return controller == 1 || controller == 64 || controller >= 120;
}

void MidiLearn::handleController (int controller, int value) noexcept
{
    if (controller < 0 || controller > 127 || isReserved (controller) || value < 0 || value > 127)
        return;
    if (armed.load (std::memory_order_relaxed) >= 0)
    {
        // compare_exchange keeps the first controller heard while armed; later ones do not replace
        // it until applyMoves takes it.
        int none = -1;
        learnedController.compare_exchange_strong (none, controller);
    }
    const int index = parameterFor[(size_t) controller].load (std::memory_order_relaxed);
    if (index >= 0)
    {
        // Heard from the next block on; the message thread tells the host.
        const auto* parameter = parameters[(size_t) index];
        // Only non-null parameters ever get bound, so rawValues here is set. A value of 64 becomes
        // 64/127 ≈ 0.504, converted into the parameter's real range.
        rawValues[(size_t) index]->store (parameter->convertFrom0to1 (static_cast<float> (value) / 127.0f),
                                          std::memory_order_relaxed);
    }
    // This is stored even for an unbound controller, since applyMoves may bind it first; a newer
    // value overwrites an older one, so only the last value per timer tick reaches the host.
    pendingValue[(size_t) controller].store (value, std::memory_order_release);
}

void MidiLearn::learn (int parameterIndex)
{
    const bool valid = parameterIndex >= 0 && parameterIndex < static_cast<int> (parameters.size())
                       && parameters[(size_t) parameterIndex] != nullptr;
    // A controller heard before this call is cleared so that it cannot complete the new learn; an
    // invalid index disarms.
    learnedController.store (-1);
    armed.store (valid ? parameterIndex : -1);
}

void MidiLearn::forget (int parameterIndex)
{
    bool changed = false;
    for (auto& entry : parameterFor)
        if (entry.load() == parameterIndex)
        {
            entry.store (-1);
            changed = true;
        }
    // The file is written only when a binding was actually removed.
    if (changed)
        save();
}

int MidiLearn::controllerFor (int parameterIndex) const noexcept
{
    for (size_t controller = 0; controller < parameterFor.size(); ++controller)
        if (parameterFor[controller].load (std::memory_order_relaxed) == parameterIndex)
            return static_cast<int> (controller);
    return -1;
}

// A parameter keeps at most one controller: its old controller is cleared, and this controller's
// previous parameter is replaced.
void MidiLearn::bind (int controller, int parameterIndex)
{
    for (auto& entry : parameterFor)
        if (entry.load() == parameterIndex)
            entry.store (-1);
    parameterFor[(size_t) controller].store (parameterIndex);
}

void MidiLearn::applyMoves()
{
    // Both values are consumed. If learn(-1) ran after the controller arrived, armed is -1 and the
    // controller is dropped without a binding.
    if (const int controller = learnedController.exchange (-1); controller >= 0)
    {
        if (const int parameterIndex = armed.exchange (-1); parameterIndex >= 0)
        {
            bind (controller, parameterIndex);
            save();
        }
    }

    for (size_t controller = 0; controller < pendingValue.size(); ++controller)
    {
        // exchange resets the slot, so each value is applied once.
        const int value = pendingValue[controller].exchange (-1, std::memory_order_acquire);
        const int index = parameterFor[controller].load();
        if (value < 0 || index < 0)
            continue;
        auto* parameter = parameters[(size_t) index];
        // A step of a switch or a choice exactly, never a value between two.
        const float normalised =
            parameter->convertTo0to1 (parameter->convertFrom0to1 (static_cast<float> (value) / 127.0f));
        // An unchanged value opens no gesture, so an idle controller does not flood the host.
        if (parameter->getValue() == normalised)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

juce::String MidiLearn::toText() const
{
    juce::StringArray pairs;
    for (size_t controller = 0; controller < parameterFor.size(); ++controller)
        if (const int index = parameterFor[controller].load(); index >= 0)
            pairs.add (juce::String (static_cast<int> (controller)) + "=" + parameters[(size_t) index]->paramID);
    return pairs.joinIntoString (" ");
}

void MidiLearn::fromText (const juce::String& text)
{
    // Parsing fills a local table, and the live bindings are replaced only afterwards, entry by
    // entry.
    std::array<int, 128> bound;
    bound.fill (-1);
    for (const auto& pair : juce::StringArray::fromTokens (text, " \t\r\n", ""))
    {
        const auto number = pair.upToFirstOccurrenceOf ("=", false, false);
        const auto id = pair.fromFirstOccurrenceOf ("=", false, false);
        // Tokens without '=', with an empty or non-numeric number, or with more than three digits
        // are skipped; "1000" is skipped here, and "200" by the range check below.
        if (! pair.containsChar ('=') || number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 3)
            continue;
        const int controller = number.getIntValue();
        if (controller > 127 || isReserved (controller))
            continue;
        // An unknown id binds nothing. A later pair naming the same controller overwrites the
        // earlier pair's parameter.
        for (size_t index = 0; index < parameters.size(); ++index)
            if (parameters[index] != nullptr && parameters[index]->paramID == id)
            {
                // One controller per parameter: the last pair for it wins.
                for (auto& other : bound)
                    if (other == static_cast<int> (index))
                        other = -1;
                bound[(size_t) controller] = static_cast<int> (index);
            }
    }
    for (size_t controller = 0; controller < bound.size(); ++controller)
        parameterFor[controller].store (bound[controller]);
}

void MidiLearn::save()
{
    // The file is opened afresh, so other keys in it are kept when this one is set.
    juce::PropertiesFile file (settings, tb::userSettingsOptions());
    file.setValue (kSettingsKey, toText());
    file.saveIfNeeded();
    settingsSeen = settingsStamp (settings);
}

bool MidiLearn::reload()
{
    const auto stamp = settingsStamp (settings);
    // An unchanged stamp skips the read, which is what keeps the once-a-second poll cheap.
    if (stamp == settingsSeen)
        return false;
    settingsSeen = stamp;
    const juce::PropertiesFile file (settings, tb::userSettingsOptions());
    const auto before = toText();
    fromText (file.getValue (kSettingsKey));
    // True only when the bindings text differs from before, not merely when the file was touched.
    return toText() != before;
}

void MidiLearn::useSettingsFile (const juce::File& file)
{
    settings = file;
    // The stamp and the bindings are cleared first, so nothing from the old file survives even
    // when the new one has no "midi" key.
    settingsSeen = {};
    fromText ({});
    reload();
}

void MidiLearn::timerCallback()
{
    applyMoves();
    // Moves are applied on every tick; the file is checked only on every 50th.
    if (++ticks % kTicksPerReload == 0)
        reload();
}
} // namespace tb
