// The three sound pages: what every control is bound to, where everything sits, the dice, the
// step editor and the patch bay rows.

#include "EditorHarness.h"
#include "ProcessorHarness.h"
#include "WavBytes.h"

#include <functional>
#include <set>

namespace
{
/** One control of a page, seen from outside: its parameter, how to move it and what it shows. */
struct Control
{
    // The parameter id that this control is expected to drive.
    juce::String id;
    // Changes the control through its widget, the way a user would.
    std::function<void()> move;
    // Reads what the widget currently shows, as a number comparable before and after.
    std::function<double()> shown;
};

Control knobControl (const juce::String& id, juce::Slider& slider)
{
    return { id,
             [&slider] {
                 // The knob jumps to 0.8 or 0.2 of its travel, whichever lies on the other side of
                 // the middle; from 0.5 it goes to 0.2, so the value always changes, and the sync
                 // notification updates the parameter before move returns.
                 const double p = slider.valueToProportionOfLength (slider.getValue());
                 slider.setValue (slider.proportionOfLengthToValue (p < 0.5 ? 0.8 : 0.2), juce::sendNotificationSync);
             },
             [&slider] { return slider.getValue(); } };
}

Control comboControl (const juce::String& id, juce::ComboBox& box)
{
    return { id,
             [&box] { box.setSelectedId (box.getSelectedId() % box.getNumItems() + 1, juce::sendNotificationSync); },
             [&box] { return static_cast<double> (box.getSelectedId()); } };
}

Control toggleControl (const juce::String& id, juce::Button& button)
{
    return { id,
             [&button] { button.setToggleState (! button.getToggleState(), juce::sendNotificationSync); },
             [&button] { return button.getToggleState() ? 1.0 : 0.0; } };
}

/** The page's controls in creation order, matched to the ids the design gives them. */
std::vector<Control> controlsOf (Page& page,
                                 const std::vector<juce::String>& knobIds,
                                 const std::vector<juce::String>& comboIds,
                                 const std::vector<juce::String>& toggleIds)
{
    // A count mismatch is reported without stopping, and the loops below pair only the common
    // prefix, so the remaining controls are still checked.
    EXPECT_EQ (page.knobs.size(), knobIds.size());
    EXPECT_EQ (page.combos.size(), comboIds.size());
    EXPECT_EQ (page.toggles.size(), toggleIds.size());
    // Controls are ordered knobs, then combos, then toggles, and expectBoundOneToOne compares
    // shown values by this index.
    std::vector<Control> controls;
    for (size_t i = 0; i < std::min (page.knobs.size(), knobIds.size()); ++i)
        controls.push_back (knobControl (knobIds[i], page.knobs[i]->slider));
    for (size_t i = 0; i < std::min (page.combos.size(), comboIds.size()); ++i)
        controls.push_back (comboControl (comboIds[i], *page.combos[i]));
    for (size_t i = 0; i < std::min (page.toggles.size(), toggleIds.size()); ++i)
        controls.push_back (toggleControl (toggleIds[i], *page.toggles[i]));
    return controls;
}

/** Moving each control changes exactly its parameter; setting the parameter moves exactly it. */
void expectBoundOneToOne (KvarnelProcessor& processor, const std::vector<Control>& controls)
{
    // Every ranged parameter id is collected once, in the processor's order, so rawNow() values
    // line up with these ids by index.
    const auto ids = [&] {
        juce::StringArray all;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                all.add (ranged->getParameterID());
        return all;
    }();
    const auto rawNow = [&] {
        std::vector<float> values;
        for (const auto& id : ids)
            values.push_back (processor.face().parameters.getRawParameterValue (id)->load());
        return values;
    };
    const auto shownNow = [&] {
        std::vector<double> values;
        for (const auto& control : controls)
            values.push_back (control.shown());
        return values;
    };

    // Each control is checked both ways: moving the widget must change only its own parameter, and
    // setting the parameter must change only its own widget.
    for (size_t c = 0; c < controls.size(); ++c)
    {
        const auto& control = controls[c];
        auto before = rawNow();
        control.move();
        const auto after = rawNow();
        juce::StringArray changed;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                changed.add (ids[static_cast<int> (i)]);
        // Comparing the changed list with a one-element array fails both when another parameter
        // moved too and when nothing moved at all.
        EXPECT_EQ (changed, juce::StringArray (control.id)) << "moving the control of " << control.id;

        auto* parameter = processor.face().parameters.getParameter (control.id);
        ASSERT_NE (parameter, nullptr) << control.id;
        const auto shownBefore = shownNow();
        // The normalised value flips to 0.9 or 0.1, to the other half from where it stands, so the
        // parameter is sure to change.
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
        const auto shownAfter = shownNow();
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ (shownBefore[i] != shownAfter[i], i == c)
                << "setting " << control.id << " moved the control of " << controls[i].id;
    }
}

// Captions come in page.knobs order, which is the order the expected lists below follow.
juce::StringArray captionsOf (Page& page)
{
    juce::StringArray captions;
    for (auto& knob : page.knobs)
        captions.add (knob->caption);
    return captions;
}

struct Bounds
{
    const char* what;
    juce::Component* component;
    juce::Rectangle<int> expected;
};

// getBounds is relative to the component's parent, so each expected rectangle is in the parent's
// coordinates.
void expectBounds (const std::vector<Bounds>& table)
{
    for (const auto& b : table)
        EXPECT_EQ (b.component->getBounds(), b.expected) << b.what;
}

std::vector<juce::String> chamberKnobIds()
{
    std::vector<juce::String> ids;
    // Nine fields for each of the two prefixes give 18 ids, all a_ ids before the b_ ids, matching
    // the order in which the page creates chamber knobs.
    for (const char* prefix : { "a_", "b_" })
        for (const char* field : { "pos", "vridm", "niva", "okt", "semi", "fin", "uni", "det", "sprid" })
            ids.push_back (juce::String (prefix) + field);
    return ids;
}

juce::StringArray strings (const std::vector<juce::String>& texts)
{
    juce::StringArray array;
    for (const auto& text : texts)
        array.add (text);
    return array;
}

// The first vector is taken by value, so the caller's list stays unchanged.
std::vector<juce::String> join (std::vector<juce::String> a, const std::vector<juce::String>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// The editor is built in open() and not in the constructor, so a test can store a language first,
// as MotorInEnglish does.
struct Pages : EditorFixture
{
    KvarnelProcessor processor;
    std::unique_ptr<KvarnelEditor> editor;

    // Valid only after open(); before that editor is null.
    KvarnelContent& content() { return *editor->content; }
    void open() { editor = std::make_unique<KvarnelEditor> (processor.face()); }
};

TEST_F (Pages, MotorControlsAreBoundAndCaptioned)
{
    open();
    auto& page = content().motorPage;
    // The 18 chamber ids plus 24 others give 42 knobs, and the expected captions below are built
    // the same way, 9 twice plus 24.
    const auto knobIds = join (chamberKnobIds(), { "nav_kvot", "nav_a",  "nav_b",   "b_till_a", "brus",    "brusfarg",
                                                   "driv",     "glid",   "bojning", "poly",     "niva",    "anslag",
                                                   "f1_frek",  "f1_res", "f1_env",  "f1_key",   "f2_frek", "f2_res",
                                                   "f2_env",   "f2_key", "amp_a",   "amp_d",    "amp_s",   "amp_r" });
    expectBoundOneToOne (
        processor,
        controlsOf (page,
                    knobIds,
                    { "a_tab", "a_vrid", "b_tab", "b_vrid", "driv_typ", "rostlage", "f1_typ", "f2_typ", "rutt" },
                    {}));

    // Both chambers show the same nine captions, so the list is added twice.
    juce::StringArray chamber { "POSITION", "VRID",   utf8 ("NIVÅ"), "OKTAV", "HALVTON",
                                "FIN",      "UNISON", "DETUNE",      "STEREO" };
    juce::StringArray expected;
    expected.addArray (chamber);
    expected.addArray (chamber);
    expected.addArray ({ "KVOT",     utf8 ("NAV → A"), utf8 ("NAV → B"), utf8 ("B → A"), utf8 ("NIVÅ"), utf8 ("FÄRG"),
                         "DRIV",     "GLID",           utf8 ("BÖJNING"), "POLY",         utf8 ("NIVÅ"), "ANSLAG",
                         "FREKVENS", "RESONANS",       "ENV 2",          "TANGENT",      "FREKVENS",    "RESONANS",
                         "ENV 2",    "TANGENT",        "ATTACK",         "DECAY",        "SUSTAIN",     "RELEASE" });
    EXPECT_EQ (captionsOf (page), expected);

    EXPECT_EQ (page.chambers[1].table->getTooltip(), utf8 ("Vilken vågtabell. Alla 24 är framräknade i KVARNEL."));
    // The row starts at NIVÅ, so row[4] is the UNISON knob and its tooltip speaks of voices per
    // note.
    EXPECT_EQ (page.chambers[0].row[4]->slider.getTooltip(), utf8 ("1–7 röster per ton."));
    EXPECT_EQ (page.hubKnobs[3]->slider.getTooltip(), "Kammare B fasmodulerar kammare A.");
    EXPECT_EQ (page.routing->getTooltip(), utf8 ("SERIE: filter 1 sen 2. PARALLELL: båda på samma signal."));
    EXPECT_EQ (page.waveA.chamber, 0);
    EXPECT_EQ (page.waveB.chamber, 1);
}

TEST_F (Pages, MotorInEnglish)
{
    storeLanguage ("en");
    open();
    auto& page = content().motorPage;
    // Captions and titles keep the source language and are translated once, when painted.
    EXPECT_EQ (page.chambers[0].row[0]->caption, utf8 ("NIVÅ"));
    EXPECT_EQ (sprak::tr (page.chambers[0].row[0]->caption), "LEVEL");
    EXPECT_EQ (sprak::tr (page.chambers[0].row[1]->caption), "OCTAVE");
    // hubKnobs[1] is the nav_a knob, whose Swedish caption is looked up in the word list here.
    EXPECT_EQ (sprak::tr (page.hubKnobs[1]->caption), utf8 ("HUB → A"));
    EXPECT_EQ (page.chambers[0].table->getTooltip(), "Which wavetable. All 24 are computed in KVARNEL.");
    EXPECT_EQ (sprak::tr (page.voiceCard->title), "VOICES");
    // diceList[0] is the die on chamber A's card.
    EXPECT_EQ (page.diceList[0].second->getTooltip(),
               "Randomize CHAMBER A within limits that sound good. UNDO takes it back.");
}

TEST_F (Pages, MotionControlsAreBoundAndCaptioned)
{
    open();
    auto& page = content().motionPage;
    auto controls = controlsOf (page,
                                { "e2_a",
                                  "e2_d",
                                  "e2_s",
                                  "e2_r",
                                  "e3_a",
                                  "e3_d",
                                  "e3_s",
                                  "e3_r",
                                  "lfo1_hast",
                                  "lfo2_hast",
                                  "steg_len",
                                  "steg_glid" },
                                { "lfo1_form", "lfo1_synk", "lfo2_form", "lfo2_synk", "steg_takt" },
                                { "e3_loop", "lfo1_om", "lfo2_om" });
    // Each of the 16 slot rows adds its source, destination and amount after the page's own
    // controls, with ids such as m1_kalla and m16_mangd.
    for (int i = 0; i < 16; ++i)
    {
        const auto slot = "m" + juce::String (i + 1) + "_";
        controls.push_back (comboControl (slot + "kalla", page.slotRows[i]->source));
        controls.push_back (comboControl (slot + "mal", page.slotRows[i]->destination));
        controls.push_back (knobControl (slot + "mangd", page.slotRows[i]->amount));
    }
    expectBoundOneToOne (processor, controls);

    // Only page.knobs carry captions, so the slot amount sliders do not appear and the list has 12
    // entries.
    EXPECT_EQ (captionsOf (page),
               strings ({ "ATTACK",
                                    "DECAY",
                                    "SUSTAIN",
                                    "RELEASE",
                                    "ATTACK",
                                    "DECAY",
                                    "SUSTAIN",
                                    "RELEASE",
                                    "FART",
                                    "FART",
                                    utf8 ("LÄNGD"),
                                    "GLID" }));
    EXPECT_EQ (page.envLoop->getButtonText(), "LOOP");
    EXPECT_EQ (page.lfoRestarts[1]->getButtonText(), "OMSTART");
    EXPECT_EQ (page.lfoSyncs[0]->getTooltip(), utf8 ("FRI = egen fart. Annars i takt med låten."));
    EXPECT_EQ (page.slotRows[5]->amount.getTooltip(), utf8 ("Mängd: −100 .. +100. Dubbelklick = 0."));
}

TEST_F (Pages, EffectsControlsAreBoundAndCaptioned)
{
    open();
    auto& page = content().fxPage;
    expectBoundOneToOne (processor,
                         controlsOf (page,
                                     { "ch_hast",
                                       "ch_djup",
                                       "ch_mix",
                                       "dl_aterk",
                                       "dl_ton",
                                       "dl_mix",
                                       "rv_storlek",
                                       "rv_damp",
                                       "rv_mix",
                                       "bredd",
                                       "master" },
                                     { "dl_tid" },
                                     { "dl_pingpong" }));
    EXPECT_EQ (captionsOf (page),
               strings ({ "FART",
                                    "DJUP",
                                    "MIX",
                                    utf8 ("ÅTERKOPPLING"),
                                    "TON",
                                    "MIX",
                                    "STORLEK",
                                    utf8 ("DÄMPNING"),
                                    "MIX",
                                    "BREDD",
                                    "MASTER" }));
    EXPECT_EQ (page.pingPong->getButtonText(), "PING-PONG");

    // helpText changes with the language flag, so the same call yields the Swedish text before the
    // flag is set and the English text after.
    EXPECT_TRUE (FxPage::helpText().startsWith (utf8 ("Effekterna går också")));
    sprak::lage() = true;
    EXPECT_TRUE (FxPage::helpText().startsWith ("The effects can also be controlled"));
}

TEST_F (Pages, EveryWidgetWhereTheDesignPutsIt)
{
    open();
    auto& motor = content().motorPage;
    auto& a = motor.chambers[0];
    auto& b = motor.chambers[1];
    // Chamber B repeats chamber A's layout 258 pixels lower, a 250-pixel card plus an 8-pixel gap:
    // the wave view moves from y 30 to 288 and the table box likewise.
    expectBounds ({
        { "KAMMARE A", a.card, { 0, 0, 430, 250 } },
        { "wave A", &motor.waveA, { 10, 30, 190, 88 } },
        { "a_tab", a.table, { 208, 30, 212, 24 } },
        { "a_vrid", a.warp, { 208, 60, 82, 24 } },
        { "a_pos", a.position, { 298, 58, 58, 62 } },
        { "a_vridm", a.warpAmount, { 360, 58, 58, 62 } },
        { "a_niva", a.row[0], { 10, 125, 58, 62 } },
        { "a_sprid", a.row[6], { 358, 125, 58, 62 } },
        { "KAMMARE B", b.card, { 0, 258, 430, 250 } },
        { "wave B", &motor.waveB, { 10, 288, 190, 88 } },
        { "b_tab", b.table, { 208, 288, 212, 24 } },
        { "b_vrid", b.warp, { 208, 318, 82, 24 } },
        { "b_pos", b.position, { 298, 316, 58, 62 } },
        { "b_fin", b.row[3], { 184, 383, 58, 62 } },
        { "NAV", motor.hubCard, { 440, 0, 320, 110 } },
        { "nav_kvot", motor.hubKnobs[0], { 460, 34, 58, 62 } },
        { "nav_a", motor.hubKnobs[1], { 534, 34, 58, 62 } },
        { "nav_b", motor.hubKnobs[2], { 608, 34, 58, 62 } },
        { "b_till_a", motor.hubKnobs[3], { 682, 34, 58, 62 } },
        { "BRUS", motor.noiseCard, { 440, 118, 150, 110 } },
        { "brus", motor.noiseKnobs[0], { 453, 152, 58, 62 } },
        { "brusfarg", motor.noiseKnobs[1], { 517, 152, 58, 62 } },
        { "DRIV", motor.driveCard, { 598, 118, 162, 110 } },
        { "driv_typ", motor.driveType, { 610, 154, 80, 24 } },
        { "driv", motor.drive, { 696, 152, 58, 62 } },
        { "RÖSTER", motor.voiceCard, { 440, 236, 320, 280 } },
        { "rostlage", motor.voiceMode, { 452, 272, 110, 24 } },
        { "glid", motor.voiceKnobs[0], { 460, 310, 58, 62 } },
        { "poly", motor.voiceKnobs[2], { 608, 310, 58, 62 } },
        { "anslag", motor.voiceKnobs[4], { 534, 388, 58, 62 } },
        { "FILTER 1", motor.filterCards[0], { 770, 0, 320, 150 } },
        { "f1_typ", motor.filterTypes[0], { 944, 6, 106, 22 } },
        { "f1_frek", motor.filterKnobs[0][0], { 790, 42, 58, 62 } },
        { "f1_key", motor.filterKnobs[0][3], { 1012, 42, 58, 62 } },
        { "FILTER 2", motor.filterCards[1], { 770, 158, 320, 150 } },
        { "f2_typ", motor.filterTypes[1], { 944, 164, 106, 22 } },
        { "f2_res", motor.filterKnobs[1][1], { 864, 200, 58, 62 } },
        { "rutt", motor.routing, { 782, 278, 110, 22 } },
        { "AMP", motor.ampCard, { 770, 316, 320, 200 } },
        { "amp_a", motor.ampKnobs[0], { 790, 358, 58, 62 } },
        { "amp_r", motor.ampKnobs[3], { 1012, 358, 58, 62 } },
    });

    auto& motion = content().motionPage;
    // Slot rows sit in two columns of eight, 26 pixels apart, 300 + 7·26 = 482 for the eighth; the
    // columns start at x 10 and 551, and 551 + 529 leaves 10 pixels inside the 1090-wide card; the
    // source, destination and amount widgets are placed relative to their row.
    expectBounds ({
        { "ENV 2", motion.envCards[0], { 0, 0, 266, 112 } },
        { "e2_a", motion.envKnobs[0][0], { 11, 36, 58, 62 } },
        { "e2_d", motion.envKnobs[0][1], { 75, 36, 58, 62 } },
        { "e2_s", motion.envKnobs[0][2], { 139, 36, 58, 62 } },
        { "e2_r", motion.envKnobs[0][3], { 200, 36, 58, 62 } },
        { "ENV 3", motion.envCards[1], { 274, 0, 266, 112 } },
        { "e3_a", motion.envKnobs[1][0], { 285, 36, 58, 62 } },
        { "e3_r", motion.envKnobs[1][3], { 474, 36, 58, 62 } },
        { "e3_loop", motion.envLoop, { 450, 7, 50, 20 } },
        { "LFO 1", motion.lfoCards[0], { 548, 0, 266, 112 } },
        { "lfo1_form", motion.lfoShapes[0], { 558, 34, 112, 22 } },
        { "lfo1_synk", motion.lfoSyncs[0], { 558, 62, 112, 22 } },
        { "lfo1_hast", motion.lfoRates[0], { 676, 32, 58, 62 } },
        { "lfo1_om", motion.lfoRestarts[0], { 704, 7, 70, 20 } },
        { "LFO 2", motion.lfoCards[1], { 822, 0, 266, 112 } },
        { "lfo2_form", motion.lfoShapes[1], { 832, 34, 112, 22 } },
        { "lfo2_synk", motion.lfoSyncs[1], { 832, 62, 112, 22 } },
        { "lfo2_hast", motion.lfoRates[1], { 950, 32, 58, 62 } },
        { "lfo2_om", motion.lfoRestarts[1], { 978, 7, 70, 20 } },
        { "STEGVERK", motion.stepCard, { 0, 120, 1090, 140 } },
        { "step editor", &motion.stepEditor, { 12, 150, 860, 100 } },
        { "steg_takt", motion.stepRate, { 884, 154, 80, 22 } },
        { "steg_len", motion.stepLength, { 884, 182, 58, 66 } },
        { "steg_glid", motion.stepGlide, { 948, 182, 58, 66 } },
        { "SLADDAR", motion.slotCard, { 0, 268, 1090, 248 } },
        { "slot 1", motion.slotRows[0].get(), { 10, 300, 529, 26 } },
        { "slot 8", motion.slotRows[7].get(), { 10, 482, 529, 26 } },
        { "slot 9", motion.slotRows[8].get(), { 551, 300, 529, 26 } },
        { "slot 16", motion.slotRows[15].get(), { 551, 482, 529, 26 } },
        { "slot 1 source", &motion.slotRows[0]->source, { 23, 1, 118, 24 } },
        { "slot 1 destination", &motion.slotRows[0]->destination, { 147, 1, 138, 24 } },
        { "slot 1 amount", &motion.slotRows[0]->amount, { 292, 4, 237, 18 } },
    });

    auto& fx = content().fxPage;
    expectBounds ({
        { "CHORUS", fx.chorusCard, { 0, 0, 266, 160 } },
        { "ch_hast", fx.chorusKnobs[0], { 23, 52, 58, 62 } },
        { "ch_mix", fx.chorusKnobs[2], { 183, 52, 58, 62 } },
        { "DELAY", fx.delayCard, { 274, 0, 266, 160 } },
        { "dl_tid", fx.delayTime, { 286, 34, 80, 22 } },
        { "dl_pingpong", fx.pingPong, { 372, 34, 90, 22 } },
        { "dl_aterk", fx.delayKnobs[0], { 297, 72, 58, 62 } },
        { "dl_ton", fx.delayKnobs[1], { 377, 72, 58, 62 } },
        { "dl_mix", fx.delayKnobs[2], { 457, 72, 58, 62 } },
        { "REVERB", fx.reverbCard, { 548, 0, 266, 160 } },
        { "rv_storlek", fx.reverbKnobs[0], { 571, 52, 58, 62 } },
        { "rv_mix", fx.reverbKnobs[2], { 731, 52, 58, 62 } },
        { "MASTER", fx.masterCard, { 822, 0, 268, 160 } },
        { "bredd", fx.masterKnobs[0], { 845, 52, 58, 62 } },
        { "master", fx.masterKnobs[1], { 925, 52, 58, 62 } },
    });
    // helpArea is a plain rectangle kept by the page, not a component, so it is compared directly.
    EXPECT_EQ (fx.helpArea, juce::Rectangle<int> (0, 176, 1090, 300));
}

TEST_F (Pages, EachDiceSitsOnItsCardAndRandomisesItsOwnGroup)
{
    open();
    // "sladdar" has no entry here; its changes are matched against the m*_* wildcard below.
    const std::map<juce::String, juce::StringArray> prefixes {
        { "a", { "a_" } },       { "b", { "b_" } },       { "nav", { "nav" } },    { "brus", { "brus" } },
        { "driv", { "driv" } },  { "f1", { "f1_" } },     { "f2", { "f2_" } },     { "amp", { "amp_" } },
        { "e2", { "e2_" } },     { "e3", { "e3_" } },     { "lfo1", { "lfo1_" } }, { "lfo2", { "lfo2_" } },
        { "steg", { "steg_" } }, { "chorus", { "ch_" } }, { "delay", { "dl_" } },  { "reverb", { "rv_" } },
    };
    const struct
    {
        Page* page;
        std::vector<juce::String> groups; // the design's group word of each dice, in order
    } pages[] = {
        { &content().motorPage, { "a", "b", "nav", "brus", "driv", "f1", "f2", "amp" } },
        { &content().motionPage, { "e2", "e3", "lfo1", "lfo2", "steg", "sladdar" } },
        { &content().fxPage, { "chorus", "delay", "reverb" } },
    };
    for (const auto& p : pages)
    {
        ASSERT_EQ (p.page->diceList.size(), p.groups.size());
        for (size_t d = 0; d < p.groups.size(); ++d)
        {
            auto& [card, dice] = p.page->diceList[d];
            const auto& group = p.groups[d];
            // Each die is 22 by 22 and sits 6 pixels below its card's top, with a 10-pixel margin
            // from the card's right edge (32 − 22).
            EXPECT_EQ (dice->getBounds(), juce::Rectangle<int> (card->getRight() - 32, card->getY() + 6, 22, 22))
                << group;
            // A later child index means the die was added after its card and is drawn on top of
            // it.
            EXPECT_GT (p.page->getIndexOfChildComponent (dice.get()), p.page->getIndexOfChildComponent (card)) << group;
            EXPECT_TRUE (card->subtitle.isEmpty()) << group;

            // The same change as randomising the group word directly, confined to the group's
            // parameters, and taken back by ÅNGRA.
            const auto before = rawValues (processor);
            processor.face().sound.setSeed (100 + static_cast<int> (d));
            processor.face().sound.randomize (group);
            const auto direct = rawValues (processor);
            processor.face().sound.undo();
            ASSERT_EQ (rawValues (processor), before);

            processor.face().sound.setSeed (100 + static_cast<int> (d));
            dice->triggerClick();
            // The click is a message; a tick then enables ÅNGRA.
            pumpUntil ([&] { return rawValues (processor) != before && content().undoButton.isEnabled(); });
            const auto rolled = rawValues (processor);
            // With the same seed the die must produce exactly the direct randomisation, which
            // shows it randomises the same group word.
            EXPECT_EQ (rolled, direct) << group;
            EXPECT_NE (rolled, before) << group;
            // The cache ids are indexed like rawValues, so index i names the parameter behind each
            // changed value.
            const auto& ids = processor.parameterCache().ids;
            for (size_t i = 0; i < rolled.size(); ++i)
            {
                if (rolled[i] == before[i])
                    continue;
                const auto& id = ids[i];
                const bool inGroup =
                    group == "sladdar"
                        ? id.matchesWildcard ("m*_*", false)
                        : std::any_of (prefixes.at (group).begin(),
                                       prefixes.at (group).end(),
                                       [&] (const juce::String& prefix) { return id.startsWith (prefix); });
                EXPECT_TRUE (inGroup) << group << " changed " << id;
            }
            content().undoButton.triggerClick();
            // pumpUntil returns false on timeout, so a stuck undo is reported for the group.
            EXPECT_TRUE (pumpUntil ([&] { return rawValues (processor) == before; })) << group;
        }
    }
    // Only the MASTER card shows a subtitle; RÖSTER has none to show.
    EXPECT_EQ (content().fxPage.masterCard->subtitle, utf8 ("golvgaranti: limiter vid −0,3 dBFS"));
}

namespace
{
/** Records the change gestures of the 16 step parameters, in order: +k begins, −k ends. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Listens only to steg_1 … steg_16; each test block creates its own log, and the destructor
    // unregisters it when the block ends.
    explicit GestureLog (KvarnelProcessor& p) : processor (p)
    {
        for (int k = 1; k <= 16; ++k)
            processor.face().parameters.getParameter ("steg_" + juce::String (k))->addListener (this);
    }
    ~GestureLog() override
    {
        for (int k = 1; k <= 16; ++k)
            processor.face().parameters.getParameter ("steg_" + juce::String (k))->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    // index is the processor-wide parameter index; the number after "steg_" is parsed from its id,
    // so beginning a gesture on steg_12 logs 12 and ending it logs −12.
    void parameterGestureChanged (int index, bool starting) override
    {
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const int step = parameter->getParameterID().fromFirstOccurrenceOf ("steg_", false, false).getIntValue();
        events.push_back (starting ? step : -step);
    }
    KvarnelProcessor& processor;
    std::vector<int> events;
};
} // namespace

TEST_F (Pages, StepEditorDrawsStepByStep)
{
    open();
    auto& editorView = content().motionPage.stepEditor; // 860 × 100: columns of 53.75, centre line at 50
    const auto step = [&] (int k) { return processor.face().parameters.getRawParameterValue ("steg_" + juce::String (k))->load(); };
    // The centre of column k is (k − 0.5)·53.75, e.g. 80.625 for step 2.
    const auto at = [] (int k) { return (static_cast<float> (k) - 0.5f) * 53.75f; };
    const auto press = [&] (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
        editorView.mouseDown (mouseEventAt (editorView, { x, y }, mods));
        editorView.mouseUp (mouseEventAt (editorView, { x, y }, mods));
    };

    const struct
    {
        float y, value;
    } heights[] = { { 50.0f, 0.0f },   { 5.0f, 1.0f },  { 95.0f, -1.0f }, { 0.0f, 1.0f },
                    { 100.0f, -1.0f }, { 27.5f, 0.5f }, { 72.5f, -0.5f } };
    for (const auto& h : heights)
    {
        press (at (2), h.y);
        EXPECT_NEAR (step (2), h.value, 1e-5f) << "y = " << h.y;
    }

    // Left and right of the editor draw into the first and last step.
    press (-30.0f, 5.0f);
    EXPECT_FLOAT_EQ (step (1), 1.0f);
    press (900.0f, 95.0f);
    EXPECT_FLOAT_EQ (step (16), -1.0f);

    // Steps beyond the length stay editable.
    auto* length = processor.face().parameters.getParameter ("steg_len");
    // Shortening the pattern to four steps must not lock steps 5 to 16 in the editor.
    length->setValueNotifyingHost (length->convertTo0to1 (4.0f));
    press (at (10), 27.5f);
    EXPECT_NEAR (step (10), 0.5f, 1e-5f);

    // A drag from step 3 to step 9 writes each step whose column it enters, one gesture each.
    for (int k = 1; k <= 16; ++k)
        processor.face().parameters.getParameter ("steg_" + juce::String (k))->setValueNotifyingHost (0.25f);
    {
        GestureLog log (processor);
        editorView.mouseDown (mouseEventAt (editorView, { at (3), 5.0f }));
        for (int k = 4; k <= 9; ++k)
            editorView.mouseDrag (mouseEventAt (editorView, { at (k), 5.0f }));
        editorView.mouseUp (mouseEventAt (editorView, { at (9), 5.0f }));
        // Each step gets a begin and an end of its own, in order, and the mouseUp closes step 9.
        EXPECT_EQ (log.events, (std::vector<int> { 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8, 9, -9 }));
    }
    for (int k = 1; k <= 16; ++k)
        EXPECT_FLOAT_EQ (step (k), k >= 3 && k <= 9 ? 1.0f : -0.5f) << k;

    // A fast stroke fills the columns it jumped over, each in its own gesture, on the line
    // between the two points; a right-drag zeroes what it crosses.
    {
        GestureLog log (processor);
        // A single drag event jumps from column 11 to column 15, so columns 12 to 14 are filled in
        // between.
        editorView.mouseDown (mouseEventAt (editorView, { at (11), 95.0f }));
        editorView.mouseDrag (mouseEventAt (editorView, { at (15), 95.0f }));
        editorView.mouseUp (mouseEventAt (editorView, { at (15), 95.0f }));
        EXPECT_EQ (log.events, (std::vector<int> { 11, -11, 12, -12, 13, -13, 14, -14, 15, -15 }));
    }
    for (int k = 11; k <= 15; ++k)
        EXPECT_FLOAT_EQ (step (k), -1.0f) << k;
    editorView.mouseDown (mouseEventAt (editorView, { at (16), 5.0f }));
    editorView.mouseDrag (mouseEventAt (editorView, { at (12), 95.0f })); // backwards, falling
    editorView.mouseUp (mouseEventAt (editorView, { at (12), 95.0f }));
    // Going from step 16 at value 1 to step 12 at value −1 spans four columns, so each column
    // along the line is 0.5 lower.
    const float line[] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f }; // steps 12 … 16
    for (int k = 12; k <= 16; ++k)
        EXPECT_NEAR (step (k), line[k - 12], 1e-5f) << k;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    editorView.mouseDown (mouseEventAt (editorView, { at (3), 5.0f }, right));
    for (int k = 4; k <= 6; ++k)
        editorView.mouseDrag (mouseEventAt (editorView, { at (k), 5.0f }, right));
    editorView.mouseUp (mouseEventAt (editorView, { at (6), 5.0f }, right));
    // Steps 7 to 9 keep the 1.0 from the earlier drag because the right-drag stopped at step 6.
    for (int k = 3; k <= 9; ++k)
        EXPECT_FLOAT_EQ (step (k), k <= 6 ? 0.0f : 1.0f) << k;
}

TEST_F (Pages, SlotRowsShowSignedAmountsAndResetOnDoubleClick)
{
    const struct
    {
        double amount;
        const char* text;
    } texts[] = { { -0.5, "-50" },  { 0.5, "+50" }, { 0.0, "0" },    { 1.0, "+100" },
                  { -1.0, "-100" }, { 0.004, "0" }, { 0.126, "+13" } };
    for (const auto& t : texts)
        EXPECT_EQ (SlotRow::amountText (t.amount), t.text) << t.amount;

    open();
    auto& row = *content().motionPage.slotRows[4];
    auto* amount = processor.face().parameters.getParameter ("m5_mangd");
    // The slider shows the raw amount, so after setting −0.6 through the parameter it must read
    // −0.6.
    amount->setValueNotifyingHost (amount->convertTo0to1 (-0.6f));
    EXPECT_NEAR (row.amount.getValue(), -0.6, 1e-6);
    // A click count of 2 makes this a double-click, which must set the amount back to 0.
    row.amount.mouseDoubleClick (mouseEventAt (row.amount, { 30.0f, 9.0f }, {}, 2));
    EXPECT_NEAR (processor.face().parameters.getRawParameterValue ("m5_mangd")->load(), 0.0f, 1e-6f);
}

TEST_F (Pages, TheEnglishEditorShowsNoSwedishWithoutAPair)
{
    // Every text the English editor shows is made of the word list's English, of words that read
    // the same in both languages, and of numbers and signs. Sound names are names, not words.
    storeLanguage ("en");
    open();

    const char* const sameInBothLanguages[] = {
        "KVARNEL", "RAGNVOLT AUDIO", "Rostgarden", "MIDI", "CC", "LFO", "ENV", "AMP", "CHORUS", "DELAY", "REVERB",
        "MASTER", "ATTACK", "DECAY", "SUSTAIN", "RELEASE", "POSITION", "UNISON", "POLY", "MONO", "LEGATO", "LOOP",
        "LP", "BP", "HP", "NOTCH", "FORMANT", "FM", "S&H", "dB", "dBFS", "Hz", "kHz", "ms", "s", "c", "st", "oct",
        "A", "B", "T", "v", "DETUNE", "STEREO", "MIX", "FILTER", "INIT", "LEAD", "PAD", "STAB", "SUB", "ATMO", "FX",
        "PING-PONG", "MOTOR", "SV", "EN", "Svenska", "English", "MPE",
    };
    std::vector<juce::String> known;
    // Entries at odd indices of the word list, starting at 1, are collected as known English
    // texts.
    for (size_t i = 1; i < sprak::kOrdlistaLength; i += 2)
        known.push_back (juce::String::fromUTF8 (sprak::kOrdlista[i]));
    for (const char* word : sameInBothLanguages)
        known.push_back (word);
    // Sorting longest first removes whole phrases before the shorter words inside them, so a
    // phrase such as "ENV 2" is not broken up by an earlier "ENV".
    std::sort (known.begin(), known.end(), [] (const juce::String& a, const juce::String& b) { return a.length() > b.length(); });

    std::set<juce::String> unpaired;
    const auto check = [&] (const juce::String& shown, const juce::String& where) {
        // Padding with spaces gives the first and last words a separator on both sides.
        auto rest = " " + shown + " ";
        for (const auto& text : known)
            if (text.length() > 2)
                rest = rest.replace (text, " ");
        // Short words only where they stand alone, not inside other words.
        for (const auto& token : juce::StringArray::fromTokens (rest, utf8 (" ()/·:.,;=+−→–|<>"), {}))
            if (const auto word = token.removeCharacters ("0123456789");
                word.isNotEmpty() && std::find (known.begin(), known.end(), word) == known.end())
            {
                // The whole text is recorded with its place on the first unknown word, and
                // checking that text stops there.
                unpaired.insert ("\"" + shown + "\" (" + where + ")");
                return;
            }
    };

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        // Components without a name are identified by their runtime type name.
        const auto where = c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name());
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
            check (tip->getTooltip(), "tooltip of " + where);
        if (auto* knob = dynamic_cast<Knob*> (&c))
            check (sprak::tr (knob->caption), "knob caption");
        if (auto* card = dynamic_cast<Card*> (&c))
        {
            check (sprak::tr (card->title), "card title");
            if (card->subtitle.isNotEmpty())
                check (sprak::tr (card->subtitle), "card subtitle");
        }
        if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && dynamic_cast<DiceButton*> (&c) == nullptr)
            check (button->getButtonText(), "button"); // a die shows pips, not its text
        // The two sound boxes are skipped because they list sound names.
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box != &content().soundBox
                                                          && box != &content().userSoundBox)
            for (int i = 0; i < box->getNumItems(); ++i)
                check (box->getItemText (i), "choice");
        if (auto* slider = dynamic_cast<ParamSlider*> (&c))
        {
            // Each slider's context menu is built on demand here, so its item texts can be checked
            // without opening it.
            const auto menu = slider->buildMenu();
            for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
                check (item.getItem().text, "knob menu");
        }
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (*editor);

    // These texts are checked directly because the component walk does not reach them.
    auto& about = content().about;
    check (about.subtitle, "about");
    for (const auto* piece : sprak::kBerattelse)
        check (sprak::tr (juce::String::fromUTF8 (piece)), "about story");
    check (sprak::tr ("Byggt i ett båtvarv."), "about");
    check (FxPage::helpText(), "effects help");

    juce::StringArray list;
    for (const auto& text : unpaired)
        list.add (text);
    // All unpaired texts are reported together, one per line, so a single run shows every miss.
    EXPECT_TRUE (unpaired.empty()) << list.joinIntoString ("\n");
}

TEST_F (Pages, ATableBoxLoadsAnOwnTableAndAFactoryChoiceReleasesIt)
{
    open();
    auto& motor = content().motorPage;
    auto& box = *motor.chambers[0].table;
    auto& sound = processor.face().sound;
    // The box lists every factory table and then one load item, found at index kNumTables.
    ASSERT_EQ (box.getNumItems(), tb::kNumTables + 1);
    EXPECT_EQ (box.getItemId (tb::kNumTables), TableBox::kLoadItem);
    EXPECT_EQ (box.getItemText (tb::kNumTables), utf8 ("Ladda egen tabell…"));

    const auto write = [&] (const char* name, const std::string& bytes) {
        const auto file = home.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };
    const auto table = write ("egen.wav", wavBytes ({ 1, 16, 1, 44100, sweptSaw (2048, 3), {}, {} }));
    const auto broken = write ("trasig.wav", wavBytes ({ 3, 32, 1, 44100, std::vector<float> (3000, 0.1f), {}, {} }));
    const auto drawnBefore = motor.waveA.createComponentSnapshot (motor.waveA.getLocalBounds());

    box.loadFile (table);
    EXPECT_TRUE (box.lastProblem.isEmpty());
    EXPECT_EQ (sound.ownTable (0).name, "egen.wav");
    EXPECT_EQ (box.getText(), "egen.wav");
    // The own table's name is shown as text with no item selected, so the selected id is 0.
    EXPECT_EQ (box.getSelectedId(), 0) << "no factory table is chosen";
    EXPECT_TRUE (motor.waveA.caption().startsWith ("egen.wav  ")) << motor.waveA.caption();
    EXPECT_TRUE (motor.waveA.caption().endsWith ("/3"));
    motor.waveA.followChamber();
    const auto drawnAfter = motor.waveA.createComponentSnapshot (motor.waveA.getLocalBounds());
    bool redrawn = false;
    // The scan stops at the first pixel that differs between the two snapshots.
    for (int y = 0; y < drawnAfter.getHeight() && ! redrawn; ++y)
        for (int x = 0; x < drawnAfter.getWidth() && ! redrawn; ++x)
            redrawn = drawnAfter.getPixelAt (x, y) != drawnBefore.getPixelAt (x, y);
    EXPECT_TRUE (redrawn) << "the wave view draws the own table";

    // A refused file says why and changes nothing.
    box.loadFile (broken);
    EXPECT_EQ (box.lastProblem, sprak::tr ("ingen ramstorlek: lägg till ett clm-block eller använd ramar på 2048 sampel"));
    EXPECT_EQ (sound.ownTable (0).name, "egen.wav");
    // Any modal component left open by the refusal is dismissed so that it does not affect the
    // rest of the test.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    // A factory table chosen in the box releases the own table, and undo brings it back.
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FALSE (sound.ownTable (0).holdsTable());
    EXPECT_EQ (processor.face().parameters.getRawParameterValue ("a_tab")->load(), 4.0f);
    EXPECT_EQ (box.getSelectedId(), 5);
    sound.undo();
    // The box's timer callback is run directly so that it picks up the undone table without
    // waiting for a tick.
    box.timerCallback();
    EXPECT_EQ (box.getText(), "egen.wav");

    // A WAV dropped on chamber B's wave view loads into chamber B.
    EXPECT_TRUE (motor.waveB.isInterestedInFileDrag ({ table.getFullPathName() }));
    // A file that is not a .wav is turned away at the drag stage.
    EXPECT_FALSE (motor.waveB.isInterestedInFileDrag ({ home.getChildFile ("x.txt").getFullPathName() }));
    motor.waveB.filesDropped ({ table.getFullPathName() }, 10, 10);
    EXPECT_EQ (sound.ownTable (1).name, "egen.wav");
}
