/*
 * Parses a narrow form of XML from a UTF-8 buffer by recursive descent over a string_view, giving
 * an XmlElement tree or nullptr. parseStrictXml checks the UTF-8 first; then Reader moves a single
 * cursor, at, through the text. document skips an optional declaration and needs exactly one root
 * element. element reads a start tag and its attributes, then child elements up to the matching
 * end tag, with name, quoted, skipSpace and take moving the cursor past what they read. Any
 * mismatch returns nullptr through the whole recursion, and the unique_ptrs free what was already
 * built.
 */
#include "sounds/StrictXml.h"

#include "sounds/UserSounds.h"

#include <string_view>

namespace tb
{
namespace
{
// The root is depth 0, so at most nine levels can nest, which bounds the recursion.
constexpr int kDeepest = 8;

class Reader
{
public:
    explicit Reader (std::string_view textToRead) : text (textToRead) {}

    std::unique_ptr<juce::XmlElement> document()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", at);
            // The declaration ends at the first "?>", and any '<' inside it past its own opening
            // fails the document.
            if (end == std::string_view::npos || text.substr (at, end - at).find ('<', 1) != std::string_view::npos)
                return nullptr;
            at = end + 2;
            skipSpace();
        }
        auto root = element (0);
        skipSpace();
        // An empty or failed root fails, and so does anything but white space after it.
        return root != nullptr && at == text.size() ? std::move (root) : nullptr;
    }

private:
    std::unique_ptr<juce::XmlElement> element (int depth)
    {
        if (depth > kDeepest || ! take ('<'))
            return nullptr;
        const auto tag = name();
        if (tag.empty())
            return nullptr;
        auto node = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag.data(), (int) tag.size()));

        for (;;)
        {
            // Attributes must be set apart by white space, so <a x="1"y="2"> fails at y.
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                at += 2;
                return node;
            }
            if (take ('>'))
                break;
            if (! spaced)
                return nullptr;
            const auto attribute = name();
            if (attribute.empty())
                return nullptr;
            skipSpace();
            if (! take ('='))
                return nullptr;
            skipSpace();
            juce::String value;
            if (! quoted (value))
                return nullptr;
            node->setAttribute (juce::Identifier (juce::String::fromUTF8 (attribute.data(), (int) attribute.size())),
                                value);
        }

        // Text content fails: anything but white space, a child or the end tag reaches element
        // without a '<'.
        for (;;)
        {
            skipSpace();
            if (startsWith ("</"))
            {
                at += 2;
                const auto closing = name();
                skipSpace();
                // The end tag must repeat the start tag's name exactly, with white space allowed
                // only before its '>'.
                if (closing != tag || ! take ('>'))
                    return nullptr;
                return node;
            }
            auto child = element (depth + 1);
            if (child == nullptr)
                return nullptr;
            node->addChildElement (child.release());
        }
    }

    std::string_view name()
    {
        const auto start = at;
        // Names are ASCII only. A character that cannot start a name gives an empty view, which
        // every caller treats as failure.
        auto isStart = [] (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
        auto isPart = [&] (char c) { return isStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
        if (at < text.size() && isStart (text[at]))
            while (at < text.size() && isPart (text[at]))
                ++at;
        return text.substr (start, at - start);
    }

    bool quoted (juce::String& value)
    {
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return false;
        // Either quote may open a value, and the other kind may then appear in it unescaped.
        const char quote = text[at++];
        std::string out;
        while (at < text.size() && text[at] != quote)
        {
            const char c = text[at];
            if (c == '<')
                return false;
            if (c != '&')
            {
                out += c;
                ++at;
                continue;
            }
            const auto end = text.find (';', at);
            // An '&' fails unless a ';' follows within 12 characters.
            if (end == std::string_view::npos || end - at > 12)
                return false;
            const auto entity = text.substr (at + 1, end - at - 1);
            at = end + 1;
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() >= 2 && entity[0] == '#')
            {
                // Handles both "&#65;" (decimal) and "&#x41;" (hex), checking each digit.
                const bool hex = entity[1] == 'x' || entity[1] == 'X';
                const auto digits = entity.substr (hex ? 2 : 1);
                if (digits.empty())
                    return false;
                uint32_t code = 0;
                for (char d : digits)
                {
                    const int v = (d >= '0' && d <= '9')          ? d - '0'
                                  : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                                  : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                                  : -1;
                    if (v < 0)
                        return false;
                    code = code * (hex ? 16u : 10u) + static_cast<uint32_t> (v);
                    // Checking after every digit stops the value before it could overflow
                    // uint32_t.
                    if (code > 0x10FFFF)
                        return false;
                }
                // Zero and the surrogate range are refused, since they cannot stand as characters.
                if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                out += juce::String::charToString (static_cast<juce::juce_wchar> (code)).toStdString();
            }
            else
                return false;
        }
        if (! take (quote))
            return false;
        // The bytes are gathered as UTF-8 and converted once; the source was already checked as
        // valid.
        value = juce::String::fromUTF8 (out.data(), (int) out.size());
        return true;
    }

    bool skipSpace()
    {
        const auto start = at;
        // Only space, tab, newline and carriage return count as white space.
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
        return at > start;
    }

    // The cursor never passes text.size(), so substr does not throw, and near the end a longer
    // prefix simply does not match.
    bool startsWith (std::string_view prefix) const { return text.substr (at, prefix.size()) == prefix; }

    bool take (char c)
    {
        if (at < text.size() && text[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    }

    std::string_view text;
    size_t at = 0;
};
} // namespace

std::unique_ptr<juce::XmlElement> parseStrictXml (const void* data, size_t size)
{
    // Checking the UTF-8 first lets names and values be converted with fromUTF8 without further
    // checks.
    if (data == nullptr || ! isValidUtf8 (data, size))
        return nullptr;
    return Reader ({ static_cast<const char*> (data), size }).document();
}
} // namespace tb
