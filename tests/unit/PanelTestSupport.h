#pragma once

#include "../../ui/MainGUI.h"

/** The panel's children, in the order the panel makes them. */
enum class PanelChild
{
    labelDropHint,
    teProgress,
    labelProgressCaption,
    labelMakerNotice,
    btnLicense,
    labelConverterCredit,
    pnlLogo,
    btnAbout,
    progressBar
};

inline juce::Component& childOf (MainGUI& panel, PanelChild child)
{
    return *panel.getChildComponent ((int)child);
}

inline juce::String progressText (MainGUI& panel)
{
    return dynamic_cast<juce::TextEditor&> (childOf (panel, PanelChild::teProgress)).getText();
}

/** Puts a folder first on PATH (or makes it the only one) for the lifetime of the object. */
class ScopedPathPrefix
{
public:
    explicit ScopedPathPrefix (const juce::File& folder, bool keepTheRest = true)
        : oldPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        const auto path = keepTheRest ? folder.getFullPathName() + ":" + oldPath : folder.getFullPathName();
        setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~ScopedPathPrefix() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

private:
    juce::String oldPath;
    JUCE_DECLARE_NON_COPYABLE (ScopedPathPrefix)
};
