#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
// Under a bare X server the framework's windows ask for atoms that a window manager would
// provide, and get harmless errors back. Xlib's default handler ends the process on any error;
// a host installs its own, and so does this test host.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// The framework's hosting code needs its message manager, on this (the main) thread: every test
// here runs on it, as a host's message thread would. Like a host, the program prepares Xlib for
// several threads (a plug-in's own framework copy may draw from its own thread) before anything
// else touches it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    XInitThreads();
    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
