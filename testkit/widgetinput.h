/* Test support for the widget tests that type: testkit::WidgetTest with
 * its window holding the keyboard focus, keys through XTEST by key symbol
 * (with modifiers), presses and clicks with modifiers held, pixels read
 * back as 0xRRGGBB, and a recorder of notifications. */
#ifndef CORVANE_TESTKIT_WIDGETINPUT_H
#define CORVANE_TESTKIT_WIDGETINPUT_H

#include "testkit/widgets.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <vector>

namespace testkit {

struct Key {
    KeySym keysym;
    unsigned modifiers = 0; // ShiftMask, ControlMask, Mod1Mask
};

class InputTest : public testkit::WidgetTest {
  protected:
    // Resizes, realizes and maps the window at the top-left corner, waits
    // until it shows and gives it the keyboard.
    void show(unsigned width = 400, unsigned height = 180)
    {
        KVResizeWidget(window, width, height);
        showWindow();
        if (HasFatalFailure())
            return;
        XSetInputFocus(dpy, KVWidgetXID(window), RevertToPointerRoot, CurrentTime);
        drain();
    }

    // Runs the toolkit's loop (events, timers, idle callbacks) until cond
    // holds, at most timeoutMs.
    bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
    {
        return pumpUntil(
            [&] {
                drain();
                return cond();
            },
            timeoutMs);
    }

    // Handles everything that input sent so far has caused.
    void settle()
    {
        XSync(dpy, False);
        drain();
        XSync(dpy, False);
        drain();
    }

    // A key code that gives keysym, with the modifier it needs; a spare
    // key code is given keysym when no key has it.
    KeyCode keycodeFor(KeySym keysym, bool &shifted)
    {
        int minCode, maxCode, perCode;
        XDisplayKeycodes(dpy, &minCode, &maxCode);
        KeySym *map = XGetKeyboardMapping(dpy, (KeyCode)minCode, maxCode - minCode + 1, &perCode);
        KeyCode spare = 0;
        for (int code = minCode; code <= maxCode; code++) {
            KeySym *row = map + (code - minCode) * perCode;
            for (int column = 0; column < perCode && column < 2; column++) {
                if (row[column] == keysym) {
                    shifted = column == 1;
                    XFree(map);
                    return (KeyCode)code;
                }
            }
            bool empty = true;
            for (int column = 0; column < perCode; column++)
                empty = empty && row[column] == NoSymbol;
            if (empty && !spare && code > minCode + 8)
                spare = (KeyCode)code;
        }
        XFree(map);
        if (!spare)
            return 0;
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(dpy, spare, 2, syms, 1);
        settle(); // the toolkit reads the new mapping
        shifted = false;
        return spare;
    }

    void press(const Key &key)
    {
        bool shifted = false;
        KeyCode code = keycodeFor(key.keysym, shifted);
        ASSERT_NE(code, 0) << "no key code for " << key.keysym;
        std::vector<KeyCode> mods;
        if (shifted || (key.modifiers & ShiftMask))
            mods.push_back(XKeysymToKeycode(dpy, XK_Shift_L));
        if (key.modifiers & ControlMask)
            mods.push_back(XKeysymToKeycode(dpy, XK_Control_L));
        if (key.modifiers & Mod1Mask)
            mods.push_back(XKeysymToKeycode(dpy, XK_Alt_L));
        for (KeyCode m : mods)
            XTestFakeKeyEvent(dpy, m, True, 0);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        for (auto m = mods.rbegin(); m != mods.rend(); ++m)
            XTestFakeKeyEvent(dpy, *m, False, 0);
        settle();
    }

    void pressAll(const std::vector<Key> &keys)
    {
        for (const Key &key : keys)
            press(key);
    }

    // Types the characters of an ASCII text.
    void type(const std::string &text)
    {
        for (char c : text)
            press({(KeySym)(unsigned char)c});
    }

    void moveTo(KVWidget *widget, int x, int y)
    {
        KVPoint p = rootPoint(widget, x, y);
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), p.x, p.y, 0);
        settle();
    }

    void button(unsigned number, bool down, unsigned modifiers = 0)
    {
        KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
        KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
        if (modifiers & ShiftMask)
            XTestFakeKeyEvent(dpy, shift, True, 0);
        if (modifiers & Mod1Mask)
            XTestFakeKeyEvent(dpy, alt, True, 0);
        XTestFakeButtonEvent(dpy, number, down, 0);
        if (modifiers & Mod1Mask)
            XTestFakeKeyEvent(dpy, alt, False, 0);
        if (modifiers & ShiftMask)
            XTestFakeKeyEvent(dpy, shift, False, 0);
        settle();
    }

    void click(KVWidget *widget, int x, int y, unsigned number = 1, unsigned modifiers = 0)
    {
        moveTo(widget, x, y);
        button(number, true, modifiers);
        button(number, false, modifiers);
    }

    unsigned long pixel(KVWidget *widget, int x, int y)
    {
        XSync(dpy, False);
        return testkit::readPixelRGB(dpy, KVWidgetXID(widget), x, y);
    }
};

// Records the notifications of one name posted for an object.
struct Observed {
    std::vector<intptr_t> clientData;

    static void record(void *observer, KVNotification *notification)
    {
        static_cast<Observed *>(observer)->clientData.push_back(
            (intptr_t)KVGetNotificationClientData(notification));
    }
    void observe(const char *name, void *object)
    {
        KVAddNotificationObserver(record, this, name, object);
    }
    ~Observed() { KVRemoveNotificationObserver(this); }
};

} // namespace testkit

#endif
