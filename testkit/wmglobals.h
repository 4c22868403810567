/* Test support for the window manager's code run inside the test process:
 * a fixture whose private server connection is the window manager's own
 * for the test, with the process-wide state of core/globals.h as a fresh
 * start leaves it, and the atom table filled as start-up fills it. Linked
 * as testkit_wm, by the window manager's tests only; and the window
 * manager's event loop run in the test process. */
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

// Runs the window manager's event loop on connection for ms: each event
// that arrives goes to handle (the window manager's dispatcher when none
// is named) and the toolkit's timers run, until a timer of ms wakes the
// loop. The wake-up goes to a window of the test's own, made on the first
// call of a WmGlobalsTest.
void pumpEvents(Display *connection, int ms);
void pumpEvents(Display *connection, int ms, void (*handle)(XEvent *event));

} // namespace testkit

#endif
