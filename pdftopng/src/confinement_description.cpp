/*
 * Lists the protections as text, one indented line each, those in force first; two empty lists
 * give an empty string.
 */
#include "confinement.h"

namespace confinement
{
    std::string describe (const Protections& protections)
    {
        std::string text;
        for (const std::string& protection : protections.inForce)
            text += "  in force: " + protection + "\n";
        for (const std::string& protection : protections.missing)
            text += "  missing: " + protection + "\n";
        return text;
    }
} // namespace confinement
