#include "IncomingDropMessages.h"

// Windows' drag and drop has no such messages.
void IncomingDropMessages::mend() {}
