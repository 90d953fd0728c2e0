/*
 * Browses factory and user sounds, auditioning each selected row through face.sound between
 * beginBrowse in open and endBrowse in close, which either keeps the auditioned sound or returns
 * to the one from before. entries holds the factory entries first, so their positions equal
 * catalogue indices, and after them the user sounds as the background listing delivers them to the
 * timer. shown holds positions in entries, chosen and ordered by tb::searchSounds for query; every
 * filter control edits query and then calls search. search keeps the selection on the same entry
 * across refilters, and choosingQuietly stops those reselections from auditioning again.
 */
#include "ui/SoundBrowser.h"

#include "ProcessorFace.h"
#include "UserSettings.h"
#include "sounds/Presets.h"
#include "sounds/UserSounds.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"
#include "ui/Readable.h"

#include <algorithm>

using namespace ArmColours;

namespace
{
/** The factory sounds' entries, folded once per process: the catalogue never changes. */
const std::vector<tb::SoundEntry>& factorySounds()
{
    // A function-local static is built on the first call, and every open then copies the same
    // vector.
    static const auto entries = tb::factoryEntries();
    return entries;
}

// Columns of a row, in design pixels.
constexpr int kStarWidth = 30;
// Row columns from left to right: star 0–30, name 34–334, category 340–480, EGEN mark 486–546, and
// macro names from 552 to 8 px before the row's end.
constexpr int kNameX = 34, kNameWidth = 300;
constexpr int kCategoryX = 340, kCategoryWidth = 140;
constexpr int kMineX = 486, kMineWidth = 60;
constexpr int kMacrosX = 552;
// At most this many macro names are listed on a row.
constexpr int kMacrosShown = 4;

/** A five-pointed star, filled or outlined. */
void drawStar (juce::Graphics& g, juce::Rectangle<float> area, bool filled)
{
    juce::Path star;
    const auto centre = area.getCentre();
    // The outer radius is 0.42 of the area's smaller side and the inner radius 0.45 of that, so a
    // 30 by 30 area gives 12.6 and about 5.7 px.
    const float outer = std::min (area.getWidth(), area.getHeight()) * 0.42f;
    star.addStar (centre, 5, outer * 0.45f, outer);
    if (filled)
    {
        g.setColour (sodium);
        g.fillPath (star);
    }
    else
    {
        g.setColour (muted.withAlpha (0.7f));
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }
}

void styleChip (juce::TextButton& chip)
{
    // Each chip flips its toggle state on click, and the on state gets the sodium fill with
    // ground-coloured text.
    chip.setClickingTogglesState (true);
    chip.setColour (juce::TextButton::buttonOnColourId, sodium);
    chip.setColour (juce::TextButton::textColourOnId, ground);
}
} // namespace

SoundBrowser::SoundBrowser (tb::ProcessorFace& f)
    : favouritesChip ("FAVORITER"), mineChip ("EGNA"), factoryChip ("FABRIK"), face (f),
      favourites (tb::userSettingsFile())
{
    // The panel itself never takes the keys; as a focus container it keeps Tab moving among its
    // own controls.
    setWantsKeyboardFocus (false);
    setOpaque (true); // the page under the panel is never painted while it is open
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    searchField.setTextToShowWhenEmpty (sprak::tr ("Sök på namn, kategori eller makro"), muted);
    searchField.setFont (juce::Font (15.0f));
    searchField.setSelectAllWhenFocused (true);
    // The field leaves Escape and Return unconsumed, so the key listener and the panel's
    // keyPressed can act on them.
    searchField.setEscapeAndReturnKeysConsumed (false);
    searchField.onTextChange = [this] {
        query.text = searchField.getText();
        search();
        // The rows that fit the new text best are at the top.
        list.scrollToEnsureRowIsOnscreen (0);
    };
    // The panel hears the field's keys, and the list's keys, through keyPressed (key, origin).
    searchField.addKeyListener (this);
    addAndMakeVisible (searchField);

    for (auto* chip : { &favouritesChip, &mineChip, &factoryChip })
    {
        styleChip (*chip);
        chip->onClick = [this, chip] { chipClicked (*chip); };
        addAndMakeVisible (chip);
    }
    favouritesChip.setTooltip (sprak::tr ("Bara dina favoriter (F eller stjärnan på en rad)"));
    mineChip.setTooltip (sprak::tr ("Bara dina egna ljud"));
    factoryChip.setTooltip (sprak::tr ("Bara fabriksljuden"));
    for (const auto& category : tb::presetCategories())
    {
        auto* chip = categoryChips.add (new juce::TextButton (category));
        // The category is also kept as a property, and chipClicked reads that rather than the
        // button text.
        chip->getProperties().set ("kategori", category);
        styleChip (*chip);
        chip->onClick = [this, chip] { chipClicked (*chip); };
        addAndMakeVisible (chip);
    }

    orderBox.addItemList ({ "KATALOG", "NAMN", "KATEGORI" }, 1);
    orderBox.setSelectedId (1, juce::dontSendNotification);
    orderBox.setTooltip (sprak::tr ("Ordningen bland lika goda träffar"));
    orderBox.onChange = [this] {
        const tb::SoundOrder orders[] = { tb::SoundOrder::catalogue, tb::SoundOrder::name, tb::SoundOrder::category };
        // Ids 1 to 3 map to the three orders; the clamp sends id 0, meaning nothing selected, to
        // catalogue order.
        query.order = orders[std::clamp (orderBox.getSelectedId() - 1, 0, 2)];
        search();
    };
    addAndMakeVisible (orderBox);

    refreshButton.setTooltip (sprak::tr ("Läser dina egna ljud på nytt (F5)"));
    refreshButton.onClick = [this] { refresh(); };
    closeButton.setButtonText (juce::String::fromUTF8 ("STÄNG"));
    closeButton.setTooltip (sprak::tr ("Behåller ljudet och stänger (Enter); Esc går tillbaka till ljudet du hade"));
    closeButton.onClick = [this] { close (true); };
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (closeButton);

    // The panel is the list's model, so it paints the rows and hears their clicks and selection
    // changes.
    list.setModel (this);
    list.setRowHeight (kRowHeight);
    list.setColour (juce::ListBox::backgroundColourId, ground);
    list.setColour (juce::ListBox::outlineColourId, line);
    list.setOutlineThickness (1);
    list.addKeyListener (this);
    addAndMakeVisible (list);

    // Tab goes from the search to the list, then to the chips and the panel's buttons.
    int order = 1;
    for (juce::Component* control : std::initializer_list<juce::Component*> { &searchField, &list, &favouritesChip, &mineChip, &factoryChip })
        control->setExplicitFocusOrder (order++);
    for (auto* chip : categoryChips)
        chip->setExplicitFocusOrder (order++);
    for (juce::Component* control : std::initializer_list<juce::Component*> { &orderBox, &refreshButton, &closeButton })
        control->setExplicitFocusOrder (order++);
}

SoundBrowser::~SoundBrowser()
{
    // If the panel is destroyed while open, the browse still ends, keeping the sound being
    // auditioned.
    if (isVisible())
        face.sound.endBrowse (true);
    searchField.removeKeyListener (this);
    list.removeKeyListener (this);
    // Unsetting the model stops the list from calling back into the panel while it is being
    // destroyed.
    list.setModel (nullptr);
}

void SoundBrowser::open()
{
    // Opening an already open panel only puts the keys back in the search field.
    if (isVisible())
    {
        searchField.grabKeyboardFocus();
        return;
    }
    // The focused component is remembered so that close can give the keys back to it.
    keysBefore = juce::Component::getCurrentlyFocusedComponent();
    face.sound.beginBrowse();
    favourites.reload();
    // The factory entries are copied afresh, dropping the user entries from the last browse; the
    // new listing adds them again through the timer.
    entries = factorySounds();
    listing = std::make_unique<tb::UserSoundListing> (tb::userSoundFolder());
    auditioned = face.sound.index(); // a factory sound's entry is its catalogue index
    // Only a factory index inside entries is kept; otherwise nothing counts as auditioned, and
    // search selects no row.
    if (auditioned < 0 || auditioned >= static_cast<int> (entries.size()))
        auditioned = -1;
    // resized must run before search and before the view is positioned, since the chip widths
    // decide where the list starts.
    resized(); // the chips' widths follow the language's words
    // search selects the row of auditioned, which the view then centres: with ten rows visible,
    // row 40 puts row 35 at the top, and rows near the start clamp the top to 0.
    search();
    // The sound the panel opens on, in the middle of the list.
    if (auto* viewport = list.getViewport())
        viewport->setViewPosition (0, std::max (list.getSelectedRow() - list.getHeight() / kRowHeight / 2, 0) * kRowHeight);
    setVisible (true);
    toFront (false);
    if (isShowing())
        searchField.grabKeyboardFocus();
    // The timer gathers arriving user sounds and reloads favourites until close stops it.
    startTimer (kTimerMs);
}

void SoundBrowser::close (bool keep)
{
    // A second close is ignored, so endBrowse runs once for each beginBrowse from open.
    if (! isVisible())
        return;
    stopTimer();
    // Dropping the listing ends the polling for user sounds, and with it the footer's reading
    // note.
    listing.reset();
    face.sound.endBrowse (keep);
    // The keys go back where they were (the standalone's keyboard plays again), before the panel
    // hides and the framework would hand them to the first control.
    if (keysBefore != nullptr && keysBefore->isShowing() && ! isParentOf (keysBefore))
        keysBefore->grabKeyboardFocus();
    setVisible (false);
}

void SoundBrowser::refresh()
{
    // Cutting entries back to the factory count drops every user entry, and the new listing reads
    // them all again.
    entries.resize (factorySounds().size());
    listing = std::make_unique<tb::UserSoundListing> (tb::userSoundFolder());
    // An auditioned user sound lies past the factory entries, so with 300 factory sounds an
    // auditioned 305 becomes -1.
    if (auditioned >= static_cast<int> (entries.size()))
        auditioned = -1;
    search();
}

const tb::SoundEntry* SoundBrowser::entryAt (int row) const
{
    // Any row outside shown, including -1 for no selection, gives nullptr.
    if (row < 0 || row >= static_cast<int> (shown.size()))
        return nullptr;
    return &entries[(size_t) shown[(size_t) row]];
}

void SoundBrowser::toggleFavourite (int row)
{
    if (const auto* entry = entryAt (row))
    {
        favourites.toggle (*entry);
        // Under the favourites filter the row may now drop out or come in, so the list is searched
        // again.
        if (query.favouritesOnly)
            search();
        list.repaintRow (row);
    }
}

void SoundBrowser::chipClicked (juce::TextButton& chip)
{
    if (&chip == &favouritesChip)
        query.favouritesOnly = chip.getToggleState();
    else if (&chip == &mineChip || &chip == &factoryChip)
    {
        // A sound is one or the other: the two chips take turns.
        auto& other = &chip == &mineChip ? factoryChip : mineChip;
        // Turning one chip on clears the other silently; with both off, neither limit is set in
        // query.
        if (chip.getToggleState())
            other.setToggleState (false, juce::dontSendNotification);
        query.mineOnly = mineChip.getToggleState();
        query.factoryOnly = factoryChip.getToggleState();
    }
    else
    {
        // The category list is rebuilt from every chip that is on, so several categories can be
        // chosen together.
        query.categories.clear();
        for (auto* category : categoryChips)
            if (category->getToggleState())
                query.categories.add (category->getProperties()["kategori"].toString());
    }
    search();
}

void SoundBrowser::search()
{
    const auto* chosen = entryAt (list.getSelectedRow());
    // The entry to keep is remembered by its position in entries, which survives a new shown; with
    // nothing selected it is the auditioned sound.
    const int keep = chosen != nullptr ? static_cast<int> (chosen - entries.data()) : auditioned;
    shown = tb::searchSounds (entries, query, [this] (const tb::SoundEntry& entry) { return favourites.contains (entry); });

    // While the flag is set, the row selection below does not audition again; the setter restores
    // the flag when search returns.
    const juce::ScopedValueSetter<bool> quietly (choosingQuietly, true);
    list.updateContent();
    const auto row = std::find (shown.begin(), shown.end(), keep);
    // If the kept entry no longer passes the filters, no row is selected.
    if (row != shown.end())
        list.selectRow (static_cast<int> (row - shown.begin()), true);
    else
        list.deselectAllRows();
    repaint();
}

void SoundBrowser::audition (int row)
{
    const auto* entry = entryAt (row);
    if (entry == nullptr)
        return;
    // A sound the host set meanwhile ended the browse; from here on, that is the one to go back to.
    face.sound.beginBrowse();
    // A factory sound plays by its catalogue index, and a user sound by reading its file afresh.
    if (! entry->isMine())
        face.sound.audition (entry->factoryIndex);
    else if (const auto sound = tb::readUserSound (entry->file); sound.isValid())
        face.sound.audition (sound);
    else
        return; // gone or changed since it was listed: nothing to hear
    // auditioned moves only when something was actually played.
    auditioned = static_cast<int> (entry - entries.data());
}

void SoundBrowser::keepChosen()
{
    // With no selection, Enter keeps the first match, auditioned just before close; with no
    // matches the current sound is kept.
    if (list.getSelectedRow() < 0 && ! shown.empty())
        audition (0);
    close (true);
}

void SoundBrowser::selectedRowsChanged (int lastRowSelected)
{
    // Only selections the user makes audition; those made by search run with choosingQuietly set.
    if (! choosingQuietly)
        audition (lastRowSelected);
}

void SoundBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // A click in the star column marks or unmarks the favourite.
    if (e.x < kStarWidth)
        toggleFavourite (row);
}

void SoundBrowser::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { keepChosen(); }

void SoundBrowser::returnKeyPressed (int) { keepChosen(); }

bool SoundBrowser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == &searchField)
    {
        // The field keeps the keys while the arrows move through the list, so that typing on
        // refines what is found.
        if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
            || key.isKeyCode (juce::KeyPress::pageUpKey) || key.isKeyCode (juce::KeyPress::pageDownKey))
            return list.keyPressed (key);
        // Enter in the field keeps the chosen sound, the same as Enter on the list or a double
        // click.
        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            keepChosen();
            return true;
        }
        return false;
    }
    // Keys held with a modifier are not handled here.
    if (origin == &list && ! key.getModifiers().isAnyModifierKeyDown())
    {
        // A plain F on the list toggles the favourite of the selected row; with no selection,
        // entryAt gives nullptr and nothing changes.
        if (key.getTextCharacter() == 'f' || key.getTextCharacter() == 'F')
        {
            toggleFavourite (list.getSelectedRow());
            return true;
        }
        if (key.getTextCharacter() == '/')
        {
            searchField.grabKeyboardFocus();
            return true;
        }
    }
    return false;
}

bool SoundBrowser::keyPressed (const juce::KeyPress& key)
{
    // Escape closes without keeping, going back to the sound from before the browse.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        close (false);
        return true;
    }
    if (key == juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0))
    {
        searchField.grabKeyboardFocus();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::F5Key))
    {
        refresh();
        return true;
    }
    return false;
}

void SoundBrowser::timerCallback()
{
    if (listing != nullptr)
    {
        // Each tick adds what the listing has read since the last one and searches again, keeping
        // the selection.
        auto arrived = listing->takeArrived();
        // The listing counts as finished only on a tick with nothing new, so its last batch is
        // added before it is dropped.
        const bool finished = listing->finished() && arrived.empty();
        if (! arrived.empty())
        {
            for (auto& entry : arrived)
                entries.push_back (std::move (entry));
            search();
        }
        if (finished)
        {
            listing.reset();
            repaint();
        }
    }
    // Favourites another instance marks show within half a second.
    if (++ticks % (500 / kTimerMs) == 0 && favourites.reload())
    {
        if (query.favouritesOnly)
            search();
        list.repaint();
    }
}

void SoundBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* entry = entryAt (row);
    // Rows without an entry are left blank.
    if (entry == nullptr)
        return;
    // The selected row gets the raised fill and a 3 px sodium bar at its left edge.
    if (selected)
    {
        g.fillAll (raised);
        g.setColour (sodium);
        g.fillRect (0, 0, 3, height);
    }
    drawStar (g, juce::Rectangle<int> (0, 0, kStarWidth, height).toFloat(), favourites.contains (*entry));

    g.setColour (selected ? sodium : text);
    // Fonts come from readableFont on the list, so they grow rather than fall under kMinTextHeight
    // when the window is scaled down.
    g.setFont (readableFont (list, 14.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText (entry->name, kNameX, 0, kNameWidth, height, juce::Justification::centredLeft, true);

    g.setFont (readableFont (list, 11.0f, juce::Font::bold));
    g.setColour (muted);
    g.drawText (sprak::tr (entry->category), kCategoryX, 0, kCategoryWidth, height, juce::Justification::centredLeft, true);
    if (entry->isMine())
    {
        g.setColour (cold);
        g.drawText (sprak::tr ("EGEN"), kMineX, 0, kMineWidth, height, juce::Justification::centredLeft, true);
    }

    juce::StringArray macros;
    // Empty macro names are skipped, and the first four named ones are listed.
    for (const auto& macro : entry->macroNames)
        if (macro.isNotEmpty() && macros.size() < kMacrosShown)
            macros.add (sprak::tr (macro));
    g.setColour (steel);
    g.setFont (readableFont (list, 11.0f));
    // The macro column takes the rest of the row less 8 px, and never a negative width.
    g.drawText (macros.joinIntoString (juce::String::fromUTF8 (" · ")),
                kMacrosX,
                0,
                std::max (width - kMacrosX - 8, 0),
                height,
                juce::Justification::centredLeft,
                true);
}

void SoundBrowser::paint (juce::Graphics& g)
{
    drawOverlayPanel (g, getLocalBounds());

    // The ORDNING label sits in the 84 px that resized leaves before the order box: 74 px wide and
    // 6 px from the box.
    label (g, *this, { orderBox.getX() - 80, orderBox.getY(), 74, orderBox.getHeight() }, "ORDNING", muted, 10.5f,
           juce::Justification::centredRight);
    // The footer runs 6 px under the list; the hint takes all but its last 260 px, and the count
    // takes its last 250 px.
    const juce::Rectangle<int> footer (list.getX(), list.getBottom() + 6, list.getWidth(), 16);
    label (g, *this, footer.withTrimmedRight (260),
           juce::String::fromUTF8 ("↑ ↓ provlyssnar · Enter behåller · Esc tillbaka · Tab till listan · F favorit"),
           muted, 10.0f, juce::Justification::centredLeft);
    auto count = juce::String (static_cast<int> (shown.size())) + sprak::tr (" ljud");
    // While the listing is open, the count is prefixed with a reading note.
    if (listing != nullptr)
        count = sprak::tr ("läser dina egna…") + juce::String::fromUTF8 (" · ") + count;
    label (g, *this, footer.withTrimmedLeft (footer.getWidth() - 250), count, muted, 10.0f, juce::Justification::centredRight);
}

void SoundBrowser::resized()
{
    // The chips are as wide as their words, which differ between the languages.
    const juce::Font font (12.0f, juce::Font::bold);
    const auto chipWidth = [&font] (const juce::TextButton& chip) {
        // A chip is its text width plus 20 px, never under 44, so a 60 px word gives an 80 px
        // chip.
        return std::max (44, juce::roundToInt (font.getStringWidthFloat (chip.getButtonText())) + 20);
    };

    // The first line: the search, what to look in, the order, and the panel's own buttons.
    searchField.setBounds (14, 14, 340, 30);
    int x = searchField.getRight() + 10;
    for (auto* chip : { &favouritesChip, &mineChip, &factoryChip })
    {
        chip->setBounds (x, 17, chipWidth (*chip), 24);
        x = chip->getRight() + 5;
    }
    // The 84 px gap before the order box holds the ORDNING label that paint draws.
    orderBox.setBounds (x + 84, 16, 124, 26);
    closeButton.setBounds (getWidth() - 104, 16, 90, 26);
    // Close keeps 14 px from the right edge, and refresh sits 6 px to its left.
    refreshButton.setBounds (closeButton.getX() - 106, 16, 100, 26);

    // The second: one chip per category, in the catalogue's order, wrapping when they must.
    x = 14;
    int y = 54;
    for (auto* chip : categoryChips)
    {
        const int width = chipWidth (*chip);
        if (x + width > getWidth() - 14)
        {
            x = 14;
            y += 30;
        }
        chip->setBounds (x, y, width, 24);
        x += width + 5;
    }

    // The list starts 34 px under the last line of chips, so more wrapped lines push it down.
    const int listTop = y + 34;
    // 30 px stay free at the bottom for the footer, and a window that is too short gives the list
    // a height of 0.
    list.setBounds (14, listTop, getWidth() - 28, std::max (getHeight() - listTop - 30, 0));
}
