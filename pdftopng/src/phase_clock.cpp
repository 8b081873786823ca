/*
 * Measures phases from a single steady-clock stamp, which each call of endPhase moves on.
 */
#include "phase_clock.h"

#include <cstdio>

PhaseClock::PhaseClock (bool printTimes)
    : print (printTimes)
    , phaseStart (std::chrono::steady_clock::now())
{
}

void PhaseClock::endPhase (const std::string& description)
{
    const auto now = std::chrono::steady_clock::now();
    if (print)
        std::fprintf (stderr, "pdftopng: %s: %.1f ms\n", description.c_str(),
                      std::chrono::duration<double, std::milli> (now - phaseStart).count());
    // Not a fresh reading, so the time spent printing counts towards the next phase.
    phaseStart = now;
}
