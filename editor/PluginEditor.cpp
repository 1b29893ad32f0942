/*
 * Builds the plug-in's panel: the editor owns the framework controls, the painted parts and the
 * donor display, colours them from the look-and-feel, wires their clicks to the processor and the
 * presets, and restores the stored size. resized lays everything out at an allowed panel size and
 * places it in the editor through one transform. A 66 ms timer pulls the engine's display data and
 * the parameter values, and pushes readout states into the parts, which repaint only on change.
 * Any change to the parameter tree marks the preset dirty; stepping or saving clears the mark.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorLayout.h"
#include "PanelFormulas.h"

using namespace PanelColours;

namespace
{
    /** Gives a framework button the panel's colours (PanelColours IDs) for its face and text, off and on. */
    void setButtonColours (juce::TextButton& button, const juce::LookAndFeel& look, int off, int on,
                           int textOff, int textOn)
    {
        button.setColour (juce::TextButton::buttonColourId, look.findColour (off));
        button.setColour (juce::TextButton::buttonOnColourId, look.findColour (on));
        button.setColour (juce::TextButton::textColourOffId, look.findColour (textOff));
        button.setColour (juce::TextButton::textColourOnId, look.findColour (textOn));
    }

    /** Gives a framework slider the panel's colours (PanelColours IDs) for its track, thumb and background. */
    void setSliderColours (juce::Slider& slider, const juce::LookAndFeel& look, int track, int thumb, int background)
    {
        slider.setColour (juce::Slider::trackColourId, look.findColour (track));
        slider.setColour (juce::Slider::thumbColourId, look.findColour (thumb));
        slider.setColour (juce::Slider::backgroundColourId, look.findColour (background));
    }

    void removeTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

    /** Gives a slider its parameter's range, moving in the panel's own step, which
        may be coarser or finer than the parameter's grid. */
    void setRangeOf (juce::Slider& slider, ParameterTable::Index parameter, double step)
    {
        const auto& definition = ParameterTable::definition (parameter);
        // The step overrides the parameter's own grid for drag and display; the pitch knob, for
        // example, moves in tenths.
        slider.setRange (definition.minimum, definition.maximum, step);
    }
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // The colours are copied onto the buttons and sliders here, once, at construction.
    const auto& look = *editorLookAndFeel;

    // Behind every control: they only draw around them.
    for (auto* part : panelParts())
    {
        part->setLookAndFeel (editorLookAndFeel.get());   // for their colours
        // Added first, so every control added later sits in front of the parts.
        addAndMakeVisible (part);
    }

    for (auto* button : { &prevPresetButton, &nextPresetButton, &savePresetButton })
    {
        setButtonColours (*button, look, buttonFaceColourId, buttonFaceOnColourId, accentColourId, accentColourId);
        addAndMakeVisible (*button);
    }

    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    savePresetButton.onClick = [this]
    {
        presets.promptSavePreset (this);
        // The mark is cleared as soon as promptSavePreset returns.
        setPresetDirty (false);
    };

    for (auto* slider : { &morphSlider, &dryWetSlider })
    {
        slider->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*slider);
        slider->onValueChange = [this, slider]   // their readouts are painted by the panel
        {
            const auto b = slider->getBounds();
            // Only the 16 px strip 4 px below the slider is repainted, where the panel draws its
            // readout. repaintPanel maps this strip into the editor's coordinates.
            repaintPanel ({ b.getX(), b.getBottom() + 4, b.getWidth(), 16 });
        };
        addAndMakeVisible (*slider);
    }

    for (auto* knob : { &grainKnob, &scatterKnob, &formantKnob, &pitchKnob })
    {
        knob->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*knob);
        addAndMakeVisible (*knob);
    }
    // Only the pitch knob gets a panel step here; the other three knobs keep the range they
    // already have.
    setRangeOf (pitchKnob, ParameterTable::pitch, 0.1);

    for (auto* footswitch : { &recButton, &reverseButton, &phraseButton, &freezeButton })
    {
        footswitch->setLookAndFeel (editorLookAndFeel.get());   // for its colours
        addAndMakeVisible (*footswitch);
    }

    inspectorButton.setColour (juce::TextButton::buttonColourId, look.findColour (inspectorButtonFaceColourId));
    inspectorButton.setColour (juce::TextButton::textColourOffId, look.findColour (inspectorButtonTextColourId));
    inspectorButton.onClick = [this] { openInspector(); };
    addAndMakeVisible (inspectorButton);

    modeButton.setClickingTogglesState (true);
    setButtonColours (modeButton, look, buttonFaceColourId, midiButtonFaceOnColourId, accentColourId,
                      midiAccentColourId);
    addAndMakeVisible (modeButton);

    setRangeOf (rootNoteSlider, ParameterTable::rootNote, 1.0);
    rootNoteSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    removeTextBox (rootNoteSlider);
    setSliderColours (rootNoteSlider, look, midiButtonFaceOnColourId, midiAccentColourId, sliderBackgroundColourId);
    // Added hidden; updateVisibility shows it in MIDI mode only.
    addChildComponent (rootNoteSlider);

    latchButton.setClickingTogglesState (true);
    setButtonColours (latchButton, look, buttonFaceColourId, midiButtonFaceOnColourId, buttonTextDimColourId,
                      midiAccentColourId);
    addChildComponent (latchButton);

    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        auto& slotButton = *slotButtons[(size_t) i];
        setButtonColours (slotButton, look, buttonFaceColourId, buttonFaceOnColourId, buttonTextDimColourId,
                          accentColourId);
        // The click only stores the requested slot index in the processor.
        slotButton.onClick = [this, i] { processorRef.requestedSlot.store (i); };
        addAndMakeVisible (slotButton);
    }

    setButtonColours (exportButton, look, fileButtonFaceColourId, fileButtonFaceOnColourId, fileButtonTextColourId,
                      fileButtonTextOnColourId);
    exportButton.onClick = [this] { processorRef.exportActiveDonorSlotToWav(); };
    addAndMakeVisible (exportButton);
    setButtonColours (importButton, look, fileButtonFaceColourId, fileButtonFaceOnColourId, fileButtonTextColourId,
                      fileButtonTextOnColourId);
    importButton.onClick = [this] { processorRef.importDonorFromFile(); };
    addAndMakeVisible (importButton);

    envButton.setClickingTogglesState (true);
    setButtonColours (envButton, look, buttonFaceColourId, buttonFaceOnColourId, buttonTextDimColourId, accentColourId);
    addAndMakeVisible (envButton);

    setRangeOf (recLengthSlider, ParameterTable::recLength, 1.0);
    removeTextBox (recLengthSlider);
    setSliderColours (recLengthSlider, look, recLengthTrackColourId, accentColourId, sliderBackgroundColourId);
    addAndMakeVisible (recLengthSlider);

    for (auto* knob : { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
    {
        knob->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*knob);
        // Hidden until MIDI mode or the effect envelope is on.
        addChildComponent (*knob);
    }
    setRangeOf (attackKnob, ParameterTable::adsrAttack, 0.001);
    setRangeOf (decayKnob, ParameterTable::adsrDecay, 0.001);
    setRangeOf (sustainKnob, ParameterTable::adsrSustain, 0.01);
    setRangeOf (releaseKnob, ParameterTable::adsrRelease, 0.001);

    // Added last: it only draws inside its window, which no control overlaps.
    donorDisplay.setLookAndFeel (editorLookAndFeel.get());   // for its colours
    addAndMakeVisible (donorDisplay);

    // Returns null when the data is missing or fails to parse.
    logoDrawable = createLogo (BinaryData::quillvane_logo_svg, BinaryData::quillvane_logo_svgSize);

    processorRef.apvts.state.addListener (this);
    // Every 66 ms, which is about 15 updates a second.
    startTimer (66);
    updateModeButtonText();

    // Read before anything below can resize the editor and store a temporary size.
    // The constrainer binds later resizes by the user and the host.
    const auto size = checkedStoredSize (processorRef.editorWidth, processorRef.editorHeight);
    setResizable (true, true);
    setConstrainer (&sizeConstrainer);
    // Called last, so resized runs with every control and part in place and then writes the size
    // back to the processor.
    setSize (size.x, size.y);
}

PluginEditor::~PluginEditor()
{
    // The dialogs opened from this panel close with it.
    processorRef.closeDialogs();

    // The listener is removed before the editor goes, so no tree change can reach a deleted
    // editor.
    processorRef.apvts.state.removeListener (this);
    stopTimer();

    for (auto* part : panelParts())
        part->setLookAndFeel (nullptr);

    for (auto* slider : { &morphSlider, &dryWetSlider, &grainKnob, &scatterKnob, &formantKnob, &pitchKnob,
                          &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
        slider->setLookAndFeel (nullptr);
}

std::unique_ptr<juce::Drawable> PluginEditor::createLogo (const char* svgData, int numBytes)
{
    if (svgData == nullptr || numBytes <= 0)
        return {};

    // The byte count bounds the read, so the data need not end with a terminator.
    const auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (svgData, numBytes));
    if (svg == nullptr)
        return {};

    return juce::Drawable::createFromSVG (*svg);
}

juce::Point<int> PluginEditor::checkedStoredSize (int storedWidth, int storedHeight)
{
    // A side counts as usable when it is positive and no larger than the largest window side. A
    // stored 0 or negative side makes the editor open at the default size.
    const auto usable = [] (int side) { return side > 0 && side <= EditorSizeLimits::largestWindowSide; };
    if (usable (storedWidth) && usable (storedHeight))
        return EditorSizeLimits::nearestAllowed (storedWidth, storedHeight);   // older versions stored any size

    return { EditorSizeLimits::defaultWidth, EditorSizeLimits::defaultHeight };
}

//==============================================================================
void PluginEditor::resized()
{
    // Stored as given, even when the panel is then laid out at a different allowed size.
    processorRef.editorWidth = getWidth();
    processorRef.editorHeight = getHeight();

    // A window system or host may give the editor a size the panel cannot take: the
    // panel is then laid out at an allowed size and scaled into the editor, centred.
    const auto panelSize = EditorSizeLimits::layoutSizeInside (getWidth(), getHeight());
    layout = EditorLayout::forSize (panelSize.x, panelSize.y);
    placement = EditorSizeLimits::placementInside (panelSize, getWidth(), getHeight());
    const auto& l = layout;

    prevPresetButton.setBounds (l.prevPreset);
    nextPresetButton.setBounds (l.nextPreset);
    savePresetButton.setBounds (l.savePreset);
    inspectorButton.setBounds (l.inspector);

    morphSlider.setBounds (l.morphSlider);
    dryWetSlider.setBounds (l.dryWetSlider);
    grainKnob.setBounds (l.grainKnob);
    scatterKnob.setBounds (l.scatterKnob);
    formantKnob.setBounds (l.formantKnob);
    pitchKnob.setBounds (l.pitchKnob);

    donorArea = l.donorArea;
    donorDisplay.setBounds (donorArea);

    for (size_t i = 0; i < slotButtons.size(); ++i)
        slotButtons[i]->setBounds (l.slotButtons[i]);
    importButton.setBounds (l.importButton);
    exportButton.setBounds (l.exportButton);

    FootswitchButton* footswitches[] = { &recButton, &reverseButton, &phraseButton, &freezeButton };
    for (size_t i = 0; i < 4; ++i)
        footswitches[i]->setBounds (l.footswitches[i]);

    modeButton.setBounds (l.modeButton);
    recLengthSlider.setBounds (l.recLengthSlider);

    juce::Slider* envelopeKnobs[] = { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob };
    for (size_t i = 0; i < 4; ++i)
        envelopeKnobs[i]->setBounds (l.envelopeKnobs[i]);

    // The latch and envelope buttons share one box. updateVisibility shows exactly one of them at
    // a time.
    latchButton.setBounds (l.modeSwitch);
    envButton.setBounds (l.modeSwitch);
    rootNoteSlider.setBounds (l.rootNoteSlider);

    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)   // the corner stays at the editor's
            child->setTransform (placement);
    donorDisplay.setFontScale (PanelFormulas::fontScale (l.width));
    // The layout is handed on only after the transform is set; each part then sizes itself from
    // the layout's panel coordinates.
    for (auto* part : panelParts())
        part->layOut (layout);
    showReadouts();   // what the parts show can depend on the size (values too big for small caps)
}

juce::Rectangle<float> PluginEditor::panelBounds() const
{
    // Panel coordinates mapped through the placement, giving where the panel actually lies in the
    // editor.
    return juce::Rectangle<float> ((float) layout.width, (float) layout.height).transformedBy (placement);
}

//==============================================================================
void PluginEditor::timerCallback()
{
    auto& engine = processorRef.engine;

    // Changes of about 220 samples or less do not move the display.
    const float fill = (float) engine.getDonor().getLength() / (float) SpectralEngine::maxDonorSamples;
    // A change of 0.001 or less of the longest donor leaves donorFill unchanged.
    if (std::abs (fill - donorFill) > 0.001f)
        donorFill = fill;

    const auto& display = engine.getDisplay();
    display.readSpectrum (spectrumData);
    display.readPitch (pitchData);
    display.readWaveform (waveformData);

    // The display is refreshed after the three reads, so it shows this tick's data.
    donorDisplay.refresh();

    updateVisibility();
    // Visibility is updated before the readouts, so the mode row and the controls change together.
    updateModeButtonText();
    showReadouts();
    updateSlotColours();
}

void PluginEditor::showReadouts()
{
    const bool midi = isOn (processorRef, ParameterTable::midiMode);
    const auto& donors = processorRef.engine.getDonor();

    presetName.show ({ presets.getCurrentPresetName(), presetDirty });

    FootswitchRow::State row;
    row.reverse = isOn (processorRef, ParameterTable::reverse);
    row.phrase = isOn (processorRef, ParameterTable::phraseEngage);
    row.engage = isOn (processorRef, ParameterTable::engage);
    row.midiMode = midi;
    row.recLength = (float) recLengthSlider.getValue();
    row.activeSlot = donors.getActiveSlot();
    for (int i = 0; i < SpectralEngine::numSlots; ++i)
        row.slotHeld[(size_t) i] = donors.getSlot (i).hasData.load();
    footswitchRow.show (row);

    // stateFor is given the mode, the pitch-valid flag, the note and the cents, and decides the
    // readout's state from them.
    tuner.show (TunerReadout::stateFor (midi, pitchData.valid, pitchData.note, pitchData.cents));

    const auto rootNote = (int) processorRef.apvts.getRawParameterValue (ParameterTable::id (ParameterTable::rootNote))->load();
    // The root note is read from the parameter's raw value, not from the slider.
    modeRow.show (modeRow.stateFor (midi, isOn (processorRef, ParameterTable::effectAdsr), rootNote));

    footer.show ({ PanelFormulas::statusText (donors.isRecording(), donors.getValidSamples(),
                                              isOn (processorRef, ParameterTable::engage)),
                   processorRef.lastNumInputChannels.load(), processorRef.lastBlockSize.load() });
}

void PluginEditor::updateModeButtonText()
{
    // Compared first: an unchanged mode repaints nothing.
    const juce::String modeText (isOn (processorRef, ParameterTable::midiMode) ? "MIDI MODE" : "EFFECT MODE");
    // setButtonText repaints the button, so it is skipped when the text would not change.
    if (modeButton.getButtonText() != modeText)
        modeButton.setButtonText (modeText);
}

void PluginEditor::updateVisibility()
{
    const bool midi = isOn (processorRef, ParameterTable::midiMode);
    const bool adsr = isOn (processorRef, ParameterTable::effectAdsr);

    for (auto* knob : { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
        knob->setVisible (adsr || midi);

    latchButton.setVisible (midi);
    envButton.setVisible (! midi);
    rootNoteSlider.setVisible (midi);
}

void PluginEditor::updateSlotColours()
{
    const int active = processorRef.engine.getDonor().getActiveSlot();

    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        int text = slotTextEmptyColourId, body = slotFaceEmptyColourId;
        // The active slot's colours win over the held ones: a held slot that is also active gets
        // the active colours.
        if (i == active)
        {
            text = accentColourId;
            body = slotFaceActiveColourId;
        }
        else if (processorRef.engine.getDonor().getSlot (i).hasData.load())
        {
            text = slotTextHeldColourId;
            body = slotFaceHeldColourId;
        }

        auto& button = *slotButtons[(size_t) i];
        // The colours are set on every tick for every slot, whatever the slot's state.
        button.setColour (juce::TextButton::textColourOffId, colour (text));
        button.setColour (juce::TextButton::buttonColourId, colour (body));
    }
}

void PluginEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Any property change in the parameter tree marks the preset as edited, even a change back to
    // the stored value.
    setPresetDirty (true);
}

void PluginEditor::setPresetDirty (bool dirty)
{
    // The name is repainted at once, not at the next tick.
    presetDirty = dirty;
    presetName.show ({ presets.getCurrentPresetName(), presetDirty });
}

juce::Rectangle<int> PluginEditor::presetNameBox() const
{
    return presetName.nameBox();
}

void PluginEditor::repaintPanel (juce::Rectangle<int> area)
{
    // The smallest containing integer rectangle covers pixels that the scaled area only partly
    // covers.
    repaint (area.toFloat().transformedBy (placement).getSmallestIntegerContainer());
}

bool PluginEditor::isOn (const PluginProcessor& processor, ParameterTable::Index parameter)
{
    // Values above 0.5 count as on, so a 0 / 1 parameter reads as a boolean.
    return processor.apvts.getRawParameterValue (ParameterTable::id (parameter))->load() > 0.5f;
}

//==============================================================================
void PluginEditor::stepPreset (int direction)
{
    presets.stepPreset (direction);
    setPresetDirty (false);
}

void PluginEditor::openInspector()
{
    // The inspector is created on first use. Closing it destroys it, so the next opening builds a
    // new one.
    if (inspector == nullptr)
    {
        inspector = std::make_unique<ComponentInspector> (*this);
        inspector->onClose = [this] { inspector.reset(); };
    }

    inspector->show();
}
