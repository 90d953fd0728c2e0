#pragma once

#include "sounds/Favourites.h"
#include "sounds/SoundSearch.h"
#include "sounds/UserSoundListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tb
{
struct ProcessorFace;
}

/** The panel that finds a sound: one list of the factory sounds and the user's own, searched as
    the user types and narrowed by chips. Moving through it auditions each sound; Enter or a
    double-click keeps the one chosen, Escape goes back to the sound the panel opened on, and
    the whole visit is one undo step. F or a click on a row's star marks a favourite. */
class SoundBrowser : public juce::Component,
                     private juce::ListBoxModel,
                     private juce::KeyListener,
                     private juce::Timer
{
public:
    explicit SoundBrowser (tb::ProcessorFace& face);
    /** A browse still open when the editor closes keeps the sound it reached. */
    ~SoundBrowser() override;

    /** Lists the factory sounds and, on a thread of its own, the user folder anew; begins a
        browse; the search field takes the keys. */
    void open();
    /** Ends the browse, keeping the sound auditioned last or going back to the first, and hides
        the panel. */
    void close (bool keep);

    /** Lists the user folder anew, keeping the search and the chips. */
    void refresh();

    /** The entry a list row shows, or nullptr. */
    const tb::SoundEntry* entryAt (int row) const;
    /** Marks or unmarks the sound of a row as a favourite. */
    void toggleFavourite (int row);
    bool isFavourite (const tb::SoundEntry& entry) const { return favourites.contains (entry); }
    /** Whether every user sound is in the list. */
    bool listingFinished() const { return listing == nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent&) override {} // a click on the panel stays on it

    /** Takes the user sounds that have arrived and follows favourites another instance has
        changed; the panel's timer calls it. */
    void timerCallback() override;

    juce::TextEditor searchField;
    juce::TextButton favouritesChip, mineChip, factoryChip;
    juce::OwnedArray<juce::TextButton> categoryChips;
    juce::ComboBox orderBox;
    juce::TextButton refreshButton { "UPPDATERA" }, closeButton;
    juce::ListBox list;

    static constexpr int kTimerMs = 30;
    static constexpr int kRowHeight = 26;

private:
    int getNumRows() override { return static_cast<int> (shown.size()); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    /** Lists what matches the query anew, keeping the chosen sound chosen when it still shows. */
    void search();
    /** Makes the sound of a row current for listening. */
    void audition (int row);
    /** Keeps the chosen sound, or the first row's when none is chosen, and closes. */
    void keepChosen();
    void chipClicked (juce::TextButton& chip);

    tb::ProcessorFace& face;
    tb::Favourites favourites;
    std::vector<tb::SoundEntry> entries; // the factory sounds, then the user's as they arrive
    std::vector<int> shown;              // into entries, in the list's order
    tb::SoundQuery query;
    std::unique_ptr<tb::UserSoundListing> listing;
    juce::Component::SafePointer<juce::Component> keysBefore; // had the keys when the panel opened
    int auditioned = -1; // into entries
    bool choosingQuietly = false;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundBrowser)
};
