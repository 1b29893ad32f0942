// Feeds arbitrary bytes to the donor import's file reader as each kind of file it
// takes: the header check, our header over the checked samples and the
// framework's readers behind them. Whatever it reads must be bounded and finite.
#include "FuzzSupport.h"
#include "processor/DonorFileReader.h"
#include "processor/SampleGuard.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::startHeadless();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using Kind = AudioFileHeaderCheck::Kind;

    for (const auto kind : { Kind::wav, Kind::aiff, Kind::flac, Kind::ogg })
    {
        const auto result = DonorFileReader::read (kind, std::make_unique<juce::MemoryInputStream> (data, size, false));
        if (! result.succeeded())
            continue;

        const auto& audio = result.audio;
        fuzz_support::require (result.numSamples > 0 && result.numSamples <= SpectralEngine::maxDonorSamples);
        fuzz_support::require (audio.getNumChannels() >= 1 && audio.getNumChannels() <= 2 && audio.getNumSamples() == result.numSamples);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto range = audio.findMinMax (channel, 0, result.numSamples);
            fuzz_support::require (range.getStart() >= -SampleGuard::maxMagnitude && range.getEnd() <= SampleGuard::maxMagnitude);
        }
    }

    return 0;
}
