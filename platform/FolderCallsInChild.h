#pragma once

#include "FolderCalls.h"

#include <cstddef>
#include <string>

/**
    The folder calls as a child process forked from the program makes them: with system
    calls only (no allocation, no lock), which is all a child of a process with threads
    may use, writing the answer as bytes that the program reads back.
*/
namespace FolderCallsInChild
{
    /** Where the answer's bytes go. */
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void put (const char* bytes, std::size_t count) = 0;
    };

    /** Makes the call on a path given as a writable, NUL-terminated UTF-8 text. */
    void call (FolderCalls::Kind kind, char* path, Sink& answer);

    /** Reads back the answer written by call(). */
    FolderCalls::Answer read (FolderCalls::Kind kind, const juce::File& target, const std::string& bytes);
} // namespace FolderCallsInChild
