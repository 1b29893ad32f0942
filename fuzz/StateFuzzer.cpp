// Feeds arbitrary bytes to setStateInformation, then checks that the state it
// leaves is sound and that its own blob reads back to the same parameter values
// and slots.
#include "FuzzSupport.h"

#include <cstring>

namespace
{
    PluginProcessor* processor = nullptr;

    /** The blob without its parameter text: size, active slot and slot records. */
    juce::MemoryBlock fieldsAfterText (const juce::MemoryBlock& blob)
    {
        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (blob.getData());
        fuzz_support::require (4 + textLength <= blob.getSize());
        return { static_cast<const char*> (blob.getData()) + 4 + textLength, blob.getSize() - 4 - textLength };
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::startHeadless();
    processor = new PluginProcessor();   // kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    processor->setStateInformation (data, (int) size);
    fuzz_support::checkInvariants (*processor);

    const auto written = fuzz_support::requireSaveRestoresTheValues (*processor);
    fuzz_support::checkInvariants (*processor);

    juce::MemoryBlock rewritten;
    processor->getStateInformation (rewritten);
    fuzz_support::require (fieldsAfterText (written) == fieldsAfterText (rewritten));
    return 0;
}
