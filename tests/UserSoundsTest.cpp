/*
 * Exercises the user-sound functions in tb against real temporary folders: where sounds live, how
 * a folder is listed, how a typed name becomes a file name, how a sound is saved and read back,
 * and how damaged, foreign or newer files are refused or partly kept. Each test makes its own
 * TemporaryFolder and usually a fresh processor. It saves through saveUserSound, then checks the
 * result on disk and on the processor's sound: its values, name, index, undo history and
 * generation count. The parsing tests feed bytes straight to isValidUtf8, parseUserSound and
 * parseStrictXml. The last test polls a UserSoundListing until it reports finished.
 */
#include "sounds/UserSounds.h"
#include "sounds/StrictXml.h"
#include "sounds/UserSoundListing.h"

#include "ProcessorHarness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{
/** A folder of its own for each test, removed afterwards. */
struct TemporaryFolder
{
    // createTempFile only picks an unused name, so the folder exists only once this constructor
    // has run.
    TemporaryFolder() { folder.createDirectory(); }
    // Removes the folder and everything a test left in it, so no test sees another's files.
    ~TemporaryFolder() { folder.deleteRecursively(); }
    // The member initialiser runs before the constructor body, so createDirectory acts on this
    // path.
    juce::File folder = juce::File::createTempFile ("kvarnel-sounds");
};
} // namespace

// Checks the last two folder names and the user's music directory above them, so the test holds on
// any machine.
TEST (UserSounds, FolderIsUnderTheMusicFolder)
{
    const auto folder = tb::userSoundFolder();
    EXPECT_EQ (folder.getFileName(), "KVARNEL Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Ragnvolt");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory));
}

TEST (UserSounds, ListingFindsOnlySoundFilesSorted)
{
    TemporaryFolder temp;
    // This child does not exist yet: listUserSounds must create it and still return an empty list.
    const auto folder = temp.folder.getChildFile ("not yet there");
    EXPECT_TRUE (tb::listUserSounds (folder).isEmpty());
    EXPECT_TRUE (folder.isDirectory()) << "created when missing";

    // Two sound files, one other extension and one sound file in a subfolder; only the two
    // top-level .kvarnel files may be listed.
    folder.getChildFile ("b.kvarnel").replaceWithText ("x");
    folder.getChildFile ("A.kvarnel").replaceWithText ("x");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub").getChildFile ("c.kvarnel").replaceWithText ("x");
    const auto files = tb::listUserSounds (folder);
    // Two results, so the subfolder's c.kvarnel is not counted and the listing does not go into
    // subfolders.
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), "A");
    EXPECT_EQ (files[1].getFileNameWithoutExtension(), "b");
}

TEST (UserSounds, TypedNamesNeverLeaveTheFolder)
{
    // Each entry strains one rule: climbing out of the folder, dot names, both separators, a
    // control character, surrounding spaces, characters some file systems forbid, and names far
    // over the byte limit. The limit is passed with 600 bytes of two-byte UTF-8 and 400 bytes of
    // four-byte UTF-8, and the list ends with an empty name.
    const juce::String typed[] = { "../../etc/passwd",
                                   "..",
                                   ".hidden",
                                   "a/b",
                                   "a\\\\b",
                                   juce::String ("x") + juce::String::charToString (1) + "y",
                                   "  Mitt ljud  ",
                                   "<>:\"|?*",
                                   "...",
                                   juce::String::repeatedString ("å", 300),
                                   juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 100),
                                   "" };
    TemporaryFolder temp;
    KvarnelProcessor processor;
    for (const auto& name : typed)
    {
        // The second argument is the name to fall back on when nothing usable remains of the typed
        // one.
        const auto safe = tb::safeSoundFileName (name, "Ren Kvarnel");
        EXPECT_FALSE (safe.isEmpty()) << name;
        // Together these checks mean the result can never name a parent, a hidden file or a path,
        // and stays within kLongestNameBytes of UTF-8.
        EXPECT_FALSE (safe.containsAnyOf ("/\\:*?\"<>|")) << name;
        EXPECT_FALSE (safe.startsWithChar ('.')) << name;
        EXPECT_FALSE (safe.contains ("..")) << name;
        EXPECT_LE (safe.getNumBytesAsUTF8(), tb::kLongestNameBytes) << name;
        // Walks the result one code point at a time; anything below 0x20 is a control character
        // and must have been removed.
        for (auto p = safe.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_GE (static_cast<int> (*p), 0x20) << name;

        // saveUserSound gets the raw typed name here, yet the file must land directly in
        // temp.folder.
        const auto file = tb::saveUserSound (processor.face().sound, name, temp.folder);
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_EQ (file.getParentDirectory(), temp.folder) << name;
    }
    // Leading and trailing spaces are trimmed and inner ones kept.
    EXPECT_EQ (tb::safeSoundFileName ("  Mitt ljud  ", "x"), "Mitt ljud");
    // An empty typed name falls back to the suggested name.
    EXPECT_EQ (tb::safeSoundFileName ("", "Sjuk Puls"), "Sjuk Puls");
    // A fallback of '..' ends as '_', neither empty nor dotted.
    EXPECT_EQ (tb::safeSoundFileName ("", ".."), "_");
    // When both the typed name and the fallback reduce to nothing, the fixed name 'Ljud' is used.
    EXPECT_EQ (tb::safeSoundFileName (" ", " . "), "Ljud");
}

// Saving one name three times numbers the later copies from 2, with a space before the number, and
// leaves earlier files as they were.
TEST (UserSounds, ExistingFilesAreNeverOverwritten)
{
    TemporaryFolder temp;
    KvarnelProcessor processor;
    const auto first = tb::saveUserSound (processor.face().sound, "Bas", temp.folder);
    const auto second = tb::saveUserSound (processor.face().sound, "Bas", temp.folder);
    const auto third = tb::saveUserSound (processor.face().sound, "Bas", temp.folder);
    EXPECT_EQ (first.getFileName(), "Bas.kvarnel");
    EXPECT_EQ (second.getFileName(), "Bas 2.kvarnel");
    EXPECT_EQ (third.getFileName(), "Bas 3.kvarnel");
}

TEST (UserSounds, SavedSoundComesBackExactly)
{
    TemporaryFolder temp;
    ProcessorHarness h;
    auto& processor = h.processor;
    // Preset 140, two hand-set parameters and custom names make a state that differs from preset
    // 3, which is loaded over it later.
    processor.face().sound.applyPreset (140);
    h.set ("lfo1_hast", 3.3f);
    h.set ("master", -7.3f);
    setSoundNames (processor.face().sound, "Sjuk Puls", { { 1, "TON & KLANG" } });
    const auto values = rawValues (processor);
    // The name holds '&' and a non-ASCII letter, so XML escaping and UTF-8 must survive the round
    // trip.
    const auto file = tb::saveUserSound (processor.face().sound, juce::String::fromUTF8 ("Min bästa & sista"), temp.folder);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("version=\"1\""));
    // Saving under a new name also renames the live sound.
    EXPECT_EQ (processor.face().sound.name(), juce::String::fromUTF8 ("Min bästa & sista")) << "the typed name is the sound's";

    // Loading over another preset means a load that changed nothing would fail the value
    // comparison.
    processor.face().sound.applyPreset (3);
    const auto history = processor.face().sound.undoHistory().size();
    const int generation = processor.face().sound.generation();
    ASSERT_TRUE (tb::loadUserSound (processor.face().sound, file));
    EXPECT_EQ (rawValues (processor), values);
    EXPECT_EQ (processor.face().sound.name(), juce::String::fromUTF8 ("Min bästa & sista"));
    EXPECT_EQ (processor.face().sound.macroName (1), "TON & KLANG");
    // -1 marks a sound that is no factory preset.
    EXPECT_EQ (processor.face().sound.index(), -1) << "no factory sound";
    // One load adds exactly one undo step and advances the generation by exactly one.
    EXPECT_EQ (processor.face().sound.undoHistory().size(), history + 1);
    EXPECT_EQ (processor.face().sound.generation(), generation + 1);

    // Undoing the load brings back preset 3, so the load is recorded as one undoable step that
    // keeps the previous index.
    processor.face().sound.undo();
    EXPECT_EQ (processor.face().sound.index(), 3);
}

TEST (UserSounds, ForeignAndDamagedFilesChangeNothing)
{
    TemporaryFolder temp;
    KvarnelProcessor processor;
    processor.face().sound.applyPreset (9);
    const auto good = tb::saveUserSound (processor.face().sound, "Bra", temp.folder);
    const auto text = good.loadFileAsString();

    // Empty text, text that is not XML, the wrong root tag, the right root without a version, a
    // good file cut in half, and a version 0 file.
    const juce::String contents[] = {
        "",
        "not xml at all",
        "<OTHER version=\"1\"/>",
        "<KVARNEL_SOUND/>",
        text.substring (0, text.length() / 2),
        "<KVARNEL_SOUND version=\"0\"><PARAM id=\"brus\" value=\"1\"/></KVARNEL_SOUND>",
    };
    // Preset 10 differs from the saved preset 9, so any load that got through would show up in
    // rawValues.
    processor.face().sound.applyPreset (10);
    const auto before = rawValues (processor);
    const auto generation = processor.face().sound.generation();
    int n = 0;
    for (const auto& content : contents)
    {
        // n++ gives each case its own file name.
        const auto file = temp.folder.getChildFile ("bad " + juce::String (n++) + ".kvarnel");
        file.replaceWithText (content);
        EXPECT_FALSE (tb::loadUserSound (processor.face().sound, file)) << content;
    }
    // A missing file and a directory are refused the same way.
    EXPECT_FALSE (tb::loadUserSound (processor.face().sound, temp.folder.getChildFile ("missing.kvarnel")));
    EXPECT_FALSE (tb::loadUserSound (processor.face().sound, temp.folder));
    // After all eight refusals, the values and the generation are exactly as before.
    EXPECT_EQ (rawValues (processor), before);
    EXPECT_EQ (processor.face().sound.generation(), generation);
}

TEST (UserSounds, BytesThatAreNotUtf8AreRefusedBeforeParsing)
{
    // Found by fuzzing: the XML reader overran its buffer on malformed UTF-8.
    const unsigned char malformed[] = { 0x3c, 0xb2, 0xfb };
    // The UTF-8 check works on raw bytes, and parseUserSound refuses the same bytes by returning
    // an invalid result.
    EXPECT_FALSE (tb::isValidUtf8 (malformed, sizeof (malformed)));
    EXPECT_FALSE (tb::parseUserSound (malformed, sizeof (malformed)).isValid());
    // Valid UTF-8 with a non-ASCII attribute passes both.
    const char* good = "<KVARNEL_SOUND version=\"1\" namn=\"Våt\"/>";
    EXPECT_TRUE (tb::isValidUtf8 (good, std::strlen (good)));
    EXPECT_TRUE (tb::parseUserSound (good, std::strlen (good)).isValid());

    KvarnelProcessor processor;
    juce::MemoryBlock state;
    // The state comes from getStateInformation, so it has the framework's binary form with the XML
    // inside.
    processor.getStateInformation (state);
    const auto before = processor.face().sound.generation();
    state[12] = static_cast<char> (0xfb); // inside the XML text
    // The damaged state must be refused as a whole; the unchanged generation shows the sound was
    // never touched.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (processor.face().sound.generation(), before);
}

TEST (UserSounds, OnlyTheXmlOurWritersProduceReachesTheReader)
{
    // Found by fuzzing: the framework's XML reader loops forever on some processing
    // instructions inside a document, reads past the end of a cut-off character reference and
    // accepts overlong UTF-8; outside input goes through the strict reader instead.
    struct Case
    {
        // safe means parseStrictXml should return a document; false means it must return nullptr.
        std::string text;
        bool safe;
    };
    // The cases cover character references, an XML declaration, processing instructions, a
    // comment, a DOCTYPE, an embedded NUL and UTF-8 edge cases. The comment and DOCTYPE are
    // refused even though they are well-formed. The NUL case uses the length-taking constructor so
    // the fifth byte is kept.
    const Case cases[] = {
        { "<a>&#x", false },
        { "<a n=\"&#x41;&amp;&lt;&#10;\"><b/>\n</a>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVARNEL_SOUND version=\"1\"/>", true },
        { "<KVARNEL_SOUND version=\"1\" namn=\"V\xc3\xa5t\"/>", true },
        { "<a>?<?"
          "?>x",
          false },
        { "<.>??"
          "?>@<?"
          "?>\xc0\xb4GA.>",
          false },
        { "<?xml version=\"1.0\"?><a><!-- note --></a>", false },
        { "<!DOCTYPE a><a/>", false },
        { "<?xml unterminated", false },
        { std::string ("<a/>\0", 5), false },
        { "<a n=\"\xed\xa0\x80\"/>", false },     // a surrogate
        { "<a n=\"\xf4\x90\x80\x80\"/>", false }, // above U+10FFFF
        { "<a n=\"\xe2\x82\"/>", false },         // truncated sequence
        { "<a n=\"\xf0\x9f\x8e\xb9\"/>", true },  // an emoji is fine
    };
    // The length is passed explicitly, so the embedded NUL and the bytes after it are seen.
    for (const auto& c : cases)
        EXPECT_EQ ((tb::parseStrictXml (c.text.data(), c.text.size()) != nullptr), c.safe) << c.text;
}

TEST (UserSounds, TheTypedNameBecomesTheSoundsName)
{
    TemporaryFolder temp;
    KvarnelProcessor processor;
    // Preset 7's own name is the suggestion used for the first save.
    processor.face().sound.applyPreset (7);
    const auto factoryName = processor.face().sound.name();
    const int generation = processor.face().sound.generation();

    // Keeping the suggested name leaves the factory sound as it was.
    ASSERT_TRUE (tb::saveUserSound (processor.face().sound, factoryName, temp.folder).existsAsFile());
    // Same name: the index and generation are unchanged, so the sound still counts as factory
    // preset 7.
    EXPECT_EQ (processor.face().sound.index(), 7);
    EXPECT_EQ (processor.face().sound.generation(), generation);

    // A new name is the sound's from now on, in the file and in the sound bar, as the user's own.
    const auto file = tb::saveUserSound (processor.face().sound, "  Acid/Bas ", temp.folder);
    ASSERT_TRUE (file.existsAsFile());
    // '  Acid/Bas ' is trimmed to 'Acid/Bas' and the slash becomes '_'. The sound takes this
    // cleaned name, not the typed one.
    EXPECT_EQ (file.getFileName(), "Acid_Bas.kvarnel");
    EXPECT_EQ (processor.face().sound.name(), "Acid_Bas");
    EXPECT_EQ (processor.face().sound.index(), -1);
    EXPECT_GT (processor.face().sound.generation(), generation) << "an open editor follows";

    // Reapplying preset 7 before loading shows that the name comes from the file, not from
    // whatever preset is set.
    processor.face().sound.applyPreset (7);
    ASSERT_TRUE (tb::loadUserSound (processor.face().sound, file));
    EXPECT_EQ (processor.face().sound.name(), "Acid_Bas");
    EXPECT_NE (processor.face().sound.name(), factoryName);
}

TEST (UserSounds, ValuesThatAreNoNumbersGiveTheDefault)
{
    // In a sound file and in a saved state alike: text that is no number, or nothing, never
    // reads as 0; an index that is no number names no factory sound.
    KvarnelProcessor processor;
    // getDefaultValue is normalised to 0..1. convertFrom0to1 maps it back into the parameter's own
    // range, which is what getRawParameterValue holds.
    const auto defaultOf = [&] (const char* id) {
        auto* parameter = processor.face().parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    };
    // Each value fails to be a plain number in its own way: a letter, nothing, a blank, a trailing
    // letter, nan, inf, hexadecimal notation and a doubled sign.
    const char* const values[] = { "abc", "", " ", "1x", "nan", "inf", "0x10", "--1" };
    TemporaryFolder temp;
    for (const char* value : values)
    {
        processor.face().sound.applyPreset (30);
        // brus has no value attribute at all, covering the missing case.
        const juce::String body = juce::String ("<PARAM id=\"master\" value=\"") + value
                                  + "\"/><PARAM id=\"f1_frek\" value=\"" + value + "\"/><PARAM id=\"brus\"/>";

        const auto file = temp.folder.getChildFile ("odd.kvarnel");
        file.replaceWithText ("<KVARNEL_SOUND version=\"1\" namn=\"Udda\">" + body + "</KVARNEL_SOUND>");
        ASSERT_TRUE (tb::loadUserSound (processor.face().sound, file)) << value;
        EXPECT_EQ (processor.face().parameters.getRawParameterValue ("master")->load(), defaultOf ("master")) << value;
        EXPECT_EQ (processor.face().parameters.getRawParameterValue ("f1_frek")->load(), defaultOf ("f1_frek")) << value;
        EXPECT_EQ (processor.face().parameters.getRawParameterValue ("brus")->load(), defaultOf ("brus")) << value;

        processor.face().sound.applyPreset (30);
        // The same body again, this time inside a saved state whose root has a preset attribute
        // holding the same odd text.
        const auto xml = juce::String ("<KVARNEL preset=\"") + value + "\" namn=\"Udda\">" + body + "</KVARNEL>";
        juce::MemoryBlock block;
        // copyXmlToBinary wraps the XML in the framework's binary state format, the form
        // setStateInformation reads.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (processor.face().parameters.getRawParameterValue ("master")->load(), defaultOf ("master")) << value;
        EXPECT_EQ (processor.face().parameters.getRawParameterValue ("f1_frek")->load(), defaultOf ("f1_frek")) << value;
        // A preset attribute that is no number names no factory sound.
        EXPECT_EQ (processor.face().sound.index(), -1) << value;
    }

    // Numbers as the framework and other writers print them still read.
    processor.face().sound.applyPreset (30);
    const auto file = temp.folder.getChildFile ("numbers.kvarnel");
    // Padded, signed and exponent forms must still parse: ' -6.5 ', '+0.25' and '5e-1' read as
    // -6.5, 0.25 and 0.5.
    file.replaceWithText ("<KVARNEL_SOUND version=\"1\"><PARAM id=\"master\" value=\" -6.5 \"/>"
                          "<PARAM id=\"glid\" value=\"+0.25\"/><PARAM id=\"f1_res\" value=\"5e-1\"/></KVARNEL_SOUND>");
    ASSERT_TRUE (tb::loadUserSound (processor.face().sound, file));
    EXPECT_FLOAT_EQ (processor.face().parameters.getRawParameterValue ("master")->load(), -6.5f);
    EXPECT_FLOAT_EQ (processor.face().parameters.getRawParameterValue ("glid")->load(), 0.25f);
    EXPECT_FLOAT_EQ (processor.face().parameters.getRawParameterValue ("f1_res")->load(), 0.5f);
}

TEST (UserSounds, OnlyRegularFilesAreListedOrOpened)
{
    TemporaryFolder temp;
    KvarnelProcessor processor;
    const auto good = tb::saveUserSound (processor.face().sound, "Bra", temp.folder);
    const auto fifo = temp.folder.getChildFile (juce::String::fromUTF8 ("kö.kvarnel"));
    // mkfifo makes a named pipe readable and writable by the owner only; it returns 0 on success.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A symbolic link to a character device, which is no regular file.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (temp.folder.getChildFile ("enhet.kvarnel"), true));
    // A symbolic link to a regular sound file, which must count as one.
    ASSERT_TRUE (good.createSymbolicLink (temp.folder.getChildFile (juce::String::fromUTF8 ("länk.kvarnel")), true));

    const auto files = tb::listUserSounds (temp.folder);
    // Of the four .kvarnel entries, only the regular file and the link to it are listed; the FIFO
    // and the device link are left out.
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileName(), "Bra.kvarnel");
    EXPECT_EQ (files[1].getFileName(), juce::String::fromUTF8 ("länk.kvarnel")) << "a link to a sound file is one";

    // Opening a FIFO for reading would wait for a writer for ever; /dev/zero never ends.
    EXPECT_FALSE (tb::loadUserSound (processor.face().sound, fifo));
    EXPECT_FALSE (tb::loadUserSound (processor.face().sound, temp.folder.getChildFile ("enhet.kvarnel")));
    // The link itself loads, so the check goes by what the link points to.
    EXPECT_TRUE (tb::loadUserSound (processor.face().sound, files[1]));
}

TEST (UserSounds, LongNamesFitTheFileSystemOrSayTheyFailed)
{
    TemporaryFolder temp;
    KvarnelProcessor processor;
    // Four bytes a character: 200 of them are 800 bytes, far past a file name's 255.
    const auto emoji = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 200);
    juce::File last;
    // Saves the same over-long name kMostCopies times. Each copy must exist, and its file name
    // must stay within 255 bytes even with the ' N' suffix.
    for (int copy = 1; copy <= tb::kMostCopies; ++copy)
    {
        last = tb::saveUserSound (processor.face().sound, emoji, temp.folder);
        ASSERT_TRUE (last.existsAsFile()) << "copy " << copy;
        EXPECT_LE (last.getFileName().getNumBytesAsUTF8(), 255u);
    }
    // The first copy carries no number and the others run from 2, so a last copy ending ' 99'
    // means kMostCopies is 99.
    EXPECT_TRUE (last.getFileName().endsWith (" 99.kvarnel"));
    // Once every number is taken, saveUserSound returns a default File instead of overwriting one.
    EXPECT_EQ (tb::saveUserSound (processor.face().sound, emoji, temp.folder), juce::File()) << "no hundredth copy";
    EXPECT_EQ (tb::listUserSounds (temp.folder).size(), tb::kMostCopies);
}

TEST (UserSounds, ANewerBuildsFileLoadsWhatItKnowsAndSavesTheRestBack)
{
    TemporaryFolder temp;
    ProcessorHarness h;
    auto& sound = h.processor.face().sound;
    sound.applyPreset (140);
    const auto values = rawValues (h.processor);
    const auto original = tb::saveUserSound (sound, "Ny", temp.folder);
    auto xml = juce::parseXML (original);
    ASSERT_NE (xml, nullptr);
    // Makes the file look like a later format: version 4, an unknown attribute, a PARAM whose id
    // is not among the known parameters, and an unknown element with a child.
    xml->setAttribute ("version", 4);
    xml->setAttribute ("taggar", juce::String::fromUTF8 ("bas;mörk"));
    auto* parameter = xml->createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "c_niva");
    parameter->setAttribute ("value", "0.5");
    xml->createNewChildElement ("KURVA")->createNewChildElement ("PUNKT")->setAttribute ("x", "0.5");
    const auto newer = temp.folder.getChildFile ("Nyare.kvarnel");
    ASSERT_TRUE (xml->writeTo (newer));

    sound.applyPreset (3);
    ASSERT_TRUE (tb::loadUserSound (sound, newer));
    // The known parameters still match, so the extra PARAM changed none of them.
    EXPECT_EQ (rawValues (h.processor), values);

    const auto again = juce::parseXML (tb::saveUserSound (sound, "Igen", temp.folder));
    ASSERT_NE (again, nullptr);
    // Saving again writes version 1, yet carries the foreign attribute and the KURVA element
    // across unchanged.
    EXPECT_EQ (again->getIntAttribute ("version"), 1) << "written in this build's format";
    EXPECT_EQ (again->getStringAttribute ("taggar"), juce::String::fromUTF8 ("bas;mörk"));
    EXPECT_TRUE (again->getChildByName ("KURVA")->isEquivalentTo (xml->getChildByName ("KURVA"), false));
    int unknownParameters = 0;
    // A kept c_niva with value 0.5 scores 1 and any other c_niva scores 100. Exactly one unchanged
    // copy therefore totals 1, while a duplicate or an altered value does not.
    for (const auto* child : again->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "c_niva")
            unknownParameters += child->getStringAttribute ("value") == "0.5" ? 1 : 100;
    EXPECT_EQ (unknownParameters, 1);
    // Same number of children as the newer file: nothing was added or lost.
    EXPECT_EQ (again->getNumChildElements(), xml->getNumChildElements());
}

TEST (UserSounds, AFolderIsListedOnAThreadOfItsOwnSkippingWhatIsNoSound)
{
    TemporaryFolder temp;
    {
        // The processor lives only inside this block; the three saved files outlive it.
        KvarnelProcessor processor;
        for (const char* name : { "Beta", "Alfa", "Gamma" })
            ASSERT_TRUE (tb::saveUserSound (processor.face().sound, name, temp.folder).existsAsFile());
    }
    const auto path = temp.folder.getFullPathName().toStdString();
    // The entries added next are no loadable sounds: a FIFO, a directory, a hidden file, a cut-off
    // file, and a file whose name bytes are not UTF-8.
    ASSERT_EQ (::mkfifo ((path + "/fifo.kvarnel").c_str(), 0600), 0);
    ASSERT_TRUE (temp.folder.getChildFile ("mapp.kvarnel").createDirectory());
    ASSERT_TRUE (temp.folder.getChildFile (".dold.kvarnel").replaceWithText ("x"));
    ASSERT_TRUE (temp.folder.getChildFile ("trasig.kvarnel").replaceWithText ("<KVARNEL_SOUND"));
    const std::string notUtf8 = path + "/fel\xff\xfe.kvarnel";
    const int fd = ::open (notUtf8.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0);
    ::close (fd);

    juce::StringArray files;
    for (const auto& file : tb::userSoundFiles (temp.folder))
        files.add (file.getFileName());
    // userSoundFiles filters by entry type and name alone. The cut-off file stays, while the FIFO,
    // the directory, the hidden file and the name that is not UTF-8 are dropped.
    EXPECT_EQ (files, juce::StringArray ({ "Alfa.kvarnel", "Beta.kvarnel", "Gamma.kvarnel", "trasig.kvarnel" }));

    juce::StringArray names;
    {
        // The loop waits at most 500 × 10 ms, five seconds, for the listing to report finished.
        tb::UserSoundListing listing (temp.folder);
        for (int wait = 0; wait < 500 && ! listing.finished(); ++wait)
            juce::Thread::sleep (10);
        ASSERT_TRUE (listing.finished());
        // takeArrived hands over the entries gathered so far; a second call returns nothing.
        for (const auto& entry : listing.takeArrived())
            names.add (entry.name);
        EXPECT_TRUE (listing.takeArrived().empty()) << "each entry arrives once";
    }
    // Names arrive without the extension, and the cut-off file, which holds no sound, gives no
    // row.
    EXPECT_EQ (names, juce::StringArray ({ "Alfa", "Beta", "Gamma" })) << "a file that holds no sound is no row";
    // A missing folder gives an empty list.
    EXPECT_TRUE (tb::userSoundFiles (temp.folder.getChildFile ("saknas")).isEmpty());
}
