#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A voice's attack-decay-sustain-release envelope that steps exactly as
    juce::ADSR does, sample for sample and bit for bit (same stages, same float
    and double arithmetic, same stage changes), but can also fill a run at once:
    a held level is written in one go and each ramp is stepped in its own tight
    loop rather than through a stage switch per sample.

    Like juce::ADSR, a new sample rate takes effect at the next setParameters.
*/
class VoiceEnvelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    VoiceEnvelope() noexcept                               { recalculateRates(); }

    void setSampleRate (double newSampleRate) noexcept     { sampleRate = newSampleRate; }

    void setParameters (const Parameters& newParameters) noexcept
    {
        parameters = newParameters;
        recalculateRates();
    }

    const Parameters& getParameters() const noexcept       { return parameters; }

    bool isActive() const noexcept                         { return stage != Stage::idle; }

    void reset() noexcept
    {
        level = 0.0f;
        stage = Stage::idle;
    }

    void noteOn() noexcept
    {
        if (attackRate > 0.0f)
        {
            stage = Stage::attack;
        }
        else if (decayRate > 0.0f)
        {
            level = 1.0f;
            stage = Stage::decay;
        }
        else
        {
            level = parameters.sustain;
            stage = Stage::sustain;
        }
    }

    void noteOff() noexcept
    {
        if (stage == Stage::idle)
            return;

        if (parameters.release > 0.0f)
        {
            releaseRate = (float) (level / (parameters.release * sampleRate));
            stage = Stage::release;
        }
        else
        {
            reset();
        }
    }

    /** The level of the next sample. */
    float getNextSample() noexcept
    {
        float next = 0.0f;
        fillRun (&next, 1);
        return next;
    }

    /** The levels of the next count samples into levels. */
    void fillRun (float* levels, int count) noexcept
    {
        int k = 0;

        while (k < count)
        {
            switch (stage)
            {
                case Stage::idle:
                    std::fill (levels + k, levels + count, 0.0f);
                    return;

                case Stage::attack:
                    for (; k < count && stage == Stage::attack; ++k)
                    {
                        level += attackRate;
                        if (level >= 1.0f)
                        {
                            level = 1.0f;
                            stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
                        }
                        levels[k] = level;
                    }
                    break;

                case Stage::decay:
                    for (; k < count && stage == Stage::decay; ++k)
                    {
                        level -= decayRate;
                        if (level <= parameters.sustain)
                        {
                            level = parameters.sustain;
                            stage = Stage::sustain;
                        }
                        levels[k] = level;
                    }
                    break;

                case Stage::sustain:
                    level = parameters.sustain;
                    std::fill (levels + k, levels + count, level);
                    return;

                case Stage::release:
                    for (; k < count && stage == Stage::release; ++k)
                    {
                        level -= releaseRate;
                        if (level <= 0.0f)
                            reset();
                        levels[k] = level;
                    }
                    break;
            }
        }
    }

private:
    enum class Stage { idle, attack, decay, sustain, release };

    /** Each ramp's step per sample, -1 for a stage of no length; a stage whose
        step is gone is left at once. */
    void recalculateRates() noexcept
    {
        const auto rate = [this] (float distance, float seconds)
        {
            return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
        };

        attackRate = rate (1.0f, parameters.attack);
        decayRate = rate (1.0f - parameters.sustain, parameters.decay);
        releaseRate = rate (parameters.sustain, parameters.release);

        if ((stage == Stage::attack && attackRate <= 0.0f)
            || (stage == Stage::decay && (decayRate <= 0.0f || level <= parameters.sustain))
            || (stage == Stage::release && releaseRate <= 0.0f))
        {
            leaveStage();
        }
    }

    void leaveStage() noexcept
    {
        if (stage == Stage::attack)
            stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
        else if (stage == Stage::decay)
            stage = Stage::sustain;
        else if (stage == Stage::release)
            reset();
    }

    Stage stage = Stage::idle;
    Parameters parameters;
    double sampleRate = 44100.0;                 // Hz
    float level = 0.0f;                          // 0..1
    float attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;   // level per sample
};
