#pragma once

/** The framework makes X errors non-fatal only in a program with an application object;
    this test program has none, so without this the default Xlib handler would end the
    whole run on the first error. Such errors come from other clients on the same display:
    a clipboard client (Wine's, a clipboard manager) that asks for the clipboard and is gone
    before the answer makes the answer fail with BadWindow. */
void makeXErrorsNonFatalAsInTheProgram();
