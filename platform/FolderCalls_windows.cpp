/*
 * Makes one folder call to its end on the calling thread, which waits as long as the system does;
 * DetachedFolderCall gives it a thread of its own for that reason. Only createFolder fills in an
 * error text.
 */
#include "FolderCalls.h"
#include "LongPaths.h"

namespace FolderCalls
{
    Answer call (Kind kind, const juce::File& target)
    {
        Answer answer;

        switch (kind)
        {
            case Kind::isFile:
                answer.succeeded = target.existsAsFile();
                break;

            case Kind::createFolder:
            {
                const auto made = LongPaths::createFolder (target);
                answer.succeeded = made.wasOk();
                answer.error = made.getErrorMessage();
                break;
            }

            case Kind::listFiles:
                // A folder that is not there lists no files, as it does elsewhere.
                answer.succeeded = true;
                // A file whose stamp cannot be read, perhaps deleted since it was listed, is left
                // out.
                for (const auto& file : LongPaths::filesIn (target))
                    if (const auto stamp = stampOf (file))
                        answer.files.push_back ({ file, *stamp });
                break;
        }

        return answer;
    }
} // namespace FolderCalls
