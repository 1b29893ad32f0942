/*
 * Swaps Xlib's error handler for one that only counts errors, and returns the count so far.
 */
#include "XErrorGuard.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
    std::atomic<int> errorsSeen { 0 };

    int countError (Display*, XErrorEvent*)
    {
        ++errorsSeen;
        return 0;
    }
}

int testing_support::installNonFatalXErrorHandler()
{
    XSetErrorHandler (countError);
    return errorsSeen.load();
}
