#include "StateCodec.h"
#include "OutsideNumber.h"
#include "OutsideText.h"
#include "SampleGuard.h"
#include "engine/SpectralConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
    /** The element type of one parameter, as the framework's parameter state names it. */
    const juce::Identifier parameterElementType ("PARAM");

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

    /** The value a stored "value" property gives its parameter: text only through
        our own number reader (the framework's overflows on long exponents),
        numbers when finite and within float range (anything else would stick in
        the smoothers and playback heads); otherwise none. */
    std::optional<double> storedValue (const juce::var& property)
    {
        if (property.isString())
            return OutsideNumber::parse (property.toString());

        if (property.isDouble() || property.isInt() || property.isInt64() || property.isBool())
        {
            const auto number = (double) property;
            if (std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max())
                return number;
        }

        return std::nullopt;
    }

    /** The last child whose "id" is parameterId (the one the framework would
        apply), or an invalid tree. */
    juce::ValueTree findParameterChild (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).getProperty ("id").toString() == parameterId)
                return tree.getChild (i);

        return {};
    }

    /** Every parameter of the state with its raw value, ordered by ID character
        code by character code, as the framework orders its own tree (so a save's
        text stays what earlier saves held). */
    template <typename Function>
    void forEachParameter (juce::AudioProcessorValueTreeState& state, Function&& function)
    {
        std::vector<std::pair<juce::String, std::atomic<float>*>> parameters;

        for (auto* parameter : state.processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (auto* value = state.getRawParameterValue (withId->paramID))
                    parameters.emplace_back (withId->paramID, value);

        std::sort (parameters.begin(), parameters.end(),
                   [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

        for (const auto& [id, value] : parameters)
            function (id, *value);
    }
}

//==============================================================================
juce::String StateCodec::parameterText (juce::AudioProcessorValueTreeState& state)
{
    // Built from the parameters alone, each once with the value that plays: what
    // a loaded text carried besides (unknown elements or attributes, a second
    // value) never reaches a save, so every save reads back within the limits
    // and restores the same values.
    juce::XmlElement root (state.state.getType().toString());

    forEachParameter (state, [&root] (const juce::String& id, const std::atomic<float>& value)
    {
        auto* child = root.createNewChildElement (parameterElementType);
        child->setAttribute ("id", id);
        child->setAttribute ("value", (double) value.load());
    });

    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

void StateCodec::writeText (juce::OutputStream& out, const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    out.writeInt ((int) numBytes);
    out.write (text.toRawUTF8(), numBytes);
}

void StateCodec::writeDonorRecord (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int count = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    out.writeInt (count);

    if (count == 0)
        return;

    out.writeInt (buffer.getNumChannels());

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

std::optional<juce::AudioBuffer<float>> StateCodec::readDonorRecord (Reader& reader)
{
    int numSamples = 0;
    if (! reader.readInt (numSamples) || numSamples <= 0)
        return juce::AudioBuffer<float>();

    if (numSamples > SpectralConstants::maxDonorSamples || ! reader.bytesRemain())
        return std::nullopt;

    int numChannels = 0;
    if (! reader.readInt (numChannels) || (numChannels != 1 && numChannels != 2))
        return std::nullopt;

    // Zeroed, as a new buffer is not, so samples that stop short read as silence.
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    audio.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        reader.readSamples (audio.getWritePointer (channel), numSamples);

    return audio;
}

//==============================================================================
bool StateCodec::isSafeToParse (const char* text, size_t numBytes, size_t maxBytes, int maxElements)
{
    if (numBytes > maxBytes)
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
        if (! closing && ++elements > maxElements)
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

    const auto text = OutsideText::toString (bytes, numBytes);
    if (! text.has_value())
        return false;

    auto xml = juce::XmlDocument (*text).getDocumentElement();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    applyParameterTree (state, tree);
    return true;
}

void StateCodec::applyParameterTree (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    // The framework is handed a tree of our own: one child per parameter, whose
    // value is a number, never text for its own reader. A child that names a
    // parameter without a usable value gives it its default. A parameter the tree
    // leaves out keeps its current value (the framework would give it a child
    // without one, which the next load would reset to the default).
    juce::ValueTree applied (state.state.getType());

    forEachParameter (state, [&] (const juce::String& id, const std::atomic<float>& current)
    {
        juce::ValueTree child (parameterElementType);
        child.setProperty ("id", id, nullptr);

        const auto stored = findParameterChild (tree, id);
        const auto value = stored.isValid() ? storedValue (stored.getProperty ("value"))
                                            : std::optional<double> ((double) current.load());
        if (value.has_value())
            child.setProperty ("value", *value, nullptr);

        applied.appendChild (child, nullptr);
    });

    state.replaceState (applied);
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

    SampleGuard::sanitise (dest, touched);
}
