#include "PluginProcessor.h"
#include "ParameterTable.h"
#include "editor/PluginEditor.h"
#include "SampleGuard.h"
#include "StateCodec.h"
#include "StateFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    bool isOn (float rawValue)  { return rawValue > 0.5f; }

    /** Below this a path's gain counts as silent. */
    constexpr float silenceThreshold = 0.001f;
}

int recLengthSeconds (float rawValue)
{
    if (rawValue <= 1.5f)  return 1;
    if (rawValue <= 2.5f)  return 2;
    if (rawValue <= 4.0f)  return 3;
    return 5;
}

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, engine),
      compensatesLatency (wrapperType != wrapperType_Standalone)
{
    dryDelay.prepare (2, latencySamples);

    // Looked up once, so the audio thread never searches by ID string.
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        rawValues[i] = apvts.getRawParameterValue (ParameterTable::definitions[i].id);
        jassert (rawValues[i] != nullptr);
    }
}

PluginProcessor::~PluginProcessor()
{
    closeDialogs();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return ParameterTable::createLayout();
}

float PluginProcessor::rawValue (ParameterTable::Index index) const
{
    return rawValues[(size_t) index]->load();
}

//==============================================================================
const juce::String PluginProcessor::getName() const     { return "QUILLVANE"; }
void PluginProcessor::releaseResources()                {}
bool PluginProcessor::acceptsMidi() const               { return true; }
bool PluginProcessor::producesMidi() const              { return false; }
bool PluginProcessor::isMidiEffect() const              { return false; }
bool PluginProcessor::hasEditor() const                 { return true; }
int PluginProcessor::getNumPrograms()                   { return 1; }
int PluginProcessor::getCurrentProgram()                { return 0; }
void PluginProcessor::setCurrentProgram (int)           {}
const juce::String PluginProcessor::getProgramName (int) { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

double PluginProcessor::getTailLengthSeconds() const
{
    return engine.donorValidSamples > 0 ? 30.0 : 0.0;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (in.size() == 0 || in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock engineGuard (engine.engineLock);

    // Threshold and release before prepare, so the first limited block has no
    // gain burst and preparing twice equals preparing once.
    engine.limiter.setThreshold (-1.0f);
    engine.limiter.setRelease (50.0f);
    engine.limiter.prepare ({ sampleRate, 4096, 2 });

    for (auto* smoother : { &engine.engageSmoother, &engine.phraseSmoother })
    {
        smoother->reset (sampleRate, 0.015);
        smoother->setCurrentAndTargetValue (0.0f);
    }

    const std::pair<decltype (&engine.morphSmoother), float> parameterSmoothers[] = {
        { &engine.morphSmoother, 0.5f },   { &engine.drywetSmoother, 0.8f },
        { &engine.grainSmoother, 0.0f },   { &engine.formantSmoother, 0.5f },
        { &engine.scatterSmoother, 0.3f }, { &engine.pitchSmoother, 0.0f }
    };

    for (auto& [smoother, constructionValue] : parameterSmoothers)
    {
        smoother->reset (sampleRate, 0.02);
        smoother->setCurrentAndTargetValue (constructionValue);
    }

    engine.clearLiveDonor();
    engine.recording = false;
    engine.hopCounter = 0;
    engine.grainSpawnCounter = 0;

    for (auto& channel : engine.channels)
        channel.init();

    for (auto& grain : engine.grains)
        grain.active = false;

    for (auto* spectrum : { &engine.donorMag, &engine.donorEnvelope, &engine.donorPrevPhase,
                            &engine.donorPhaseAdvance, &engine.synthPhase })
        std::fill (spectrum->begin(), spectrum->end(), 0.0f);

    engine.engaged = false;
    engine.phraseEngaged = false;
    engine.sampleRate = sampleRate;

    for (auto& voice : engine.voices)
        voice.adsr.setSampleRate (sampleRate);

    engine.stopAllVoices();

    engine.effectEnvelope.setSampleRate (sampleRate);
    engine.effectEnvelope.reset();
    engine.effectAdsrGate = false;
    engine.midiModeActive = false;
    engine.prevPlayPos = 0.0f;
    engine.crossfadeRemaining = 0;

    setLatencySamples (latencySamples);
    dryDelay.reset();
    heldSpectralSample = {};
    pendingNotes.clear();
    samplesProcessed = 0;

    // A donor restored before this preparation becomes live again.
    auto& slot = engine.slots[(size_t) engine.activeSlot.load()];
    if (slot.hasData)
        engine.setDonorData (slot.buffer, slot.numSamples);
}

//==============================================================================
// Block steps of recording and slots

void PluginProcessor::updateRecordLength()
{
    const int seconds = recLengthSeconds (rawValue (ParameterTable::recLength));
    const auto samples = (juce::int64) ((double) seconds * getSampleRate());
    const int limited = (int) juce::jmin ((juce::int64) SpectralEngine::maxDonorSamples, samples);
    engine.recordLengthSamples = limited <= 0 ? 1 : limited;
}

void PluginProcessor::handleRecordTrigger()
{
    const bool on = isOn (rawValue (ParameterTable::recTrigger));

    if (on && ! prevRecTrigger)
    {
        if (! engine.recording)
        {
            // Starting empties the live donor, which a save may be copying: then
            // the edge is left for the next block.
            const juce::ScopedTryLock donorGuard (engine.donorReadLock);
            if (! donorGuard.isLocked())
                return;

            engine.startRecording();
        }
    }
    else if (! on && prevRecTrigger)
    {
        engine.stopRecording();
    }

    prevRecTrigger = on;
}

void PluginProcessor::applySlotRequest()
{
    const int request = requestedSlot.load();

    if (request == appliedSlot)
        return;

    // Switching rewrites the live donor, which a save may be copying: then the
    // request waits for the next block.
    const juce::ScopedTryLock donorGuard (engine.donorReadLock);
    if (! donorGuard.isLocked())
        return;

    engine.setActiveSlot (request);
    appliedSlot = request;
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // 1. Denormals flushed for the whole call.
    juce::ScopedNoDenormals noDenormals;

    // 2. Bookkeeping; a mono input feeds both outputs from here on (the recording too).
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    lastNumInputChannels.store (numInputs);
    lastBlockSize.store (numSamples);

    for (int channel = numInputs; channel < juce::jmin (numOutputs, numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numInputs == 1 && numOutputs == 2 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // A NaN, an infinity or an absurd sample would never leave the rings, the
    // limiter or the donor: the input is made safe before anything keeps it.
    for (int channel = 0; channel < numChannels; ++channel)
        SampleGuard::sanitise (buffer.getWritePointer (channel), numSamples);

    const auto blockStart = samplesProcessed;
    samplesProcessed += numSamples;
    queueNoteEvents (midi, blockStart, numSamples);

    // A message-thread operation holds the engine: pass this block dry and
    // leave every flag, edge and note for the next one.
    const juce::ScopedTryLock engineGuard (engine.engineLock);
    if (! engineGuard.isLocked())
    {
        // The input ring and the dry delay belong to this thread alone, so the
        // hop grid and the dry signal keep their places.
        for (int i = 0; i < numSamples; ++i)
            engine.pushInputSample (buffer, i);

        delayDry (buffer);
        return;
    }

    // A delayed note acts at its own sample: the block runs in segments, each
    // starting where a note falls due.
    int start = 0;
    do
    {
        const auto segmentStart = blockStart + start;
        const auto nextDue = pendingNotes.firstDueAfter (segmentStart);
        const int end = nextDue >= 0 && nextDue < blockStart + numSamples ? (int) (nextDue - blockStart) : numSamples;

        if (start == 0 && end == numSamples)
        {
            processSegment (buffer, segmentStart);
        }
        else
        {
            juce::AudioBuffer<float> segment (buffer.getArrayOfWritePointers(), numChannels, start, end - start);
            processSegment (segment, segmentStart);
        }

        start = end;
    }
    while (start < numSamples);
}

void PluginProcessor::queueNoteEvents (const juce::MidiBuffer& midi, juce::int64 blockStart, int numSamples)
{
    // In a host each note waits out the reported latency from its own sample,
    // so the voices line up with the delayed dry signal under the host's
    // compensation. The program plays them at once, at the start of the block.
    // The raw bytes are read in place, so no event is copied.
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue;

        const int status = event.data[0] & 0xf0;
        if (status != 0x80 && status != 0x90)
            continue;

        const int position = juce::jlimit (0, juce::jmax (0, numSamples - 1), event.samplePosition);
        const auto due = compensatesLatency ? blockStart + position + latencySamples : blockStart;
        pendingNotes.push ({ due, event.data[0], (juce::uint8) (event.data[1] & 0x7f), (juce::uint8) (event.data[2] & 0x7f) });
    }
}

void PluginProcessor::delayDry (juce::AudioBuffer<float>& buffer)
{
    if (compensatesLatency)
        dryDelay.process (buffer.getArrayOfWritePointers(), juce::jmin (buffer.getNumChannels(), 2), buffer.getNumSamples());
}

void PluginProcessor::processSegment (juce::AudioBuffer<float>& buffer, juce::int64 segmentStart)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // 3. Record length.
    updateRecordLength();

    // 4.-5. Parameter smoothers: straight to the new values after a restore, else 20 ms ramps.
    const float morph = rawValue (ParameterTable::morph);
    const float drywet = rawValue (ParameterTable::drywet);
    const float grain = rawValue (ParameterTable::grain);
    const float formant = rawValue (ParameterTable::formant);
    const float scatter = rawValue (ParameterTable::scatter);

    if (engine.paramsRestored.exchange (false))
    {
        engine.morphSmoother.setCurrentAndTargetValue (morph);
        engine.grainSmoother.setCurrentAndTargetValue (grain);
        engine.formantSmoother.setCurrentAndTargetValue (formant);
        engine.scatterSmoother.setCurrentAndTargetValue (scatter);
        engine.drywetSmoother.setCurrentAndTargetValue (drywet);
        engine.pitchSmoother.setCurrentAndTargetValue (rawValue (ParameterTable::pitch));
    }

    engine.morphSmoother.setTargetValue (morph);
    engine.drywetSmoother.setTargetValue (drywet);
    engine.grainSmoother.setTargetValue (grain);
    engine.formantSmoother.setTargetValue (formant);
    engine.scatterSmoother.setTargetValue (scatter);
    engine.reverse = isOn (rawValue (ParameterTable::reverse));

    // 6.-7. Record trigger and slot request.
    handleRecordTrigger();
    applySlotRequest();

    // 8. MIDI mode entry and exit.
    const bool midiModeAsked = isOn (rawValue (ParameterTable::midiMode));
    if (midiModeAsked != engine.midiModeActive)
        switchMidiMode (midiModeAsked);

    // 9. The mode's per-block work.
    if (engine.midiModeActive)
    {
        handleMidiModeBlock (segmentStart);
    }
    else
    {
        dropDueNotes (segmentStart);   // notes play in MIDI mode only
        handleEffectModeBlock();
    }

    // 10. Automatic engage after a recording; a request made in MIDI mode is dropped.
    if (engine.autoEngagePending.exchange (false) && ! midiModeAsked)
    {
        engine.setEngage (true);
        engagePoster.triggerAsyncUpdate();
    }

    // 11. Recording.
    if (engine.recording)
        engine.appendRecording (buffer, numSamples);

    // 12. Block values.
    engine.morphNow = engine.morphSmoother.skip (numSamples);
    engine.grainNow = engine.grainSmoother.skip (numSamples);
    engine.formantNow = engine.formantSmoother.skip (numSamples);
    engine.scatterNow = engine.scatterSmoother.skip (numSamples);
    engine.pitchNow = engine.pitchSmoother.skip (numSamples);

    // 13. Processed or bypass.
    const int mixChannels = juce::jmin (numChannels, 2);

    if (isEffectActive() && engine.donorReady && ! engine.recording)
        processActiveBlock (buffer, mixChannels);
    else
        processBypassBlock (buffer, mixChannels);
}

void PluginProcessor::switchMidiMode (bool enter)
{
    engine.midiModeActive = enter;

    if (enter)
    {
        engine.engageSmoother.setCurrentAndTargetValue (1.0f);
        return;
    }

    // Flags are cleared directly: the phrase formant state, the crossfade and
    // the effect envelope gate stay as they are.
    engine.stopAllVoices();
    engine.phraseEngaged = false;
    engine.phraseSmoother.setCurrentAndTargetValue (0.0f);
    engine.engaged = false;
    engine.engageSmoother.setCurrentAndTargetValue (0.0f);
}

void PluginProcessor::handleMidiModeBlock (juce::int64 now)
{
    engine.adsrParams = readAdsrParameters();
    engine.setEngage (isOn (rawValue (ParameterTable::engage)));
    engine.setPhraseEngage (isOn (rawValue (ParameterTable::phraseEngage)));

    const int root = (int) rawValue (ParameterTable::rootNote);
    const bool latch = isOn (rawValue (ParameterTable::latch));

    // Every note due by now acts here, in arrival order, whatever its channel.
    for (; ! pendingNotes.isEmpty() && pendingNotes.front().due <= now; pendingNotes.pop())
    {
        const auto& event = pendingNotes.front();
        const int status = event.status & 0xf0;

        if (status == 0x90 && event.velocity > 0)
            engine.triggerMidiNoteOn (event.note, (float) (event.note - root), (float) event.velocity / 127.0f);
        else if (! latch)
            engine.releaseMidiNote (event.note);
    }
}

void PluginProcessor::dropDueNotes (juce::int64 now)
{
    while (! pendingNotes.isEmpty() && pendingNotes.front().due <= now)
        pendingNotes.pop();
}

void PluginProcessor::handleEffectModeBlock()
{
    engine.effectAdsrEnabled = isOn (rawValue (ParameterTable::effectAdsr));
    if (engine.effectAdsrEnabled)
        engine.adsrParams = readAdsrParameters();

    engine.setEngage (isOn (rawValue (ParameterTable::engage)));
    engine.setPhraseEngage (isOn (rawValue (ParameterTable::phraseEngage)));
    engine.pitchSmoother.setTargetValue (rawValue (ParameterTable::pitch));
}

juce::ADSR::Parameters PluginProcessor::readAdsrParameters() const
{
    return { rawValue (ParameterTable::adsrAttack), rawValue (ParameterTable::adsrDecay), rawValue (ParameterTable::adsrSustain), rawValue (ParameterTable::adsrRelease) };
}

bool PluginProcessor::isEffectActive() const
{
    if (engine.midiModeActive)
        return std::any_of (engine.voices.begin(), engine.voices.end(),
                            [] (const auto& voice) { return voice.adsr.isActive(); });

    const auto pathActive = [] (bool on, const auto& smoother)
    {
        return on || smoother.isSmoothing() || smoother.getCurrentValue() > silenceThreshold;
    };

    return pathActive (engine.engaged, engine.engageSmoother)
        || pathActive (engine.phraseEngaged, engine.phraseSmoother);
}

void PluginProcessor::processBypassBlock (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int numSamples = buffer.getNumSamples();

    engine.engageSmoother.skip (numSamples);
    engine.phraseSmoother.skip (numSamples);
    engine.drywetSmoother.skip (numSamples);

    // The rings and the hop counter run on; no hop is performed.
    for (int i = 0; i < numSamples; ++i)
        engine.pushInputSample (buffer, i);

    delayDry (buffer);

    if (engine.grainNow > 0.0f && engine.donorReady)
    {
        engine.processGrains (buffer, mixChannels, numSamples);
        applyLimiter (buffer);
    }
}

void PluginProcessor::processActiveBlock (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channelData = buffer.getArrayOfWritePointers();
    const bool midiMode = engine.midiModeActive;
    const float morph = engine.morphNow;
    const float formant = engine.formantNow;
    const float rawShare = std::sqrt (1.0f - formant);
    const float shapedShare = std::sqrt (formant);
    // The gain correction for a partial mix grows with the formant amount.
    const auto makeupFor = [formant] (float g)
    {
        const float norm = 1.0f / std::sqrt ((1.0f - g) * (1.0f - g) + g * g);
        return 1.0f + (norm - 1.0f) * formant;
    };

    float gains[SpectralEngine::numVoices];

    // In a host the dry input is delayed by the reported latency, and the
    // spectral path, one sample short of it, by one sample more.
    const bool compensate = compensatesLatency;
    const auto dryInput = [this, compensate] (int c, float x) { return compensate ? dryDelay.exchange (c, x) : x; };
    const auto spectralOutput = [this, compensate] (int c)
    {
        const float s = engine.nextOutputSample (c);
        return compensate ? std::exchange (heldSpectralSample[(size_t) c], s) : s;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (engine.pushInputSample (buffer, i))
            engine.processHop (numChannels);

        const float d = engine.drywetSmoother.getNextValue();

        if (midiMode)
        {
            // The voices' sum carries each voice's gain; the wet part is scaled by G once more.
            const float G = engine.nextVoiceGains (gains);

            for (int c = 0; c < mixChannels; ++c)
            {
                const float in = dryInput (c, channelData[c][i]);
                const float s = spectralOutput (c);
                const float V = engine.voiceSample (c, gains);
                channelData[c][i] = ((1.0f - morph) * V + morph * s) * d * G + in * (1.0f - d * G);
            }

            engine.advanceVoices (gains);
            dryDelay.advance();
            continue;
        }

        const float a = engine.effectAdsrEnabled ? engine.effectEnvelope.getNextSample() : 1.0f;
        const float eA = engine.engageSmoother.getNextValue() * a;
        const float pA = engine.phraseSmoother.getNextValue() * a;

        // With both paths sounding, "Morph" balances phrase against spectral.
        float wS, wP;
        if (eA > silenceThreshold && pA > silenceThreshold)
        {
            wS = morph;
            wP = 1.0f - morph;
        }
        else
        {
            wS = eA > silenceThreshold ? 1.0f : 0.0f;
            wP = pA > silenceThreshold ? 1.0f : 0.0f;
        }

        const float g = juce::jmax (eA, pA) * d;
        const float makeup = makeupFor (g);

        for (int c = 0; c < mixChannels; ++c)
        {
            const float in = dryInput (c, channelData[c][i]);
            const float s = spectralOutput (c);
            const float x = engine.phraseSample (c);
            engine.pushPhraseSample (c, x);
            const float px = engine.nextPhraseSample (c, x);
            const float phraseMix = x * rawShare + px * shapedShare;
            const float wet = s * eA * wS + phraseMix * pA * wP;
            channelData[c][i] = (in * (1.0f - g) + wet * d) * makeup;
        }

        // The heads move in every effect-mode sample, heard or not.
        engine.advancePhrase();
        dryDelay.advance();
    }

    // 16. Grains, idle clear, limiter.
    if (engine.grainNow > 0.0f)
        engine.processGrains (buffer, mixChannels, numSamples);

    if (isEngineIdle())
        clearIdleEngine();

    applyLimiter (buffer);
}

bool PluginProcessor::isEngineIdle() const
{
    // MIDI mode: idle once no voice envelope is active and the freeze is not
    // engaged. The engage smoother is not waited for: it stands still in
    // processed MIDI blocks (entering MIDI mode sets it to 1), so waiting for
    // it would keep stale spectral output and grains until MIDI mode is left.
    if (engine.midiModeActive)
        return ! engine.engaged
            && std::none_of (engine.voices.begin(), engine.voices.end(),
                             [] (const auto& voice) { return voice.adsr.isActive(); });

    const auto atRest = [] (bool on, const auto& smoother)
    {
        return ! on && ! smoother.isSmoothing() && smoother.getCurrentValue() < silenceThreshold;
    };

    return atRest (engine.engaged, engine.engageSmoother) && atRest (engine.phraseEngaged, engine.phraseSmoother);
}

void PluginProcessor::clearIdleEngine()
{
    // Stale spectral and phrase output and grains go; the input and phrase rings stay.
    for (auto& channel : engine.channels)
    {
        std::fill (channel.outputAccum.begin(), channel.outputAccum.end(), 0.0f);
        std::fill (channel.outputFifo.begin(), channel.outputFifo.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        channel.outputReadPos = SpectralEngine::hopSize;
        channel.phraseOutReadPos = SpectralEngine::hopSize;
    }

    heldSpectralSample = {};

    for (auto& grain : engine.grains)
        grain.active = false;
}

void PluginProcessor::applyLimiter (juce::AudioBuffer<float>& buffer)
{
    // The limiter keeps state for the two channels it was prepared with; a
    // wider buffer passes its extra channels unlimited rather than overrun it.
    juce::dsp::AudioBlock<float> block (buffer);
    auto limited = block.getSubsetChannelBlock (0, juce::jmin ((size_t) 2, block.getNumChannels()));

    // The limiter's envelope keeps a NaN for good (and its clip turns it into
    // full-scale DC), so nothing that is not finite may reach it.
    for (size_t channel = 0; channel < limited.getNumChannels(); ++channel)
        SampleGuard::sanitise (limited.getChannelPointer (channel), (int) limited.getNumSamples());

    engine.limiter.process (juce::dsp::ProcessContextReplacing<float> (limited));
}

void PluginProcessor::EngagePoster::handleAsyncUpdate()
{
    if (auto* engage = parameters.getParameter (ParameterTable::id (ParameterTable::engage)))
        engage->setValueNotifyingHost (1.0f);
}

//==============================================================================
// Donor files

// Each dialog is owned by the processor until the next one of its kind replaces
// it, closeDialogs or the destructor. Destroying a juce::FileChooser drops its
// callback before closing the dialog (the framework's own box, or a zenity or
// kdialog helper, which it kills), so a callback never runs once its dialog is
// gone. Files are read before the engine is held and written after it is released.

void PluginProcessor::importDonorFromFile()
{
    importChooser = std::make_unique<juce::FileChooser> ("Import audio as donor",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3",
                                                         true, false, nullptr);

    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [processor = juce::WeakReference<PluginProcessor> (this)] (const juce::FileChooser& dialog)
                                {
                                    const auto results = dialog.getResults();
                                    if (results.isEmpty())
                                        return;

                                    if (auto* target = processor.get())
                                        target->importDonorFrom (results.getReference (0));
                                });
}

bool PluginProcessor::importDonorFrom (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    // A crafted header can report a negative length: clamp before sizing anything.
    const auto numChannels = (int) juce::jmin (reader->numChannels, 2u);
    const auto numSamples = (int) juce::jlimit ((juce::int64) 0, (juce::int64) SpectralEngine::maxDonorSamples,
                                                reader->lengthInSamples);
    if (numSamples == 0)
        return false;

    juce::AudioBuffer<float> audio (numChannels, numSamples);
    audio.clear();

    if (numChannels > 0)
        reader->read (audio.getArrayOfWritePointers(), numChannels, 0, numSamples);

    reader.reset();

    // Float files can carry NaN, infinity or absurd values, which would never leave
    // the playback and analysis state.
    for (int channel = 0; channel < numChannels; ++channel)
        SampleGuard::sanitise (audio.getWritePointer (channel), numSamples);

    const bool engageAfterImport = ! isOn (rawValue (ParameterTable::midiMode));

    {
        const juce::ScopedLock engineGuard (engine.engineLock);

        engine.installDonorInActiveSlot (audio, numSamples);

        if (engageAfterImport)
            engine.setEngage (true);
    }

    if (engageAfterImport)
        engagePoster.triggerAsyncUpdate();

    return true;
}

std::unique_ptr<PluginProcessor::DonorSnapshot> PluginProcessor::takeDonorSnapshot()
{
    // Sized before the engine is held; only the copy happens under it.
    auto snapshot = std::make_unique<DonorSnapshot>();
    snapshot->audio.setSize (engine.donorBuffer.getNumChannels(), SpectralEngine::maxDonorSamples);
    snapshot->sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    int numSamples = 0;
    {
        // Only the donor is read, so blocks run on meanwhile; see SpectralEngine.
        const juce::ScopedLock donorGuard (engine.donorReadLock);
        numSamples = juce::jmin ((int) engine.donorValidSamples, engine.donorBuffer.getNumSamples());

        for (int channel = 0; channel < snapshot->audio.getNumChannels() && numSamples > 0; ++channel)
            snapshot->audio.copyFrom (channel, 0, engine.donorBuffer, channel, 0, numSamples);
    }

    if (numSamples <= 0 || snapshot->audio.getNumChannels() <= 0)
        return nullptr;

    snapshot->audio.setSize (snapshot->audio.getNumChannels(), numSamples, true, false, true);
    return snapshot;
}

void PluginProcessor::exportActiveDonorSlotToWav()
{
    std::shared_ptr<DonorSnapshot> snapshot = takeDonorSnapshot();
    if (snapshot == nullptr)
        return;

    exportChooser = std::make_unique<juce::FileChooser> ("Export donor audio as WAV",
                                                         juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                                             .getChildFile ("quillvane_donor.wav"),
                                                         "*.wav", true, false, nullptr);

    // The snapshot is the callback's own; the processor only has to still be there.
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                [processor = juce::WeakReference<PluginProcessor> (this), snapshot] (const juce::FileChooser& dialog)
                                {
                                    const auto results = dialog.getResults();
                                    if (processor != nullptr && ! results.isEmpty())
                                        exportDonorTo (*snapshot, results.getReference (0));
                                });
}

void PluginProcessor::closeDialogs()
{
    importChooser.reset();
    exportChooser.reset();
    presetManager.closeSaveDialog();
}

bool PluginProcessor::exportDonorTo (const DonorSnapshot& snapshot, juce::File file)
{
    if (file.getFileExtension().toLowerCase() != ".wav")
        file = file.withFileExtension ("wav");

    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk())
        return false;

    // Opening keeps an existing file's bytes: cut it so only the new WAV remains.
    if (! stream->setPosition (0) || stream->truncate().failed())
        return false;

    const int numChannels = snapshot.audio.getNumChannels();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), snapshot.sampleRate, (unsigned int) numChannels,
                                                32, {}, 0));
    if (writer == nullptr)
        return false;   // the stream is still ours and closes with it

    stream.release();   // the writer owns it now
    return writer->writeFromAudioSampleBuffer (snapshot.audio, 0, snapshot.audio.getNumSamples());
}

//==============================================================================
// State blob: the parameter text, the editor size, then the active slot and one
// donor record per slot (StateFormat).

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto text = StateCodec::parameterText (apvts);

    // Room for the audio as it stands now.
    size_t expectedBytes = 4 + text.getNumBytesAsUTF8() + 12;
    for (const auto& slot : engine.slots)
        expectedBytes += 8 + 2 * sizeof (float) * (size_t) juce::jmax (0, juce::jmax ((int) slot.numSamples,
                                                                                     (int) engine.donorValidSamples));

    juce::MemoryOutputStream out (destData, false);
    out.preallocate (expectedBytes);
    StateCodec::writeText (out, text);
    out.writeInt (editorWidth);
    out.writeInt (editorHeight);

    // Only the donor is read, so blocks run on meanwhile; see SpectralEngine.
    const juce::ScopedLock donorGuard (engine.donorReadLock);
    StateFormat::writeSlots (out, engine);
    out.flush();
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    StateCodec::Reader reader (data, (size_t) sizeInBytes);

    int textLength = 0;
    if (reader.readInt (textLength) && textLength > 0)
    {
        // A length that reaches past the end takes what is there as the text and
        // leaves no fields after it (its bytes are never re-read as other fields).
        const bool textComplete = (size_t) textLength <= reader.remaining();
        const auto text = reader.readBytes ((size_t) textLength);

        {
            // Held across the parameters, so no block sees a stored "recTrigger" of 1,
            // and "recTrigger" and prevRecTrigger change together.
            const juce::ScopedLock engineGuard (engine.engineLock);
            StateFormat::applyParameters (apvts, engine, text);
            prevRecTrigger = false;
        }

        if (! textComplete)
            return;
    }

    if (reader.bytesRemain())
        reader.readInt (editorWidth);

    if (reader.bytesRemain())
        reader.readInt (editorHeight);

    if (! reader.bytesRemain())
        return;

    int savedSlot = 0;
    reader.readInt (savedSlot);

    // Every slot record is read before the engine is held.
    const auto records = StateFormat::readSlotRecords (reader);

    const juce::ScopedLock engineGuard (engine.engineLock);
    StateFormat::restoreSlots (engine, records, savedSlot);
    appliedSlot = engine.activeSlot;
    requestedSlot.store (engine.activeSlot);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
