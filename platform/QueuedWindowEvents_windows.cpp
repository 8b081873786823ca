#include "QueuedWindowEvents.h"

// Windows hands each window's messages to it as they come.
class QueuedWindowEvents::Waker {};

QueuedWindowEvents::QueuedWindowEvents() = default;
QueuedWindowEvents::~QueuedWindowEvents() = default;
