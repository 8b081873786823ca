#include "FileManager.h"
#include "FileUri.h"

FileManager::~FileManager()
{
    stopTimer();
}

void FileManager::revealFolder (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    folderToShow = folder;
    // A request still waiting for an earlier folder goes on by itself.
    request = std::make_unique<SpawnedProcess>();

    // dbus-send returns an error at once when no file manager owns the name.
    if (! request->start ({ "dbus-send", "--session", "--print-reply", "--reply-timeout=" + juce::String (replyTimeoutMs),
                            "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUriFor (folder),
                            "string:" }))
    {
        openWithXdgOpen();
        return;
    }

    startTimer (50);
#else
    folder.revealToUser();
#endif
}

void FileManager::timerCallback()
{
    if (request->poll() == SpawnedProcess::State::running)
        return;

    stopTimer();

    if (! request->succeeded())
        openWithXdgOpen();
}

void FileManager::openWithXdgOpen()
{
    opener = std::make_unique<SpawnedProcess>();
    opener->start ({ "xdg-open", folderToShow.getParentDirectory().getFullPathName() });
}
