#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** No text on screen is smaller than this many pixels high, at any window scale. */
inline constexpr float kMinTextHeight = 8.0f;

/** How much larger than in the design a component appears: the product of the scaling
    transforms of it and its parents (the window's 75 % … 150 %). */
inline float designScale (const juce::Component& component)
{
    float scale = 1.0f;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        scale *= std::sqrt (std::abs (c->getTransform().getDeterminant())); // no rotations here
    return scale;
}

/** The design's font for a text of a component, made larger where the window is scaled down so
    far that it would come out under kMinTextHeight. */
inline juce::Font readableFont (const juce::Component& where, float designHeight, int style = juce::Font::plain)
{
    const float scale = designScale (where);
    return { scale > 0.0f ? std::max (designHeight, kMinTextHeight / scale) : designHeight, style };
}
