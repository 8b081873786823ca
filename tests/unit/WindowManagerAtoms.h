#pragma once

/** The framework uses the window-manager atoms only when they already exist, and a bare
    X server without a window manager has none of them: this makes them exist. */
void createWindowManagerAtoms();
