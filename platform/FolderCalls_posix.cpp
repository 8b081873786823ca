/*
 * Makes the folder calls with plain system calls and carries each answer as bytes through a Sink.
 * FolderCallsInChild::call() writes them and read() turns them back into an Answer, so the two
 * must agree on the format to the byte. A forked child writes to a pipe that the program reads to
 * its end first; FolderCalls::call() runs both halves on the caller's thread, with a string in
 * between. What runs on the child's side uses only the stack and the path it was given.
 */
#include "FolderCallsInChild.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Answers on the wire: isFile "1" or "0"; createFolder "0" or the error number; listFiles
// "1" (read) or "0", then one record a file: device, inode, size and modification time in
// nanoseconds, each followed by a space, then the file's name and a NUL.

namespace FolderCallsInChild
{
    namespace
    {
        void putText (Sink& sink, const char* text)
        {
            sink.put (text, std::strlen (text));
        }

        // Fills the buffer from its end, as the remainders give the last digit first: 120 is
        // stored as 0, 2, 1 and reads 120 from start. The longest long long takes 20 characters
        // with its sign, so 24 are enough.
        void putNumber (Sink& sink, long long number)
        {
            char digits[24];
            auto* end = digits + sizeof digits;
            auto* start = end;
            // Negated as unsigned, because the lowest long long has no positive counterpart and
            // negating it would overflow.
            auto magnitude = number < 0 ? 0ULL - (unsigned long long)number : (unsigned long long)number;

            // The test comes last so that 0 still writes one digit.
            do
            {
                *--start = (char)('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);

            if (number < 0)
                *--start = '-';

            sink.put (start, (std::size_t) (end - start));
        }

        bool isFolder (const char* path)
        {
            struct stat status;
            return stat (path, &status) == 0 && S_ISDIR (status.st_mode);
        }

        /** Makes the folder and the missing folders above it; 0 or the error number. */
        int makeFolder (char* path)
        {
            if (mkdir (path, 0777) == 0)
                return 0;

            // Kept at once, since the stat() in isFolder() may overwrite errno.
            const auto error = errno;

            if (error == EEXIST)
                return isFolder (path) ? 0 : EEXIST;

            auto* lastSeparator = std::strrchr (path, '/');

            // Only ENOENT points to a missing parent. A path without a separator, or with just the
            // leading one, has no parent left to make, which also ends the recursion.
            if (error != ENOENT || lastSeparator == nullptr || lastSeparator == path)
                return error;

            *lastSeparator = '\0';
            // The path is shortened in place instead of copied: /a/b/c is /a/b during this call.
            // The separator goes back before the result is looked at, so the caller gets its path
            // unchanged.
            const auto parentError = makeFolder (path);
            *lastSeparator = '/';

            if (parentError != 0)
                return parentError;

            // Another program may have made the folder since the first try, which counts as
            // success too.
            if (mkdir (path, 0777) == 0 || (errno == EEXIST && isFolder (path)))
                return 0;

            return errno;
        }

        // Reads the entries with getdents64 into a buffer on the stack, because opendir() would
        // allocate.
        void listFiles (const char* path, Sink& answer)
        {
            const auto folder = open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (folder < 0)
            {
                putText (answer, "0");
                return;
            }

            putText (answer, "1");

            // Aligned because the entries are read in place through a dirent64 pointer.
            alignas (struct dirent64) char entries[16384];

            for (;;)
            {
                const auto count = getdents64 (folder, entries, sizeof entries);

                if (count <= 0)
                    break;

                for (ssize_t offset = 0; offset < count;)
                {
                    const auto* entry = reinterpret_cast<const struct dirent64*> (entries + offset);
                    // Entries differ in length. Stepping on here, before any continue, keeps a
                    // skipped entry from being read for ever.
                    offset += entry->d_reclen;

                    const auto* name = entry->d_name;
                    if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
                        continue;

                    // With no flags a symbolic link is followed, so a link to a file is listed
                    // with its target's stamp, as stampOf() gives it. An entry that has vanished
                    // meanwhile is left out.
                    struct stat status;
                    if (fstatat (folder, name, &status, 0) != 0 || ! S_ISREG (status.st_mode))
                        continue;

                    putNumber (answer, (long long)status.st_dev);
                    putText (answer, " ");
                    putNumber (answer, (long long)status.st_ino);
                    putText (answer, " ");
                    putNumber (answer, (long long)status.st_size);
                    putText (answer, " ");
                    putNumber (answer, (long long)status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec);
                    putText (answer, " ");
                    // The NUL goes along as the end of the record. No file name can contain one,
                    // while spaces and line breaks in names pass unharmed.
                    answer.put (name, std::strlen (name) + 1);
                }
            }

            close (folder);
        }
    } // namespace

    void call (FolderCalls::Kind kind, char* path, Sink& answer)
    {
        switch (kind)
        {
            case FolderCalls::Kind::isFile:
            {
                struct stat status;
                putText (answer, stat (path, &status) == 0 && S_ISREG (status.st_mode) ? "1" : "0");
                return;
            }
            case FolderCalls::Kind::createFolder:
                putNumber (answer, makeFolder (path));
                return;
            case FolderCalls::Kind::listFiles:
                listFiles (path, answer);
                return;
        }
    }

    FolderCalls::Answer read (FolderCalls::Kind kind, const juce::File& target, const std::string& bytes)
    {
        FolderCalls::Answer answer;

        switch (kind)
        {
            case FolderCalls::Kind::isFile:
                answer.succeeded = bytes == "1";
                break;

            case FolderCalls::Kind::createFolder:
            {
                const auto error = juce::String (bytes).getIntValue();
                // Empty bytes also read as number 0, so they are told apart from success here.
                answer.succeeded = ! bytes.empty() && error == 0;
                if (! answer.succeeded)
                    answer.error = error != 0 ? juce::String (std::strerror (error)) : juce::String ("no answer");
                break;
            }

            case FolderCalls::Kind::listFiles:
            {
                answer.succeeded = ! bytes.empty() && bytes[0] == '1';

                for (size_t start = 1; answer.succeeded && start < bytes.size();)
                {
                    // A record without its NUL was cut short and is dropped.
                    const auto end = bytes.find ('\0', start);
                    if (end == std::string::npos)
                        break;

                    // For the bytes "12 7 5 0 a.txt" and a NUL, start is 1: the fields become 2,
                    // 7, 5 and 0, and position ends at 9, where the name begins.
                    long long fields[4] = {};
                    auto position = start;
                    for (auto& field : fields)
                    {
                        char* after = nullptr;
                        field = std::strtoll (bytes.c_str() + position, &after, 10);
                        position = (size_t)(after - bytes.c_str()) + 1; // past the space
                    }

                    FileStamp stamp;
                    // A device or inode number above the signed range travels as a negative
                    // number, and this cast restores it.
                    stamp.volume = (std::uint64_t)fields[0];
                    stamp.fileIndex = (std::uint64_t)fields[1];
                    stamp.size = fields[2];
                    stamp.modificationTime = fields[3];
                    answer.files.push_back (
                        { target.getChildFile (juce::String::fromUTF8 (bytes.data() + position, (int)(end - position))),
                          stamp });
                    start = end + 1;
                }
                break;
            }
        }

        return answer;
    }
} // namespace FolderCallsInChild

namespace FolderCalls
{
    Answer call (Kind kind, const juce::File& target)
    {
        struct Collected final : FolderCallsInChild::Sink
        {
            void put (const char* bytes, std::size_t count) override { text.append (bytes, count); }
            std::string text;
        };

        // A copy of the path, since makeFolder() writes into it while it works.
        auto path = target.getFullPathName().toStdString();
        Collected answer;
        FolderCallsInChild::call (kind, path.data(), answer);
        return FolderCallsInChild::read (kind, target, answer.text);
    }
} // namespace FolderCalls
