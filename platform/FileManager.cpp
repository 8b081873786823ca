#include "FileManager.h"
#include "FileUri.h"

void FileManager::revealFolder (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    // A request still waiting for an earlier folder goes on by itself.
    request = std::make_unique<WatchedProcess> ([this, folder] { openWithXdgOpen (folder); });

    // dbus-send returns an error at once when no file manager owns the name.
    if (! request->start ({ "dbus-send", "--session", "--print-reply", "--reply-timeout=" + juce::String (replyTimeoutMs),
                            "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUriFor (folder),
                            "string:" }))
        openWithXdgOpen (folder);
#else
    // Explorer may take seconds to answer, so it is asked off the message thread, in the
    // order of the requests.
    shellRequests.post (
        [folder]
        {
            folder.revealToUser();
            return true;
        });
#endif
}

void FileManager::openWithXdgOpen (const juce::File& folder)
{
    // Nothing is done when it fails: the file manager was only a courtesy.
    opener = std::make_unique<WatchedProcess> (nullptr);
    opener->start ({ "xdg-open", folder.getParentDirectory().getFullPathName() });
}
