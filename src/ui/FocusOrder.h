#pragma once

#include "ui/Controls.h"

#include <functional>
#include <initializer_list>
#include <vector>

/** The controls inside content that take the keys and are on screen, in reading order: those of
    the visible page card by card (each card's place, then row and column inside it), then the
    others, leaving out the children named in apart (the pages themselves, panels over them). */
std::vector<juce::Component*> readingOrder (juce::Component& content,
                                            const Page* visiblePage,
                                            std::initializer_list<const juce::Component*> apart);

/** Walks a list made afresh at each step, wrapping at both ends. */
class ListTraverser : public juce::ComponentTraverser
{
public:
    explicit ListTraverser (std::function<std::vector<juce::Component*>()> orderToWalk);

    juce::Component* getDefaultComponent (juce::Component*) override;
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return order(); }

private:
    std::function<std::vector<juce::Component*>()> order;

    juce::Component* step (juce::Component* current, int direction);
};
