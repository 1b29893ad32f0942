// The steps of a segment that turn its controls into switches: the record
// trigger, the slot request, the parameter targets, MIDI mode and its notes,
// the path switches and the automatic engage. Everything here runs on the audio
// thread inside a block, under the engine lock (setEngage also from the donor
// import, which holds the lock). Nothing allocates.

#include "SpectralEngine.h"
#include "engine/PlaybackMath.h"

bool SpectralEngine::processSegment (juce::AudioBuffer<float>& buffer, const BlockControls& controls,
                                     PendingNoteEvents& notes, juce::int64 segmentStart)
{
    finishPendingReset();

    donors.setRecordLimit (controls.recLengthSamples);
    setParameterTargets (controls);
    handleRecordTrigger (controls.recTrigger);
    applySlotRequest (controls.requestedSlot);

    setMidiMode (controls.midiMode);

    if (switches.isMidiModeActive())
    {
        handleMidiModeBlock (controls, notes, segmentStart);
    }
    else
    {
        // Notes play in MIDI mode only.
        while (! notes.isEmpty() && notes.front().due <= segmentStart)
            notes.pop();

        handleEffectModeBlock (controls);
    }

    // The request is taken in either mode, so one made in MIDI mode is dropped.
    const bool engageAutomatically = switches.takeAutoEngageRequest() && ! controls.midiMode;
    if (engageAutomatically)
        setEngage (true);

    if (donors.isRecording())
        appendRecording (buffer, buffer.getNumSamples());

    processBlock (buffer);
    return engageAutomatically;
}

void SpectralEngine::finishPendingReset()
{
    if (resetPending.exchange (false))
        resetPlayback();
}

void SpectralEngine::handleRecordTrigger (bool on)
{
    const auto edge = switches.recordEdge (on);

    if (edge == ModeSwitches::RecordEdge::rising)
    {
        // Starting empties the live donor, which a save may be copying: then
        // the edge is left for the next segment.
        if (! donors.isRecording() && ! tryStartRecording())
            return;
    }
    else if (edge == ModeSwitches::RecordEdge::falling)
    {
        stopRecording();
    }

    switches.acceptRecordTrigger (on);
}

void SpectralEngine::applySlotRequest (int request)
{
    if (request == switches.getAppliedSlot())
        return;

    // Switching rewrites the live donor, which a save may be copying: then the
    // request waits for the next segment.
    if (trySetActiveSlot (request))
        switches.setAppliedSlot (request);
}

void SpectralEngine::setParameterTargets (const BlockControls& controls)
{
    // Straight to the new values after a restore, else 20 ms ramps.
    if (paramsRestored.exchange (false))
    {
        morphSmoother.setCurrentAndTargetValue (controls.morph);
        grainSmoother.setCurrentAndTargetValue (controls.grain);
        formantSmoother.setCurrentAndTargetValue (controls.formant);
        scatterSmoother.setCurrentAndTargetValue (controls.scatter);
        drywetSmoother.setCurrentAndTargetValue (controls.drywet);
        pitchSmoother.setCurrentAndTargetValue (controls.pitch);
    }

    morphSmoother.setTargetValue (controls.morph);
    drywetSmoother.setTargetValue (controls.drywet);
    grainSmoother.setTargetValue (controls.grain);
    formantSmoother.setTargetValue (controls.formant);
    scatterSmoother.setTargetValue (controls.scatter);
    reverse = controls.reverse;
}

void SpectralEngine::setMidiMode (bool enter)
{
    if (switches.setMidiMode (enter))
        voiceBank.stopAllVoices();
}

//==============================================================================
// The two modes' work

void SpectralEngine::handleMidiModeBlock (const BlockControls& controls, PendingNoteEvents& notes, juce::int64 now)
{
    switches.setEnvelopeParameters (controls.envelope);
    setEngage (controls.engage);
    setPhraseEngage (controls.phraseEngage);

    // Every note due by now acts here, in arrival order, whatever its channel.
    for (; ! notes.isEmpty() && notes.front().due <= now; notes.pop())
        playNoteEvent (notes.front(), controls.rootNote, controls.latch);
}

void SpectralEngine::playNoteEvent (const PendingNoteEvents::Event& event, int rootNote, bool latch)
{
    // The latch holds voices against note-offs only: a choke, CC 123 and CC 120
    // end latched voices too.
    switch (event.kind)
    {
        case NoteMessages::Kind::noteOn:
            triggerMidiNoteOn (event.note, (float) (event.note - rootNote), (float) event.velocity / 127.0f);
            break;
        case NoteMessages::Kind::noteOff:
            if (! latch)
                voiceBank.releaseMidiNote (event.note);
            break;
        case NoteMessages::Kind::choke:      voiceBank.chokeMidiNote (event.note); break;
        case NoteMessages::Kind::releaseAll: voiceBank.releaseAllNotes(); break;
        case NoteMessages::Kind::silenceAll: voiceBank.stopAllVoices(); break;
        case NoteMessages::Kind::none:       break;
    }
}

void SpectralEngine::handleEffectModeBlock (const BlockControls& controls)
{
    // In MIDI mode the pitch target and the envelope switch keep the values of the last effect-mode segment.
    switches.setEffectEnvelopeEnabled (controls.effectAdsr);
    if (switches.isEffectEnvelopeEnabled())
        switches.setEnvelopeParameters (controls.envelope);

    setEngage (controls.engage);
    setPhraseEngage (controls.phraseEngage);
    pitchSmoother.setTargetValue (controls.pitch);
}

//==============================================================================
// Path switches: what a switch does to the heads and rings beside its own state

void SpectralEngine::setEngage (bool on)
{
    if (switches.setEngage (on) && on)
        phrase.startAt ((float) analysis.getReadPosition());
}

void SpectralEngine::setPhraseEngage (bool on)
{
    if (! switches.setPhraseEngage (on))
        return;

    phrase.cancelCrossfade();

    if (on)
        phrase.startAt ((float) analysis.getReadPosition());
    else
        frames.clearPhrase();
}

void SpectralEngine::triggerMidiNoteOn (int note, float semitones, float velocity)
{
    if (! donors.isReady())
        return;

    // The freeze restarts from the phases of the donor frame analysed last.
    if (switches.engageForNote())
    {
        phrase.startAt ((float) analysis.getReadPosition());
        analysis.restartSynthPhases();
    }

    voiceBank.startVoice (note, PlaybackMath::ratioForSemitones (semitones), (float) analysis.getReadPosition(),
                          velocity, switches.getEnvelopeParameters());
}
