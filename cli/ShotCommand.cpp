/*
 * Renders one editor page to a PNG without a user. It parses the options, builds a processor
 * (optionally with a factory preset) and an editor on it, then sets sprak::laddat() and
 * sprak::lage() for the chosen language before byggPanel. Next it sizes the editor, brings up the
 * requested page and snapshots the whole editor into a file resolved against the current
 * directory. It returns 2 for bad usage, 1 when the file cannot be written, and 0 after printing
 * the path and pixel size.
 */
#include "Commands.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "sounds/Presets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const char* const kUsage = "usage: kvarnel-cli shot --page motor|rorelse|effekter|about|sok|spel --lang sv|en [--width W] "
                           "[--preset N] --out FILE.png\n";

const juce::StringArray kPages { "motor", "rorelse", "effekter", "about", "sok", "spel" };
} // namespace

int runShotCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::String page = "motor", language = "sv", outPath;
    int width = KvarnelContent::kDesignWidth, preset = -1;
    for (int i = 0; i < args.size(); ++i)
    {
        // A flag with no value after it, or with a value it does not accept, falls through to the
        // usage branch, so any unknown word stops the command.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--page" && hasValue && kPages.contains (args[i + 1]))
            page = args[++i];
        else if (args[i] == "--lang" && hasValue && (args[i + 1] == "sv" || args[i + 1] == "en"))
            language = args[++i];
        else if (args[i] == "--width" && hasValue && args[i + 1].containsOnly ("0123456789"))
            width = args[++i].getIntValue();
        else if (args[i] == "--preset" && hasValue && args[i + 1].containsOnly ("0123456789"))
            preset = args[++i].getIntValue();
        else if (args[i] == "--out" && hasValue)
            outPath = args[++i];
        else
        {
            err << kUsage;
            return 2;
        }
    }
    // Digits-only values cannot be negative, so -1 still means no preset; only the upper bound is
    // checked here. With N factory presets, --preset N is refused.
    if (outPath.isEmpty() || preset >= static_cast<int> (tb::presets().size()))
    {
        err << kUsage;
        return 2;
    }

    KvarnelProcessor processor;
    if (preset >= 0)
        processor.face().sound.applyPreset (preset);

    KvarnelEditor editor (processor.face());
    // The chosen language for this picture only: the stored choice stays as it is.
    sprak::laddat() = true;
    sprak::lage() = language == "en";
    editor.byggPanel();

    // A user can only drag the window between these sizes.
    width = juce::jlimit (825, 1650, width);
    // The height keeps the 1100:720 proportion after the clamp above: --width 2000 becomes 1650 ×
    // 1080, and --width 0 becomes 825 × 540.
    editor.setSize (width, juce::roundToInt (width * 720.0 / 1100.0));

    auto& content = *editor.content;
    if (page == "about")
    {
        content.about.setVisible (true);
        content.about.toFront (false);
    }
    else if (page == "spel")
    {
        content.playing.open();
    }
    else if (page == "sok")
    {
        // The browser as it opens, with the user's sounds listed.
        content.browser.open();
        // Nothing runs the message loop here, so the browser's timer is driven by hand every 5 ms
        // until its listing reports finished; there is no time limit.
        while (! content.browser.listingFinished())
        {
            juce::Thread::sleep (5);
            content.browser.timerCallback();
        }
    }
    else
    {
        // The remaining pages are motor, rorelse and effekter, so their position in kPages (0 to
        // 2) doubles as the tab index.
        const int index = kPages.indexOf (page);
        content.tabs[index].setToggleState (true, juce::dontSendNotification);
        content.showPage (index);
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    // FileOutputStream writes at the end of an existing file, so an older file at this path is
    // removed first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        err << "kvarnel-cli shot: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    // For example "/tmp/a.png 1100x720" after a default run.
    out << file.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
    return 0;
}
