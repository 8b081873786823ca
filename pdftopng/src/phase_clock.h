#pragma once

#include <chrono>
#include <string>

// Times the conversion's phases one after another, for -verbose: where the
// wall time goes, and which phase runs on one thread only.
class PhaseClock
{
public:
    explicit PhaseClock (bool printTimes);

    // Ends the phase that began when the last one ended (or when the clock
    // was made), and prints its name and wall time to stderr if asked to.
    void endPhase (const std::string& description);

private:
    bool print;
    std::chrono::steady_clock::time_point phaseStart;
};
