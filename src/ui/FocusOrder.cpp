/*
 * Builds the keyboard focus order of the editor and walks it. readingOrder gathers the visible,
 * enabled controls that take the keys, first those inside the visible page and then those among
 * content's other children, and sorts each group by place: the card a control's centre falls in,
 * then the control's own top and left. ListTraverser calls its order function afresh on every
 * query, so the walk follows page switches and hidden controls, and it steps through that list
 * wrapping at both ends.
 */
#include "ui/FocusOrder.h"

#include <algorithm>
#include <tuple>

namespace
{
/** Every control inside that takes the keys and is on screen, in tree order. */
void collectFocusable (const juce::Component& parent, std::vector<juce::Component*>& found)
{
    // Recursion stops at a control that takes the keys, so its own children, such as a slider's
    // text box, are never listed apart; a hidden or disabled child hides its whole subtree.
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || ! child->isEnabled())
            continue;
        if (child->getWantsKeyboardFocus())
            found.push_back (child);
        else
            collectFocusable (*child, found);
    }
}
} // namespace

std::vector<juce::Component*> readingOrder (juce::Component& content,
                                            const Page* visiblePage,
                                            std::initializer_list<const juce::Component*> apart)
{
    std::vector<juce::Component*> pageControls, header;
    if (visiblePage != nullptr)
        collectFocusable (*visiblePage, pageControls);
    for (auto* child : content.getChildren())
    {
        // A child named in apart is skipped with everything inside it, so the visible page's
        // controls are not gathered a second time here.
        if (std::find (apart.begin(), apart.end(), child) != apart.end() || ! child->isVisible() || ! child->isEnabled())
            continue;
        if (child->getWantsKeyboardFocus())
            header.push_back (child);
        else
            collectFocusable (*child, header);
    }

    // The sort key is (group top, group left, control top, control left) in content's coordinates,
    // where the group is the last of the page's cards whose area holds the control's centre, or
    // else the control's own area. With cards at x 0 and 274, both at y 0, every control of the
    // first card sorts before any of the second, even one lying lower inside the first.
    const auto placeOf = [&] (juce::Component* control) {
        const auto area = content.getLocalArea (control, control->getLocalBounds());
        juce::Rectangle<int> group = area;
        if (visiblePage != nullptr)
            for (const auto& card : visiblePage->cards)
            {
                const auto cardArea = content.getLocalArea (card.get(), card->getLocalBounds());
                if (cardArea.contains (area.getCentre()))
                    group = cardArea;
            }
        return std::make_tuple (group.getY(), group.getX(), area.getY(), area.getX());
    };
    const auto byPlace = [&] (std::vector<juce::Component*>& list) {
        // Stable, so controls with equal keys keep their tree order.
        std::stable_sort (list.begin(), list.end(), [&] (juce::Component* a, juce::Component* b) {
            return placeOf (a) < placeOf (b);
        });
    };
    byPlace (pageControls);
    byPlace (header);
    // The header's controls come after the page's, so Tab goes through the page before reaching
    // them.
    pageControls.insert (pageControls.end(), header.begin(), header.end());
    return pageControls;
}

ListTraverser::ListTraverser (std::function<std::vector<juce::Component*>()> orderToWalk) : order (std::move (orderToWalk)) {}

juce::Component* ListTraverser::getDefaultComponent (juce::Component*)
{
    const auto list = order();
    return list.empty() ? nullptr : list.front();
}

juce::Component* ListTraverser::step (juce::Component* current, int direction)
{
    const auto list = order();
    if (list.empty())
        return nullptr;
    // The focused component may sit inside a listed control, such as the text box of a slider, so
    // a listed ancestor counts as a match.
    const auto at = std::find_if (list.begin(), list.end(), [current] (juce::Component* c) {
        return c == current || c->isParentOf (current);
    });
    // Focus outside the list starts at the first control going forward and at the last going back.
    if (at == list.end())
        return direction > 0 ? list.front() : list.back();
    const auto index = static_cast<long> (at - list.begin());
    const auto size = static_cast<long> (list.size());
    // Adding size before the modulo keeps the index non-negative going back: index 0 of 10 with
    // direction −1 gives (0 − 1 + 10) % 10 = 9.
    return list[static_cast<size_t> ((index + direction + size) % size)];
}
