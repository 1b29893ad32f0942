#pragma once

#include "processor/SpectralEngine.h"

/** The tests' view of an engine (the benchmarks and the fuzzer use it too): its
    parts through their own interfaces, and the steps of a segment one at a time,
    which the processor only ever runs together (SpectralEngine::processSegment). */
struct EngineProbe
{
    SpectralEngine& engine;

    //==============================================================================
    // The parts

    ModeSwitches& switches() const noexcept         { return engine.switches; }
    DonorAnalysis& analysis() const noexcept        { return engine.analysis; }
    FrameMorph& frames() const noexcept             { return engine.frames; }
    VoiceBank& voices() const noexcept              { return engine.voiceBank; }
    GrainCloud& grains() const noexcept             { return engine.grainCloud; }
    PhraseLoop& phrase() const noexcept             { return engine.phrase; }
    const float* window() const noexcept            { return engine.transform.getWindow(); }

    //==============================================================================
    // The engine's own block state

    SpectralEngine::BlockValues blockValues() const noexcept   { return engine.getBlockValues(); }
    float dryWetLevel() const noexcept              { return engine.drywetSmoother.getCurrentValue(); }
    double sampleRate() const noexcept              { return engine.sampleRate; }
    bool parametersRestored() const noexcept        { return engine.paramsRestored.load(); }
    /** The effect envelope's next level, read from a copy so it does not move. */
    float peekEffectEnvelope() const noexcept       { return juce::ADSR (engine.switches.effectEnvelope()).getNextSample(); }

    //==============================================================================
    // Steps of a segment

    /** The parameters' values a test sets, in the order the old setter took them. */
    struct ParameterTargets
    {
        float morph, drywet, grain, formant, scatter, pitch;
        bool reverse;
    };

    /** New smoother targets (snapped after a restore) and the reverse switch. */
    void setParameterTargets (const ParameterTargets& targets) const
    {
        BlockControls controls;
        controls.morph = targets.morph;
        controls.drywet = targets.drywet;
        controls.grain = targets.grain;
        controls.formant = targets.formant;
        controls.scatter = targets.scatter;
        controls.pitch = targets.pitch;
        controls.reverse = targets.reverse;
        engine.setParameterTargets (controls);
    }

    void setPhraseEngage (bool on) const            { engine.setPhraseEngage (on); }
    void setMidiMode (bool enter) const             { engine.setMidiMode (enter); }
    void triggerMidiNoteOn (int note, float semitones, float velocity) const   { engine.triggerMidiNoteOn (note, semitones, velocity); }
    void handleRecordTrigger (bool on) const        { engine.handleRecordTrigger (on); }
    void processBlock (juce::AudioBuffer<float>& buffer) const  { engine.processBlock (buffer); }
    void advanceBlockValues (int numSamples) const  { engine.advanceBlockValues (numSamples); }
    void applyLimiter (juce::AudioBuffer<float>& buffer) const  { engine.applyLimiter (buffer); }
    void clearLiveDonor() const                     { engine.clearLiveDonor(); }
};

/** A probe of the engine, for one statement or kept for a test. */
inline EngineProbe probe (SpectralEngine& engine) noexcept   { return { engine }; }

/** The same over an engine a test only reads: its parts come back const. */
struct ConstEngineProbe
{
    const SpectralEngine& engine;

    const ModeSwitches& switches() const noexcept   { return engine.switches; }
    const DonorAnalysis& analysis() const noexcept  { return engine.analysis; }
    const FrameMorph& frames() const noexcept       { return engine.frames; }
    const VoiceBank& voices() const noexcept        { return engine.voiceBank; }
    const GrainCloud& grains() const noexcept       { return engine.grainCloud; }
    const PhraseLoop& phrase() const noexcept       { return engine.phrase; }
    const float* window() const noexcept            { return engine.transform.getWindow(); }
};

inline ConstEngineProbe probe (const SpectralEngine& engine) noexcept   { return { engine }; }
