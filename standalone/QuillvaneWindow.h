#pragma once

#include "NoticeBar.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The framework's standalone window, with a notice bar over the foot of the panel
    and its close button sent through the application's quit request, so that
    every way out stores the session the same way. */
class QuillvaneWindow : public juce::StandaloneFilterWindow
{
public:
    QuillvaneWindow (const juce::String& title, juce::PropertySet* settings);

    /** Sets one kind of notice on the bar (see NoticeBar::setNotice). */
    void setNotice (const juce::String& kind, const juce::String& text);

    void closeButtonPressed() override;
    void resized() override;

private:
    NoticeBar noticeBar;
};
