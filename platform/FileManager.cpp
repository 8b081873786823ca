#include "FileManager.h"
#include "FileUri.h"

void FileManager::revealFolder (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    SpawnedProcess request;

    // dbus-send prints and returns an error at once when no file manager owns the name.
    const bool asked =
        request.start ({ "dbus-send", "--session", "--print-reply", "--reply-timeout=" + juce::String (replyTimeoutMs),
                         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUriFor (folder), "string:" });

    if (asked && request.waitForExit (replyTimeoutMs + 500))
        if (request.getState() == SpawnedProcess::State::exited && request.getExitCode() == 0)
            return;

    request.kill();

    opener = std::make_unique<SpawnedProcess>();
    opener->start ({ "xdg-open", folder.getParentDirectory().getFullPathName() });
#else
    folder.revealToUser();
#endif
}
