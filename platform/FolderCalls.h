#pragma once

#include "FileStamp.h"

#include <juce_core/juce_core.h>
#include <vector>

/**
    The file-system calls of a conversion, any of which a network share or a cloud
    folder that stops answering may hold up for minutes: whether a file is there,
    making a folder, and listing a folder's files with their stamps. call() makes them
    on the caller's thread; DetachedFolderCall makes them where a stall cannot reach
    the window or keep the program from ending.
*/
namespace FolderCalls
{
    enum class Kind
    {
        isFile,       /**< whether a file (not a folder) is at the path */
        createFolder, /**< makes the folder and any missing folder above it; an existing one is fine */
        listFiles     /**< the files directly in the folder, hidden ones too, folders left out */
    };

    struct FileWithStamp
    {
        juce::File file;
        FileStamp stamp;
    };

    /** What a call found. */
    struct Answer
    {
        bool succeeded = false;           /**< a file is there / the folder is there / the folder was read */
        juce::String error;               /**< why a folder could not be made */
        std::vector<FileWithStamp> files; /**< what listFiles found */
    };

    /** Makes the call on this thread. */
    Answer call (Kind kind, const juce::File& target);
} // namespace FolderCalls
