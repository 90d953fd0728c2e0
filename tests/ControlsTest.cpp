// The look and feel, the bound controls and the visualisers, each on its own.

#include "EditorHarness.h"

namespace
{
/** A knob of 100 × 126: its slider is a 100 × 100 square, arc radius about 43.6 around (50, 50). */
juce::Image renderKnob (Knob& knob, juce::Component* parent = nullptr)
{
    // The knob gets 126 pixels of height, and 26 of them go to the two text lines at the bottom,
    // as KnobKeepsTwoTextLinesAtTheBottom shows with 98 giving 72. That leaves the slider a 100 ×
    // 100 square.
    knob.setBounds (0, 0, 100, 126);
    juce::ignoreUnused (parent);
    // Only the slider is captured, at scale 1, so the snapshot's pixel coordinates are the
    // slider's own local coordinates and the arc centre is at (50, 50).
    return knob.slider.createComponentSnapshot (knob.slider.getLocalBounds(), true, 1.0f);
}

/** The colour on the arc at an angle (radians, clockwise from twelve o'clock). */
juce::Colour arcAt (const juce::Image& image, float angle)
{
    // (96 - 8.64) / 2 gives 43.68, the radius at which the arc is sampled.
    const float radius = (96.0f - 8.64f) / 2.0f;
    // x grows with the sine and y shrinks with the cosine because screen y points down. For
    // example, angle pi/4 gives 50 + 43.68 × 0.707 ≈ 80.9 → 81 and 50 - 30.9 ≈ 19.1 → 19, and
    // -pi/4 gives (19, 19).
    return image.getPixelAt (juce::roundToInt (50.0f + radius * std::sin (angle)),
                             juce::roundToInt (50.0f - radius * std::cos (angle)));
}
} // namespace

TEST (Look, ValueArcGrowsFromItsOriginAndGreysWhenDisabled)
{
    ArmLnF lookAndFeel;
    juce::Component parent;
    // The knob takes this look and feel through its parent, so the parent must hold it before
    // anything is drawn.
    parent.setLookAndFeel (&lookAndFeel);
    Knob knob;
    parent.addAndMakeVisible (knob);
    // Where the value arc covers the sampled point the pixel shows this fill colour, and where it
    // does not the track colour ArmColours::line shows.
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, ArmColours::cold);
    // This is 45 degrees, so each case samples one point right of twelve o'clock and one point
    // left of it.
    const float quarter = juce::MathConstants<float>::pi / 4.0f;

    const struct
    {
        double minimum, maximum, value;
        float angle;
        juce::Colour expected;
    } cases[] = {
        { -1.0, 1.0, 0.0, quarter, ArmColours::line }, // bipolar at 0: no value arc at all
        { -1.0, 1.0, 0.0, -quarter, ArmColours::line },
        { -1.0, 1.0, 0.5, quarter, ArmColours::cold }, // grows right of twelve o'clock …
        { -1.0, 1.0, 0.5, -quarter, ArmColours::line },
        { -1.0, 1.0, -0.5, -quarter, ArmColours::cold }, // … or left of it
        { -1.0, 1.0, -0.5, quarter, ArmColours::line },
        { 0.0, 1.0, 0.5, -quarter, ArmColours::cold }, // unipolar grows from the start
        { 0.0, 1.0, 0.5, quarter, ArmColours::line },
        { 0.0, 1.0, 0.0, -quarter, ArmColours::line },
    };
    // The range is set before the value so that the value is clamped to the new range, and
    // dontSendNotification keeps listeners out of the check.
    for (const auto& c : cases)
    {
        knob.slider.setRange (c.minimum, c.maximum);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_TRUE (sameColour (arcAt (renderKnob (knob), c.angle), c.expected))
            << c.minimum << ".." << c.maximum << " at " << c.value << ", angle " << c.angle;
    }

    knob.slider.setRange (0.0, 1.0);
    knob.slider.setValue (1.0, juce::dontSendNotification);
    // Disabling the parent disables the knob as well, and a full-range arc then has to draw in the
    // muted colour.
    parent.setEnabled (false);
    EXPECT_TRUE (sameColour (arcAt (renderKnob (knob), -quarter), ArmColours::muted));
    // The look and feel is detached before it goes out of scope, since JUCE asserts when a
    // LookAndFeel is destroyed while components still use it.
    parent.setLookAndFeel (nullptr);
}

TEST (Look, ZeroSizedControlsDrawNothing)
{
    ArmLnF lookAndFeel;
    // The image is cleared to transparent, so any drawing at all would raise some pixel's alpha
    // above 0.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    juce::TextButton button ("X");
    button.setLookAndFeel (&lookAndFeel);
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    DiceButton dice;
    juce::Slider slider;
    // Each size is zero in one dimension only, so both the zero-width path and the zero-height
    // path of every drawing routine are exercised.
    for (auto size : { juce::Rectangle<int> (0, 0, 0, 10), juce::Rectangle<int> (0, 0, 10, 0) })
    {
        button.setBounds (size);
        box.setBounds (size);
        dice.setBounds (size);
        // The drawing routines are called directly on the shared Graphics rather than through
        // paint, so each one is checked on its own with the degenerate size.
        lookAndFeel.drawButtonBackground (g, button, ArmColours::raised, true, true);
        lookAndFeel.drawComboBox (g, size.getWidth(), size.getHeight(), false, 0, 0, 0, 0, box);
        dice.paintButton (g, true, false);
        drawPanel (g, box, size, "KAMMARE A", "x");
        lookAndFeel.drawRotarySlider (g, 0, 0, size.getWidth(), size.getHeight(), 0.5f, 0.0f, 1.0f, slider);
    }
    // Both look-and-feel users are detached before lookAndFeel is destroyed.
    button.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
    // Every one of the 40 × 40 pixels is checked, so a stray mark anywhere fails the test and
    // reports its position.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (Look, ButtonsAndPanelsInThePalette)
{
    ArmLnF lookAndFeel;
    juce::TextButton button ("SPARA");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 60, 24);
    // A new snapshot is taken on every call, so pixels read after setToggleState reflect the new
    // state.
    const auto pixel = [&] (int x, int y) {
        return button.createComponentSnapshot ({ 0, 0, 60, 24 }).getPixelAt (x, y);
    };

    // (30, 4) lies inside the 60 × 24 button, while (30, 0) lies on its top edge, where the
    // outline is drawn.
    EXPECT_TRUE (sameColour (pixel (30, 4), ArmColours::raised));
    EXPECT_TRUE (sameColour (pixel (30, 0), ArmColours::line2)); // idle outline
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (sameColour (pixel (3, 12), ArmColours::sodium));
    EXPECT_TRUE (sameColour (pixel (30, 0), ArmColours::sodium)); // a lit button keeps its colour as outline

    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        drawPanel (g, button, { 0, 0, 200, 60 }, {}, "subtitle without title");
    }
    // Row 16 from x 100 to 189 must stay panel colour, which shows that an empty title does not
    // move the subtitle up into the title line.
    for (int x = 100; x < 190; ++x) // no subtitle text where the title line would be
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 16), ArmColours::panel)) << x;
    button.setLookAndFeel (nullptr);
}

TEST (Look, PaintedTextsAreTranslatedWhenDrawn)
{
    const SavedLanguage saved;
    const auto render = [] (bool english) {
        sprak::laddat() = true;
        sprak::lage() = english;
        juce::Image image (juce::Image::RGB, 200, 40, true);
        juce::Graphics g (image);
        // A plain component with no scaling stands in as the panel's owner for drawPanel.
        const juce::Component unscaled;
        drawPanel (g, unscaled, { 0, 0, 200, 40 }, utf8 ("KAMMARE A"), {});
        return image;
    };
    // Swedish is rendered a second time after English. An identical result shows that the
    // translation is looked up at each draw and that no English text stays behind.
    const auto swedish = render (false), english = render (true), again = render (false);
    sprak::laddat() = false;

    // The images are compared pixel by pixel and assumed to be the same size, which holds because
    // render always makes them 200 × 40.
    const auto differs = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (swedish, english));
    EXPECT_FALSE (differs (swedish, again));
}

struct ControlsFixture : EditorFixture
{
    KvarnelProcessor processor;

    // This reads the raw value in the parameter's own units, not the normalised 0..1 value.
    float value (const char* id) { return processor.face().parameters.getRawParameterValue (id)->load(); }
    // The real value is converted to 0..1 and the host is notified, so any attachment or listener
    // on the parameter sees the change. For example, 3.0 on f1_typ selects the fourth choice.
    void set (const char* id, float real)
    {
        auto* parameter = processor.face().parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (real));
    }
};

TEST_F (ControlsFixture, KnobResetsToTheDefaultOnlyWhenBound)
{
    Knob knob;
    knob.setBounds (0, 0, 60, 80);
    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();

    knob.slider.setValue (0.3);
    // The last argument, 2, makes this event a double click.
    knob.slider.mouseDoubleClick (mouseEventAt (knob.slider, centre, {}, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.3); // nothing attached: nothing to reset to

    knob.attach (processor.face(), "f1_frek", "CUT");
    auto* parameter = processor.face().parameters.getParameter ("f1_frek");
    // The default is stored normalised, so it is converted to real units to compare it with
    // value().
    const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
    set ("f1_frek", 0.1f);
    // This guards that the reset below actually has something to change.
    ASSERT_NE (value ("f1_frek"), defaultValue);
    knob.slider.mouseDoubleClick (mouseEventAt (knob.slider, centre, {}, 2));
    EXPECT_FLOAT_EQ (value ("f1_frek"), defaultValue);

    set ("f1_frek", 0.1f);
    // Alt-click is the second way to reset, through a press and release rather than a double
    // click.
    knob.slider.mouseDown (mouseEventAt (knob.slider, centre, juce::ModifierKeys::altModifier));
    knob.slider.mouseUp (mouseEventAt (knob.slider, centre, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (value ("f1_frek"), defaultValue);

    // Bound both ways: the parameter moves the knob, and its text is the parameter's own.
    set ("f1_frek", 0.25f);
    // The slider's value is in the parameter's real units, so the 0.25 set here reads back
    // unchanged.
    EXPECT_NEAR (knob.slider.getValue(), 0.25, 1e-6);
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), parameter->getCurrentValueAsText());

    // Re-attached to an id that does not exist: unbound, no reset, nothing reported.
    knob.attach (processor.face(), "finns_inte", "X");
    // Moving the now-detached slider must leave f1_frek at 0.25.
    knob.slider.setValue (knob.slider.getMinimum());
    EXPECT_NEAR (value ("f1_frek"), 0.25f, 1e-6f);
    knob.slider.mouseDoubleClick (mouseEventAt (knob.slider, centre, {}, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), knob.slider.getMinimum());
}

TEST_F (ControlsFixture, KnobKeepsTwoTextLinesAtTheBottom)
{
    Knob knob;
    // A height of 98 leaves 72 for the slider, 26 leaves 0, and 12 clamps to 0 instead of going
    // negative.
    for (const auto& [height, sliderHeight] : { std::pair { 98, 72 }, std::pair { 26, 0 }, std::pair { 12, 0 } })
    {
        knob.setBounds (0, 0, 70, height);
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 70, sliderHeight)) << height;
    }
}

TEST_F (ControlsFixture, ChoiceBoxListsTheChoicesOnceAndFollowsTheParameter)
{
    ParamCombo box;
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.face().parameters.getParameter ("f1_typ"));
    ASSERT_NE (choice, nullptr);
    // The box is attached twice to prove that re-attaching replaces the items rather than
    // appending to them.
    for (int attach = 0; attach < 2; ++attach)
    {
        box.attach (processor.face().parameters, "f1_typ");
        ASSERT_EQ (box.getNumItems(), choice->choices.size());
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Item ids are the index plus 1, because id 0 means nothing is selected in a ComboBox.
            EXPECT_EQ (box.getItemId (i), i + 1);
            EXPECT_EQ (box.getItemText (i), choice->choices[i]);
        }
    }
    // Choice index 3 shows as id 4.
    set ("f1_typ", 3.0f);
    EXPECT_EQ (box.getSelectedId(), 4);
    // sendNotificationSync updates the parameter before the next line reads it, and id 2 maps back
    // to index 1.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 1);

    // An unknown id leaves the box with no items.
    box.attach (processor.face().parameters, "finns_inte");
    EXPECT_EQ (box.getNumItems(), 0);
}

TEST_F (ControlsFixture, ToggleBindsItsParameter)
{
    Page page (processor.face());
    auto& toggle = page.toggle ("lfo1_om", "OMSTART", "tip");
    EXPECT_EQ (toggle.getButtonText(), "OMSTART");
    EXPECT_EQ (toggle.getTooltip(), "tip");
    const bool before = value ("lfo1_om") > 0.5f;
    toggle.triggerClick();
    // The click reaches the parameter through the message loop, so the test waits for the change
    // instead of reading it at once.
    EXPECT_TRUE (pumpUntil ([&] { return (value ("lfo1_om") > 0.5f) != before; }));
    // Writing the old value back must flip the button back, which shows the binding also runs from
    // the parameter to the button.
    set ("lfo1_om", before ? 1.0f : 0.0f);
    EXPECT_EQ (toggle.getToggleState(), before);

    auto& loose = page.toggle ("finns_inte", "X", {});
    loose.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return loose.getToggleState(); })); // toggles only itself
}

TEST_F (ControlsFixture, PageCardsDiceAndKnobs)
{
    Page page (processor.face());
    page.setBounds (0, 0, 400, 300);
    page.setVisible (true);
    auto& first = page.card ("KAMMARE A", "en undertitel");
    auto& second = page.card ("FILTER 1", "kvar");
    auto& knob = page.knob ("a_pos", "POS", ArmColours::cold, "Var i tabellen");
    page.dice (first, "a", ArmColours::concrete);
    first.setBounds (10, 10, 200, 150);
    second.setBounds (220, 10, 170, 150);
    knob.setBounds (20, 40, 70, 98);
    // placeDice runs after the card bounds are final, because the dice is positioned from its
    // card's bounds.
    page.placeDice();

    // Cards lie behind every control and never take the mouse.
    EXPECT_EQ (page.getIndexOfChildComponent (&second), 0);
    // (150, 120) is inside the first card but outside the knob, which spans 20..90 by 40..138.
    // Only the page answers there, so the card takes no mouse.
    EXPECT_EQ (page.getComponentAt (150, 120), &page);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), ArmColours::cold);
    EXPECT_EQ (knob.slider.getTooltip(), "Var i tabellen");

    auto& [diceCard, dice] = page.diceList.front();
    EXPECT_EQ (diceCard, &first);
    // The first card's right edge is at 210, so the dice starts at 210 - 32 = 178 with width 22.
    // Its top is the card's top plus 6, which gives 16.
    EXPECT_EQ (dice->getBounds(), juce::Rectangle<int> (178, 16, 22, 22));
    // The dice is the last child, so it is drawn above the cards.
    EXPECT_EQ (page.getIndexOfChildComponent (dice.get()), page.getNumChildComponents() - 1);
    EXPECT_EQ (dice->getName(), "slump");
    EXPECT_EQ (dice->accent, ArmColours::concrete);
    EXPECT_TRUE (first.subtitle.isEmpty()); // the dice takes its place
    EXPECT_EQ (second.subtitle, "kvar");
    EXPECT_EQ (dice->getTooltip(), utf8 ("Slumpa KAMMARE A inom gränser som låter bra. ÅNGRA tar tillbaka."));

    // The dice shows five until clicked, then a face 1..6 each click, and randomises its group only.
    EXPECT_EQ (dice->face, 5);
    // The fixed seed makes the sequence of faces and of random values the same on every run.
    processor.face().sound.setSeed (11);
    const float filterBefore = value ("f1_frek");
    const float chamberBefore = value ("a_pos");
    std::set<int> faces;
    for (int i = 0; i < 40; ++i)
    {
        dice->triggerClick();
        // Messages are pumped after each click so that anything the click posts is processed
        // before the face is checked.
        pumpMessages (2);
        ASSERT_GE (dice->face, 1);
        ASSERT_LE (dice->face, 6);
        faces.insert (dice->face);
    }
    // 40 clicks must show at least 4 different faces.
    EXPECT_GE (faces.size(), 4u);
    // The filter parameter stays equal to its old value, while the chamber's position moves.
    EXPECT_EQ (value ("f1_frek"), filterBefore);
    EXPECT_NE (value ("a_pos"), chamberBefore);
}

TEST_F (ControlsFixture, MacroKnobFillsItsPlace)
{
    MacroKnob macro (3);
    macro.setBounds (5, 5, 70, 72);
    // The inner knob fills the macro's local bounds, whatever the macro's position in its parent.
    EXPECT_EQ (macro.knob.getBounds(), juce::Rectangle<int> (0, 0, 70, 72));
    EXPECT_EQ (macro.index, 3);
}

TEST_F (ControlsFixture, WaveViewCaptionAndWarpShapes)
{
    WaveView view (processor.face(), 0);
    const struct
    {
        float table, position;
        juce::String caption;
    } captions[] = {
        { 0.0f, 0.5f, utf8 (tb::tableName (0)) + "  33/64" },
        { 5.0f, 0.0f, utf8 (tb::tableName (5)) + "  1/64" },
        { 23.0f, 1.0f, utf8 (tb::tableName (23)) + "  64/64" },
    };
    for (const auto& c : captions)
    {
        // The table is set by index in real units, and the caption pairs that table's name with
        // the position step out of 64.
        set ("a_tab", c.table);
        set ("a_pos", c.position);
        EXPECT_EQ (view.caption(), c.caption);
    }

    // Amount 0: bend, mirror and sync leave the phase alone; quantise uses 1024 steps.
    for (float t : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 0.999f })
    {
        for (int mode : { 0, 1, 2, 3 })
            EXPECT_NEAR (WaveView::warpedPhase (mode, 0.0f, t), t, 1e-6f) << mode << " " << t;
        // At amount 0, quantise keeps 1024 steps. For example, t = 0.37 gives floor(378.88) / 1024
        // = 378 / 1024.
        EXPECT_FLOAT_EQ (WaveView::warpedPhase (4, 0.0f, t), std::floor (1024.0f * t) / 1024.0f);
    }
    // Amount 1: the bend's knee at 0.02, sync at ratio 8, quantise to 2 steps, mirror a triangle.
    EXPECT_NEAR (WaveView::warpedPhase (1, 1.0f, 0.02f), 0.5f, 1e-5f);
    EXPECT_NEAR (WaveView::warpedPhase (1, 1.0f, 0.51f), 0.75f, 1e-5f);
    // At ratio 8, 0.1 gives 0.8, and 0.2 gives 1.6, which wraps to 0.6.
    EXPECT_NEAR (WaveView::warpedPhase (3, 1.0f, 0.1f), 0.8f, 1e-5f);
    EXPECT_NEAR (WaveView::warpedPhase (3, 1.0f, 0.2f), 0.6f, 1e-5f);
    // With two steps, floor(2 × 0.7) / 2 = 0.5 and floor(2 × 0.3) / 2 = 0.
    EXPECT_FLOAT_EQ (WaveView::warpedPhase (4, 1.0f, 0.7f), 0.5f);
    EXPECT_FLOAT_EQ (WaveView::warpedPhase (4, 1.0f, 0.3f), 0.0f);
    // 0.75 lies on the triangle's falling side, at about one half.
    EXPECT_NEAR (WaveView::warpedPhase (2, 1.0f, 0.75f), 0.4995f, 1e-6f);
}


TEST_F (ControlsFixture, WaveViewRepaintsOnlyForItsOwnChamber)
{
    // The view's tick is driven by hand, so no timing of the machine enters the result.
    WaveView view (processor.face(), 0);
    // This first call takes in the starting state, so later calls report only the changes made
    // after it.
    view.followChamber();
    // Each call applies the change and then asks followChamber whether a repaint is due.
    const auto repaintsAfter = [&] (auto change) {
        change();
        return view.followChamber();
    };

    EXPECT_FALSE (repaintsAfter ([] {}));
    // Chamber B's parameters belong to another view and must not trigger a repaint here.
    EXPECT_FALSE (repaintsAfter ([&] { set ("b_pos", 0.7f); }));
    EXPECT_FALSE (repaintsAfter ([&] { set ("b_tab", 9.0f); }));
    EXPECT_TRUE (repaintsAfter ([&] { set ("a_tab", 9.0f); }));
    // A second call with no new change reports false.
    EXPECT_FALSE (repaintsAfter ([] {})) << "once for each change";
    EXPECT_TRUE (repaintsAfter ([&] { set ("a_vrid", 3.0f); }));
    EXPECT_TRUE (repaintsAfter ([&] { set ("a_vridm", 0.3f); }));
    EXPECT_TRUE (repaintsAfter ([&] { set ("a_pos", 0.2f); }));
    // Position 0.5 without warp amount and position 0 with amount 0.05 are different pictures.
    set ("a_vrid", 0.0f);
    set ("a_pos", 0.5f);
    set ("a_vridm", 0.0f);
    view.followChamber();
    EXPECT_TRUE (repaintsAfter ([&] {
        set ("a_pos", 0.0f);
        set ("a_vridm", 0.05f);
    }));
}

TEST_F (ControlsFixture, LogoOpensOnAnyButtonAndShowsTheProductWord)
{
    Logo logo;
    logo.setBounds (0, 0, 230, 54);
    int clicks = 0;
    // A release with no handler set must be harmless.
    logo.mouseUp (mouseEventAt (logo, { 10.0f, 10.0f })); // no handler yet: nothing happens
    logo.onClick = [&] { ++clicks; };
    logo.mouseUp (mouseEventAt (logo, { 10.0f, 10.0f }));
    // A right-button release also counts as a click, which brings the count to 2.
    logo.mouseUp (mouseEventAt (logo, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (clicks, 2);

    // The hub is a hole of ground in the rotor's centre; the blades turn with the phase.
    const auto image = logo.createComponentSnapshot (logo.getLocalBounds());
    // (24, 27) is the rotor's centre, where the hub shows the ground colour.
    EXPECT_TRUE (sameColour (image.getPixelAt (24, 27), ArmColours::ground));
    const auto bladePixel = image.getPixelAt (24 + 12, 27 + 3);
    // Rotating the rotor by pi/8 has to change the pixel at (36, 30), which a blade covered
    // before.
    logo.phase = juce::MathConstants<float>::pi / 8.0f;
    EXPECT_NE (logo.createComponentSnapshot (logo.getLocalBounds()).getPixelAt (24 + 12, 27 + 3), bladePixel);
}
