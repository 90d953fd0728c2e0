/*
 * Checks how the current sound and the plugin state behave: applying factory sounds, host program
 * changes, saving and restoring the state block, undo, browsing and thread races. Every test goes
 * through `processor.face().sound`, which holds the sound's index, names, generation counter and
 * undo history, and through `face().parameters` for the raw parameter values. Each state block is
 * written with `stateOf` and read back with `setStateInformation`, and the XML inside it is
 * compared to what was expected. Sound changes bump the generation and push the previous sound
 * onto undo. Host-driven restores and out-of-range requests are expected to leave undo untouched.
 */
#include "ProcessorHarness.h"
#include "sounds/Presets.h"

#include <climits>
#include <random>
#include <thread>

namespace
{
// Reads the real (not normalised) value of a parameter by id straight from the value tree's
// atomic.
float realValue (KvarnelProcessor& processor, const char* id)
{
    return processor.face().parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (Sounds, ConstructionAppliesTheStartSound)
{
    KvarnelProcessor processor;
    // A fresh processor starts on factory sound 0, and applying it at construction pushes nothing
    // onto undo.
    EXPECT_EQ (processor.face().sound.index(), 0);
    EXPECT_TRUE (processor.face().sound.undoHistory().empty()) << "the start sound cannot be undone";
    EXPECT_EQ (processor.face().sound.name(), "Ren Kvarnel");
    EXPECT_EQ (processor.face().sound.macroName (0), "FILTER");
    // Macros 2 to 8 keep their default names "MAKRO 2" to "MAKRO 8", built from k + 1.
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ (processor.face().sound.macroName (k), "MAKRO " + juce::String (k + 1));

    // The sound's own values over the defaults (f1_frek's default is 0.72).
    EXPECT_NEAR (realValue (processor, "f1_frek"), 0.75f, 1e-6f);
    EXPECT_NEAR (realValue (processor, "f1_res"), 0.1f, 1e-6f);
    EXPECT_EQ (realValue (processor, "m1_kalla"), 12.0f);
    EXPECT_EQ (realValue (processor, "m1_mal"), 13.0f);
    EXPECT_NEAR (realValue (processor, "m1_mangd"), 0.6f, 1e-6f);
    EXPECT_NEAR (realValue (processor, "master"), -3.0f, 1e-5f);
}

TEST (Sounds, ProgramsAreTheFactorySounds)
{
    KvarnelProcessor processor;
    // The host's program list is exactly the factory catalogue, so each count and index here
    // follows from `tb::presets()`.
    const int count = static_cast<int> (tb::presets().size());
    EXPECT_EQ (processor.getNumPrograms(), count);
    EXPECT_EQ (processor.getProgramName (0), "Ren Kvarnel");
    // Program names outside 0 to count - 1 come back empty instead of failing.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (count), "");
    EXPECT_EQ (tb::presetCategories()[0], "INIT");

    // A stored index outside the factory list makes no factory sound, which reads as program 0.
    processor.face().sound.applyPreset (5);
    // The extremes INT_MAX and INT_MIN check that the range test on the stored index cannot
    // overflow or wrap into a valid index.
    for (int stored : { -5, count, count + 300, INT_MAX, INT_MIN })
    {
        auto sound = processor.face().sound.capture();
        sound.setProperty ("preset", stored, nullptr);
        processor.face().sound.restore (sound);
        // An index outside the catalogue is stored as -1 ("no factory sound"), and the host is
        // told program 0.
        EXPECT_EQ (processor.face().sound.index(), -1) << stored;
        EXPECT_EQ (processor.getCurrentProgram(), 0) << stored;
    }
}

TEST (Sounds, ApplyingASoundResetsEverythingAndKeepsUndo)
{
    ProcessorHarness h;
    auto& processor = h.processor;
    // Two edits before re-applying: one parameter the sound does not list and one that it does.
    h.set ("brus", 0.9f);
    h.set ("f1_frek", 0.2f);
    const int generation = processor.face().sound.generation();

    // Applying the sound that is already current still applies it in full, unlike a host
    // re-selecting the current program.
    processor.face().sound.applyPreset (0); // the sound box: the user asks for it again
    EXPECT_EQ (realValue (processor, "brus"), 0.0f) << "unlisted parameters return to their defaults";
    EXPECT_NEAR (realValue (processor, "f1_frek"), 0.75f, 1e-6f);
    // One application bumps the generation by exactly one, which is what an open editor watches.
    EXPECT_EQ (processor.face().sound.generation(), generation + 1);
    ASSERT_EQ (processor.face().sound.undoHistory().size(), 1u);

    // The undo entry is a captured sound tree whose children carry "id" and "value" properties; it
    // must hold the edited value from before the application.
    const auto undone = processor.face().sound.undoHistory().back();
    bool foundNoise = false;
    for (const auto& child : undone)
        if (child.getProperty ("id").toString() == "brus")
        {
            foundNoise = true;
            EXPECT_NEAR (static_cast<float> (child.getProperty ("value")), 0.9f, 1e-6f);
        }
    EXPECT_TRUE (foundNoise);

    // Thirty more applications overflow the history, which must stop at its cap and drop the
    // oldest entries.
    for (int i = 0; i < 30; ++i)
        processor.face().sound.applyPreset (0);
    EXPECT_EQ (processor.face().sound.undoHistory().size(), tb::CurrentSound::kMaxUndo);
}

TEST (Sounds, OutOfRangeProgramsChangeNothing)
{
    ProcessorHarness h;
    h.set ("brus", 0.5f);
    const int generation = h.processor.face().sound.generation();
    // Each index lies just outside the range or at the integer limit, and each must be rejected
    // without touching the generation, undo or values.
    for (int index : { -1, h.processor.getNumPrograms(), INT_MAX })
        h.processor.setCurrentProgram (index);
    EXPECT_EQ (h.processor.face().sound.generation(), generation);
    EXPECT_TRUE (h.processor.face().sound.undoHistory().empty());
    EXPECT_NEAR (realValue (h.processor, "brus"), 0.5f, 1e-6f);
}

TEST (Sounds, AHostSelectingTheCurrentProgramAgainKeepsTheUsersChanges)
{
    // Hosts select the remembered program again after restoring a project.
    ProcessorHarness h;
    // Program 12, then a user edit, is the project the host saved.
    h.processor.setCurrentProgram (12);
    h.set ("brus", 0.37f);
    const auto saved = stateOf (h.processor);

    KvarnelProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The generation is read after the restore, so only the host's re-selection is measured.
    const int generation = reloaded.face().sound.generation();
    // Re-selecting the program index the restored state already holds is ignored, so the edit
    // survives and the saved block comes back byte for byte.
    reloaded.setCurrentProgram (12);
    EXPECT_EQ (reloaded.face().sound.generation(), generation);
    EXPECT_NEAR (realValue (reloaded, "brus"), 0.37f, 1e-6f);
    EXPECT_EQ (stateOf (reloaded), saved);

    // Any other program applies as always.
    reloaded.setCurrentProgram (13);
    KvarnelProcessor fresh;
    fresh.setCurrentProgram (13);
    EXPECT_EQ (reloaded.face().sound.index(), 13);
    EXPECT_EQ (stateOf (reloaded), stateOf (fresh));
}

TEST (PluginState, BlockLayoutAndRootAttributes)
{
    KvarnelProcessor processor;
    const auto block = stateOf (processor);
    // Nine bytes is the framing alone, so a real state must be larger.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // The block must open with these four fixed bytes.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Bytes 4 to 7 hold the text length, little-endian. The size is 4 fixed bytes, 4 length bytes,
    // the text and one trailing zero, so the length equals the size minus 9.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The XML text starts right after the 8-byte header and is read as exactly `length` UTF-8
    // bytes.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n')) << "a single line";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KVARNEL"));
    // The attribute order is pinned: "preset" comes first, then "namn".
    EXPECT_EQ (xml->getAttributeName (0), "preset");
    EXPECT_EQ (xml->getAttributeValue (0), "0");
    EXPECT_EQ (xml->getAttributeName (1), "namn");
    EXPECT_EQ (xml->getAttributeValue (1), "Ren Kvarnel");
    EXPECT_EQ (xml->getStringAttribute ("makronamn1"), "FILTER");
    EXPECT_EQ (xml->getStringAttribute ("makronamn8"), "MAKRO 8");
    // The child count is pinned, so adding or dropping a stored element changes the layout and
    // fails here.
    EXPECT_EQ (xml->getNumChildElements(), 156);
}

TEST (PluginState, RoundTripRestoresParametersAndNames)
{
    ProcessorHarness source;
    // The values are spread over choices, continuous values, macro slots and switches, so that
    // every kind of parameter makes the round trip.
    source.set ("a_tab", 7);
    source.set ("amp_r", 3.25f);
    source.set ("m9_mal", 20);
    source.set ("e3_loop", 1);
    // Quotes, angle brackets and ampersands in the names check that attribute escaping survives
    // the round trip.
    setSoundNames (source.processor.face().sound, juce::String::fromUTF8 ("Våt \"Kolv\" <1>"), { { 2, "BAS & DIST" } });
    const auto block = stateOf (source.processor);

    KvarnelProcessor target;
    const int generation = target.face().sound.generation();
    target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // Every parameter is compared by id in its real value, so a single one that is lost or shifted
    // names itself in the failure.
    for (auto* parameter : source.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        EXPECT_EQ (target.face().parameters.getRawParameterValue (withId->paramID)->load(),
                   source.processor.face().parameters.getRawParameterValue (withId->paramID)->load())
            << withId->paramID;
    }
    EXPECT_EQ (target.face().sound.name(), juce::String::fromUTF8 ("Våt \"Kolv\" <1>"));
    EXPECT_EQ (target.face().sound.macroName (2), "BAS & DIST");
    // Macro names that were not set keep the sound's own, here the start sound's "FILTER".
    EXPECT_EQ (target.face().sound.macroName (0), "FILTER");
    EXPECT_EQ (target.face().sound.index(), 0);
    // A restore bumps the generation once, so an open editor reloads.
    EXPECT_EQ (target.face().sound.generation(), generation + 1) << "an open editor follows";
}

TEST (PluginState, RestoreBringsBackEveryNormalisedValueWhateverTheHostSetBefore)
{
    // A host may leave a switch or a choice at a normalised value between its steps; restoring
    // must give every parameter the normalised value the stored state implies, also where the
    // real value it reads as already matches.
    KvarnelProcessor processor;
    // Sound 40 is captured together with every parameter's normalised value, in parameter order.
    processor.face().sound.applyPreset (40);
    const auto block = stateOf (processor);
    std::vector<float> saved;
    for (auto* parameter : processor.getParameters())
        saved.push_back (parameter->getValue());

    int inBetween = 0;
    for (auto* parameter : processor.getParameters())
    {
        // Only switches and choices are nudged, since only they have steps that a small offset can
        // miss while still reading the same.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const bool isSwitchOrChoice = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                                      || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        if (ranged == nullptr || ! isSwitchOrChoice)
            continue;
        // Just off the stored step, so that the real value still reads the same.
        const float stored = ranged->getValue();
        // The divisor turns the offset into a fraction of one step. A switch has 2 steps, so the
        // divisor is 1 and a stored 0 becomes 0.129. A five-way choice has a divisor of 4, so it
        // moves by about 0.032.
        const float steps = static_cast<float> (std::max (1, ranged->getNumSteps() - 1));
        // The value moves up from the lower half and down from the upper half, so it stays inside
        // 0 to 1 and near its stored step.
        ranged->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, stored + (stored < 0.5f ? 0.129f : -0.129f) / steps));
        ++inBetween;
    }
    // The test only means something if many parameters were nudged.
    ASSERT_GT (inBetween, 40);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto& parameters = processor.getParameters();
    // Compares exactly, not with a tolerance: the restore must write the stored normalised value
    // even where the real value already matched.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (parameters[(int) i]->getValue(), saved[i]) << parameters[(int) i]->getName (40);

    // A state without a switch (found by fuzzing: the check read past the stored values) gives
    // it its default, whatever the host left there.
    juce::XmlElement root ("KVARNEL");
    root.createNewChildElement ("PARAM")->setAttribute ("id", "master");
    root.getChildElement (0)->setAttribute ("value", -9.0);
    juce::MemoryBlock partial;
    juce::AudioProcessor::copyXmlToBinary (root, partial);
    auto* loop = processor.face().parameters.getParameter ("e3_loop");
    // The switch is left between steps before a state that does not mention it is restored.
    loop->setValueNotifyingHost (0.129f);
    processor.setStateInformation (partial.getData(), static_cast<int> (partial.getSize()));
    EXPECT_EQ (loop->getValue(), loop->getDefaultValue());
}

TEST (PluginState, ForeignOrDamagedBlocksChangeNothing)
{
    ProcessorHarness h;
    h.set ("brus", 0.5f);
    const auto before = stateOf (h.processor);

    std::vector<juce::MemoryBlock> blocks;
    juce::MemoryBlock otherTree;
    // The first case is a valid block of the binary kind with the wrong root tag.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), otherTree);
    blocks.push_back (otherTree);
    blocks.push_back (before);
    // The second case is the processor's own state cut in half.
    blocks.back().setSize (before.getSize() / 2); // truncated
    // A fixed seed keeps the noise blocks the same on every run.
    std::mt19937 random (99);
    // The random blocks range from shorter than the 9-byte framing to far longer.
    for (int n : { 1, 9, 64, 4096 })
    {
        juce::MemoryBlock noise ((size_t) n);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = static_cast<char> (random());
        blocks.push_back (noise);
    }

    for (const auto& block : blocks)
        h.processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // A null pointer with a nonzero size must also be refused.
    h.processor.setStateInformation (nullptr, 100);

    // After every bad block the state must still match the one taken before, byte for byte.
    EXPECT_EQ (stateOf (h.processor), before);
}

TEST (Sounds, SteppingWrapsAroundTheCatalogue)
{
    KvarnelProcessor processor;
    const int last = processor.getNumPrograms() - 1;
    // Stepping back from 0 wraps to the last sound.
    processor.face().sound.previous();
    EXPECT_EQ (processor.face().sound.index(), last);
    // Stepping forward from the last sound wraps to 0.
    processor.face().sound.next();
    EXPECT_EQ (processor.face().sound.index(), 0);
    processor.face().sound.next();
    EXPECT_EQ (processor.face().sound.index(), 1);
    EXPECT_EQ (processor.face().sound.name(), "Sjuk Puls");

    // Renaming drops the index to -1; from there, next goes to 0 and previous goes to the last
    // sound.
    processor.face().sound.rename ("Egen"); // no factory sound
    processor.face().sound.next();
    EXPECT_EQ (processor.face().sound.index(), 0);
    processor.face().sound.rename ("Egen");
    processor.face().sound.previous();
    EXPECT_EQ (processor.face().sound.index(), last);
}

TEST (Sounds, UndoBringsBackExactlyWhatWasThere)
{
    ProcessorHarness h;
    auto& processor = h.processor;
    processor.face().sound.applyPreset (77);
    h.set ("brus", 0.33f);
    h.set ("lfo2_hast", 7.5f);
    // Keeps the current name and renames macro 5 (index 4), so that undo must also bring back the
    // names.
    setSoundNames (processor.face().sound, processor.face().sound.name(), { { 4, "MIN" } });
    const auto before = rawValues (processor);
    const auto name = processor.face().sound.name();

    // Two steps, each pushing one undo entry: apply 150, then next to 151.
    processor.face().sound.applyPreset (150);
    processor.face().sound.next();
    ASSERT_EQ (processor.face().sound.index(), 151);

    // Two undos go back past both steps to sound 77 with the user's edits.
    processor.face().sound.undo();
    processor.face().sound.undo();
    EXPECT_EQ (rawValues (processor), before);
    EXPECT_EQ (processor.face().sound.name(), name);
    EXPECT_EQ (processor.face().sound.macroName (4), "MIN");
    EXPECT_EQ (processor.face().sound.index(), 77);

    // Further back than the history reaches, nothing happens.
    while (! processor.face().sound.undoHistory().empty())
        processor.face().sound.undo();
    const auto oldest = rawValues (processor);
    const int generation = processor.face().sound.generation();
    // An undo with an empty history must change neither the values nor the generation.
    processor.face().sound.undo();
    EXPECT_EQ (rawValues (processor), oldest);
    EXPECT_EQ (processor.face().sound.generation(), generation);
}

TEST (Sounds, HistoryKeepsTheNewest24)
{
    KvarnelProcessor processor;
    std::vector<juce::String> namesBefore;
    // Thirty applications, each recording the name it replaces, leave 30 undo entries before the
    // cap.
    for (int i = 1; i <= 30; ++i)
    {
        namesBefore.push_back (processor.face().sound.name());
        processor.face().sound.applyPreset (i);
    }
    ASSERT_EQ (processor.face().sound.undoHistory().size(), 24u);
    // The oldest entry is the state before the seventh application.
    EXPECT_EQ (processor.face().sound.undoHistory().front()["namn"].toString(), namesBefore[6]);
}

TEST (PluginState, OlderAndStrangerStatesAreMadeSafe)
{
    KvarnelProcessor processor;
    processor.face().sound.applyPreset (20);

    // A state from an older build lacks a parameter, names one that no longer exists, holds a
    // value out of range and an index beyond today's catalogue.
    juce::XmlElement root ("KVARNEL");
    // Index 5000 lies beyond the catalogue.
    root.setAttribute ("preset", 5000);
    root.setAttribute ("namn", "Gammalt ljud");
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // "brus" is left out to stand for a parameter the older build did not have.
        if (ranged->paramID == "brus")
            continue;
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", ranged->paramID);
        // "master" gets 40, which is out of range; every other parameter gets the lower end of its
        // range.
        child->setAttribute ("value", ranged->paramID == "master" ? 40.0 : ranged->getNormalisableRange().start);
    }
    // An id that no current parameter has must simply be skipped.
    auto* unknown = root.createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "gammal_knapp");
    unknown->setAttribute ("value", 3.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.face().parameters.getRawParameterValue ("brus")->load(), 0.0f) << "missing: the default";
    // The out-of-range 40 is clamped to the top of the master's range, 6.
    EXPECT_FLOAT_EQ (processor.face().parameters.getRawParameterValue ("master")->load(), 6.0f) << "clamped to its range";
    EXPECT_EQ (processor.face().parameters.getRawParameterValue ("a_tab")->load(), 0.0f);
    EXPECT_EQ (processor.face().sound.index(), -1) << "no factory sound";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.face().sound.name(), "Gammalt ljud");
    // The state has no macro name attributes, so the names fall back to the defaults rather than
    // keeping sound 20's names.
    EXPECT_EQ (processor.face().sound.macroName (0), "MAKRO 1");
}

TEST (Sounds, ConcurrentSoundChangesNeverMixTwoSounds)
{
    // A host thread changes programs while the editor steps and undoes: whatever wins, the
    // parameters and the name must belong to the same sound.
    KvarnelProcessor processor;
    // The host thread cycles programs 100, 101 and 102 while this thread steps and, every fifth
    // turn, undoes.
    std::thread host ([&] {
        for (int i = 0; i < 60; ++i)
            processor.setCurrentProgram (100 + i % 3);
    });
    for (int i = 0; i < 60; ++i)
    {
        processor.face().sound.next();
        if (i % 5 == 0)
            processor.face().sound.undo();
    }
    host.join();

    // Whatever order the two threads ran in, the end must be some factory sound whose values and
    // name match a clean application of it.
    const int current = processor.face().sound.index();
    ASSERT_GE (current, 0);
    KvarnelProcessor reference;
    reference.face().sound.applyPreset (current);
    EXPECT_EQ (processor.face().sound.name(), reference.face().sound.name());
    EXPECT_EQ (rawValues (processor), rawValues (reference));
}

namespace
{
// Parses a state block back into XML; the result is null when the block is not a valid state.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps XML in the same binary framing the processor writes.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Finds the first child with the given tag and, when `id` is not empty, the matching "id"
// attribute; it returns null when there is no match.
const juce::XmlElement* childWith (const juce::XmlElement& xml, const juce::String& tag, const juce::String& id = {})
{
    for (const auto* child : xml.getChildIterator())
        if (child->hasTagName (tag) && (id.isEmpty() || child->getStringAttribute ("id") == id))
            return child;
    return nullptr;
}
} // namespace

TEST (PluginState, ANewerBuildsStateLoadsWhatItKnowsAndKeepsTheRest)
{
    KvarnelProcessor writer;
    writer.face().sound.applyPreset (77);
    writer.face().parameters.getParameter ("brus")->setValueNotifyingHost (0.37f);
    const auto known = xmlOf (stateOf (writer));
    ASSERT_NE (known, nullptr);
    // This build writes its own version number into the root.
    EXPECT_EQ (known->getIntAttribute ("version"), tb::PluginState::kVersion);

    // What a later build might add: a higher version, an attribute, a parameter, an element of
    // the sound (with one inside it) and one of the project.
    auto newer = std::make_unique<juce::XmlElement> (*known);
    // Version 9 stands for a later build than this one.
    newer->setAttribute ("version", 9);
    newer->setAttribute ("kvalitet", "HOG & <ren>");
    auto* parameter = newer->createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "c_niva");
    parameter->setAttribute ("value", "0.25");
    auto* curve = newer->createNewChildElement ("KURVA");
    curve->setAttribute ("lfo", "1");
    curve->createNewChildElement ("PUNKT")->setAttribute ("x", "0.5");
    newer->createNewChildElement ("PROJEKT")->setAttribute ("mpe", "1");

    KvarnelProcessor reader;
    const auto block = blockOf (*newer);
    reader.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // Every parameter this build knows must load exactly, untouched by the unknown parts.
    EXPECT_EQ (rawValues (reader), rawValues (writer)) << "every known value, exactly";
    EXPECT_EQ (reader.face().sound.index(), 77);

    const auto saved = xmlOf (stateOf (reader));
    ASSERT_NE (saved, nullptr);
    // Saving again keeps the higher version and the unknown attribute.
    EXPECT_EQ (saved->getIntAttribute ("version"), 9);
    EXPECT_EQ (saved->getStringAttribute ("kvalitet"), "HOG & <ren>");
    // Each unknown part must be written back in the same form, with an empty id meaning any child
    // with that tag.
    for (const auto& [tag, id] : { std::pair<juce::String, juce::String> { "PARAM", "c_niva" },
                                   { "KURVA", {} },
                                   { "PROJEKT", {} } })
    {
        const auto* original = childWith (*newer, tag, id);
        const auto* kept = childWith (*saved, tag, id);
        ASSERT_NE (kept, nullptr) << tag;
        EXPECT_TRUE (kept->isEquivalentTo (original, false)) << tag;
    }
    // Nothing may be added or lost, so the child counts must match.
    EXPECT_EQ (saved->getNumChildElements(), newer->getNumChildElements());

    // The sound's own parts follow the sound into undo and go with it; the project's stay.
    reader.face().sound.applyPreset (3);
    auto afterChange = xmlOf (stateOf (reader));
    EXPECT_EQ (childWith (*afterChange, "KURVA"), nullptr);
    EXPECT_EQ (childWith (*afterChange, "PARAM", "c_niva"), nullptr);
    EXPECT_FALSE (afterChange->hasAttribute ("kvalitet"));
    EXPECT_NE (childWith (*afterChange, "PROJEKT"), nullptr);
    // Undo restores the captured sound with its unknown parts.
    reader.face().sound.undo();
    EXPECT_NE (childWith (*xmlOf (stateOf (reader)), "KURVA"), nullptr);

    // A project of this build's own has none of them.
    const auto plain = stateOf (writer);
    // Loading a state written by this build clears every unknown part, including the project's.
    reader.setStateInformation (plain.getData(), static_cast<int> (plain.getSize()));
    afterChange = xmlOf (stateOf (reader));
    // The result must match the writer's own state exactly.
    EXPECT_TRUE (afterChange->isEquivalentTo (known.get(), false));
}

TEST (Sounds, ABrowseIsOneUndoStepAndCancellingBringsBackTheSoundExactly)
{
    KvarnelProcessor processor;
    auto& sound = processor.face().sound;
    sound.applyPreset (40);
    processor.face().parameters.getParameter ("f1_frek")->setValueNotifyingHost (0.3137f);
    setSoundNames (sound, "Min Egen", { { 0, "SVEP" } });
    const auto before = rawValues (processor);
    const auto history = sound.undoHistory().size();

    KvarnelProcessor other;
    // A sound captured from another processor lets a browse audition a sound that is not in the
    // catalogue.
    other.face().sound.applyPreset (77);
    const auto userSound = other.face().sound.capture();

    // Cancelled: the sound comes back exactly, and nothing is left to undo.
    sound.beginBrowse();
    // A browse may audition catalogue indices and captured sounds in any mix, and each audition
    // takes effect at once.
    sound.audition (5);
    EXPECT_EQ (sound.index(), 5);
    sound.audition (userSound);
    sound.audition (12);
    // Cancelling brings back the sound from before `beginBrowse`, names included, and leaves undo
    // as it was.
    sound.endBrowse (false);
    EXPECT_EQ (rawValues (processor), before);
    EXPECT_EQ (sound.name(), "Min Egen");
    EXPECT_EQ (sound.macroName (0), "SVEP");
    EXPECT_EQ (sound.undoHistory().size(), history);

    // Kept: the last sound stays, and one undo takes the whole browse back.
    sound.beginBrowse();
    for (int index : { 5, 6, 7, 12 })
        sound.audition (index);
    // Keeping leaves the last audition and pushes one undo entry, no matter how many sounds were
    // tried.
    sound.endBrowse (true);
    EXPECT_EQ (sound.index(), 12);
    EXPECT_EQ (sound.undoHistory().size(), history + 1);
    sound.undo();
    EXPECT_EQ (rawValues (processor), before);
    EXPECT_EQ (sound.name(), "Min Egen");

    // A browse that auditioned nothing leaves no undo entry.
    sound.beginBrowse();
    // A browse with no audition pushes no entry, even when kept.
    sound.endBrowse (true);
    EXPECT_EQ (sound.undoHistory().size(), history);

    // What the host sets during a browse (a project's state, a program) stays when it is
    // cancelled.
    juce::MemoryBlock project;
    other.getStateInformation (project);
    const auto projectValues = rawValues (other);
    sound.beginBrowse();
    sound.audition (5);
    // The host restores a project in the middle of a browse; the cancel must not overwrite it with
    // the sound from before the browse.
    processor.setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    sound.endBrowse (false);
    EXPECT_EQ (rawValues (processor), projectValues);
    sound.beginBrowse();
    sound.audition (5);
    // The same holds for a program change from the host: after the cancel, program 9 remains.
    processor.setCurrentProgram (9);
    sound.endBrowse (false);
    EXPECT_EQ (sound.index(), 9);
}
