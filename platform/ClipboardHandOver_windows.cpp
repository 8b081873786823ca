#include "ClipboardHandOver.h"

// Windows keeps what was copied after the program has ended: there is nothing to hand over.
void ClipboardHandOver::handToClipboardManager (int) {}
