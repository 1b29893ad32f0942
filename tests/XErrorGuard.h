#pragma once

namespace testing_support
{
    /** Makes X protocol errors non-fatal for this process (the default handler exits).
        Window tests call it first; Xvfb runs no window manager, so some window
        properties are refused. Returns how many errors were seen so far. */
    int installNonFatalXErrorHandler();
}
