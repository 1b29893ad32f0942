#include "StateCodec.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    bool startsWithAt (const char* text, size_t numBytes, size_t at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return at + length <= numBytes && std::memcmp (text + at, prefix, length) == 0;
    }

    /** Index just after the first terminator at or after from, or numBytes. */
    size_t skipPast (const char* text, size_t numBytes, size_t from, const char* terminator)
    {
        for (auto i = from; i < numBytes; ++i)
            if (startsWithAt (text, numBytes, i, terminator))
                return i + std::strlen (terminator);

        return numBytes;
    }

    /** Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF. */
    bool isWellFormedUtf8 (const char* text, size_t numBytes)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            juce::uint32 codePoint = 0, smallest = 0;

            if (lead >= 0xc2 && lead <= 0xdf)       { length = 2; codePoint = lead & 0x1fu; smallest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; codePoint = lead & 0x0fu; smallest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; codePoint = lead & 0x07u; smallest = 0x10000; }
            else                                    return false;

            if (i + length > numBytes)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
            }

            if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    /** A value that a float parameter can take without overflowing. */
    bool isUsableNumber (const juce::var& value)
    {
        const auto number = (double) value;
        return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
    }

    /** The first child whose "id" is parameterId, or an invalid tree. */
    juce::ValueTree findParameterChild (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == parameterId)
                return child;

        return {};
    }
}

//==============================================================================
juce::String StateCodec::parameterText (juce::AudioProcessorValueTreeState& state)
{
    if (auto xml = state.copyState().createXml())
        return xml->toString (juce::XmlElement::TextFormat().singleLine());

    return {};
}

void StateCodec::writeText (juce::OutputStream& out, const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    out.writeInt ((int) numBytes);
    out.write (text.toRawUTF8(), numBytes);
}

void StateCodec::writeSamples (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int count = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);

       #if JUCE_LITTLE_ENDIAN
        out.write (samples, (size_t) count * sizeof (float));
       #else
        for (int i = 0; i < count; ++i)
            out.writeFloat (samples[i]);
       #endif
    }
}

//==============================================================================
bool StateCodec::isSafeToParse (const char* text, size_t numBytes)
{
    if (numBytes > maxTextBytes)
        return false;

    // The framework's parser loops forever on a processing instruction that text
    // follows inside an element (and after a malformed tag it finds them where no
    // tag scan would), so only the leading declaration may open one.
    size_t start = 0;
    while (start < numBytes && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;

    const auto afterDeclaration = startsWithAt (text, numBytes, start, "<?") ? skipPast (text, numBytes, start + 2, "?>")
                                                                              : start;
    // The parser steps over the end of a text that ends inside a hexadecimal
    // character reference.
    for (size_t i = 0; i + 2 < numBytes; ++i)
    {
        if (text[i] == '&' && text[i + 1] == '#' && (text[i + 2] == 'x' || text[i + 2] == 'X'))
        {
            auto end = i + 3;
            while (end < numBytes && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[end]) >= 0)
                ++end;

            if (end == numBytes)
                return false;
        }
    }

    int elements = 0;

    for (auto i = afterDeclaration; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;

        if (startsWithAt (text, numBytes, i, "<?"))
            return false;

        // A document type's entities expand without bound and into elements.
        if (startsWithAt (text, numBytes, i, "<!"))
        {
            if (startsWithAt (text, numBytes, i, "<!--") || startsWithAt (text, numBytes, i, "<![CDATA["))
                continue;

            return false;
        }

        // Only a '<' that is not a closing tag can open an element, so counting
        // them bounds how deep the parser can recurse, whatever the text's shape.
        const bool closing = i + 1 < numBytes && text[i + 1] == '/';
        if (! closing && ++elements > maxTextElements)
            return false;
    }

    return true;
}

bool StateCodec::applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::MemoryBlock& utf8)
{
    // The text ends at its first zero byte.
    const auto* bytes = static_cast<const char*> (utf8.getData());
    size_t numBytes = 0;
    while (numBytes < utf8.getSize() && bytes[numBytes] != 0)
        ++numBytes;

    if (! isSafeToParse (bytes, numBytes))
        return false;

    // The UTF-8 decoder may step up to three bytes past a broken lead byte, so it
    // works on a copy followed by zeros and never leaves it.
    juce::HeapBlock<char> terminated (numBytes + 4, true);
    if (numBytes > 0)
        std::memcpy (terminated.get(), bytes, numBytes);

    // The framework's string sizes its buffer by decoding but copies the raw
    // bytes, so malformed or overlong sequences overrun it (its own validity
    // check lets overlong forms through): text that is not strictly well-formed
    // UTF-8 counts as text that does not parse.
    if (! isWellFormedUtf8 (terminated.get(), numBytes))
        return false;

    const juce::String text (juce::CharPointer_UTF8 (terminated.get()));
    auto xml = juce::XmlDocument (text).getDocumentElement();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    applyParameterTree (state, tree);
    return true;
}

void StateCodec::applyParameterTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree tree)
{
    // A value that is not a finite number would stick in the smoothers and the
    // playback heads; without it the parameter takes its default.
    for (auto child : tree)
        if (child.hasProperty ("value") && ! isUsableNumber (child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    // The parameter state would give every parameter the text leaves out a child
    // without a value, which the next save stores and the next load resets to the
    // default. Completing the tree keeps their current values instead.
    for (auto* parameter : state.processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            if (findParameterChild (tree, withId->paramID).isValid())
                continue;

            if (auto* current = state.getRawParameterValue (withId->paramID))
            {
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", withId->paramID, nullptr);
                child.setProperty ("value", current->load(), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    state.replaceState (tree);
}

//==============================================================================
StateCodec::Reader::Reader (const void* bytes, size_t numBytes) noexcept
    : data (static_cast<const char*> (bytes)), size (bytes != nullptr ? numBytes : 0)
{
}

bool StateCodec::Reader::readInt (int& value) noexcept
{
    if (remaining() < 4)
    {
        position = size;
        value = 0;
        return false;
    }

    value = (int) juce::ByteOrder::littleEndianInt (data + position);
    position += 4;
    return true;
}

juce::MemoryBlock StateCodec::Reader::readBytes (size_t numBytes)
{
    const auto count = juce::jmin (numBytes, remaining());
    juce::MemoryBlock block (data + position, count);
    position += count;
    return block;
}

void StateCodec::Reader::readSamples (float* dest, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto count = juce::jmin ((size_t) numSamples * sizeof (float), remaining());
    std::memcpy (dest, data + position, count);
    position += count;

    const auto touched = (int) ((count + sizeof (float) - 1) / sizeof (float));

   #if JUCE_BIG_ENDIAN
    for (int i = 0; i < touched; ++i)
        dest[i] = juce::ByteOrder::swap (dest[i]);
   #endif

    sanitiseSamples (dest, touched);
}

void StateCodec::sanitiseSamples (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float value = samples[i];
        samples[i] = std::isfinite (value) ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, value) : 0.0f;
    }
}
