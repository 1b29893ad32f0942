#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

namespace
{
    bool isOn (float rawValue)  { return rawValue > 0.5f; }

    std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name,
                                                              float minimum, float maximum, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                            minimum, maximum, defaultValue);
    }

    std::unique_ptr<juce::AudioParameterBool> boolParameter (const char* id, const char* name)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
    }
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
      presetManager (apvts, engine)
{
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (floatParameter ("morph", "Morph", 0.0f, 1.0f, 0.5f),
                floatParameter ("grain", "Grain", 0.0f, 1.0f, 0.0f),
                floatParameter ("formant", "Formant", 0.0f, 1.0f, 0.5f),
                floatParameter ("scatter", "Scatter", 0.0f, 1.0f, 0.3f),
                floatParameter ("drywet", "Dry/Wet", 0.0f, 1.0f, 0.8f),
                boolParameter ("recTrigger", "Record"),
                boolParameter ("engage", "Engage"),
                floatParameter ("pitch", "Pitch", -12.0f, 12.0f, 0.0f),
                boolParameter ("reverse", "Reverse"),
                boolParameter ("midiMode", "MIDI Mode"),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "rootNote", 0 }, "Root Note", 0, 127, 60),
                floatParameter ("recLength", "Rec Length", 1.0f, 5.0f, 5.0f),
                boolParameter ("autoEngage", "Auto Engage"),
                boolParameter ("latch", "Latch"),
                boolParameter ("phraseEngage", "Phrase Loop"),
                boolParameter ("effectAdsr", "Effect ADSR"),
                floatParameter ("adsrAttack", "Attack", 0.001f, 5.0f, 0.01f),
                floatParameter ("adsrDecay", "Decay", 0.001f, 5.0f, 0.2f),
                floatParameter ("adsrSustain", "Sustain", 0.0f, 1.0f, 1.0f),
                floatParameter ("adsrRelease", "Release", 0.001f, 10.0f, 0.5f));

    return layout;
}

float PluginProcessor::rawValue (const char* parameterId) const
{
    if (auto* value = apvts.getRawParameterValue (parameterId))
        return value->load();

    jassertfalse;
    return 0.0f;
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
    {
        voice.adsr.reset();
        voice.adsr.setSampleRate (sampleRate);
        voice.active = false;
        voice.midiNote = -1;
    }

    engine.effectEnvelope.setSampleRate (sampleRate);
    engine.effectEnvelope.reset();
    engine.effectAdsrGate = false;
    engine.midiModeActive = false;
    engine.prevPlayPos = 0.0f;
    engine.crossfadeRemaining = 0;

    setLatencySamples (SpectralEngine::fftSize);

    // A donor restored before this preparation becomes live again.
    auto& slot = engine.slots[(size_t) engine.activeSlot.load()];
    if (slot.hasData)
        engine.setDonorData (slot.buffer, slot.numSamples);
}

//==============================================================================
// Block steps of recording and slots

void PluginProcessor::updateRecordLength()
{
    const int seconds = recLengthSeconds (rawValue ("recLength"));
    const auto samples = (juce::int64) ((double) seconds * getSampleRate());
    const int limited = (int) juce::jmin ((juce::int64) SpectralEngine::maxDonorSamples, samples);
    engine.recordLengthSamples = limited <= 0 ? 1 : limited;
}

void PluginProcessor::handleRecordTrigger()
{
    const bool on = isOn (rawValue ("recTrigger"));

    if (on && ! prevRecTrigger)
    {
        if (! engine.recording)
            engine.startRecording();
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

    engine.setActiveSlot (request);
    appliedSlot = request;
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    lastNumInputChannels.store (numInputs);
    lastBlockSize.store (numSamples);

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numInputs == 1 && numOutputs == 2 && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // A message-thread operation holds the engine: pass this block dry and
    // leave every flag and edge for the next one.
    const juce::ScopedTryLock engineGuard (engine.engineLock);
    if (! engineGuard.isLocked())
    {
        // The input ring belongs to this thread alone, so the hop grid keeps its place.
        for (int i = 0; i < numSamples; ++i)
            engine.pushInputSample (buffer, i);
        return;
    }

    updateRecordLength();
    handleRecordTrigger();
    applySlotRequest();

    if (engine.recording)
        engine.appendRecording (buffer, numSamples);
}

void PluginProcessor::EngagePoster::handleAsyncUpdate()
{
    if (auto* engage = parameters.getParameter ("engage"))
        engage->setValueNotifyingHost (1.0f);
}

//==============================================================================
// Donor files

void PluginProcessor::importDonorFromFile() {}
void PluginProcessor::exportActiveDonorSlotToWav() {}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock&) {}
void PluginProcessor::setStateInformation (const void*, int) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
