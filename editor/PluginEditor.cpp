#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorLayout.h"

namespace
{
    constexpr int defaultWidth = 540;
    constexpr int defaultHeight = 600;
    constexpr int largestStoredSide = 16384;   // beyond any screen

    void setButtonColours (juce::TextButton& button, juce::uint32 off, juce::uint32 on,
                           juce::uint32 textOff, juce::uint32 textOn)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (on));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    }

    void setSliderColours (juce::Slider& slider, juce::uint32 track, juce::uint32 thumb, juce::uint32 background)
    {
        slider.setColour (juce::Slider::trackColourId, juce::Colour (track));
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (thumb));
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (background));
    }

    void removeTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    for (auto* button : { &prevPresetButton, &nextPresetButton, &savePresetButton })
    {
        setButtonColours (*button, 0xff0a1a0a, 0xff1a5a1a, 0xff44ff44, 0xff44ff44);
        addAndMakeVisible (*button);
    }

    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    savePresetButton.onClick = [this]
    {
        presetManagerRef.promptSavePreset (this);
        presetDirty = false;
    };

    for (auto* slider : { &morphSlider, &dryWetSlider })
    {
        slider->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*slider);
        slider->onValueChange = [this] { repaint(); };   // their readouts are painted by the panel
        addAndMakeVisible (*slider);
    }

    for (auto* knob : { &grainKnob, &scatterKnob, &formantKnob, &pitchKnob })
    {
        knob->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*knob);
        addAndMakeVisible (*knob);
    }
    pitchKnob.setRange (-12.0, 12.0, 0.1);

    for (auto* footswitch : { &recButton, &reverseButton, &phraseButton, &freezeButton })
        addAndMakeVisible (*footswitch);

    inspectorButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff111111));
    inspectorButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff2a2a2a));
    inspectorButton.onClick = [this] { openInspector(); };
    addAndMakeVisible (inspectorButton);

    modeButton.setClickingTogglesState (true);
    setButtonColours (modeButton, 0xff0a1a0a, 0xff0a2a2a, 0xff44ff44, 0xff44ffff);
    addAndMakeVisible (modeButton);

    rootNoteSlider.setRange (0.0, 127.0, 1.0);
    rootNoteSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    removeTextBox (rootNoteSlider);
    setSliderColours (rootNoteSlider, 0xff0a2a2a, 0xff44ffff, 0xff080808);
    addChildComponent (rootNoteSlider);

    latchButton.setClickingTogglesState (true);
    setButtonColours (latchButton, 0xff0a1a0a, 0xff0a2a2a, 0xff444444, 0xff44ffff);
    addChildComponent (latchButton);

    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        auto& slotButton = *slotButtons[(size_t) i];
        setButtonColours (slotButton, 0xff0a1a0a, 0xff1a5a1a, 0xff444444, 0xff44ff44);
        slotButton.onClick = [this, i] { processorRef.requestedSlot.store (i); };
        addAndMakeVisible (slotButton);
    }

    setButtonColours (exportButton, 0xff0a0a1a, 0xff1a1a5a, 0xff4466ff, 0xff88aaff);
    exportButton.onClick = [this] { processorRef.exportActiveDonorSlotToWav(); };
    addAndMakeVisible (exportButton);
    setButtonColours (importButton, 0xff0a0a1a, 0xff1a1a5a, 0xff4466ff, 0xff88aaff);
    importButton.onClick = [this] { processorRef.importDonorFromFile(); };
    addAndMakeVisible (importButton);

    envButton.setClickingTogglesState (true);
    setButtonColours (envButton, 0xff0a1a0a, 0xff1a5a1a, 0xff444444, 0xff44ff44);
    addAndMakeVisible (envButton);

    recLengthSlider.setRange (1.0, 5.0, 1.0);
    removeTextBox (recLengthSlider);
    setSliderColours (recLengthSlider, 0xff0a2a0a, 0xff44ff44, 0xff080808);
    addAndMakeVisible (recLengthSlider);

    for (auto* knob : { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
    {
        knob->setLookAndFeel (editorLookAndFeel.get());
        removeTextBox (*knob);
        addChildComponent (*knob);
    }
    attackKnob.setRange (0.001, 5.0, 0.001);
    decayKnob.setRange (0.001, 5.0, 0.001);
    sustainKnob.setRange (0.0, 1.0, 0.01);
    releaseKnob.setRange (0.001, 10.0, 0.001);

    logoDrawable = createLogo (BinaryData::quillvane_logo_svg, BinaryData::quillvane_logo_svgSize);

    processorRef.apvts.state.addListener (this);
    startTimer (66);

    // Read before the resize limits below shrink the still empty editor and
    // store that temporary size into the processor.
    const auto size = checkedStoredSize (processorRef.editorWidth, processorRef.editorHeight);
    setResizable (true, true);
    setResizeLimits (420, 480, 900, 1000);
    setSize (size.x, size.y);
}

PluginEditor::~PluginEditor()
{
    // The dialogs opened from this panel close with it.
    processorRef.closeDialogs();

    processorRef.apvts.state.removeListener (this);
    stopTimer();

    for (auto* slider : { &morphSlider, &dryWetSlider, &grainKnob, &scatterKnob, &formantKnob, &pitchKnob,
                          &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
        slider->setLookAndFeel (nullptr);
}

std::unique_ptr<juce::Drawable> PluginEditor::createLogo (const char* svgData, int numBytes)
{
    if (svgData == nullptr || numBytes <= 0)
        return {};

    const auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (svgData, numBytes));
    if (svg == nullptr)
        return {};

    return juce::Drawable::createFromSVG (*svg);
}

juce::Point<int> PluginEditor::checkedStoredSize (int storedWidth, int storedHeight)
{
    const auto usable = [] (int side) { return side > 0 && side <= largestStoredSide; };
    if (usable (storedWidth) && usable (storedHeight))
        return { storedWidth, storedHeight };

    return { defaultWidth, defaultHeight };
}

//==============================================================================
void PluginEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    processorRef.editorWidth = w;
    processorRef.editorHeight = h;

    const auto l = EditorLayout::forSize (w, h);

    prevPresetButton.setBounds (20, l.presetRowY, 28, 26);
    nextPresetButton.setBounds (w - 100, l.presetRowY, 28, 26);
    savePresetButton.setBounds (w - 68, l.presetRowY, 58, 26);

    morphSlider.setBounds (20, l.mainSliderY, l.mainSliderWidth, l.mainSliderHeight);
    dryWetSlider.setBounds (w - l.mainSliderWidth - 20, l.mainSliderY, l.mainSliderWidth, l.mainSliderHeight);

    const int leftX = l.knobMargin;
    const int rightX = w - l.knobWidth - l.knobMargin;
    grainKnob.setBounds (leftX, l.upperKnobY, l.knobWidth, l.knobHeight);
    scatterKnob.setBounds (leftX, l.lowerKnobY, l.knobWidth, l.knobHeight);
    formantKnob.setBounds (rightX, l.upperKnobY, l.knobWidth, l.knobHeight);
    pitchKnob.setBounds (rightX, l.lowerKnobY, l.knobWidth, l.knobHeight);

    donorArea = l.donorArea;

    const int step = l.slotButtonWidth + l.slotButtonGap;
    for (int i = 0; i < SpectralEngine::numSlots; ++i)
        slotButtons[(size_t) i]->setBounds (l.slotRowX + i * step, l.slotRowY, l.slotButtonWidth, 16);
    importButton.setBounds (l.slotRowX - step, l.slotRowY, l.slotButtonWidth, 16);
    exportButton.setBounds (l.slotRowX + 3 * step, l.slotRowY, l.slotButtonWidth, 16);

    const int side = l.footswitchSize;
    recButton.setBounds (w / 5 - side / 2, l.footswitchY, side, side);
    reverseButton.setBounds (2 * w / 5 - side / 2, l.footswitchY, side, side);
    phraseButton.setBounds (3 * w / 5 - side / 2, l.footswitchY, side, side);
    freezeButton.setBounds (4 * w / 5 - side / 2, l.footswitchY, side, side);

    modeButton.setBounds (donorArea.getX() + donorArea.getWidth() / 2 - 60, l.upperKnobY - 26, 120, 22);
    recLengthSlider.setBounds (w / 5 - 52, l.footswitchY + side + 46, 104, 16);

    const int adsrStep = l.adsrKnobSize + l.adsrKnobGap;
    juce::Slider* adsrKnobs[] = { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob };
    for (int i = 0; i < 4; ++i)
        adsrKnobs[i]->setBounds (l.adsrRowX + i * adsrStep, l.adsrRowY, l.adsrKnobSize, l.adsrKnobSize);

    latchButton.setBounds ((l.adsrRowX - 56) / 2, l.modeRowY, 56, 22);
    envButton.setBounds ((l.adsrRowX - 56) / 2, l.modeRowY, 56, 22);
    rootNoteSlider.setBounds (l.adsrRowX + l.adsrRowWidth + 8, l.modeRowY,
                              w - l.adsrRowX - l.adsrRowWidth - 44, 22);

    inspectorButton.setBounds (w - 18, 2, 16, 16);
}

//==============================================================================
void PluginEditor::timerCallback()
{
    auto& engine = processorRef.engine;

    // Changes of about 220 samples or less do not move the display.
    const float fill = (float) engine.donorLength.load() / (float) SpectralEngine::maxDonorSamples;
    if (std::abs (fill - donorFill) > 0.001f)
        donorFill = fill;

    {
        const juce::ScopedLock lock (engine.spectrumLock);
        if (engine.spectrumData.ready)
            spectrumData = engine.spectrumData;
    }
    {
        const juce::ScopedLock lock (engine.pitchLock);
        if (engine.pitchData.valid)
            pitchData = engine.pitchData;
    }
    {
        const juce::ScopedLock lock (engine.waveformLock);
        if (engine.waveformData.ready)
        {
            waveformData = engine.waveformData;
            waveformData.playhead = engine.playheadFraction.load();
        }
    }

    repaint (donorArea);
    repaint (freezeButton.getBounds().expanded (0, 40));

    updateVisibility();
    repaint (0, modeButton.getY(), getWidth(), getHeight() - modeButton.getY());

    updateSlotColours();
}

void PluginEditor::updateVisibility()
{
    const bool midi = isOn (processorRef, "midiMode");
    const bool adsr = isOn (processorRef, "effectAdsr");

    for (auto* knob : { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob })
        knob->setVisible (adsr || midi);

    latchButton.setVisible (midi);
    envButton.setVisible (! midi);
    rootNoteSlider.setVisible (midi);
}

void PluginEditor::updateSlotColours()
{
    const int active = processorRef.engine.activeSlot.load();

    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        juce::uint32 text = 0xff666666, body = 0xff0a0a0a;
        if (i == active)
        {
            text = 0xff44ff44;
            body = 0xff0d2a0d;
        }
        else if (processorRef.engine.slots[(size_t) i].hasData.load())
        {
            text = 0xff00cc00;
            body = 0xff081408;
        }

        auto& button = *slotButtons[(size_t) i];
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (body));
    }
}

void PluginEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    presetDirty = true;
}

bool PluginEditor::isOn (const PluginProcessor& processor, const char* parameterId)
{
    return processor.apvts.getRawParameterValue (parameterId)->load() > 0.5f;
}

//==============================================================================
void PluginEditor::stepPreset (int direction)
{
    const int total = presetManagerRef.numFactory() + presetManagerRef.userPresets.size();
    if (total <= 0)
        return;

    presetManagerRef.loadPresetAtIndex ((presetManagerRef.currentIndex + total + direction) % total);
    presetDirty = false;
    repaint();
}

void PluginEditor::openInspector()
{
    if (inspector == nullptr)
    {
        inspector = std::make_unique<ComponentInspector> (*this);
        inspector->onClose = [this] { inspector.reset(); };
    }

    inspector->show();
}
