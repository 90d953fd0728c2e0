/*
 * Provides controls bound to the plug-in's parameters, and the pages that own them. ParamSlider
 * replaces the rotary drag with a speed based on screen pixels, adds wheel and key nudges, and
 * offers a right-click menu for typing a value, resetting, and MIDI learn. Each change is wrapped
 * in a host gesture. Knob puts a ParamSlider over a caption and value line, and ParamCombo maps
 * choice parameters and extra action items onto combo IDs. Page creates, owns and adds cards,
 * knobs, combos, toggles and dice. placeDice must run after the cards get their bounds.
 */
#include "ui/Controls.h"

#include "ParameterText.h"
#include "ProcessorFace.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

using namespace ArmColours;

namespace
{
// The first 12 pixels of the band hold the caption, and the remaining 14 hold the value.
constexpr int kTextBand = 26; // caption line and value line under a knob
constexpr int kCaptionLine = 12;
} // namespace

ParamSlider::ParamSlider()
{
    // The slider takes keyboard focus so that arrows, Home, End and Return reach keyPressed.
    setWantsKeyboardFocus (true);
    valueEntry.setJustification (juce::Justification::centred);
    valueEntry.setSelectAllWhenFocused (true);
    valueEntry.setColour (juce::TextEditor::backgroundColourId, ArmColours::ground);
    valueEntry.setColour (juce::TextEditor::textColourId, ArmColours::text);
    valueEntry.setColour (juce::TextEditor::outlineColourId, sodium);
    valueEntry.setColour (juce::TextEditor::focusedOutlineColourId, sodium);
    // A rejected entry stays open and shows the message; applyTypedText decides this.
    valueEntry.onReturnKey = [this] { applyTypedText (valueEntry.getText()); };
    valueEntry.onEscapeKey = [this] { closeValueEntry(); };
    // Losing focus hides the entry without applying what was typed.
    valueEntry.onFocusLost = [this] { valueEntry.setVisible (false); };
    // The first edit after a rejection restores the normal text colour.
    valueEntry.onTextChange = [this] {
        if (entryRejected)
        {
            entryRejected = false;
            valueEntry.applyColourToAllText (ArmColours::text);
        }
    };
    addChildComponent (valueEntry);
}

ParamSlider::~ParamSlider() = default;

void ParamSlider::bind (juce::RangedAudioParameter* boundParameter, tb::MidiLearn* learn)
{
    parameter = boundParameter;
    midiLearn = learn;
}

int ParamSlider::parameterIndex() const { return parameter != nullptr ? parameter->getParameterIndex() : -1; }

void ParamSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // The menu answers later, so the SafePointer drops the choice if the slider has been
        // deleted by then.
        juce::Component::SafePointer<ParamSlider> safeThis (this);
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int item) {
            if (safeThis != nullptr)
                safeThis->menuItemChosen (item);
        });
        return;
    }
    // The second click of a double-click resets, as does an Alt-click; neither starts a drag.
    if (! isRotary() || ! isEnabled() || e.getNumberOfClicks() > 1 || e.mods.isAltDown())
    {
        juce::Slider::mouseDown (e);
        return;
    }
    // Holding the notification for the whole drag keeps one begin and end gesture around it.
    // mouseUp releases it.
    drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
    dragProportion = valueToProportionOfLength (getValue());
    lastDragPosition = e.position;
}

void ParamSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (drag == nullptr)
    {
        // A right-button drag is ignored. Other drags on non-rotary sliders or double-clicks go to
        // JUCE.
        if (! e.mods.isPopupMenu())
            juce::Slider::mouseDrag (e);
        return;
    }
    // In pixels as seen on screen, so that a knob feels the same at every window scale; each
    // move counts from the last, so that pressing Shift mid-drag changes only the speed.
    const auto moved = (e.position - lastDragPosition) * designScale (*this);
    lastDragPosition = e.position;
    const bool fine = e.mods.isShiftDown() || e.mods.isCtrlDown();
    // Moving right or up raises the value, and kPixelsPerRange screen pixels cover the full range.
    // Shift or Ctrl scales the move by kFine. The result is clamped to 0..1.
    dragProportion = juce::jlimit (
        0.0, 1.0, dragProportion + (moved.x - moved.y) / kPixelsPerRange * (fine ? kFine : 1.0));
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void ParamSlider::mouseUp (const juce::MouseEvent& e)
{
    if (drag == nullptr)
    {
        juce::Slider::mouseUp (e);
        return;
    }
    // Releasing the notification ends the drag's gesture.
    drag.reset();
}

void ParamSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel is ignored while a button is held, so it cannot fight a drag.
    if (! isEnabled() || e.mods.isAnyMouseButtonDown())
        return;
    // The larger axis wins, and the horizontal delta is negated. A reversed device is flipped so
    // both directions match. One unit of delta moves a quarter of the range.
    const float delta = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                        * (wheel.isReversed ? -1.0f : 1.0f);
    if (delta != 0.0f)
        nudge (0.25 * delta * (e.mods.isShiftDown() || e.mods.isCtrlDown() ? kFine : 1.0));
}

bool ParamSlider::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Each key press moves 2% of the range, or 0.2% with Shift or Ctrl, so 50 plain presses cross
    // the whole range.
    const double step = key.getModifiers().isShiftDown() || key.getModifiers().isCtrlDown() ? 0.002 : 0.02;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        nudge (step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        nudge (-step);
    else if (code == juce::KeyPress::homeKey)
        setAsGesture (getMinimum());
    else if (code == juce::KeyPress::endKey)
        setAsGesture (getMaximum());
    else if (code == juce::KeyPress::returnKey)
        showValueEntry();
    else
        return false;
    return true;
}

void ParamSlider::focusGained (FocusChangeType cause)
{
    // A window getting the keys back (after the menu that opened the entry closes) hands them to
    // the control that had them before: the entry is where they belong while it is open.
    if (valueEntry.isVisible())
        valueEntry.grabKeyboardFocus();
    juce::Slider::focusGained (cause);
}

void ParamSlider::nudge (double proportion)
{
    const double current = getValue();
    // Take a range of 0..10 with an interval of 1 and a current value of 5. A 0.02 nudge gives
    // 5.2, which the slider would round back to 5. So the target becomes 6 instead, one full
    // interval in the nudge's direction.
    const double moved = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + proportion);
    double target = proportionOfLengthToValue (moved);
    const double interval = getInterval();
    if (interval > 0.0 && std::abs (target - current) < interval)
        target = current + (proportion > 0.0 ? interval : -interval);
    // A forced step can overshoot the range, so the result is clamped.
    setAsGesture (juce::jlimit (getMinimum(), getMaximum(), target));
}

void ParamSlider::setAsGesture (double value)
{
    // Each key, wheel or reset change is sent to the host as its own one-step gesture.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (value, juce::sendNotificationSync);
}

void ParamSlider::resized()
{
    juce::Slider::resized();
    // The entry is at most 22 pixels high and centred vertically on the slider.
    const int height = std::min (getHeight(), 22);
    valueEntry.setBounds (0, (getHeight() - height) / 2, getWidth(), height);
}

juce::String ParamSlider::getTooltip()
{
    auto tip = juce::Slider::getTooltip();
    if (midiLearn == nullptr)
        return tip;
    // The index check keeps an unbound slider (index -1) from matching a learning value of -1.
    const auto note = midiLearn->learning() == parameterIndex() && parameterIndex() >= 0
                          ? sprak::tr ("Väntar på MIDI…")
                      : midiLearn->controllerFor (parameterIndex()) >= 0
                          ? "MIDI CC " + juce::String (midiLearn->controllerFor (parameterIndex()))
                          : juce::String();
    return tip.isEmpty() ? note : note.isEmpty() ? tip : tip + "\n" + note;
}

juce::PopupMenu ParamSlider::buildMenu()
{
    juce::PopupMenu menu;
    // These items are greyed out while no parameter is bound.
    menu.addItem (typeValueItem, sprak::tr ("Skriv värde…"), parameter != nullptr);
    menu.addItem (resetItem, sprak::tr ("Återställ"), parameter != nullptr);
    if (midiLearn != nullptr && parameterIndex() >= 0)
    {
        menu.addSeparator();
        const bool waiting = midiLearn->learning() == parameterIndex();
        // While this slider is waiting, the item is ticked, and choosing it again passes -1 to
        // learn, which ends the wait.
        menu.addItem (learnMidiItem, waiting ? sprak::tr ("Väntar på MIDI…") : sprak::tr ("Lär MIDI"), true, waiting);
        if (const int controller = midiLearn->controllerFor (parameterIndex()); controller >= 0)
            menu.addItem (forgetMidiItem, sprak::tr ("Glöm MIDI") + " (CC " + juce::String (controller) + ")");
    }
    return menu;
}

void ParamSlider::menuItemChosen (int item)
{
    if (parameter == nullptr)
        return;
    if (item == typeValueItem)
        showValueEntry();
    else if (item == resetItem)
        setAsGesture (parameter->convertFrom0to1 (parameter->getDefaultValue()));
    else if (item == learnMidiItem && midiLearn != nullptr)
        midiLearn->learn (midiLearn->learning() == parameterIndex() ? -1 : parameterIndex());
    else if (item == forgetMidiItem && midiLearn != nullptr)
        midiLearn->forget (parameterIndex());
}

void ParamSlider::showValueEntry()
{
    if (parameter == nullptr)
        return;
    entryRejected = false;
    // Small enough that a knob's widest value text fits its width.
    valueEntry.setFont (readableFont (*this, 12.0f, juce::Font::bold));
    valueEntry.setIndents (2, 0);
    valueEntry.setText (getTextFromValue (getValue()), juce::dontSendNotification);
    valueEntry.applyColourToAllText (ArmColours::text);
    // The entry is positioned before it becomes visible.
    resized();
    valueEntry.setVisible (true);
    valueEntry.toFront (false);
    if (isShowing())
        valueEntry.grabKeyboardFocus();
    // Everything is selected so the first key typed replaces the shown value.
    valueEntry.selectAll();
}

bool ParamSlider::applyTypedText (const juce::String& typed)
{
    if (parameter == nullptr)
        return false;
    juce::StringArray translated;
    // The choice names are passed as they appear on screen in the current language.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        for (const auto& name : choice->choices)
            translated.add (sprak::tr (name));
    const auto value = tb::valueFromText (*parameter, typed, translated);
    if (! value.has_value())
    {
        // Says so where the text was; typing anew replaces the message.
        valueEntry.setText (sprak::tr ("ogiltigt"), juce::dontSendNotification);
        valueEntry.applyColourToAllText (ArmColours::concrete);
        valueEntry.selectAll();
        entryRejected = true;
        return false;
    }
    // Set through the parameter so that the value kept is the one typed (or the next one up
    // where the range cannot keep it): a typed 1 s shows "1.00 s".
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (tb::normalisedForTyped (*parameter, *value));
    parameter->endChangeGesture();
    closeValueEntry();
    return true;
}

void ParamSlider::closeValueEntry()
{
    // Focus goes back to the slider only if the entry had it, so closing does not steal focus from
    // elsewhere.
    const bool hadFocus = valueEntry.hasKeyboardFocus (true);
    valueEntry.setVisible (false);
    entryRejected = false;
    if (hadFocus && isShowing())
        grabKeyboardFocus();
}

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The sweep is 1.5π, or 270°, from 1.25π to 2.75π, symmetric about straight up. The final true
    // stops the drag at the ends.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setDoubleClickReturnValue (false, 0.0);
    // A value change repaints the whole knob, because the value text is drawn by Knob, not the
    // slider.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

void Knob::attach (tb::ProcessorFace& face, const juce::String& parameterId, const juce::String& newCaption)
{
    auto& tree = face.parameters;
    // The old attachment is dropped before the new one is made.
    attachment.reset();
    caption = newCaption;
    // Double-click reset is turned off first, so a missing parameter leaves no reset behind.
    slider.setDoubleClickReturnValue (false, 0.0);
    // The framework's attachment dereferences the parameter without checking it exists.
    if (auto* parameter = tree.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        slider.bind (parameter, &face.midiLearn);
    }
    repaint();
}

void Knob::paint (juce::Graphics& g)
{
    // On a short knob the band shrinks. With a height of 20, the band is 20 and the caption line
    // is 12.
    const int band = std::min (getHeight(), kTextBand);
    const int first = std::min (getHeight(), kCaptionLine);
    g.setColour (muted);
    g.setFont (readableFont (*this, 9.5f));
    g.drawFittedText (sprak::tr (caption), 0, getHeight() - band, getWidth(), first, juce::Justification::centred, 1, 0.6f);
    g.setColour (text);
    g.setFont (readableFont (*this, 11.0f, juce::Font::bold));
    g.drawFittedText (slider.getTextFromValue (slider.getValue()),
                      0,
                      getHeight() - band + first,
                      getWidth(),
                      band - first,
                      juce::Justification::centred,
                      1,
                      0.6f);
}

// The slider gets what lies above the text band, or zero height if the knob is shorter than the
// band.
void Knob::resized() { slider.setBounds (0, 0, getWidth(), std::max (getHeight() - kTextBand, 0)); }

MacroKnob::MacroKnob (int macroIndex) : index (macroIndex)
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
    // A missing parameter leaves the button unattached.
    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, *this);
}

ParamToggle::~ParamToggle() = default;

ParamCombo::ParamCombo() : juce::ComboBox (juce::String())
{
    // The item for choice i has ID i + 1, and ID 0 means nothing is selected. For an action ID,
    // showCurrent runs first so the action item does not stay shown as selected, then act runs.
    onChange = [this] {
        const int id = getSelectedId();
        if (id >= kFirstAction)
        {
            showCurrent();
            act (id);
        }
        else if (id > 0)
        {
            choose (id - 1);
        }
    };
}

ParamCombo::~ParamCombo() = default;

void ParamCombo::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    attachment.reset();
    // No notification is sent, so clearing does not fire onChange and change the parameter.
    clear (juce::dontSendNotification);
    parameter = tree.getParameter (parameterId);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        addItemList (choice->choices, 1);
    if (parameter != nullptr)
    {
        // Every parameter change redraws the shown choice. sendInitialUpdate shows the current
        // value at once.
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { showCurrent(); });
        attachment->sendInitialUpdate();
    }
}

void ParamCombo::showInstead (const juce::String& words)
{
    // A non-empty text replaces the shown choice, and an empty one brings the choice back.
    shownInstead = words;
    showCurrent();
}

void ParamCombo::choose (int index)
{
    // The attachment takes the real value, which here is the choice index.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (index));
}

// This does nothing here.
void ParamCombo::act (int) {}

void ParamCombo::showCurrent()
{
    if (shownInstead.isNotEmpty())
        setText (shownInstead, juce::dontSendNotification);
    else if (parameter != nullptr)
        setSelectedId (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) + 1, juce::dontSendNotification);
}

DiceButton::DiceButton() : juce::Button ("slump"), accent (sodium) {}

DiceButton::~DiceButton() = default;

// The face is 1 to 6, and only paintButton reads it.
void DiceButton::clicked() { face = juce::Random::getSystemRandom().nextInt (6) + 1; }

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The side is the smaller of width and height, less 2, and never negative.
    const auto s = static_cast<float> (std::max (std::min (getWidth() - 2, getHeight() - 2), 0));
    if (s <= 0.0f)
        return;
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
    // An odd face gets the centre pip. Faces of 2 and up add one diagonal, 4 and up add the other,
    // and 6 adds the middle row. Face 5 is the centre plus four corners.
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
    // The card itself lets clicks pass through, but its children can still take them.
    setInterceptsMouseClicks (false, true);
}

Card::~Card() = default;

void Card::paint (juce::Graphics& g) { drawPanel (g, *this, getLocalBounds(), title, subtitle); }

Page::Page (tb::ProcessorFace& p) : face { p } {}

Page::~Page() = default;

Card& Page::card (const juce::String& title, const juce::String& subtitle)
{
    // The page owns each control through a unique_ptr, so the reference stays valid as the vector
    // grows.
    auto& made = *cards.emplace_back (std::make_unique<Card> (title, subtitle));
    // Index 0 places the card behind every control added so far.
    addAndMakeVisible (made, 0); // behind every control
    return made;
}

Knob& Page::knob (const juce::String& parameterId,
                  const juce::String& caption,
                  juce::Colour accent,
                  const juce::String& tooltip)
{
    auto& made = *knobs.emplace_back (std::make_unique<Knob>());
    made.attach (face, parameterId, caption);
    made.slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    if (tooltip.isNotEmpty())
        made.slider.setTooltip (tooltip);
    addAndMakeVisible (made);
    return made;
}

ParamCombo& Page::combo (const juce::String& parameterId, const juce::String& tooltip)
{
    auto box = std::make_unique<ParamCombo>();
    box->attach (face.parameters, parameterId);
    return combo (std::move (box), tooltip);
}

ParamCombo& Page::combo (std::unique_ptr<ParamCombo> box, const juce::String& tooltip)
{
    auto& made = *combos.emplace_back (std::move (box));
    if (tooltip.isNotEmpty())
        made.setTooltip (tooltip);
    addAndMakeVisible (made);
    return made;
}

ParamToggle& Page::toggle (const juce::String& parameterId, const juce::String& caption, const juce::String& tooltip)
{
    auto& made = *toggles.emplace_back (std::make_unique<ParamToggle> (face.parameters, parameterId, caption));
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
    // The handler captures this, so the button must not outlive the page; the page's own list
    // keeps them together.
    button->onClick = [this, group] { face.sound.randomize (group); };
    forCard.subtitle.clear(); // the dice takes the right end of the header line
    addAndMakeVisible (*button);
    // Each dice button is tied to its card, and placeDice reads that card's current bounds.
    diceList.emplace_back (&forCard, std::move (button));
}

void Page::placeDice()
{
    for (auto& [forCard, button] : diceList)
    {
        // The button is 22 pixels square, 10 pixels inside the card's right edge and 6 from its
        // top.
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
        // Each knob is centred in its column, and columns shrink once the card runs out of width.
        // With a card width of 300, a margin of 10 and a column width of 70, four full columns
        // fit. A fifth gets width 0, and its knob sits half a knob width to the left of x.
        const int column = std::min (remaining, columnWidth);
        knob->setBounds (x + (column - kKnobWidth) / 2, y, kKnobWidth, kKnobHeight);
        x += column;
        remaining -= column;
    }
}
