// One framework initialisation for the whole run: the panel tests need the GUI layer
// (under Xvfb on a machine without a display).

#include "WindowManagerAtoms.h"
#include "XErrorsAsInTheProgram.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    makeXErrorsNonFatalAsInTheProgram();
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
