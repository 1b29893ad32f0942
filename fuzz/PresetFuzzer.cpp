// Loads arbitrary bytes as a user preset file through the preset list, then
// checks that the state it leaves is sound and saves a state that restores it.
#include "FuzzSupport.h"
#include "processor/PresetFiles.h"

namespace
{
    PluginProcessor* processor = nullptr;
    juce::File presetFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::startHeadless();

    auto folder = PresetFiles::getUserPresetsDir();
    fuzz_support::require (folder.createDirectory().wasOk());
    presetFile = folder.getChildFile ("fuzz.quillvane");
    presetFile.replaceWithText ("x");

    processor = new PluginProcessor();   // lists the folder: one user preset at index 12
    fuzz_support::require (processor->presetManager.list.userPresets.size() == 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    presetFile.deleteFile();
    presetFile.create();
    presetFile.appendData (data, size);

    processor->presetManager.loadPresetAtIndex (processor->presetManager.list.numFactory());
    fuzz_support::require (processor->presetManager.list.currentIndex == processor->presetManager.list.numFactory());
    fuzz_support::checkInvariants (*processor);
    fuzz_support::requireSaveRestoresTheValues (*processor);
    return 0;
}
