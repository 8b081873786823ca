#pragma once

#include "ShellRequestQueue.h"
#include "WatchedProcess.h"

/**
    Shows a folder in the desktop's file manager, selected in its parent folder, without
    making the caller wait.

    On Linux it asks the file manager over the session bus (org.freedesktop.FileManager1);
    a file manager started by the bus may take seconds to answer. The request is watched,
    and only when it has definitely failed (no file manager, or no answer within the bus's
    own limit) is the parent folder opened with xdg-open instead, so the user never gets
    two windows. Paths travel as arguments of programs started without a shell, so no
    file name can run a command. On Windows the shell is asked on a thread of its own
    (ShellRequestQueue).
*/
class FileManager final
{
public:
    FileManager() = default;

    /** Starts showing the folder and returns at once. */
    void revealFolder (const juce::File& folder);

    /** How long the file manager may take to answer, a cold start included. */
    static constexpr int replyTimeoutMs = 25000;

private:
    void openWithXdgOpen (const juce::File& folder);

    std::unique_ptr<WatchedProcess> request;
    std::unique_ptr<WatchedProcess> opener; // watched so that it is reaped as soon as it ends
    ShellRequestQueue shellRequests; // declared last, so it is closed before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileManager)
};
