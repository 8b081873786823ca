#include "temporary_files.h"

#include "platform.h"

#include <atomic>

namespace
{
    // Read from a signal handler, so only through a lock-free pointer.
    std::atomic<const std::vector<const char*>*> published { nullptr };

    void removePublished()
    {
        if (const auto* paths = published.load())
            for (const char* path : *paths)
                platform::removeFile (path);
    }
} // namespace

namespace temporary_files
{
    void removeOnTermination()
    {
        platform::runBeforeStopping (removePublished);
    }

    void publish (const std::vector<const char*>* paths)
    {
        published.store (paths);
    }
} // namespace temporary_files
