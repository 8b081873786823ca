#pragma once

#include "../../platform/SpawnedProcess.h"

#include <juce_core/juce_core.h>
#include <sys/stat.h>
#include <unistd.h>

/**
    The stand-in for a network share that stops answering (tests/e2e/harness/stalling_share.py),
    mounted under a folder for one test: files in getServerFolder() show under getMount(),
    and while stall() is in force its calls wait until answer().
*/
class StallingShare
{
public:
    /** Why no share can be mounted here (then tests skip), or an empty text. */
    static juce::String unavailableReason()
    {
        if (! juce::File ("/dev/fuse").exists())
            return "no /dev/fuse";
        if (geteuid() != 0)
            return "mounting the stand-in share needs root";

        SpawnedProcess probe;
        if (! probe.start ({ "/usr/bin/python3", "-c", "import fusepy" }, SpawnedProcess::Streams::nullDevice)
            || ! probe.waitForExit (60000) || ! probe.succeeded())
            return "python3-fusepy is not installed";

        return {};
    }

    explicit StallingShare (const juce::File& place)
        : server (place.getChildFile ("server"))
        , mount (place.getChildFile ("share"))
        , control (place.getChildFile ("share-stalls"))
    {
        server.createDirectory();
        mount.createDirectory();
        daemon.start ({ "/usr/bin/python3", CANTAPLEX_STALLING_SHARE, server.getFullPathName(), mount.getFullPathName(),
                        control.getFullPathName() },
                      SpawnedProcess::Streams::nullDevice);

        for (int i = 0; i < 3000 && ! isMounted() && daemon.poll() == SpawnedProcess::State::running; ++i)
            juce::Thread::sleep (10);
    }

    ~StallingShare()
    {
        answer();
        SpawnedProcess unmount;
        if (unmount.start ({ "fusermount3", "-u", "-z", mount.getFullPathName() }, SpawnedProcess::Streams::nullDevice))
            unmount.waitForExit (30000);
        daemon.stop (5000, 5000);
    }

    bool isMounted() const
    {
        struct stat mounted, parent;
        return stat (mount.getFullPathName().toRawUTF8(), &mounted) == 0
               && stat (mount.getParentDirectory().getFullPathName().toRawUTF8(), &parent) == 0
               && mounted.st_dev != parent.st_dev;
    }

    /** From now on the calls wait: all, or those whose name and path ("mkdir /Song")
        hold the text. */
    void stall (const juce::String& onlyCallsWith = {}) { control.replaceWithText (onlyCallsWith); }

    /** Lets the waiting calls and all later ones through. */
    void answer() { control.deleteFile(); }

    bool isStalling() const { return control.exists(); }

    const juce::File& getServerFolder() const noexcept { return server; }
    const juce::File& getMount() const noexcept { return mount; }
    const juce::File& getControlFile() const noexcept { return control; }

private:
    juce::File server, mount, control;
    SpawnedProcess daemon;

    JUCE_DECLARE_NON_COPYABLE (StallingShare)
};
