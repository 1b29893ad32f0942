#include "QuillvaneWindow.h"

QuillvaneWindow::QuillvaneWindow (const juce::String& title, juce::PropertySet* settings)
    : StandaloneFilterWindow (title,
                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              settings, false, juce::String(), nullptr,
                              juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false),
      noticeBar ([this] { pluginHolder->showAudioSettingsDialog(); })
{
    Component::addChildComponent (noticeBar);
}

void QuillvaneWindow::setNotice (const juce::String& kind, const juce::String& text)
{
    noticeBar.setNotice (kind, text);
    resized();
}

void QuillvaneWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void QuillvaneWindow::resized()
{
    StandaloneFilterWindow::resized();

    // Over the foot of the panel: the panel keeps its size, and the bar stays
    // above a panel made anew ("Reset to default state").
    if (auto* content = getContentComponent())
        noticeBar.setBounds (content->getBounds().removeFromBottom (NoticeBar::height));

    noticeBar.toFront (false);
}
