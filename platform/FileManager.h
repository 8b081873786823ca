#pragma once

#include "SpawnedProcess.h"

/**
    Shows a folder in the desktop's file manager, selected in its parent folder.

    On Linux it asks the file manager over the session bus (org.freedesktop.FileManager1)
    and, when none answers, opens the parent folder with xdg-open. Paths travel as
    arguments of programs started without a shell, so no file name can run a command.
*/
class FileManager final
{
public:
    FileManager() = default;

    /** Starts showing the folder; does not wait for the file manager's window. */
    void revealFolder (const juce::File& folder);

    /** How long to wait for the file manager to accept the request. */
    static constexpr int replyTimeoutMs = 1500;

private:
    // Kept so that a launcher which ends later is reaped on the next call.
    std::unique_ptr<SpawnedProcess> opener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileManager)
};
