#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A strip across the program's window that says what keeps the session from
    running normally (no audio device, settings that will not be saved), with a
    button to the audio settings. Drawn like the framework's muted-input notice. */
class NoticeBar : public juce::Component
{
public:
    static constexpr int height = 30;

    explicit NoticeBar (std::function<void()> openSettings);

    /** Sets the text of one kind of notice ("device", "settings"); an empty text
        takes it away. The bar shows while any notice is set. */
    void setNotice (const juce::String& kind, const juce::String& text);

    /** Every notice shown, one after the other. */
    juce::String getText() const    { return message.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::NamedValueSet notices;
    juce::Label message;
    juce::TextButton settingsButton { "Settings..." };
};
