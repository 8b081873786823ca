#include "../../conversion/ConversionMessages.h"

#include <gtest/gtest.h>

TEST (ConversionMessages, TimeLimitIsNamedAsItWasGiven)
{
    struct Case
    {
        int milliseconds;
        const char* words;
    };

    const Case cases[] = {
        { 300000, "5 minutes" }, { 60000, "1 minute" }, { 90000, "90 seconds" },
        { 1000, "1 second" },    { 400, "1 second" },   { 1001, "2 seconds" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ConversionMessages::describeDuration (c.milliseconds), c.words) << c.milliseconds;
}

TEST (ConversionMessages, TimedOutRunNamesTheLimitItHad)
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    for (const int limit : { 300000, 120000 })
    {
        const auto message = ConversionMessages::conversionFailed ({ Kind::timedOut, 0, limit });
        EXPECT_EQ (message.title, "Conversion timed out!");
        EXPECT_TRUE (message.body.contains ("within " + ConversionMessages::describeDuration (limit) + " and was stopped"))
            << message.body;
    }
}
