// The editor in a producer's hands: typed values, fine control, the keyboard and MIDI learn,
// through the real components and the processor. Runs under xvfb-run.

#include "Commands.h"
#include "EditorHarness.h"
#include "ParameterText.h"
#include "ProcessorHarness.h"

#include <sstream>

namespace
{
/** Counts a parameter's host gestures and the value changes inside and outside them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Adds itself as a listener on construction and removes itself on destruction. Each test makes
    // it after the processor exists and drops it before TearDown.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    // Every value change lands in exactly one bucket, chosen by whether a gesture is open. The
    // tests expect changesOutside to stay 0, meaning every edit reaches the host inside a gesture.
    void parameterValueChanged (int, float) override { ++(inGesture ? changesInGesture : changesOutside); }
    // Only gesture starts are counted; an end just closes the bucket.
    void parameterGestureChanged (int, bool starting) override
    {
        inGesture = starting;
        if (starting)
            ++gestures;
    }

    juce::AudioProcessorParameter& parameter;
    bool inGesture = false;
    int gestures = 0, changesInGesture = 0, changesOutside = 0;
};

// Every test gets a fresh processor. TearDown destroys it before the base fixture's own teardown
// runs.
struct HandsOn : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor = std::make_unique<KvarnelProcessor>(); // after the fixture's own home is set
    }
    void TearDown() override
    {
        processor.reset();
        EditorFixture::TearDown();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->face().parameters.getParameter (id); }
    // Reads the plain, unnormalised value from the parameter's raw atomic.
    float value (const char* id) { return processor->face().parameters.getRawParameterValue (id)->load(); }
    // Takes a plain value, converts it to 0..1 and notifies the host without opening a gesture.
    void set (const char* id, float real) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (real)); }

    /** A knob on its own, bound as a page binds it. */
    std::unique_ptr<Knob> knobFor (const char* id)
    {
        // The fixed 58 × 62 bounds give the knob a real size, so mouse positions such as its
        // centre mean something without a window.
        auto knob = std::make_unique<Knob>();
        knob->attach (processor->face(), id, "X");
        knob->setBounds (0, 0, 58, 62);
        return knob;
    }

    std::unique_ptr<KvarnelProcessor> processor;
};
} // namespace

// valueFromText returns the plain value the text names, or nothing. For the cutoff the plain value
// is the position v: 1200 Hz is 1200 / 20 = 60 times the bottom, so v = ln 60 / ln 1000 ≈ 0.593.
TEST_F (HandsOn, TypedTextsSetTheValuesTheyName)
{
    // Out-of-range input clamps to the limits: 99 kHz gives 1, 20 s gives 8, +40 dB gives 6 and
    // −250 gives −1. A comma works as the decimal point. A bare number takes the parameter's own
    // unit, so 45 for resonance and +7 for an amount are percent. A unit foreign to the parameter
    // gives nothing.
    const struct
    {
        const char* id;
        const char* typed;
        float expected; // real value; NAN: no value, nothing changes
    } cases[] = {
        // cutoff: 20 Hz · 1000^v
        { "f1_frek", "1.2 kHz", static_cast<float> (std::log (60.0) / std::log (1000.0)) },
        { "f1_frek", "1200 Hz", static_cast<float> (std::log (60.0) / std::log (1000.0)) },
        { "f1_frek", "1200", static_cast<float> (std::log (60.0) / std::log (1000.0)) },
        { "f1_frek", "1,2 kHz", static_cast<float> (std::log (60.0) / std::log (1000.0)) },
        { "f1_frek", "20 kHz", 1.0f },
        { "f1_frek", "99 kHz", 1.0f }, // clamped
        { "f1_frek", "0 Hz", 0.0f },
        { "f1_frek", "loud", NAN },
        { "f1_frek", "12 dB", NAN },
        // times
        { "amp_a", "350 ms", 0.35f },
        { "amp_a", "0.35 s", 0.35f },
        { "amp_a", "0,35 s", 0.35f },
        { "amp_a", "2", 2.0f },
        { "amp_a", "20 s", 8.0f },
        { "amp_a", "-5 ms", 0.0005f },
        // levels, shares, signed amounts, steps, cents
        { "master", "-6 dB", -6.0f },
        { "master", "-6", -6.0f },
        { "master", "\xe2\x88\x92" "6 dB", -6.0f }, // a typographic minus
        { "master", "+40 dB", 6.0f },
        { "master", "dB", NAN },
        { "f1_res", "45 %", 0.45f },
        { "f1_res", "45", 0.45f },
        { "f1_res", "150 %", 1.0f },
        { "m1_mangd", "+7", 0.07f },
        { "m1_mangd", "-12", -0.12f },
        { "m1_mangd", "-250", -1.0f },
        { "a_semi", "+7", 7.0f },
        { "a_semi", "-12", -12.0f },
        { "a_fin", "25 c", 25.0f },
        { "a_fin", "25", 25.0f },
        { "a_fin", "25 Hz", NAN },
        { "poly", "8", 8.0f },
        { "poly", "", NAN },
        { "poly", "eight", NAN },
    };
    // A NAN in the table means the text must produce no value.
    for (const auto& c : cases)
    {
        const auto got = tb::valueFromText (parameter (c.id), juce::String::fromUTF8 (c.typed));
        if (std::isnan (c.expected))
            EXPECT_FALSE (got.has_value()) << c.id << " '" << c.typed << "'";
        else
        {
            ASSERT_TRUE (got.has_value()) << c.id << " '" << c.typed << "'";
            EXPECT_NEAR (*got, c.expected, 1e-5f) << c.id << " '" << c.typed << "'";
        }
    }

    // Choices by name, in either language and any case.
    const auto& filterTypes = dynamic_cast<juce::AudioParameterChoice&> (parameter ("f1_typ")).choices;
    // The English list is the choice list with KAM and STEGE renamed. "comb" reaches KAM's index
    // through the English list, while "BRUS" is in neither list.
    juce::StringArray english;
    for (const auto& name : filterTypes)
        english.add (name == "KAM" ? "COMB" : name == "STEGE" ? "LADDER" : name);
    EXPECT_EQ (tb::valueFromText (parameter ("f1_typ"), "KAM", english), static_cast<float> (filterTypes.indexOf ("KAM")));
    EXPECT_EQ (tb::valueFromText (parameter ("f1_typ"), "comb", english), static_cast<float> (filterTypes.indexOf ("KAM")));
    EXPECT_EQ (tb::valueFromText (parameter ("f1_typ"), "lp 24", english), 2.0f);
    EXPECT_FALSE (tb::valueFromText (parameter ("f1_typ"), "BRUS", english).has_value());
}

TEST_F (HandsOn, TheValueEntryTakesATypedValueAsOneGesture)
{
    // English is stored and applied before the knob is made, so the entry, the rejection text and
    // the menu below are in English.
    storeLanguage ("en");
    sprak::bestamSprak();
    auto knob = knobFor ("amp_a");
    auto& slider = knob->slider;
    GestureCounter counter (parameter ("amp_a"));

    // Typed in English, shown in English; the text the knob shows is where the entry starts.
    slider.menuItemChosen (ParamSlider::typeValueItem);
    ASSERT_TRUE (slider.isValueEntryOpen());
    EXPECT_EQ (slider.valueEntry.getText(), slider.getTextFromValue (slider.getValue()));
    slider.valueEntry.setText ("350 ms");
    // Return submits the text. The entry may close on a later message, so the test pumps messages
    // until it has closed.
    slider.valueEntry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&] { return ! slider.isValueEntryOpen(); });
    EXPECT_NEAR (value ("amp_a"), 0.35f, 1e-6f);
    EXPECT_FALSE (slider.isValueEntryOpen());
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_EQ (counter.changesOutside, 0) << "the host records it as automation, inside one gesture";

    // Text that is no value changes nothing and says so in the entry.
    slider.showValueEntry();
    // Text that names no value returns false, leaves the entry open, marks it rejected and
    // replaces its text with "invalid". No gesture starts, so the count stays at 1.
    EXPECT_FALSE (slider.applyTypedText ("slow"));
    EXPECT_TRUE (slider.isValueEntryOpen());
    EXPECT_TRUE (slider.entryRejected);
    EXPECT_EQ (slider.valueEntry.getText(), "invalid");
    EXPECT_NEAR (value ("amp_a"), 0.35f, 1e-6f);
    EXPECT_EQ (counter.gestures, 1);

    // Escape closes it, changing nothing.
    slider.valueEntry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! slider.isValueEntryOpen(); }));
    EXPECT_NEAR (value ("amp_a"), 0.35f, 1e-6f);

    // Reset from the menu: the default, one more gesture.
    slider.menuItemChosen (ParamSlider::resetItem);
    // Reset sets the parameter's default, converted here from 0..1 to a plain value for the
    // comparison, as a second gesture.
    EXPECT_FLOAT_EQ (value ("amp_a"), parameter ("amp_a").convertFrom0to1 (parameter ("amp_a").getDefaultValue()));
    EXPECT_EQ (counter.gestures, 2);
    EXPECT_EQ (counter.changesOutside, 0);

    // The menu says all this in the current language.
    juce::StringArray items;
    // Separators are skipped, so only the three real entries are counted.
    const auto menu = slider.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().text);
    ASSERT_EQ (items.size(), 3);
    EXPECT_EQ (items[0], utf8 ("Type a value…"));
    EXPECT_EQ (items[1], "Reset to default");
    EXPECT_EQ (items[2], "Learn MIDI CC");
}

TEST_F (HandsOn, ARoundValueTypedIsKeptAndShownAsTyped)
{
    // Through the normalised range 1 s would come back as 0.99999994 and show "1000 ms"; typed
    // into the editor or into a host's own field, it is kept at 1 s or the next value up.
    struct Case
    {
        const char* id;
        const char* typed;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        { "amp_r", "1 s", 1.0f, "1.00 s" },      { "e2_a", "1", 1.0f, "1.00 s" },       { "e3_d", "2.5 s", 2.5f, "2.50 s" },
        { "amp_a", "350 ms", 0.35f, "350 ms" },  { "lfo1_hast", "3 Hz", 3.0f, "3.00 Hz" }, { "nav_kvot", "3", 3.0f, "3.00" },
        { "amp_r", "999.6 ms", 0.9996f, "1000 ms" }, // not a round trip's fault: shown as before
    };
    // Each kept value must be at least the typed one and within a millionth of it, so any rounding
    // only ever goes up. The display must then show the expected text.
    for (const auto& c : cases)
    {
        auto knob = knobFor (c.id);
        ASSERT_TRUE (knob->slider.applyTypedText (c.typed)) << c.id;
        const float kept = value (c.id);
        EXPECT_GE (kept, c.value) << c.id << " '" << c.typed << "'";
        EXPECT_NEAR (kept, c.value, 1e-6f * c.value) << c.id;
        EXPECT_EQ (parameter (c.id).getText (parameter (c.id).getValue(), 1024), c.shown) << c.id << " '" << c.typed << "'";

        // A host's own text field, and the value the command line shows, say the same.
        parameter (c.id).setValueNotifyingHost (parameter (c.id).getValueForText (juce::String (c.value, 7)));
        // The host's path sends the plain value as text with 7 decimals through getValueForText,
        // and must show the same text.
        EXPECT_EQ (parameter (c.id).getText (parameter (c.id).getValue(), 1024), c.shown) << c.id << " from the host";
    }
}

TEST_F (HandsOn, SlotAmountsTakeTypedValuesToo)
{
    auto page = std::make_unique<MotionPage> (processor->face());
    // slotRows[2] is the third row, bound to m3_mangd; "-40" is read as percent, giving −0.4.
    auto& amount = page->slotRows[2]->amount;
    GestureCounter counter (parameter ("m3_mangd"));
    amount.showValueEntry();
    EXPECT_TRUE (amount.applyTypedText ("-40"));
    EXPECT_NEAR (value ("m3_mangd"), -0.4f, 1e-6f);
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_EQ (counter.changesOutside, 0);
}

TEST_F (HandsOn, FineDragWheelAndKeysEachMoveOnlyTheirParameterAsOneGesture)
{
    auto knob = knobFor ("f1_res");
    auto& slider = knob->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    set ("f1_res", 0.5f);
    const auto before = rawValues (*processor);
    GestureCounter counter (parameter ("f1_res"));

    // Presses at the centre, drags straight up in ten equal steps and releases, then returns the
    // change in value. One press-to-release is one gesture.
    const auto dragBy = [&] (float pixels, juce::ModifierKeys mods) {
        const float start = value ("f1_res");
        slider.mouseDown (mouseEventAt (slider, centre, mods));
        for (int step = 1; step <= 10; ++step)
            slider.mouseDrag (mouseEventAt (slider, centre.translated (0.0f, -pixels * step / 10.0f), mods));
        slider.mouseUp (mouseEventAt (slider, centre.translated (0.0f, -pixels), mods));
        return value ("f1_res") - start;
    };

    // 50 pixels up: a fifth of the range; with Shift or Ctrl, a tenth of that.
    EXPECT_NEAR (dragBy (50.0f, {}), 0.2f, 1e-4f);
    EXPECT_NEAR (dragBy (50.0f, juce::ModifierKeys::shiftModifier), 0.02f, 1e-4f);
    EXPECT_NEAR (dragBy (-50.0f, juce::ModifierKeys::ctrlModifier), -0.02f, 1e-4f);
    // A full range is 250 pixels: 50 / 250 = 0.2, taking 0.5 to 0.7. Shift then adds 0.02 and Ctrl
    // takes 0.02 back, giving three drags and three gestures.
    EXPECT_EQ (counter.gestures, 3);

    // The wheel steps, finer with Shift.
    const float atWheel = value ("f1_res");
    // One upward wheel notch of 0.2. The notch with Shift must move a tenth as far, and each notch
    // is its own gesture.
    const juce::MouseWheelDetails notch { 0.0f, 0.2f, false, false, false };
    slider.mouseWheelMove (mouseEventAt (slider, centre), notch);
    const float coarse = value ("f1_res") - atWheel;
    slider.mouseWheelMove (mouseEventAt (slider, centre, juce::ModifierKeys::shiftModifier), notch);
    const float fine = value ("f1_res") - atWheel - coarse;
    EXPECT_GT (coarse, 0.0f);
    EXPECT_NEAR (fine, coarse / 10.0f, 1e-4f);
    EXPECT_EQ (counter.gestures, 5);

    // Keys: arrows, Shift for fine, Home and End.
    const float atKeys = value ("f1_res");
    // Up adds 0.02 and Shift-Left takes away 0.002, leaving 0.018; End and Home then go to 1 and
    // 0. Return is consumed and opens the entry without a gesture, so the four key moves bring the
    // count from 5 to 9.
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (value ("f1_res") - atKeys, 0.02f, 1e-5f);
    slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NEAR (value ("f1_res") - atKeys, 0.018f, 1e-5f);
    slider.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (value ("f1_res"), 1.0f);
    slider.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_EQ (value ("f1_res"), 0.0f);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (slider.isValueEntryOpen());
    EXPECT_EQ (counter.gestures, 9);
    EXPECT_EQ (counter.changesOutside, 0);

    // Nothing else moved.
    const auto after = rawValues (*processor);
    // The resonance's index is where its raw atomic sits in the processor's parameter cache. Every
    // other entry of the snapshot must match the one taken before the edits.
    const auto resonance = std::find (processor->parameterCache().values.begin(),
                                      processor->parameterCache().values.end(),
                                      processor->face().parameters.getRawParameterValue ("f1_res"))
                           - processor->parameterCache().values.begin();
    for (size_t i = 0; i < after.size(); ++i)
    {
        if (static_cast<long> (i) != resonance)
        {
            EXPECT_EQ (after[i], before[i]) << i;
        }
    }
}

// The height keeps the 720 : 1100 ratio, and scale is the width over 1100. Mouse events are in the
// knob's own coordinates, so 60 / scale of them is always 60 screen pixels. The value must rise by
// 60 / 250 = 0.24 at every width; at 1650 wide the event moves 40 units.
TEST_F (HandsOn, DragFeelsTheSameAtEveryWindowScale)
{
    KvarnelEditor editor (processor->face());
    auto& knob = editor.content->macroKnobs[3]->knob;
    auto& slider = knob.slider;
    for (int width : { 825, 1100, 1650 })
    {
        editor.setSize (width, width * 720 / 1100);
        set ("makro4", 0.2f);
        const float scale = static_cast<float> (width) / 1100.0f;
        // The same 60 screen pixels are fewer design pixels in a larger window.
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventAt (slider, centre));
        slider.mouseDrag (mouseEventAt (slider, centre.translated (0.0f, -60.0f / scale)));
        slider.mouseUp (mouseEventAt (slider, centre.translated (0.0f, -60.0f / scale)));
        EXPECT_NEAR (value ("makro4"), 0.2f + 60.0f / 250.0f, 1e-4f) << "width " << width;
    }
}

namespace
{
// Runs one 64-sample stereo block through processBlock with a controller change on MIDI channel 1
// at sample 10, so the message takes the same path a host's MIDI would.
void sendController (KvarnelProcessor& processor, int controller, int value)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 10);
    processor.processBlock (buffer, midi);
}

// Opens the user settings file afresh on each call and returns the bindings text stored under the
// learn key, or an empty string when there is none.
juce::String storedBindings()
{
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    return settings.getValue (tb::MidiLearn::kSettingsKey);
}
} // namespace

// Each controller goes through an audio block, then applyMoves is called as the message side
// would. Controllers 1, 64, 120, 121, 123 and 127 must leave learning pending.
TEST_F (HandsOn, MidiLearnBindsMovesAndForgetsThroughTheHostVisibleParameter)
{
    processor->setRateAndBufferSizeDetails (48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    auto knob = knobFor ("f1_frek");
    auto& slider = knob->slider;
    auto& cutoff = parameter ("f1_frek");
    GestureCounter counter (cutoff);

    // Controllers the synth answers to itself are never learned.
    slider.menuItemChosen (ParamSlider::learnMidiItem);
    EXPECT_EQ (processor->face().midiLearn.learning(), cutoff.getParameterIndex());
    EXPECT_TRUE (slider.getTooltip().contains ("MIDI")) << "says it is waiting";
    for (int reserved : { 1, 64, 120, 121, 123, 127 })
    {
        sendController (*processor, reserved, 100);
        processor->face().midiLearn.applyMoves();
        EXPECT_EQ (processor->face().midiLearn.learning(), cutoff.getParameterIndex()) << reserved;
    }

    // The next controller binds, and its value is the parameter's.
    sendController (*processor, 74, 127);
    // Binding stores "74=f1_frek" and ends learning, after which learning() reports −1. It also
    // sets the parameter from the controller's own value, so 127 gives the top of the range, 1.0.
    processor->face().midiLearn.applyMoves();
    EXPECT_EQ (processor->face().midiLearn.learning(), -1);
    EXPECT_EQ (processor->face().midiLearn.controllerFor (cutoff.getParameterIndex()), 74);
    EXPECT_EQ (storedBindings(), "74=f1_frek");
    EXPECT_EQ (cutoff.getValue(), 1.0f);
    EXPECT_TRUE (slider.getTooltip().endsWith ("MIDI CC 74"));

    // The full range: 0 is the minimum, 127 the maximum; each move is one host gesture.
    const int gestures = counter.gestures;
    sendController (*processor, 74, 0);
    EXPECT_EQ (value ("f1_frek"), 0.0f) << "the next block hears it before the host is told";
    processor->face().midiLearn.applyMoves();
    EXPECT_EQ (cutoff.getValue(), 0.0f);
    // Controller values map linearly onto 0..1, so 64 gives 64 / 127 ≈ 0.504. The two moves, 0 and
    // 64, add two gestures and no change outside them.
    sendController (*processor, 74, 64);
    processor->face().midiLearn.applyMoves();
    EXPECT_FLOAT_EQ (cutoff.getValue(), 64.0f / 127.0f);
    EXPECT_EQ (counter.gestures, gestures + 2);
    EXPECT_EQ (counter.changesOutside, 0);

    // The menu shows the controller; forgetting it stops the moves and is stored.
    bool listed = false;
    const auto menu = slider.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        listed = listed || it.getItem().text.contains ("CC 74");
    EXPECT_TRUE (listed);
    // Forgetting clears the binding and the stored text at once. The later controller 74 at 10
    // leaves the value at 64 / 127.
    slider.menuItemChosen (ParamSlider::forgetMidiItem);
    EXPECT_EQ (processor->face().midiLearn.controllerFor (cutoff.getParameterIndex()), -1);
    EXPECT_EQ (storedBindings(), "");
    sendController (*processor, 74, 10);
    processor->face().midiLearn.applyMoves();
    EXPECT_FLOAT_EQ (cutoff.getValue(), 64.0f / 127.0f);
}

// The bindings live in the user settings file, not in an instance. A new instance reads them when
// it is constructed. The instance made earlier picks them up through reload, and its open editor's
// tooltip follows.
TEST_F (HandsOn, EveryInstanceSharesTheBindings)
{
    // An instance with its editor open, made before anything was learned.
    KvarnelProcessor other;
    KvarnelEditor editor (other.face());
    auto& otherKnob = editor.content->macroKnobs[0]->knob.slider;
    EXPECT_FALSE (otherKnob.getTooltip().contains ("CC"));

    processor->face().midiLearn.learn (parameter ("makro1").getParameterIndex());
    sendController (*processor, 21, 90);
    processor->face().midiLearn.applyMoves();
    ASSERT_EQ (storedBindings(), "21=makro1");

    // A new instance starts with it; the open one follows the file.
    KvarnelProcessor fresh;
    EXPECT_EQ (fresh.face().midiLearn.controllerFor (parameter ("makro1").getParameterIndex()), 21);
    fresh.setRateAndBufferSizeDetails (48000.0, 64);
    fresh.prepareToPlay (48000.0, 64);
    sendController (fresh, 21, 127);
    fresh.face().midiLearn.applyMoves();
    EXPECT_EQ (fresh.face().parameters.getParameter ("makro1")->getValue(), 1.0f);

    EXPECT_TRUE (other.face().midiLearn.reload());
    EXPECT_TRUE (otherKnob.getTooltip().endsWith ("MIDI CC 21"));

    // The stored text is what a user may read and edit by hand; nonsense in it is skipped.
    {
        // The block scope saves and closes the file before the next instance reads it. Controller
        // 1 is one that learning refuses, 300 is beyond the MIDI controller range, x is not a
        // number and nosuch names no parameter. Only 7=master and 23=f1_res survive.
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        settings.setValue (tb::MidiLearn::kSettingsKey, "7=master 1=f1_frek 300=f1_res x=y 22=nosuch 23=f1_res");
        settings.saveIfNeeded();
    }
    KvarnelProcessor edited;
    EXPECT_EQ (edited.face().midiLearn.toText(), "7=master 23=f1_res");
}

// The settings file sits in its own folder under the fixture's home. The track sets controller 7
// to 0 at tick 0, a quarter note before the note at tick 960 (960 ticks per quarter), and releases
// the note a quarter later.
TEST_F (HandsOn, RenderAppliesTheSameBindings)
{
    const auto dir = home.getChildFile ("render");
    dir.createDirectory();
    const auto settings = dir.getChildFile ("controller.settings");
    {
        juce::PropertiesFile file (settings, tb::userSettingsOptions());
        file.setValue (tb::MidiLearn::kSettingsKey, "7=master");
        file.saveIfNeeded();
    }
    // A note, and controller 7 pulling the master level to its minimum (−24 dB) first.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 960.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 48), 1920.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    const auto midiFile = dir.getChildFile ("cc.mid");
    {
        juce::FileOutputStream stream (midiFile);
        ASSERT_TRUE (midi.writeTo (stream));
    }

    // Appends the shared arguments, runs the render command in-process and reads "peak" from the
    // JSON it prints. A zero exit status is required.
    const auto peakOf = [&] (juce::StringArray args) {
        args.addArray ({ "--midi", midiFile.getFullPathName(), "--out", dir.getChildFile ("out.wav").getFullPathName(),
                         "--tail", "0.5" });
        std::ostringstream out, err;
        EXPECT_EQ (runRenderCommand (args, out, err), 0) << err.str();
        return static_cast<double> (juce::JSON::parse (juce::String (out.str()))["peak"]);
    };
    // The same render runs with and without --settings; 20 · log10 of the peak ratio is the level
    // change in dB.
    const double plain = peakOf ({});
    const double bound = peakOf ({ "--settings", settings.getFullPathName() });
    // From −3 dB to −24 dB: 21 dB down, give or take the limiter.
    EXPECT_NEAR (20.0 * std::log10 (bound / plain), -21.0, 1.5);

    // A settings path that does not exist makes the command exit with status 1.
    std::ostringstream out, err;
    EXPECT_EQ (runRenderCommand ({ "--settings", dir.getChildFile ("missing").getFullPathName(), "--out", "x.wav" }, out, err), 1);
}

// For each of the three pages, the test clicks its tab, waits for the toggle and takes the
// content's focus order. That order must start with more than five of the page's controls and
// continue with none from any page.
TEST_F (HandsOn, TabWalksThePageInReadingOrderThenTheHeader)
{
    KvarnelEditor editor (processor->face());
    editor.setVisible (true);
    editor.addToDesktop (0);
    auto& c = *editor.content;

    for (int shown = 0; shown < 3; ++shown)
    {
        c.tabs[shown].triggerClick();
        pumpUntil ([&] { return c.tabs[shown].getToggleState(); });
        juce::Component* visiblePage = shown == 0 ? static_cast<juce::Component*> (&c.motorPage)
                                       : shown == 1 ? static_cast<juce::Component*> (&c.motionPage)
                                                    : static_cast<juce::Component*> (&c.fxPage);
        const auto order = c.focusOrder();
        ASSERT_GT (order.size(), 20u) << "page " << shown;

        // The page's controls first, none of the hidden pages', then the header's.
        size_t firstHeader = 0;
        while (firstHeader < order.size() && visiblePage->isParentOf (order[firstHeader]))
            ++firstHeader;
        EXPECT_GT (firstHeader, 5u) << "page " << shown;
        for (size_t i = firstHeader; i < order.size(); ++i)
        {
            EXPECT_FALSE (c.motorPage.isParentOf (order[i]) || c.motionPage.isParentOf (order[i])
                          || c.fxPage.isParentOf (order[i]))
                << "page " << shown << " item " << i;
        }
        EXPECT_NE (std::find (order.begin(), order.end(), &c.soundBox), order.end());
        EXPECT_NE (std::find (order.begin(), order.end(), &c.macroKnobs[7]->knob.slider), order.end());

        // Tab walks exactly that order and wraps around; Shift-Tab walks it back.
        order.front()->grabKeyboardFocus();
        // Forward steps from the first control must visit order[i % size], so the last step wraps
        // back to the first. One step back from there must land on the last control.
        for (size_t i = 1; i <= order.size(); ++i)
        {
            juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
            ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[i % order.size()])
                << "page " << shown << " step " << i;
        }
        juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (false);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order.back());
    }

    // Card by card: the ENV 2 card's die on its title line, then its knobs left to right, all
    // before anything of the ENV 3 card.
    c.tabs[1].triggerClick();
    pumpUntil ([&] { return c.motionPage.isVisible(); });
    const auto order = c.focusOrder();
    const auto at = [&] (juce::Component& control) {
        return std::find (order.begin(), order.end(), &control) - order.begin();
    };
    EXPECT_EQ (order[0], c.motionPage.diceList[0].second.get());
    EXPECT_EQ (at (c.motionPage.envKnobs[0][0]->slider), 1);
    // envKnobs[0] holds the ENV 2 card's knobs and envKnobs[1] the ENV 3 card's. The loop compares
    // the first card's four knobs pairwise.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_LT (at (c.motionPage.envKnobs[0][k]->slider), at (c.motionPage.envKnobs[0][k + 1]->slider));
        EXPECT_LT (at (c.motionPage.envKnobs[0][k + 1]->slider), at (c.motionPage.envKnobs[1][0]->slider));
    }
    editor.removeFromDesktop();
}

TEST_F (HandsOn, KeysOnTheFocusedControlAndEscapeEverywhere)
{
    KvarnelEditor editor (processor->face());
    editor.setVisible (true);
    editor.addToDesktop (0);
    auto& c = *editor.content;
    auto& macro = c.macroKnobs[1]->knob.slider;
    set ("makro2", 0.5f);

    macro.grabKeyboardFocus();
    const auto press = [] (juce::KeyPress key) {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The framework offers a key to the focused component first, then to its parents.
        for (auto* target = focused; target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                return;
    };
    // makro2 starts at 0.5. Up adds 0.02, End goes to the top, and Return opens the entry and
    // moves the focus into it.
    press (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (value ("makro2"), 0.52f, 1e-5f);
    press (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (value ("makro2"), 1.0f);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (macro.isValueEntryOpen());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &macro.valueEntry);
    // Seen in the standalone and in jalv: the window, getting the keys back as the menu that
    // opened the entry closes, hands them to the knob; they belong in the entry.
    macro.grabKeyboardFocus();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &macro.valueEntry);
    // Return after "25 %" must set 0.25 and hand the focus back to the knob. That may happen on a
    // later message, so the test pumps until it does.
    macro.valueEntry.setText ("25 %");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == &macro; });
    EXPECT_NEAR (value ("makro2"), 0.25f, 1e-6f);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &macro) << "the keys go back to the knob";
    // A second Return reopens the entry and Escape closes it again.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! macro.isValueEntryOpen(); }));

    // The about panel takes the keys when it opens; Escape closes it.
    c.logo.onClick();
    ASSERT_TRUE (c.about.isVisible());
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (c.about.isVisible());
    editor.removeFromDesktop();
}

TEST_F (HandsOn, TheFocusedControlShowsAnOutlineInThePalette)
{
    KvarnelEditor editor (processor->face());
    editor.setVisible (true);
    editor.addToDesktop (0);
    auto& c = *editor.content;
    auto& slider = c.macroKnobs[2]->knob.slider;
    // The knob's bounds in the content's coordinates, where the snapshot is taken.
    const auto area = c.getLocalArea (&slider, slider.getLocalBounds());
    // A pixel matches when its red is above 200, its green between 130 and 200 and its blue below
    // 110.
    const auto isSodium = [] (juce::Colour colour) {
        return colour.getRed() > 200 && colour.getGreen() > 130 && colour.getGreen() < 200 && colour.getBlue() < 110;
    };
    // Snapshots the whole content and counts matching pixels in the three rows just above the
    // knob, leaving out 6 pixels at each end.
    const auto edge = [&] {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        int lit = 0;
        for (int x = area.getX() + 6; x < area.getRight() - 6; ++x)
            for (int y = area.getY() - 3; y <= area.getY() - 1; ++y)
                lit += isSodium (image.getPixelAt (x, y)) ? 1 : 0;
        return lit;
    };
    EXPECT_EQ (edge(), 0);
    slider.grabKeyboardFocus();
    // Each scanned row holds width − 12 pixels, so a count above width − 14 needs nearly a full
    // row lit.
    EXPECT_GT (edge(), area.getWidth() - 14) << "a line along the top of the focused knob";
    editor.removeFromDesktop();
}

namespace
{
/** Draws like the real renderer and notes the height on screen of every glyph, and every glyph
    that reaches outside the area its component may draw in. */
class TextRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Notes the font height times the physical pixel scale, which is its size on screen. The clip
    // is first widened by one pixel. A glyph counts as outside when its origin lies left or right
    // of the clip, or its ascent or descent crosses the top or bottom. It then draws as usual.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        smallest = std::min (smallest, font.getHeight() * getPhysicalPixelScaleFactor());
        const auto clip = getClipBounds().toFloat().expanded (1.0f);
        const auto x = t.getTranslationX(), baseline = t.getTranslationY();
        if (x < clip.getX() || x > clip.getRight() || baseline - font.getAscent() < clip.getY()
            || baseline + font.getDescent() > clip.getBottom())
            ++outside;
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    // Starts high so that the first glyph sets it.
    float smallest = 1.0e9f;
    int outside = 0, glyphs = 0;
};
} // namespace

// For both languages, three widths and three pages, the whole editor is painted into an image
// through the recorder. The Graphics scope ends before the counts are read. More than 200 glyphs
// rules out an empty paint.
TEST_F (HandsOn, EveryTextIsReadableAndInsideItsPlaceAtEveryScale)
{
    for (const char* language : { "sv", "en" })
    {
        storeLanguage (language);
        KvarnelEditor editor (processor->face());
        for (int width : { 825, 1100, 1650 })
        {
            editor.setSize (width, width * 720 / 1100);
            for (int shown = 0; shown < 3; ++shown)
            {
                editor.content->showPage (shown);
                juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
                TextRecorder recorder (image);
                {
                    juce::Graphics g (recorder);
                    editor.paintEntireComponent (g, true);
                }
                const auto where = juce::String (language) + " at " + juce::String (width) + ", page " + juce::String (shown);
                ASSERT_GT (recorder.glyphs, 200) << where;
                EXPECT_GE (recorder.smallest, kMinTextHeight - 0.01f) << where;
                EXPECT_EQ (recorder.outside, 0) << where;
            }
        }
    }
}

// For each language the empty user-sound list must name the folder path in that language. The save
// dialog must then be a modal alert window using the editor's look-and-feel.
TEST_F (HandsOn, TheSaveDialogWearsTheEditorsLookAndTheEmptyListSaysWhere)
{
    for (const char* language : { "sv", "en" })
    {
        storeLanguage (language);
        KvarnelEditor editor (processor->face());
        editor.setVisible (true);
        editor.addToDesktop (0);
        auto& c = *editor.content;
        const auto empty = c.userSoundBox.getTextWhenNoChoicesAvailable();
        EXPECT_TRUE (empty.contains (juce::String (language) == "sv" ? "Musik/Ragnvolt" : "Music/Ragnvolt")) << empty;

        c.askSave();
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (&dialog->getLookAndFeel(), &editor.getLookAndFeel());
        const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
        // Its face in the panel colour, the name box in the ground colour.
        EXPECT_TRUE (sameColour (image.getPixelAt (dialog->getWidth() / 2, 6), ArmColours::panel));
        auto* name = dialog->getTextEditor ("namn");
        const auto box = dialog->getLocalArea (name, name->getLocalBounds());
        EXPECT_TRUE (sameColour (image.getPixelAt (box.getRight() - 4, box.getCentreY()), ArmColours::ground));
        // Escape goes straight to the dialog, and saveDialog is cleared afterwards, so the test
        // pumps until it is null.
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return c.saveDialog == nullptr; }));
        editor.removeFromDesktop();
    }
}

// The row gets its own look-and-feel and a 529 × 26 size so it can paint alone. Pixels on the
// bar's middle row at a quarter and three quarters of its width count as lit when their alpha is
// above 0x40.
TEST_F (HandsOn, SlotAmountBarsFillFromTheirCentre)
{
    ArmLnF lookAndFeel;
    SlotRow row (processor->face(), 0);
    row.setLookAndFeel (&lookAndFeel);
    row.setBounds (0, 0, 529, 26);
    const auto bar = row.amount.getBounds();
    const auto filled = [&] (float amount) {
        set ("m1_mangd", amount);
        const auto image = row.amount.createComponentSnapshot (row.amount.getLocalBounds(), true, 1.0f);
        const int y = bar.getHeight() / 2;
        const auto lit = [&] (int x) { return image.getPixelAt (x, y).getAlpha() > 0x40; }; // the bar draws only its fill
        return std::make_pair (lit (bar.getWidth() / 4), lit (3 * bar.getWidth() / 4));
    };
    // 0 lights neither side, +0.8 only the right and −0.8 only the left, so the fill grows from
    // the centre toward the amount's sign.
    EXPECT_EQ (filled (0.0f), std::make_pair (false, false)) << "0 shows empty";
    EXPECT_EQ (filled (0.8f), std::make_pair (false, true));
    EXPECT_EQ (filled (-0.8f), std::make_pair (true, false));
    row.setLookAndFeel (nullptr);
}

// On each page, a control a third of the way through the focus order takes the focus. After the
// editor is destroyed, no component may remain focused.
TEST_F (HandsOn, AnEditorClosesWithTheKeysOnOneOfItsControls)
{
    // Found in an LV2 host: closing the window with a knob focused walked deleted controls.
    for (int shown = 0; shown < 3; ++shown)
    {
        auto editor = std::make_unique<KvarnelEditor> (processor->face());
        editor->setVisible (true);
        editor->addToDesktop (0);
        editor->content->showPage (shown);
        const auto order = editor->content->focusOrder();
        ASSERT_FALSE (order.empty());
        order[order.size() / 3]->grabKeyboardFocus();
        ASSERT_TRUE (editor->content->hasKeyboardFocus (true));
        editor.reset();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    }
}
