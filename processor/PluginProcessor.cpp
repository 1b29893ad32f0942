#include "PluginProcessor.h"
#include "AtomicFileWriter.h"
#include "FailureNotice.h"
#include "ParameterTable.h"
#include "editor/PluginEditor.h"
#include "DonorFileReader.h"
#include "SampleGuard.h"
#include "StateFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    bool isOn (float rawValue)  { return rawValue > 0.5f; }
}

int recLengthSeconds (float rawValue)
{
    // The nearest choice; a value halfway between two takes the shorter.
    const auto& choices = ParameterTable::recLengthChoices;
    int seconds = choices.front();

    for (size_t i = 1; i < choices.size(); ++i)
        if (rawValue > 0.5f * (float) (choices[i - 1] + choices[i]))
            seconds = choices[i];

    return seconds;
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
    return engine.getDonor().getValidSamples() > 0 ? 30.0 : 0.0;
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
    engine.prepare (sampleRate, compensatesLatency);

    setLatencySamples (latencySamples);
    pendingNotes.clear();
    samplesProcessed = 0;
}

void PluginProcessor::reset()
{
    // The queue and the sample count belong to processBlock alone, which a
    // reset never overlaps.
    pendingNotes.clear();
    samplesProcessed = 0;
    engine.reset();
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    guardInput (buffer);

    const auto blockStart = samplesProcessed;
    samplesProcessed += buffer.getNumSamples();
    queueNoteEvents (midi, blockStart, buffer.getNumSamples());

    // A message-thread operation holds the engine: pass this block dry and
    // leave every flag, edge and note for the next one.
    const juce::ScopedTryLock engineGuard (engine.getEngineLock());
    if (! engineGuard.isLocked())
    {
        engine.passBlockDry (buffer);
        return;
    }

    if (processSegments (buffer, blockStart))
        engagePoster.triggerAsyncUpdate();
}

void PluginProcessor::guardInput (juce::AudioBuffer<float>& buffer)
{
    // A mono input feeds both outputs from here on (the recording too).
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
}

void PluginProcessor::queueNoteEvents (const juce::MidiBuffer& midi, juce::int64 blockStart, int numSamples)
{
    // In a host each note waits out the reported latency from its own sample,
    // so the voices line up with the delayed dry signal under the host's
    // compensation. The program plays them at once, at the start of the block.
    // The raw bytes are read in place, so no event is copied. Releases and
    // silences wait like the notes, so they keep their order with them.
    for (const auto event : midi)
    {
        const auto message = NoteMessages::read (event.data, event.numBytes);
        if (message.kind == NoteMessages::Kind::none)
            continue;

        const int position = juce::jlimit (0, juce::jmax (0, numSamples - 1), event.samplePosition);
        const auto due = compensatesLatency ? blockStart + position + latencySamples : blockStart;
        pendingNotes.push ({ due, message.kind, message.note, message.velocity });
    }
}

bool PluginProcessor::processSegments (juce::AudioBuffer<float>& buffer, juce::int64 blockStart)
{
    const int numSamples = buffer.getNumSamples();
    bool engagedAutomatically = false;

    // A delayed note acts at its own sample: the block runs in segments, each
    // starting where a note falls due, each with the parameters as they stand.
    int start = 0;
    do
    {
        const auto segmentStart = blockStart + start;
        const auto nextDue = pendingNotes.firstDueAfter (segmentStart);
        const int end = nextDue >= 0 && nextDue < blockStart + numSamples ? (int) (nextDue - blockStart) : numSamples;

        if (start == 0 && end == numSamples)
        {
            engagedAutomatically |= engine.processSegment (buffer, readControls(), pendingNotes, segmentStart);
        }
        else
        {
            juce::AudioBuffer<float> segment (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, end - start);
            engagedAutomatically |= engine.processSegment (segment, readControls(), pendingNotes, segmentStart);
        }

        start = end;
    }
    while (start < numSamples);

    return engagedAutomatically;
}

BlockControls PluginProcessor::readControls() const
{
    using P = ParameterTable::Index;
    const auto on = [this] (P index) { return isOn (rawValue (index)); };

    // The recording limit in samples at this rate, at least one.
    const auto recordSamples = (juce::int64) ((double) recLengthSeconds (rawValue (P::recLength)) * getSampleRate());
    const int recordLimit = (int) juce::jmin ((juce::int64) SpectralEngine::maxDonorSamples, recordSamples);

    return { rawValue (P::morph), rawValue (P::grain), rawValue (P::formant), rawValue (P::scatter), rawValue (P::drywet),
             on (P::recTrigger), on (P::engage),
             rawValue (P::pitch),
             on (P::reverse), on (P::midiMode),
             (int) rawValue (P::rootNote),
             recordLimit <= 0 ? 1 : recordLimit,
             on (P::latch), on (P::phraseEngage), on (P::effectAdsr),
             { rawValue (P::adsrAttack), rawValue (P::adsrDecay), rawValue (P::adsrSustain), rawValue (P::adsrRelease) },
             requestedSlot.load() };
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
    auto donor = DonorFileReader::read (file);

    if (! donor.succeeded())
    {
        FailureNotice::report ("Import failed", "Could not import " + file.getFullPathName() + ": " + donor.problem + ".");
        return false;
    }

    if (donor.endsEarly)
        FailureNotice::report ("Import incomplete", file.getFullPathName() + " ends before its audio does: only its first "
                                                        + juce::String (donor.numSamples) + " samples were imported.");

    const bool engageAfterImport = ! isOn (rawValue (ParameterTable::midiMode));

    {
        const juce::ScopedLock engineGuard (engine.getEngineLock());

        engine.installDonorInActiveSlot (donor.audio, donor.numSamples);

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
    const auto& donor = engine.getDonor().getBuffer();
    snapshot->audio.setSize (donor.getNumChannels(), SpectralEngine::maxDonorSamples);
    snapshot->sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    int numSamples = 0;
    {
        // Only the donor is read, so blocks run on meanwhile; see SpectralEngine.
        const juce::ScopedLock donorGuard (engine.getDonorReadLock());
        numSamples = juce::jmin (engine.getDonor().getValidSamples(), donor.getNumSamples());

        for (int channel = 0; channel < snapshot->audio.getNumChannels() && numSamples > 0; ++channel)
            snapshot->audio.copyFrom (channel, 0, donor, channel, 0, numSamples);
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

    // Written beside the file and renamed over it only once complete, so a failed
    // export never costs an earlier file of that name.
    AtomicFileWriter replacement (file);
    {
        auto stream = replacement.createStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), snapshot.sampleRate,
                                                    (unsigned int) snapshot.audio.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
        {
            replacement.abandon ("the WAV writer refused the audio's format");
        }
        else
        {
            stream.release();   // the writer owns it now

            // A failed write's own reason (the disk is full) is already kept.
            if (! writer->writeFromAudioSampleBuffer (snapshot.audio, 0, snapshot.audio.getNumSamples()))
                replacement.abandon ("the audio could not be written");
        }

        // Destroying the writer completes the header, so it goes before the commit.
    }

    const auto result = replacement.commit();
    if (result.failed())
        FailureNotice::report ("Export failed", "Could not write " + file.getFullPathName() + ": "
                                                    + result.getErrorMessage() + ".");

    return result.wasOk();
}

//==============================================================================
// State blob (StateFormat)

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateFormat::writeBlob (destData, apvts, engine, editorWidth, editorHeight);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    StateFormat::readBlob (data, (size_t) sizeInBytes, apvts, engine, { editorWidth, editorHeight },
                           { [this] { engine.forgetRecordTrigger(); },
                             [this]
                             {
                                 engine.takeActiveSlotAsApplied();
                                 requestedSlot.store (engine.getDonor().getActiveSlot());
                             } });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
