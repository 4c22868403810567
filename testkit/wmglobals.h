/* Test support for the window manager's code run inside the test process:
 * a fixture whose private server connection is the window manager's own
 * for the test, with the process-wide state of core/globals.h as a fresh
 * start leaves it, and the atom table filled as start-up fills it. Linked
 * as testkit_wm, by the window manager's tests only. */
#ifndef CORVANE_TESTKIT_WMGLOBALS_H
#define CORVANE_TESTKIT_WMGLOBALS_H

#include "testkit/testkit.h"

namespace testkit {

// Fixture: XTest whose connection is also the window manager's ::dpy (the
// fixture's own dpy member hides that global in the tests). SetUp points
// ::dpy at it and gives the other globals their values of a fresh start;
// TearDown does the same with ::dpy null, before the connection closes.
// A test sets wScreen itself once it has built its screen.
class WmGlobalsTest : public XTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Fills wAtoms on the connection, as start-up does.
    static void internAtoms(Display *connection);
};

} // namespace testkit

#endif
