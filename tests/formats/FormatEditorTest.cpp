// The editor, opened the way each format opens it: the VST3 plug-in view, the LV2 X11 UI. The
// framework's host embeds either into its own window; the plug-in's window must show up inside
// it at the editor's size.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// Whether some window below `parent` (not `parent` itself) is mapped and 520 x 480: the window
// the plug-in's own framework made for its editor.
bool hasEmbeddedEditorWindow(Display* display, Window parent, int depth = 0)
{
    Window root = 0, ignoredParent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    if (depth > 6 ||
        XQueryTree(display, parent, &root, &ignoredParent, &children, &numChildren) == 0)
        return false;
    bool found = false;
    for (unsigned int i = 0; i < numChildren && !found; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.width == 520 &&
            attributes.height == 480)
            found = true;
        else
            found = hasEmbeddedEditorWindow(display, children[i], depth + 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

TEST(FormatEditor, opensInEachFormatsOwnWayAt520By480)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const auto format : {HostedPlugin::Format::vst3, HostedPlugin::Format::lv2})
    {
        SCOPED_TRACE(HostedPlugin::nameOf(format));
        juce::String error;
        auto hosted = HostedPlugin::load(format, error);
        ASSERT_NE(hosted, nullptr) << error;
        std::unique_ptr<juce::AudioProcessorEditor> editor(
            hosted->instance().createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // Let the plug-in's view attach, size itself and map its window.
        HostedPlugin::runMessageLoop(700);
        EXPECT_EQ(editor->getWidth(), 520);
        EXPECT_EQ(editor->getHeight(), 480);
        auto* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        XSync(display, False);
        EXPECT_TRUE(hasEmbeddedEditorWindow(
            display, static_cast<Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()))));
        editor.reset();
        HostedPlugin::runMessageLoop(100);
    }
    XCloseDisplay(display);
}
