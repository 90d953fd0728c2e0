/*
 * Builds and lays out the MOTOR page: the constructor asks Page's card, knob and combo helpers for
 * each control and keeps the returned pointers in the header's fields, and resized places each of
 * them at fixed design-pixel positions. The two chambers and the two filters are built in loops,
 * where index 0 and index 1 differ only by parameter-ID prefix, title and accent colour. Each wave
 * view forwards a dropped file to its own chamber's table box. resized relies on every pointer the
 * constructor set.
 */
#include "ui/MotorPage.h"

#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

using namespace ArmColours;

// Controls are created in the order the page's helpers are called, and each returned pointer is
// kept in a field so resized can place it; waveA and waveB are given chamber indices 0 and 1 here.
MotorPage::MotorPage (tb::ProcessorFace& p) : Page (p), waveA (p, 0), waveB (p, 1)
{
    for (int i = 0; i < 2; ++i)
    {
        // Chamber 0's parameter IDs begin with "a_" and chamber 1's with "b_", so "pos" becomes
        // "a_pos" or "b_pos"; the accent colour splits the same way.
        const juce::String prefix = i == 0 ? "a_" : "b_";
        const auto accent = i == 0 ? sodium : cold;
        auto& chamber = chambers[i];
        chamber.card = &card (i == 0 ? "KAMMARE A" : "KAMMARE B", {});
        auto table = std::make_unique<TableBox> (p, i);
        // The pointer is read before the unique_ptr is handed to combo, after which table may no
        // longer hold it.
        chamber.table = table.get();
        combo (std::move (table), sprak::tr ("Vilken vågtabell. Alla 24 är framräknade i KVARNEL."));
        chamber.warp = &combo (prefix + "vrid", sprak::tr ("Vridning av fasen: BÖJ, SPEGEL, SYNK eller KVANT."));
        chamber.position = &knob (
            prefix + "pos", "POSITION", accent, sprak::tr ("Var i tabellen: 64 bildrutor som glider in i varandra."));
        chamber.warpAmount = &knob (prefix + "vridm", "VRID", accent, {});
        chamber.row[0] = &knob (prefix + "niva", swedish ("NIVÅ"), accent, {});
        chamber.row[1] = &knob (prefix + "okt", "OKTAV", accent, {});
        chamber.row[2] = &knob (prefix + "semi", "HALVTON", accent, {});
        chamber.row[3] = &knob (prefix + "fin", "FIN", accent, {});
        chamber.row[4] = &knob (prefix + "uni", "UNISON", accent, sprak::tr ("1–7 röster per ton."));
        chamber.row[5] = &knob (prefix + "det", "DETUNE", accent, {});
        chamber.row[6] = &knob (prefix + "sprid", "STEREO", accent, {});
    }
    addAndMakeVisible (waveA);
    addAndMakeVisible (waveB);
    // A file dropped on a wave view goes to the table box of the same chamber; those pointers were
    // set in the loop above, before either lambda can run.
    waveA.onFileDropped = [this] (const juce::File& file) { chambers[0].table->loadFile (file); };
    waveB.onFileDropped = [this] (const juce::File& file) { chambers[1].table->loadFile (file); };

    hubCard = &card ("NAV", {});
    hubKnobs[0] = &knob ("nav_kvot", "KVOT", concrete, sprak::tr ("Navets frekvens i förhållande till tonen."));
    hubKnobs[1] = &knob ("nav_a", swedish ("NAV → A"), concrete, {});
    hubKnobs[2] = &knob ("nav_b", swedish ("NAV → B"), concrete, {});
    hubKnobs[3] = &knob ("b_till_a", swedish ("B → A"), concrete, sprak::tr ("Kammare B fasmodulerar kammare A."));

    noiseCard = &card ("BRUS", {});
    noiseKnobs[0] = &knob ("brus", swedish ("NIVÅ"), steel, {});
    noiseKnobs[1] = &knob ("brusfarg", swedish ("FÄRG"), steel, {});

    driveCard = &card ("DRIV", {});
    driveType = &combo ("driv_typ", {});
    drive = &knob ("driv", "DRIV", concrete, {});

    voiceCard = &card (swedish ("RÖSTER"), {});
    voiceMode = &combo ("rostlage", sprak::tr ("POLY, MONO eller LEGATO (glider utan att starta om envelopen)."));
    voiceKnobs[0] = &knob ("glid", "GLID", sodium, {});
    voiceKnobs[1] = &knob ("bojning", swedish ("BÖJNING"), sodium, {});
    voiceKnobs[2] = &knob ("poly", "POLY", sodium, {});
    // The voice level uses the unprefixed "niva", apart from the chambers' "a_niva" and "b_niva".
    voiceKnobs[3] = &knob ("niva", swedish ("NIVÅ"), sodium, {});
    voiceKnobs[4] = &knob ("anslag", "ANSLAG", sodium, {});

    for (int i = 0; i < 2; ++i)
    {
        // Filter parameter IDs are prefixed "f1_" and "f2_" the same way the chambers use "a_" and
        // "b_".
        const juce::String prefix = i == 0 ? "f1_" : "f2_";
        filterCards[i] = &card (i == 0 ? "FILTER 1" : "FILTER 2", {});
        filterTypes[i] =
            &combo (prefix + "typ",
                    sprak::tr ("LP 12/24, BP, HP, NOTCH, STEGE (fyrpolig), KAM (stämd) eller FORMANT (vokaler)."));
        filterKnobs[i][0] = &knob (prefix + "frek", "FREKVENS", cold, {});
        filterKnobs[i][1] = &knob (prefix + "res", "RESONANS", cold, {});
        filterKnobs[i][2] = &knob (prefix + "env", "ENV 2", cold, {});
        filterKnobs[i][3] = &knob (prefix + "key", "TANGENT", cold, {});
    }
    // One routing choice covers both filters; resized places it in the lower left corner of the
    // second filter card.
    routing = &combo ("rutt", sprak::tr ("SERIE: filter 1 sen 2. PARALLELL: båda på samma signal."));

    ampCard = &card ("AMP", {});
    // Every card but the voice card is passed to dice with a short name and its accent colour.
    dice (*chambers[0].card, "a", sodium);
    dice (*chambers[1].card, "b", cold);
    dice (*hubCard, "nav", concrete);
    dice (*noiseCard, "brus", steel);
    dice (*driveCard, "driv", concrete);
    dice (*filterCards[0], "f1", cold);
    dice (*filterCards[1], "f2", cold);
    dice (*ampCard, "amp", sodium);
    ampKnobs[0] = &knob ("amp_a", "ATTACK", sodium, {});
    ampKnobs[1] = &knob ("amp_d", "DECAY", sodium, {});
    ampKnobs[2] = &knob ("amp_s", "SUSTAIN", sodium, {});
    ampKnobs[3] = &knob ("amp_r", "RELEASE", sodium, {});
}

MotorPage::~MotorPage() = default;

void MotorPage::resized()
{
    // Every knob has the same kKnobWidth by kKnobHeight size; only its top-left corner varies.
    const auto knobAt = [] (Knob* k, int x, int y) { k->setBounds (x, y, kKnobWidth, kKnobHeight); };
    // Seven columns 58 px apart, one for each entry of Chamber::row, from x 10 to x 358.
    const int rowX[] = { 10, 68, 126, 184, 242, 300, 358 };
    for (int i = 0; i < 2; ++i)
    {
        // Chamber 0 starts at y 0 and chamber 1 at y 258; each card is 250 tall, leaving an 8 px
        // gap, and everything inside is offset from top, so chamber 1's knob row sits at 258 + 125
        // = 383.
        const int top = 258 * i;
        auto& chamber = chambers[i];
        chamber.card->setBounds (0, top, 430, 250);
        (i == 0 ? waveA : waveB).setBounds (10, top + 30, 190, 88);
        // The table box and the warp combo share the column to the right of the 190 px wave view,
        // table above warp, with the position and warp amount knobs after warp at x 298 and 360.
        chamber.table->setBounds (208, top + 30, 212, 24);
        chamber.warp->setBounds (208, top + 60, 82, 24);
        knobAt (chamber.position, 298, top + 58);
        knobAt (chamber.warpAmount, 360, top + 58);
        for (int k = 0; k < 7; ++k)
            knobAt (chamber.row[k], rowX[k], top + 125);
    }

    hubCard->setBounds (440, 0, 320, 110);
    // The hub's four knobs are spread across its card by placeInColumns, and the noise card's two
    // knobs the same way.
    placeInColumns ({ hubKnobs[0], hubKnobs[1], hubKnobs[2], hubKnobs[3] }, hubCard->getBounds(), 12, 74, 34);
    noiseCard->setBounds (440, 118, 150, 110);
    placeInColumns ({ noiseKnobs[0], noiseKnobs[1] }, noiseCard->getBounds(), 10, 64, 152);
    driveCard->setBounds (598, 118, 162, 110);
    driveType->setBounds (610, 154, 80, 24);
    knobAt (drive, 696, 152);

    voiceCard->setBounds (440, 236, 320, 280);
    voiceMode->setBounds (452, 272, 110, 24);
    // Voice knobs sit in columns 74 px apart: three at y 310, and the last two at y 388, under the
    // first two.
    knobAt (voiceKnobs[0], 460, 310);
    knobAt (voiceKnobs[1], 534, 310);
    knobAt (voiceKnobs[2], 608, 310);
    knobAt (voiceKnobs[3], 460, 388);
    knobAt (voiceKnobs[4], 534, 388);

    // Four knob columns 74 px apart, shared by both filter cards and the amp card so their knobs
    // line up.
    const int filterX[] = { 790, 864, 938, 1012 };
    for (int i = 0; i < 2; ++i)
    {
        auto* filterCard = filterCards[i];
        // Filter 1 sits at y 0 and filter 2 at y 158, each 150 tall; the type combo ends 40 px in
        // from the card's right edge, and the knobs sit 42 px below the card's top.
        filterCard->setBounds (770, 158 * i, 320, 150);
        filterTypes[i]->setBounds (filterCard->getRight() - 146, filterCard->getY() + 6, 106, 22);
        for (int k = 0; k < 4; ++k)
            knobAt (filterKnobs[i][k], filterX[k], filterCard->getY() + 42);
    }
    // Routing is placed relative to filter 2, 12 px in from its left and 30 px above its bottom,
    // which is (782, 278).
    routing->setBounds (filterCards[1]->getX() + 12, filterCards[1]->getBottom() - 30, 110, 22);

    ampCard->setBounds (770, 316, 320, 200);
    // The amp knobs' y of 358 is the card's top of 316 plus the same 42 px offset the filter knobs
    // use.
    for (int k = 0; k < 4; ++k)
        knobAt (ampKnobs[k], filterX[k], 358);

    // placeDice runs only after every card has its final bounds.
    placeDice();
}
