#include "IncomingDropMessages.h"

// Windows' drag and drop has no such messages.
void IncomingDropMessages::mend() {}

IncomingDropMessages::DropPlace::DropPlace (juce::Component& followed) : window (followed) {}
IncomingDropMessages::DropPlace::~DropPlace() = default;
void IncomingDropMessages::DropPlace::componentMovedOrResized (juce::Component&, bool, bool) {}
