/* Test support for the widgets' tests: a mapped toolkit window to put
 * widgets in, the real pointer moved and its buttons pressed through XTEST
 * at points of a widget, bounded waits that run the toolkit's loop (its
 * timers too), and pixels of a widget read back from the server. Header
 * only, like testkit/toolkit.h. */
#ifndef CORVANE_TESTKIT_WIDGETS_H
#define CORVANE_TESTKIT_WIDGETS_H

#include "testkit/screenshot.h"
#include "testkit/toolkit.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <string>

namespace testkit {

class WidgetTest : public ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        if (HasFatalFailure())
            return;
        window = KVCreateWindow(screen, "widgetTest");
        ASSERT_NE(window, nullptr);
        KVResizeWidget(window, 320, 240);
    }
    void TearDown() override
    {
        if (window)
            KVDestroyWidget(window);
        window = nullptr;
        // the pointer's buttons are let go, whatever the test left held
        if (dpy) {
            for (unsigned b = 1; b <= 3; b++)
                XTestFakeButtonEvent(dpy, b, False, 0);
            XSync(dpy, False);
        }
        ToolkitTest::TearDown();
    }

    // Realizes and maps the window with every widget in it, and waits
    // until the server shows it.
    void showWindow()
    {
        KVRealizeWidget(window);
        KVMapSubwidgets(window);
        KVMapWidget(window);
        ASSERT_TRUE(waitFor([&] {
            drain();
            XWindowAttributes attributes;
            return XGetWindowAttributes(dpy, KVWidgetXID(window), &attributes) &&
                   attributes.map_state == IsViewable;
        })) << "the window is never shown";
        drain();
    }

    // (x, y) of the widget in root coordinates.
    KVPoint rootPoint(KVWidget *widget, int x, int y)
    {
        Window child;
        KVPoint p{0, 0};
        XTranslateCoordinates(dpy, KVWidgetXID(widget), DefaultRootWindow(dpy), x, y, &p.x, &p.y,
                              &child);
        return p;
    }

    // The real pointer is moved, and the events that follow are handled.
    void movePointer(KVWidget *widget, int x, int y)
    {
        KVPoint p = rootPoint(widget, x, y);
        movePointerToRoot(p.x, p.y);
    }
    void movePointerToRoot(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        drain();
    }
    void press(unsigned button = 1)
    {
        XTestFakeButtonEvent(dpy, button, True, 0);
        drain();
    }
    void release(unsigned button = 1)
    {
        XTestFakeButtonEvent(dpy, button, False, 0);
        drain();
    }
    // A press and release at (x, y) of the widget (its centre by default).
    void click(KVWidget *widget, int x = -1, int y = -1, unsigned button = 1)
    {
        movePointer(widget, x < 0 ? (int)KVWidgetWidth(widget) / 2 : x,
                    y < 0 ? (int)KVWidgetHeight(widget) / 2 : y);
        press(button);
        release(button);
    }

    // Runs the toolkit's loop, timers included, until cond holds or
    // timeoutMs passes; returns cond's last value.
    bool pumpUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return cond();
            runLoop(10);
        }
        return true;
    }

    // A pixel of a widget's window as the server shows it.
    unsigned long pixelOf(KVWidget *widget, int x, int y)
    {
        XSync(dpy, False);
        XImage *image = XGetImage(dpy, KVWidgetXID(widget), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    // How many pixels of the rectangle of the widget have the pixel value.
    int countPixels(KVWidget *widget, int x, int y, unsigned width, unsigned height,
                    unsigned long value)
    {
        XSync(dpy, False);
        XImage *image =
            XGetImage(dpy, KVWidgetXID(widget), x, y, width, height, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int count = 0;
        for (unsigned row = 0; row < height; row++)
            for (unsigned column = 0; column < width; column++)
                count += XGetPixel(image, (int)column, (int)row) == value;
        XDestroyImage(image);
        return count;
    }
    int countPixels(KVWidget *widget, unsigned long value)
    {
        return countPixels(widget, 0, 0, KVWidgetWidth(widget), KVWidgetHeight(widget), value);
    }

    // A picture of the widget (or of the whole window) for a reviewer.
    void screenshot(const std::string &name, KVWidget *widget = nullptr)
    {
        XSync(dpy, False);
        saveScreenshot(dpy, KVWidgetXID(widget ? widget : window), name);
    }

    unsigned long white() { return KVColorPixel(screen->white); }
    unsigned long black() { return KVColorPixel(screen->black); }
    unsigned long gray() { return KVColorPixel(screen->gray); }
    unsigned long darkGray() { return KVColorPixel(screen->darkGray); }

    KVWindow *window = nullptr;
};

} // namespace testkit

#endif
