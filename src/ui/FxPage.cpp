/*
 * Builds the effects page with the Page factory calls: four cards for chorus, delay, reverb and
 * master, each knob, box and toggle bound by its parameter id, and a dice on each of the first
 * three cards. resized lays the cards out side by side in fixed page coordinates and leaves an
 * area below them where paint draws the translated help text. placeDice runs at the end of resized
 * because it reads the cards' bounds.
 */
#include "ui/FxPage.h"

#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

using namespace ArmColours;

FxPage::FxPage (tb::ProcessorFace& p) : Page (p)
{
    chorusCard = &card ("CHORUS", {});
    chorusKnobs[0] = &knob ("ch_hast", "FART", cold, {});
    chorusKnobs[1] = &knob ("ch_djup", "DJUP", cold, {});
    chorusKnobs[2] = &knob ("ch_mix", "MIX", cold, {});

    delayCard = &card ("DELAY", {});
    delayTime = &combo ("dl_tid", {});
    delayKnobs[0] = &knob ("dl_aterk", swedish ("ÅTERKOPPLING"), sodium, {});
    delayKnobs[1] = &knob ("dl_ton", "TON", sodium, {});
    delayKnobs[2] = &knob ("dl_mix", "MIX", sodium, {});
    pingPong = &toggle ("dl_pingpong", "PING-PONG", {});

    reverbCard = &card ("REVERB", {});
    reverbKnobs[0] = &knob ("rv_storlek", "STORLEK", concrete, {});
    reverbKnobs[1] = &knob ("rv_damp", swedish ("DÄMPNING"), concrete, {});
    reverbKnobs[2] = &knob ("rv_mix", "MIX", concrete, {});

    // The master card gets no dice; its subtitle, like every caption here, is passed in the source
    // language and translated where it is drawn.
    masterCard = &card ("MASTER", swedish ("golvgaranti: limiter vid −0,3 dBFS"));
    // Each group name chooses which section of the sound that card's die re-rolls.
    dice (*chorusCard, "chorus", cold);
    dice (*delayCard, "delay", sodium);
    dice (*reverbCard, "reverb", concrete);
    masterKnobs[0] = &knob ("bredd", "BREDD", steel, {});
    masterKnobs[1] = &knob ("master", "MASTER", steel, {});
}

FxPage::~FxPage() = default;

juce::String FxPage::helpText()
{
    // The text is translated anew on every call, so each paint shows it in the language current at
    // that moment.
    return sprak::tr ("Effekterna går också att styra med sladdar: välj CHORUS, DELAY eller REVERB som mål, med en "
                      "makro, STEGVERKET, modhjulet eller en LFO som inte startar om som källa.\n\nAllt under "
                      "–0,3 dBFS släpps igenom orört. Toppar över det tas av limitern, så KVARNEL klipper aldrig i "
                      "Bitwig.");
}

void FxPage::paint (juce::Graphics& g)
{
    g.setColour (muted);
    g.setFont (readableFont (*this, 12.5f));
    // The width loses 12 px on each side and is clamped at zero, as is the height, so an unset or
    // narrow helpArea never gives a negative size; the text is held to at most kHelpLines (6)
    // lines.
    g.drawFittedText (helpText(),
                      helpArea.getX() + 12,
                      helpArea.getY(),
                      std::max (helpArea.getWidth() - 24, 0),
                      std::max (helpArea.getHeight(), 0),
                      juce::Justification::topLeft,
                      kHelpLines,
                      0.0f);
}

void FxPage::resized()
{
    // The cards are 266 px wide with 8 px gaps (x 0, 274, 548, 822); the master card is 268 wide,
    // so the row ends at 1090, the same width helpArea spans.
    constexpr int kMargin = 12, kColumn = 80;
    chorusCard->setBounds (0, 0, 266, 160);
    placeInColumns ({ chorusKnobs[0], chorusKnobs[1], chorusKnobs[2] }, chorusCard->getBounds(), kMargin, kColumn, 52);

    delayCard->setBounds (274, 0, 266, 160);
    delayTime->setBounds (delayCard->getX() + 12, delayCard->getY() + 34, 80, 22);
    pingPong->setBounds (delayCard->getX() + 98, delayCard->getY() + 34, 90, 22);
    // The delay knobs sit at y 72 rather than 52, leaving room for the time box and the ping-pong
    // toggle placed above them at y 34.
    placeInColumns ({ delayKnobs[0], delayKnobs[1], delayKnobs[2] }, delayCard->getBounds(), kMargin, kColumn, 72);

    reverbCard->setBounds (548, 0, 266, 160);
    placeInColumns ({ reverbKnobs[0], reverbKnobs[1], reverbKnobs[2] }, reverbCard->getBounds(), kMargin, kColumn, 52);

    masterCard->setBounds (822, 0, 268, 160);
    placeInColumns ({ masterKnobs[0], masterKnobs[1] }, masterCard->getBounds(), kMargin, kColumn, 52);

    helpArea = { 0, 176, 1090, 300 };
    // Must follow the card layout above, since each die takes its place from its card's bounds.
    placeDice();
}
