// kvarnel_corpus: makes the compatibility corpus's inputs, and writes its references.
//
//   kvarnel_corpus make DIR         writes the states, sound files and phrases that DIR lacks;
//                                   files already there are never touched, so that the corpus
//                                   keeps what older builds wrote and only grows
//   kvarnel_corpus references DIR   renders every entry and writes its fingerprint
#include "Corpus.h"

#include "sounds/Presets.h"
#include "sounds/UserSounds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <iostream>

namespace
{
// Sets a parameter from a value already in the host's 0 to 1 range, with no conversion, so the
// same number means a different real value for each parameter.
void setNormalised (KvarnelProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.face().parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (normalised);
}

/** A real value: a choice's index, 0/1 for a switch, or a number in the parameter's units. */
void set (KvarnelProcessor& p, const char* id, float value)
{
    // Converts a value in the parameter's own units to 0 to 1 through its range before setting it.
    // For example, the index 3 of a choice of 9 entries becomes 3/8 of the way.
    auto* parameter = p.face().parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every parameter the processor reports gets the same normalised value, whatever its kind, so
// switches and choices land on an end of their range too.
void setAll (KvarnelProcessor& p, float normalised)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (normalised);
}

// Rewrites the sound's tree and restores it, so the name and macro names go in the way a loaded
// sound would. Macros are numbered from 1 in the order given: { "TON", "RUM" } sets makronamn1 to
// TON and makronamn2 to RUM.
void name (KvarnelProcessor& p, const juce::String& soundName, std::initializer_list<const char*> macros = {})
{
    auto tree = p.face().sound.capture();
    tree.setProperty ("namn", soundName, nullptr);
    int k = 1;
    for (const char* macro : macros)
        tree.setProperty ("makronamn" + juce::String (k++), juce::String::fromUTF8 (macro), nullptr);
    p.face().sound.restore (tree);
}

// One entry to make: the phrase that plays it, whether a sound file is written besides the state,
// and the settings that make it.
struct Recipe
{
    juce::String name;
    juce::String phrase;
    bool soundFile;
    std::function<void (KvarnelProcessor&)> make;
    /** Edits the state's and the sound file's XML after they are written, for what no build
        writes by itself. */
    std::function<void (juce::XmlElement&)> edit = {};
};

// Builds one entry per preset category first, then nine filter entries, then the hand-made edge
// cases. The names are the corpus's file names, so changing one makes make write new files rather
// than reuse the old.
std::vector<Recipe> recipes()
{
    std::vector<Recipe> list;
    const auto categories = tb::presetCategories();
    const auto& catalogue = tb::presets();
    const char* phrases[] = { "bas", "ackord", "lead" };
    for (int c = 0; c < categories.size(); ++c)
    {
        std::vector<int> members;
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].category == categories[c])
                members.push_back (static_cast<int> (i));
        // Takes a category's third preset, or its last when it has fewer. With 5 members it picks
        // members[2]; with 2 it picks members[1].
        const int index = members[std::min<size_t> (2, members.size() - 1)];
        // Only the capitals Å, Ä and Ö are replaced before lowercasing, so a lowercase å, ä or ö
        // is dropped along with spaces and punctuation. For example, "Stab" becomes "stab".
        const auto ascii = categories[c]
                               .replace (juce::String::fromUTF8 ("Å"), "A")
                               .replace (juce::String::fromUTF8 ("Ä"), "A")
                               .replace (juce::String::fromUTF8 ("Ö"), "O")
                               .toLowerCase()
                               .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
        // The category's cleaned name picks the phrase. Names in the first list play bas, those in
        // the second play ackord, and any other name plays lead.
        const auto* phrase = juce::StringArray { "bas", "sub", "syra", "sekvens", "perk" }.contains (ascii) ? "bas"
                             : juce::StringArray { "pad", "atmo", "klang", "stab", "plock" }.contains (ascii) ? "ackord"
                                                                                                             : "lead";
        // The preset index is captured by value, so each lambda applies its own category's preset
        // when make runs it later.
        list.push_back ({ "kategori-" + ascii, phrase, true, [index] (KvarnelProcessor& p) { p.face().sound.applyPreset (index); } });
    }

    // Every filter type once as the first filter, with the drives, warp modes and LFO shapes
    // spread over the same sounds and the LFOs routed where they are heard.
    const char* filterNames[] = { "av", "lp12", "lp24", "bp", "hp", "notch", "stege", "kam", "formant" };
    // The type picks the phrase in turn, and the other choices are spread by remainders. Type 5
    // plays ackord, uses table (25 % 24) = 1 and second filter (9 % 9) = 0, with drive 0 and LFO
    // shapes 5 and 1.
    for (int type = 0; type < 9; ++type)
        list.push_back ({ juce::String ("filter-") + filterNames[type], phrases[type % 3], false, [type] (KvarnelProcessor& p) {
                             p.face().sound.applyPreset (0);
                             set (p, "a_tab", (float) ((type * 5) % 24));
                             set (p, "f1_typ", (float) type);
                             setNormalised (p, "f1_frek", 0.55f);
                             setNormalised (p, "f1_res", 0.6f);
                             set (p, "f2_typ", (float) ((type + 4) % 9));
                             setNormalised (p, "f2_frek", 0.7f);
                             set (p, "rutt", (float) (type % 2));
                             set (p, "driv_typ", (float) (type % 5));
                             setNormalised (p, "driv", 0.5f);
                             set (p, "a_vrid", (float) (type % 5));
                             setNormalised (p, "a_vridm", 0.6f);
                             set (p, "b_vrid", (float) ((type + 2) % 5));
                             setNormalised (p, "b_vridm", 0.4f);
                             setNormalised (p, "b_niva", 0.6f);
                             set (p, "lfo1_form", (float) (type % 7));
                             set (p, "lfo2_form", (float) ((type + 3) % 7));
                             setNormalised (p, "lfo1_hast", 0.6f);
                             setNormalised (p, "lfo2_hast", 0.5f);
                             set (p, "lfo2_om", (float) (type % 2));
                             // The modulation source and destination are set as real indices from
                             // the tb enumerations, so set, not setNormalised, converts them.
                             set (p, "m1_kalla", (float) tb::srcLfo1);
                             set (p, "m1_mal", (float) tb::dstF1Cutoff);
                             setNormalised (p, "m1_mangd", 0.8f);
                             set (p, "m2_kalla", (float) tb::srcLfo2);
                             set (p, "m2_mal", (float) tb::dstAPosition);
                             setNormalised (p, "m2_mangd", 0.9f);
                         } });

    // Every parameter at an end of its range; at the low end the few that would silence the
    // sound stay audible.
    list.push_back ({ "kant-lagst", "ackord", true, [] (KvarnelProcessor& p) {
                         // Zero everywhere would leave no sound, so after setAll the four levels
                         // below are raised to 0.8.
                         setAll (p, 0.0f);
                         for (const char* id : { "a_niva", "amp_s", "niva", "master" })
                             setNormalised (p, id, 0.8f);
                     } });
    list.push_back ({ "kant-hogst", "ackord", true, [] (KvarnelProcessor& p) { setAll (p, 1.0f); } });

    list.push_back ({ "makron-och-kopplingar", "lead", true, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (150);
                         // Slot k takes source 1 + (7k mod (kNumModSources − 1)) and destination 1
                         // + (5k mod (kNumModDestinations − 1)). That keeps both within 1 … count
                         // − 1 and never 0. The amounts alternate 0.3 and 0.8.
                         for (int slot = 1; slot <= 16; ++slot)
                         {
                             const auto prefix = "m" + juce::String (slot) + "_";
                             set (p, (prefix + "kalla").toRawUTF8(), (float) (1 + (slot * 7) % (tb::kNumModSources - 1)));
                             set (p, (prefix + "mal").toRawUTF8(), (float) (1 + (slot * 5) % (tb::kNumModDestinations - 1)));
                             setNormalised (p, (prefix + "mangd").toRawUTF8(), slot % 2 == 0 ? 0.8f : 0.3f);
                         }
                         for (int k = 1; k <= 8; ++k)
                             setNormalised (p, ("makro" + juce::String (k)).toRawUTF8(), 0.1f * (float) k);
                         for (int s = 1; s <= 16; ++s)
                             setNormalised (p, ("steg_" + juce::String (s)).toRawUTF8(), (float) ((s * 5) % 16) / 15.0f);
                         set (p, "lfo1_synk", 5.0f);
                         name (p, "Kopplingar", { "TON", "RUM", "FART", "DJUP", "LJUS", "MÖRKER", "BRED", "SISTA" });
                     } });

    // No sound file is written for this entry, so its edit only reaches the saved state's PARAM
    // elements.
    list.push_back ({ "brytare-mellan-lagen", "bas", false,
                      [] (KvarnelProcessor& p) {
                          p.face().sound.applyPreset (30);
                          set (p, "e3_loop", 1.0f);
                          set (p, "m3_kalla", (float) tb::srcEnv3);
                          set (p, "m3_mal", (float) tb::dstF1Cutoff);
                          setNormalised (p, "m3_mangd", 0.8f);
                          setNormalised (p, "dl_mix", 0.4f);
                      },
                      [] (juce::XmlElement& xml) {
                          // As some hosts leave a switch: between its two steps.
                          for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
                          {
                              // Each PARAM child carries an id attribute and a normalised value
                              // attribute. Only the three switches named below are changed.
                              const auto id = child->getStringAttribute ("id");
                              if (id == "e3_loop")
                                  child->setAttribute ("value", 0.4);
                              if (id == "dl_pingpong" || id == "lfo1_om")
                                  child->setAttribute ("value", 0.6);
                          }
                      } });

    list.push_back ({ "namn-med-tecken", "lead", true, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (200);
                         // The name and macro names hold XML's special characters and non-ASCII
                         // letters, so writing and reading them must escape and decode them
                         // exactly.
                         name (p, juce::String::fromUTF8 ("Ljud <&> \"citat\" 'apostrof' ÅÄÖ"), { "TON & KLANG", "<MAKRO>", "\"3\"", "'4'" });
                     } });

    // An older build's state: a few parameters only; the rest get their defaults.
    list.push_back ({ "aldre-glest", "bas", true,
                      [] (KvarnelProcessor& p) {
                          p.face().sound.applyPreset (5);
                          name (p, "Gammal");
                      },
                      [] (juce::XmlElement& xml) {
                          // Keeps only children at indices 0, 5, 10 and so on. Going from the end
                          // down means a removal never shifts an index still to be visited.
                          for (int i = xml.getNumChildElements(); --i >= 0;)
                              if (i % 5 != 0)
                                  xml.removeChildElement (xml.getChildElement (i), true);
                          // The tag check limits the removal to the state's root, leaving a root
                          // element of another tag as it is.
                          if (xml.hasTagName ("KVARNEL"))
                              xml.removeAttribute ("version");
                      } });

    // One that lacks every parameter: the defaults alone.
    list.push_back ({ "aldre-tom", "ackord", true,
                      [] (KvarnelProcessor& p) { name (p, "Tom"); },
                      [] (juce::XmlElement& xml) {
                          // With no children left, a reader must fill every parameter from its
                          // default.
                          xml.deleteAllChildElements();
                          if (xml.hasTagName ("KVARNEL"))
                              xml.removeAttribute ("version");
                      } });

    list.push_back ({ "legato-glid", "lead", true, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (120);
                         set (p, "rostlage", 2.0f);
                         setNormalised (p, "glid", 0.5f);
                         setNormalised (p, "bojning", 0.8f);
                     } });
    list.push_back ({ "unison-bred", "ackord", false, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (250);
                         set (p, "a_uni", 7.0f);
                         set (p, "b_uni", 5.0f);
                         setNormalised (p, "a_det", 0.7f);
                         setNormalised (p, "a_sprid", 1.0f);
                         setNormalised (p, "nav_a", 0.4f);
                         setNormalised (p, "b_till_a", 0.3f);
                         setNormalised (p, "bredd", 0.9f);
                     } });
    list.push_back ({ "effekter", "lead", false, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (90);
                         setNormalised (p, "ch_mix", 0.6f);
                         setNormalised (p, "ch_djup", 0.8f);
                         set (p, "dl_tid", 3.0f);
                         setNormalised (p, "dl_aterk", 0.7f);
                         setNormalised (p, "dl_mix", 0.5f);
                         set (p, "dl_pingpong", 1.0f);
                         setNormalised (p, "rv_storlek", 0.9f);
                         setNormalised (p, "rv_mix", 0.5f);
                     } });
    list.push_back ({ "takt-och-steg", "bas", false, [] (KvarnelProcessor& p) {
                         p.face().sound.applyPreset (60);
                         set (p, "lfo1_synk", 7.0f);
                         set (p, "lfo2_synk", 3.0f);
                         set (p, "steg_takt", 2.0f);
                         setNormalised (p, "steg_glid", 0.3f);
                         set (p, "m4_kalla", (float) tb::srcStepSequencer);
                         set (p, "m4_mal", (float) tb::dstF1Cutoff);
                         setNormalised (p, "m4_mangd", 0.9f);
                         set (p, "m5_kalla", (float) tb::srcLfo1);
                         set (p, "m5_mal", (float) tb::dstPan);
                         setNormalised (p, "m5_mangd", 0.9f);
                     } });
    return list;
}

/** 124 BPM, 480 ticks a beat; each phrase ends its notes by 1.5 s and leaves the tail to 2 s. */
juce::MidiFile phrase (const juce::String& which)
{
    juce::MidiMessageSequence track;
    // The tempo is given in microseconds per quarter note: 60000000 / 124 = 483870 by integer
    // division.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / 124));
    // Converts beats to ticks at 480 ticks a beat. For example, 1.5 beats becomes tick 720.
    auto at = [] (double beats) { return beats * 480.0; };
    // Each note adds its note-on and note-off to the same track, on channel 1 unless a channel is
    // given.
    auto note = [&] (int key, int velocity, double start, double length, int channel = 1) {
        track.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity), at (start));
        track.addEvent (juce::MidiMessage::noteOff (channel, key), at (start + length));
    };
    if (which == "bas")
    {
        const int keys[] = { 36, 36, 48, 36, 39, 36, 43, 46, 36, 36, 48, 36, 41, 43, 36, 31 };
        // Plays keys[0] to keys[11], a quarter beat apart. Every fourth note has velocity 120, and
        // the others 70 + 3i, from 73 up to 103. Notes 5 and 6 are held 0.4 beat instead of 0.2.
        for (int i = 0; i < 12; ++i)
            note (keys[i], i % 4 == 0 ? 120 : 70 + 3 * i, 0.25 * i, i == 5 || i == 6 ? 0.4 : 0.2);
        // The bend up at 1.5 beats returns to the centre, 8192, at 2.5 beats.
        track.addEvent (juce::MidiMessage::pitchWheel (1, 10000), at (1.5));
        track.addEvent (juce::MidiMessage::pitchWheel (1, 8192), at (2.5));
    }
    else if (which == "ackord")
    {
        // Two four-note chords start at beats 0 and 1.5, each held 1.4 beats.
        for (int key : { 48, 55, 58, 63 })
            note (key, 90, 0.0, 1.4);
        for (int key : { 53, 57, 60, 65 })
            note (key, 70, 1.5, 1.4);
        // The sustain pedal goes down at beat 1 and up at beat 2.9, so the first chord's release
        // is held over into the second.
        track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), at (1.0));
        track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), at (2.9));
        // The modulation wheel climbs 0, 10, … 120 in 13 steps, one every 0.2 beat, ending at beat
        // 2.4.
        for (int step = 0; step <= 12; ++step)
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, step * 10), at (0.2 * step));
    }
    else
    {
        const int keys[] = { 72, 75, 79, 77, 75, 72, 70, 72 };
        // Eight notes 0.375 beat apart, with velocities 60 up to 116; the fourth is held 0.6 beat.
        for (int i = 0; i < 8; ++i)
            note (keys[i], 60 + 8 * i, 0.375 * i, i == 3 ? 0.6 : 0.3);
        for (int step = 0; step <= 8; ++step)
        {
            // The bend cycles 7492, 7992, 8492, 8992 every 0.35 beat. Each bend is followed 0.1
            // beat later by channel pressure rising 0 to 120.
            track.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 500 * (step % 4) - 700), at (0.35 * step));
            track.addEvent (juce::MidiMessage::channelPressureChange (1, 15 * step), at (0.35 * step + 0.1));
        }
        // The bend returns to the centre at beat 3, about 1.45 s at this tempo.
        track.addEvent (juce::MidiMessage::pitchWheel (1, 8192), at (3.0));
    }
    // Links each note-on to its note-off within the sequence before it is written.
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    return file;
}

// An existing file counts as success and is never rewritten, so a corpus file written by an older
// build stays as it was. The parent folder is made first because the write does not make it.
bool writeIfMissing (const juce::File& file, const std::function<bool (const juce::File&)>& write)
{
    if (file.exists())
        return true;
    file.getParentDirectory().createDirectory();
    if (write (file))
    {
        std::cout << "wrote " << file.getFullPathName() << "\n";
        return true;
    }
    std::cerr << "kvarnel_corpus: could not write " << file.getFullPathName() << "\n";
    return false;
}

// Returns 0 when every file was written or already there, 1 otherwise. Because of ok &=, a failure
// does not stop the remaining files from being tried.
int make (const juce::File& folder)
{
    bool ok = true;
    for (const char* which : { "bas", "ackord", "lead" })
        ok &= writeIfMissing (folder.getChildFile ("phrases/" + juce::String (which) + ".mid"), [which] (const juce::File& file) {
            juce::FileOutputStream out (file);
            return out.openedOk() && phrase (which).writeTo (out);
        });

    // A missing list reads as empty and starts with the header line. An existing list keeps its
    // lines and order, and new entries are only appended.
    juce::String list = folder.getChildFile ("phrases.txt").loadFileAsString();
    if (list.isEmpty())
        list = "# Each entry of the corpus and the phrase that plays it.\n";
    for (const auto& recipe : recipes())
    {
        // A fresh processor per recipe, so no setting from one recipe reaches the next.
        KvarnelProcessor processor;
        recipe.make (processor);
        ok &= writeIfMissing (folder.getChildFile ("states/" + recipe.name + ".state"), [&] (const juce::File& file) {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            if (recipe.edit)
            {
                // The state's binary wrapper is unpacked to XML, edited and packed again. This
                // only happens for recipes that have an edit.
                auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                recipe.edit (*xml);
                juce::AudioProcessor::copyXmlToBinary (*xml, block);
            }
            return file.replaceWithData (block.getData(), block.getSize());
        });
        if (recipe.soundFile)
            ok &= writeIfMissing (folder.getChildFile ("sounds/" + recipe.name + ".kvarnel"), [&] (const juce::File& file) {
                // saveUserSound takes a folder and returns the file it wrote, so the sound is
                // saved into a scratch folder. The result is then moved to the corpus's own name,
                // and the scratch folder is removed whether or not the move worked.
                const juce::TemporaryFile scratch;
                scratch.getFile().createDirectory();
                const auto written = tb::saveUserSound (processor.face().sound, processor.face().sound.name(), scratch.getFile());
                bool moved = written.existsAsFile();
                if (moved && recipe.edit)
                {
                    auto xml = juce::parseXML (written);
                    recipe.edit (*xml);
                    moved = xml->writeTo (written);
                }
                moved = moved && written.moveFileTo (file);
                scratch.getFile().deleteRecursively();
                return moved;
            });
        // Compares whole lines, so an entry is added once. A line with the same name but another
        // phrase does not count as a match.
        if (! juce::StringArray::fromLines (list).contains (recipe.name + " " + recipe.phrase))
            list << recipe.name << " " << recipe.phrase << "\n";
    }
    ok &= folder.getChildFile ("phrases.txt").replaceWithText (list);
    return ok ? 0 : 1;
}

// Renders each listed entry and writes its reference with a header comment. It then records the
// floating-point path these references came from; a failure is reported and the remaining entries
// still run.
int references (const juce::File& folder)
{
    bool ok = true;
    for (const auto& entry : corpus::entries (folder))
    {
        // An entry with a state is rendered from it; only one without a state falls back to its
        // sound file.
        const auto print = entry.state.existsAsFile() ? corpus::renderState (folder, entry) : corpus::renderSoundFile (folder, entry);
        if (! print.has_value())
        {
            std::cerr << "kvarnel_corpus: " << entry.name << " does not render\n";
            ok = false;
            continue;
        }
        entry.reference.getParentDirectory().createDirectory();
        ok &= entry.reference.replaceWithText ("# " + entry.name + ", played by " + entry.phrase + "\n" + corpus::toText (*print));
        std::cout << entry.name << "\n";
    }
    ok &= corpus::referencePathFile (folder).replaceWithText (corpus::floatingPointPath() + "\n");
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // The framework is initialised for all of main, before any processor is made.
    const juce::ScopedJuceInitialiser_GUI framework;
    // A wrong command line exits with 2, kept apart from 1, which means a file could not be made
    // or written.
    if (argc != 3 || (juce::String (argv[1]) != "make" && juce::String (argv[1]) != "references"))
    {
        std::cerr << "usage: kvarnel_corpus make|references DIR\n";
        return 2;
    }
    // DIR is resolved against the working directory, so a relative path works as given.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    return juce::String (argv[1]) == "make" ? make (folder) : references (folder);
}
