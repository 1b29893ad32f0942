#pragma once

// State blobs made by the tests, as the plug-in writes them: the parameter XML,
// the editor size, then the active slot and slot A's donor (B and C empty).

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace clap_test
{
    inline void appendInt (std::vector<uint8_t>& bytes, int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) ((uint32_t) value >> (8 * i)));
    }

    /** A state with the given <PARAM> elements and a two-channel donor in slot A,
        both channels sampleAt (i); silent without a function. */
    inline std::vector<uint8_t> stateWithDonor (const std::string& parameters, int donorSamples,
                                                const std::function<float (int)>& sampleAt = {})
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>" + parameters + "</Parameters>";
        std::vector<uint8_t> bytes;
        appendInt (bytes, (int32_t) xml.size());
        bytes.insert (bytes.end(), xml.begin(), xml.end());
        appendInt (bytes, 540);
        appendInt (bytes, 600);
        appendInt (bytes, 0);
        appendInt (bytes, donorSamples);
        appendInt (bytes, 2);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < donorSamples; ++i)
            {
                const float sample = sampleAt ? sampleAt (i) : 0.0f;
                uint32_t word;
                std::memcpy (&word, &sample, sizeof word);
                appendInt (bytes, (int32_t) word);
            }

        appendInt (bytes, 0);
        appendInt (bytes, 0);
        return bytes;
    }
}
