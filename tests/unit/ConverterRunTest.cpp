#include "../../conversion/ConverterRun.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

TEST (ConverterRun, PagesAreListedOnlyForARunThatFinished)
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    struct Case
    {
        const char* tail; // what the stand-in does after writing two pages
        int timeLimitMs;
        Kind kind;
        bool pagesListed;
    };

    // Runs that end by themselves get a limit no loaded machine reaches. A failed or
    // stopped run leaves its pages on disk, but the folder is not listed for it: it may
    // be on a share that stopped answering.
    const Case cases[] = {
        { "exit 0", 60000, Kind::exited, true },
        { "exit 5", 60000, Kind::exited, true },
        { "exit 1", 60000, Kind::exited, false },
        { "exit 2", 60000, Kind::exited, false },
        { "kill -KILL $$", 60000, Kind::crashed, false },
        { "exec sleep 30", 300, Kind::timedOut, false },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder temp;
        const auto folder = temp / "Song";
        folder.createDirectory();
        const auto converter = writeScript (temp / "converter", "printf png > \"$1-000001.png\"; "
                                                                "printf png > \"$1-000002.png\"; "
                                                                + juce::String (c.tail));

        auto runner = std::make_unique<ExternalApplicationManager>();
        runner->setApplication (converter.getFullPathName());
        runner->addArgument (folder.getChildFile ("Song").getFullPathName());

        ConverterRun run (std::move (runner), folder, "Song", {}, c.timeLimitMs);
        std::optional<ConverterRunResult> result;
        run.onFinished = [&] (const ConverterRunResult& r) { result = r; };
        ASSERT_TRUE (run.start());

        for (int i = 0; i < 6000 && ! result; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_TRUE (result.has_value()) << c.tail;
        EXPECT_EQ (result->outcome.kind, c.kind) << c.tail;
        EXPECT_EQ (result->pages.size(), c.pagesListed ? 2 : 0) << c.tail;
        EXPECT_TRUE (folder.getChildFile ("Song-000002.png").existsAsFile()) << "the stand-in wrote no pages";
    }
}
