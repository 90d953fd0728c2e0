#include "ui/Controls.h"

#include "PluginProcessor.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

using namespace ArmColours;

namespace
{
constexpr int kTextBand = 26; // caption line and value line under a knob
constexpr int kCaptionLine = 12;
} // namespace

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setDoubleClickReturnValue (false, 0.0);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

void Knob::attach (juce::AudioProcessorValueTreeState& tree,
                   const juce::String& parameterId,
                   const juce::String& newCaption)
{
    attachment.reset();
    caption = newCaption;
    slider.setDoubleClickReturnValue (false, 0.0);
    // The framework's attachment dereferences the parameter without checking it exists.
    if (auto* parameter = tree.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
    repaint();
}

void Knob::paint (juce::Graphics& g)
{
    const int band = std::min (getHeight(), kTextBand);
    const int first = std::min (getHeight(), kCaptionLine);
    g.setColour (muted);
    g.setFont (juce::Font (9.5f, juce::Font::plain));
    g.drawText (sprak::tr (caption), 0, getHeight() - band, getWidth(), first, juce::Justification::centred, true);
    g.setColour (text);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (slider.getTextFromValue (slider.getValue()),
                0,
                getHeight() - band + first,
                getWidth(),
                band - first,
                juce::Justification::centred,
                true);
}

void Knob::resized() { slider.setBounds (0, 0, getWidth(), std::max (getHeight() - kTextBand, 0)); }

MacroKnob::MacroKnob (KvarnelProcessor& p, int macroIndex) : processor (p), index (macroIndex)
{
    addAndMakeVisible (knob);
}

MacroKnob::~MacroKnob() = default;

void MacroKnob::resized() { knob.setBounds (getLocalBounds()); }

ParamToggle::ParamToggle (juce::AudioProcessorValueTreeState& tree,
                          const juce::String& parameterId,
                          const juce::String& caption)
    : juce::TextButton (caption)
{
    setClickingTogglesState (true);
    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, *this);
}

ParamToggle::~ParamToggle() = default;

ParamCombo::ParamCombo() : juce::ComboBox (juce::String()) {}

ParamCombo::~ParamCombo() = default;

void ParamCombo::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    attachment.reset();
    clear (juce::dontSendNotification);
    auto* parameter = tree.getParameter (parameterId);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        addItemList (choice->choices, 1);
    if (parameter != nullptr)
        attachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *this);
}

DiceButton::DiceButton() : juce::Button ("slump"), accent (sodium) {}

DiceButton::~DiceButton() = default;

void DiceButton::clicked() { face = juce::Random::getSystemRandom().nextInt (6) + 1; }

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto s = static_cast<float> (std::max (std::min (getWidth() - 2, getHeight() - 2), 0));
    const auto square = juce::Rectangle<float> (s, s).withCentre (getLocalBounds().reduced (1).toFloat().getCentre());
    const auto corner = 0.22f * s;

    g.setColour (down ? accent : highlighted ? accent.withAlpha (static_cast<juce::uint8> (0x59)) : raised);
    g.fillRoundedRectangle (square, corner);
    g.setColour (highlighted || down ? accent : line2);
    g.drawRoundedRectangle (reducedByHalf (square), corner, 1.0f);

    g.setColour (down ? ground : highlighted ? ArmColours::text : accent);
    const auto d = 0.17f * s;
    const auto pip = [&] (float fx, float fy) {
        g.fillEllipse (square.getX() + fx * s - d / 2.0f, square.getY() + fy * s - d / 2.0f, d, d);
    };
    if (face % 2 == 1)
        pip (0.5f, 0.5f);
    if (face >= 2)
    {
        pip (0.27f, 0.27f);
        pip (0.73f, 0.73f);
    }
    if (face >= 4)
    {
        pip (0.73f, 0.27f);
        pip (0.27f, 0.73f);
    }
    if (face == 6)
    {
        pip (0.27f, 0.5f);
        pip (0.73f, 0.5f);
    }
}

Card::Card (const juce::String& cardTitle, const juce::String& cardSubtitle)
    : title (cardTitle), subtitle (cardSubtitle)
{
    setInterceptsMouseClicks (false, true);
}

Card::~Card() = default;

void Card::paint (juce::Graphics& g) { drawPanel (g, getLocalBounds(), title, subtitle); }

Page::Page (KvarnelProcessor& p) : processor (p) {}

Page::~Page() = default;

Card& Page::card (const juce::String& title, const juce::String& subtitle)
{
    auto& made = *cards.emplace_back (std::make_unique<Card> (title, subtitle));
    addAndMakeVisible (made, 0); // behind every control
    return made;
}

Knob& Page::knob (const juce::String& parameterId,
                  const juce::String& caption,
                  juce::Colour accent,
                  const juce::String& tooltip)
{
    auto& made = *knobs.emplace_back (std::make_unique<Knob>());
    made.attach (processor.apvts, parameterId, caption);
    made.slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    if (tooltip.isNotEmpty())
        made.slider.setTooltip (tooltip);
    addAndMakeVisible (made);
    return made;
}

ParamCombo& Page::combo (const juce::String& parameterId, const juce::String& tooltip)
{
    auto& made = *combos.emplace_back (std::make_unique<ParamCombo>());
    made.attach (processor.apvts, parameterId);
    if (tooltip.isNotEmpty())
        made.setTooltip (tooltip);
    addAndMakeVisible (made);
    return made;
}

ParamToggle& Page::toggle (const juce::String& parameterId, const juce::String& caption, const juce::String& tooltip)
{
    auto& made = *toggles.emplace_back (std::make_unique<ParamToggle> (processor.apvts, parameterId, caption));
    if (tooltip.isNotEmpty())
        made.setTooltip (tooltip);
    addAndMakeVisible (made);
    return made;
}

void Page::dice (Card& forCard, const juce::String& group, juce::Colour accent)
{
    auto button = std::make_unique<DiceButton>();
    button->accent = accent;
    button->setTooltip (sprak::tr ("Slumpa ") + sprak::tr (forCard.title)
                        + sprak::tr (" inom gränser som låter bra. ÅNGRA tar tillbaka."));
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->onClick = [this, group] { processor.randomizeSound (group); };
    forCard.subtitle.clear(); // the dice takes the right end of the header line
    addAndMakeVisible (*button);
    diceList.emplace_back (&forCard, std::move (button));
}

void Page::placeDice()
{
    for (auto& [forCard, button] : diceList)
    {
        button->setBounds (forCard->getRight() - 32, forCard->getY() + 6, 22, 22);
        button->toFront (false);
    }
}

void Page::placeInColumns (
    std::initializer_list<Knob*> row, juce::Rectangle<int> card, int margin, int columnWidth, int y)
{
    int x = card.getX() + margin;
    int remaining = std::max (card.getWidth() - 2 * margin, 0);
    for (auto* knob : row)
    {
        const int column = std::min (remaining, columnWidth);
        knob->setBounds (x + (column - kKnobWidth) / 2, y, kKnobWidth, kKnobHeight);
        x += column;
        remaining -= column;
    }
}
