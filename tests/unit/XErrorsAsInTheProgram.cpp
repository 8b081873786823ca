#include "XErrorsAsInTheProgram.h"

#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

void makeXErrorsNonFatalAsInTheProgram()
{
    XSetErrorHandler (ignoreXError);
}
