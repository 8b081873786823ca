#include "NewerDropSources.h"

// Windows' drag and drop has no protocol versions.
void NewerDropSources::accept() {}
