#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace tb
{
class MidiLearn;
struct ProcessorFace;
} // namespace tb

/** A caption or title in the source language (Swedish), from a UTF-8 literal; it is translated
    where it is drawn. */
inline juce::String swedish (const char* utf8) { return juce::String::fromUTF8 (utf8); }

/** The slider of every knob and slot amount, bound to one parameter: a drag that keeps its
    feel at every window scale (Shift or Ctrl for a tenth of the speed), the wheel and the keys
    (arrows, Shift for fine steps, Home/End, Enter to type), and a menu to type a value, reset
    it or bind a MIDI controller. Every change is one host gesture. */
class ParamSlider : public juce::Slider
{
public:
    ParamSlider();
    ~ParamSlider() override;

    /** Binds the menu and the typed values to a parameter, and MIDI learn to the learnt
        controllers, when given. */
    void bind (juce::RangedAudioParameter* parameter, tb::MidiLearn* learn);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void resized() override;
    juce::String getTooltip() override;

    enum MenuItem
    {
        typeValueItem = 1,
        resetItem,
        learnMidiItem,
        forgetMidiItem
    };

    /** The right-click menu as it stands now. */
    juce::PopupMenu buildMenu();
    /** Does what a menu item says. */
    void menuItemChosen (int item);

    /** Opens the value entry over the slider, holding the value's text. */
    void showValueEntry();
    /** Sets the value a typed text names as one gesture and closes the entry; text that names
        no value changes nothing, stays open and says so. Returns whether it named a value. */
    bool applyTypedText (const juce::String& text);
    bool isValueEntryOpen() const { return valueEntry.isVisible(); }

    /** Moves by a share of the range as one gesture; a stepped range moves at least one step. */
    void nudge (double proportion);
    /** Sets a value as one gesture. */
    void setAsGesture (double value);

    /** A full drag across the range takes this many pixels of the window as the user sees it. */
    static constexpr double kPixelsPerRange = 250.0;
    /** Shift or Ctrl: drags, wheel and arrows at a tenth of their speed. */
    static constexpr double kFine = 0.1;

    juce::TextEditor valueEntry;
    bool entryRejected = false; // the entry shows that its text named no value

private:
    void closeValueEntry();
    int parameterIndex() const;

    juce::RangedAudioParameter* parameter = nullptr;
    tb::MidiLearn* midiLearn = nullptr;
    std::unique_ptr<juce::Slider::ScopedDragNotification> drag;
    double dragProportion = 0.0;
    juce::Point<float> lastDragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

/** A rotary knob bound to one parameter, with its caption and value text beneath. */
class Knob : public juce::Component
{
public:
    Knob();
    ~Knob() override;

    /** Binds the knob to a parameter (again, if it was bound before). A missing id leaves the
        knob unbound and without double-click reset. */
    void attach (tb::ProcessorFace& face, const juce::String& parameterId, const juce::String& caption);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ParamSlider slider;
    juce::String caption; // source language, translated when painted

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** One knob of the macro strip: macro index 0..7, bound to "makro1" … "makro8". */
class MacroKnob : public juce::Component
{
public:
    explicit MacroKnob (int index);
    ~MacroKnob() override;

    void resized() override;

    const int index;
    Knob knob;
};

/** An on/off text button bound to a boolean parameter; lit amber when on. */
class ParamToggle : public juce::TextButton
{
public:
    ParamToggle (juce::AudioProcessorValueTreeState& tree,
                 const juce::String& parameterId,
                 const juce::String& caption);
    ~ParamToggle() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

/** A choice box bound to a choice parameter, listing its choices as items 1 … N. Items a
    box adds after them (ids above kFirstAction) are actions rather than values. */
class ParamCombo : public juce::ComboBox
{
public:
    ParamCombo();
    ~ParamCombo() override;

    static constexpr int kFirstAction = 1000;

    /** Binds the box (again, without duplicating items). */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    /** Shows text in place of the parameter's choice (the box then selects none of its items);
        an empty text shows the choice again. */
    void showInstead (const juce::String& words);

protected:
    /** The user chose choice index: by default the parameter takes it, as one gesture. */
    virtual void choose (int index);
    /** The user chose an action's item; the box then shows what it showed before. */
    virtual void act (int itemId);
    /** Shows what the box is to show: the text given in its place, or the parameter's choice. */
    void showCurrent();

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::String shownInstead;
};

/** The die that re-rolls one card's section of the sound; every click shows a fresh face. */
class DiceButton : public juce::Button
{
public:
    DiceButton();
    ~DiceButton() override;

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour accent;
    int face = 5;
};

/** A passive panel grouping controls under a title; it never takes the mouse. */
class Card : public juce::Component
{
public:
    Card (const juce::String& title, const juce::String& subtitle);
    ~Card() override;

    void paint (juce::Graphics& g) override;

    juce::String title, subtitle; // source language
};

/** The base of the three sound pages: owns every control it creates, each bound by parameter
    id, so a page is written as a list of factory calls. */
class Page : public juce::Component
{
public:
    explicit Page (tb::ProcessorFace& face);
    ~Page() override;

    Card& card (const juce::String& title, const juce::String& subtitle);
    Knob& knob (const juce::String& parameterId,
                const juce::String& caption,
                juce::Colour accent,
                const juce::String& tooltip);
    ParamCombo& combo (const juce::String& parameterId, const juce::String& tooltip);
    /** A box of a kind of its own, already bound. */
    ParamCombo& combo (std::unique_ptr<ParamCombo> box, const juce::String& tooltip);
    ParamToggle& toggle (const juce::String& parameterId, const juce::String& caption, const juce::String& tooltip);
    /** The card's dice: randomises the group and takes over the right end of its header line. */
    void dice (Card& card, const juce::String& group, juce::Colour accent);

    /** Puts every dice in its card's top right corner, in front; call after laying out cards. */
    void placeDice();

    /** Lays knobs out left to right inside a card: columns of at most columnWidth from what is
        left after the margins, each knob centred in its column at height y. */
    static void
    placeInColumns (std::initializer_list<Knob*> row, juce::Rectangle<int> card, int margin, int columnWidth, int y);

    static constexpr int kKnobWidth = 58;
    static constexpr int kKnobHeight = 62;

    std::vector<std::pair<Card*, std::unique_ptr<DiceButton>>> diceList;
    tb::ProcessorFace& face;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<ParamCombo>> combos;
    std::vector<std::unique_ptr<ParamToggle>> toggles;
    std::vector<std::unique_ptr<Card>> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
