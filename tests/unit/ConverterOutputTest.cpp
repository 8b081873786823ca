/*
 * Feeds converter output to a ConverterOutput in pieces and checks the progress and the damaged
 * pages it reports. Each case in the table gets a parser of its own through read(), which appends
 * the pieces in order and copies the results into a plain struct, so no state passes from one case
 * to the next. Some pieces end in the middle of a line, as text read from a pipe can.
 */
#include "../../conversion/ConverterOutput.h"

#include <gtest/gtest.h>

namespace
{
    struct Reading
    {
        // Both counts stay 0 until a whole, valid progress line has been read.
        int pagesWritten;
        int pageCount;
        std::vector<int> damagedPages;
    };

    Reading read (const std::vector<std::string>& pieces)
    {
        ConverterOutput output;
        for (const auto& piece : pieces)
            output.append (piece);

        // Copying through iterators gives a vector that can be compared with ==. The order of the
        // pages counts too: { 3, 7 } must come out in that order.
        std::vector<int> damaged (output.getDamagedPages().begin(), output.getDamagedPages().end());
        return { output.getProgress().pagesWritten, output.getProgress().pageCount, damaged };
    }
} // namespace

TEST (ConverterOutput, ReadsProgressAndDamagedPagesFromPiecesOfOutput)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> pieces;
        Reading expected;
    };

    // The garbage has no line end, so the "page 1 of 2" put after it belongs to the same overlong
    // line; the expected 2 of 2 comes from the line that follows.
    const std::string longGarbage (5000, 'x');

    const Case cases[] = {
        { "nothing at all (an older converter)", {}, { 0, 0, {} } },
        { "one line", { "page 1 of 3\n" }, { 1, 3, {} } },
        { "the furthest line counts", { "page 1 of 930\npage 2 of 930\npage 412 of 930\n" }, { 412, 930, {} } },
        { "lines out of order", { "page 5 of 9\npage 4 of 9\n" }, { 5, 9, {} } },
        { "a line cut between pieces", { "pa", "ge 7 of 1", "2\n" }, { 7, 12, {} } },
        { "a line not yet ended waits", { "page 1 of 2\npage 2 of" }, { 1, 2, {} } },
        { "Windows line ends", { "page 2 of 4\r\n" }, { 2, 4, {} } },
        { "garbage and warnings in between",
          { "warning: something\npage x of 3\npage 2 of\npage -1 of 3\npage 3 of 2\npage 2 of 3 extra\n"
            "page 1 of 3\n\n\x01\xff\n" },
          { 1, 3, {} } },
        { "numbers too large", { "page 99999999999 of 99999999999\n" }, { 0, 0, {} } },
        { "a line far too long is skipped whole", { longGarbage + "page 1 of 2\npage 2 of 2\n" }, { 2, 2, {} } },
        { "damaged and undrawn pages, each once",
          { "pdftopng: page 3 is damaged: bad image\npdftopng: page 7 could not be drawn: x\n",
            "pdftopng: page 3 is damaged: again\n" },
          { 0, 0, { 3, 7 } } },
        { "other messages name no damaged page",
          { "pdftopng: page 3 of 'x.pdf' is fine\npdftopng: cannot open 'x'\nwarning: page 4 is damaged\n" },
          { 0, 0, {} } },
        { "progress and damage mixed, cut mid-line",
          { "page 1 of 2\npdftopng: pa", "ge 2 is damaged: y\npage 2 of 2\n" },
          { 2, 2, { 2 } } },
    };

    for (const auto& c : cases)
    {
        const auto reading = read (c.pieces);
        EXPECT_EQ (reading.pagesWritten, c.expected.pagesWritten) << c.what;
        EXPECT_EQ (reading.pageCount, c.expected.pageCount) << c.what;
        EXPECT_EQ (reading.damagedPages, c.expected.damagedPages) << c.what;
    }
}
