/* Test support: pictures of what a test drew, for a reviewer to look at.
 * A window's contents go to a PNG file below the build tree's screenshots
 * directory; nothing there is committed. */
#ifndef CORVANE_TESTKIT_SCREENSHOT_H
#define CORVANE_TESTKIT_SCREENSHOT_H

// gtest before the X headers, whose None macro it would trip on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace testkit {

// The directory the pictures go to (made on the first picture).
std::string screenshotDir();

// Writes the contents of window (as the server shows them, children
// included) to screenshotDir()/name.png. name is a plain file name: any
// '/' in it becomes '_'. False, with a test failure added, when the window
// cannot be read or the file not written.
bool saveScreenshot(Display *dpy, Window window, const std::string &name);

} // namespace testkit

#endif
