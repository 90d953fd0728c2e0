#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tb
{
/** Reads XML of the plain kind our files and states are made of: an optional declaration, then
    elements with attributes and child elements, white space between them and nothing else (no
    text content, comments, processing instructions or DOCTYPE). Anything else, malformed UTF-8
    included, gives nullptr. Outside input goes through this instead of the framework's reader,
    which overruns its buffer or loops forever on some malformed documents. */
std::unique_ptr<juce::XmlElement> parseStrictXml (const void* data, size_t size);
} // namespace tb
