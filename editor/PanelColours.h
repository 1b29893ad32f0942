#pragma once

/** The panel's own colour IDs. QuillvaneLookAndFeel registers a colour for each
    (the framework's own IDs keep LookAndFeel_V4's scheme); painting code asks
    the look-and-feel for them by name, as JUCE's components do for theirs. */
namespace PanelColours
{
    enum ColourIds
    {
        // Shared by several elements.
        accentColourId = 0x5a10000,        // lit texts, marks and values: the panel's green
        midiAccentColourId,                // the MIDI mode's cyan texts and marks
        dropShadowColourId,                // under screws and knobs
        glintEndColourId,                  // where a specular glint fades out

        // Frame and header.
        frameTopColourId,
        frameBottomColourId,
        scanLineColourId,                  // every third row of the panel body
        scanLineStrongColourId,            // every ninth row
        screwHeadTopColourId,
        screwHeadBottomColourId,
        screwRecessTopColourId,
        screwRecessBottomColourId,
        screwSlotColourId,
        screwGlintColourId,
        headerTopColourId,
        headerBottomColourId,
        headerRuleColourId,
        headerHighlightColourId,
        powerLampGlowColourId,
        powerLampCentreColourId,
        powerLampEdgeColourId,
        wordmarkGlowColourId,
        wordmarkColourId,
        taglineColourId,
        makerLineColourId,

        // Preset strip and captions.
        presetStripColourId,
        presetStripRuleColourId,
        sliderSideCaptionColourId,         // "< PHRASE", "SPECTRAL >"
        sliderCaptionColourId,             // "MORPH", "DRY / WET"
        knobCaptionColourId,

        // The donor display's window, contents and the slot lights.
        donorWindowShadowColourId,
        donorGlassTopColourId,
        donorGlassBottomColourId,
        donorInnerRimColourId,
        donorRimColourId,
        donorTitleColourId,
        donorGridColourId,
        donorScaleTextColourId,
        donorScalePlateColourId,           // behind the dB labels, over the spectra
        donorHintColourId,                 // "TAP  REC  TO  CAPTURE  A  DONOR"
        donorShapeFillColourId,            // under the spectrum and the waveform
        donorSpectrumOutlineColourId,
        inputSpectrumColourId,
        recordingFillTextColourId,
        donorDividerColourId,
        waveformEmptyColourId,
        waveformOutlineColourId,
        playheadColourId,
        fillBarTrackColourId,
        fillBarFullColourId,
        slotLightEmptyColourId,
        slotLightHeldColourId,

        // Lower panel.
        footswitchRuleColourId,
        footswitchRuleShadeColourId,       // the row under the rule
        footswitchCaptionColourId,
        footswitchSubLabelColourId,
        unlitMarkColourId,                 // record-length seconds not selected
        latchCaptionColourId,
        rootCaptionColourId,
        tunerNearColourId,                 // within 25 cents; within 10 it is the accent
        tunerOffColourId,
        inputCaptionColourId,              // "INPUT" under the tuner, and the channel readout
        knobValueColourId,                 // a knob's value, in its cap or above it
        envShapeOffColourId,
        creditsColourId,

        // Controls.
        sliderTrackLeftColourId,
        sliderTrackRightColourId,
        sliderFillStartColourId,           // also the thumb's shaded edge
        sliderThumbLightColourId,
        sliderThumbGlintColourId,
        knobArcColourId,
        knobBodyLightColourId,
        knobBodyDarkColourId,
        knobCapTopColourId,
        knobCapBottomColourId,
        knobRimColourId,
        knobGlintColourId,
        footswitchGlowColourId,
        footswitchShadowColourId,
        footswitchRingLightColourId,
        footswitchRingDarkColourId,
        footswitchRingShadeColourId,
        footswitchCapOnTopColourId,
        footswitchCapOnBottomColourId,
        footswitchCapOffTopColourId,
        footswitchCapOffBottomColourId,
        footswitchGlintColourId,
        footswitchRimOnColourId,
        footswitchRimOffColourId,
        lampHaloColourId,
        lampColourId,
        lampGlintColourId,
        lampOffColourId,

        // Buttons and sliders of the framework's kinds, set on each control.
        buttonFaceColourId,
        buttonFaceOnColourId,
        midiButtonFaceOnColourId,          // also the root-note slider's track
        buttonTextDimColourId,
        fileButtonFaceColourId,
        fileButtonFaceOnColourId,
        fileButtonTextColourId,
        fileButtonTextOnColourId,
        sliderBackgroundColourId,
        recLengthTrackColourId,
        inspectorButtonFaceColourId,
        inspectorButtonTextColourId,       // the "i", readable on its face
        slotTextEmptyColourId,
        slotFaceEmptyColourId,
        slotFaceActiveColourId,
        slotTextHeldColourId,
        slotFaceHeldColourId,
    };
}
