#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The engine's switching and mode state: the two path switches with their
    15 ms gain smoothers, the effect envelope and its gate, MIDI mode, the record
    trigger's last state, the slot applied last and the automatic engage a
    finished recording asks for.

    It decides only from its own state; what a switch does to the other parts
    (the phrase head restarting, the phrase rings cleared, the voices stopped)
    the engine does when a switch reports a change. Audio thread, or the message
    thread under the engine lock; the automatic engage request alone crosses
    threads (set by the end of a recording, taken by the next segment).
*/
class ModeSwitches
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Both paths off and silent, the envelope idle and MIDI mode left, at this rate. */
    void prepare (double sampleRate);
    /** Both paths off, their gains straight to 0; the envelope and MIDI mode stay. */
    void switchPathsOff();
    /** Both paths off, the envelope reset and MIDI mode left (a reset's share). */
    void resetPlayback();

    //==============================================================================
    // Path switches

    /** Switches the freeze; true when it changed. Outside MIDI mode with the effect
        envelope enabled, the envelope takes the settings of this moment and is gated. */
    bool setEngage (bool on);
    /** Switches the phrase loop; true when it changed. Gates the envelope as setEngage does. */
    bool setPhraseEngage (bool on);
    /** A note turns the freeze on without a ramp; true when it was off. */
    bool engageForNote();

    bool isEngaged() const noexcept                 { return engaged; }
    bool isPhraseEngaged() const noexcept           { return phraseEngaged; }
    Smoother& engageGain() noexcept                 { return engageSmoother; }
    Smoother& phraseGain() noexcept                 { return phraseSmoother; }
    const Smoother& engageGain() const noexcept     { return engageSmoother; }
    const Smoother& phraseGain() const noexcept     { return phraseSmoother; }

    /** In MIDI mode a voice sounds; in effect mode a path is on or still fading. */
    bool isEffectActive (bool voiceSounding) const;
    /** Nothing sounds any more, so stale output may be dropped. */
    bool isIdle (bool voiceSounding) const;
    /** Moves both path gains on by numSamples (a bypassed block). */
    void skipPathGains (int numSamples);

    //==============================================================================
    // Modes and the envelope

    /** Enters MIDI mode (the freeze gain straight to 1), or leaves it with both
        paths off and silent at once; true when it left. The phrase formant
        state, a crossfade and the envelope gate stay as they are. */
    bool setMidiMode (bool enter);
    bool isMidiModeActive() const noexcept          { return midiModeActive; }

    /** The envelope settings of new notes and of the effect envelope. */
    void setEnvelopeParameters (const juce::ADSR::Parameters& parameters) noexcept  { adsrParams = parameters; }
    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept           { return adsrParams; }
    /** Whether the effect envelope shapes the effect paths outside MIDI mode. */
    void setEffectEnvelopeEnabled (bool enabled) noexcept   { effectAdsrEnabled = enabled; }
    bool isEffectEnvelopeEnabled() const noexcept           { return effectAdsrEnabled; }
    juce::ADSR& effectEnvelope() noexcept                   { return envelope; }
    const juce::ADSR& effectEnvelope() const noexcept       { return envelope; }

    //==============================================================================
    // Record trigger, slot requests and the automatic engage

    enum class RecordEdge { none, rising, falling };

    /** The edge "recTrigger" makes against the state last accepted. */
    RecordEdge recordEdge (bool on) const noexcept
    {
        return on == prevRecTrigger ? RecordEdge::none : (on ? RecordEdge::rising : RecordEdge::falling);
    }
    /** The trigger's state is taken as seen; a refused edge is not, so it comes again. */
    void acceptRecordTrigger (bool on) noexcept     { prevRecTrigger = on; }
    bool getRecordTrigger() const noexcept          { return prevRecTrigger; }

    int getAppliedSlot() const noexcept             { return appliedSlot; }
    void setAppliedSlot (int slot) noexcept         { appliedSlot = slot; }

    void requestAutoEngage() noexcept               { autoEngagePending.store (true); }
    /** Takes the automatic engage a finished recording asked for, once. */
    bool takeAutoEngageRequest() noexcept           { return autoEngagePending.exchange (false); }
    bool hasAutoEngageRequest() const noexcept      { return autoEngagePending.load(); }

private:
    /** Switches one path and ramps its gain; true when it changed. Gates the
        envelope, first taking the settings of this moment when asked to. */
    bool switchPath (bool on, bool& pathOn, Smoother& gain, bool otherPathOn, bool takesEnvelopeSettings);
    /** Opens the effect envelope with the first path switched on, closes it with the last switched off. */
    void gateEffectEnvelope (bool pathOn, bool otherPathOn);

    Smoother engageSmoother { 0.0f };              // freeze gain, 0..1, 15 ms ramps
    Smoother phraseSmoother { 0.0f };              // phrase loop gain, 0..1, 15 ms ramps
    bool engaged = false;
    bool phraseEngaged = false;
    bool midiModeActive = false;

    juce::ADSR envelope;                            // the effect envelope
    juce::ADSR::Parameters adsrParams { 0.1f, 0.1f, 1.0f, 0.1f };   // seconds, seconds, 0..1, seconds
    bool effectAdsrEnabled = false;
    bool effectAdsrGate = false;                    // the envelope is in its note-on phase

    bool prevRecTrigger = false;                    // "recTrigger" as last accepted
    int appliedSlot = 0;                            // 0..2, the slot request applied last
    std::atomic<bool> autoEngagePending { false };
};
