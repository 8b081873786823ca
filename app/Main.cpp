/*
 * Hands the application class to JUCE's macro, which supplies the entry point.
 */
#include "FolionaraApplication.h"

START_JUCE_APPLICATION (FolionaraApplication)
