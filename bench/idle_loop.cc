// The cost of the toolkit's loop while nothing happens: KVNextEvent waits on
// the X connection for ten seconds (one timer ends the wait) and the
// process's CPU time over that span is reported. A loop that polled or woke
// up without a timer would show here.
//
// Usage: idle_loop [seconds]   (starts its own Xvfb; with --display uses $DISPLAY)
#include "toolkit/ostrelP.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Stays -1 when the user's display is used, which keeps the clean-up from signalling anything.
pid_t xvfb = -1;

// Starts a server on a display it picks itself and returns the name, or an empty string on
// failure.
std::string startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1024x768x24", (char *)nullptr);
        _exit(127);
    }
    // Lets the read below end if the server exits without writing a number.
    close(fds[1]);
    char buf[32] = {0};
    // Blocks until the number arrives or the pipe closes. One byte is held back so that buf stays
    // terminated.
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    if (n <= 0)
        return "";
    // atoi stops at the newline, so "99" and a newline become ":99".
    return std::string(":") + std::to_string(atoi(buf));
}

// User plus system time of this process only; the Xvfb child is not included.
double cpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
           (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double wallSeconds()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + tv.tv_usec / 1e6;
}

bool done = false;
int wakeups = 0;

} // namespace

int main(int argc, char **argv)
{
    int seconds = 10;
    bool useDisplay = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--display") == 0)
            useDisplay = true;
        else
            seconds = atoi(argv[i]);
    }

    // With --display but no DISPLAY set, a private server is started after all.
    std::string name = useDisplay && getenv("DISPLAY") ? getenv("DISPLAY") : startXvfb();
    Display *dpy = XOpenDisplay(name.c_str());
    if (!dpy) {
        fprintf(stderr, "idle_loop: cannot open display %s\n", name.c_str());
        if (xvfb > 0)
            kill(xvfb, SIGTERM);
        return 1;
    }

    // A count of 1 hides this program's own options from the toolkit.
    int ac = 1;
    KVInitializeApplication("IdleLoop", &ac, argv);
    RContext *context = RCreateContext(dpy, DefaultScreen(dpy), nullptr);
    KVScreen *screen = KVCreateScreenWithRContext(dpy, DefaultScreen(dpy), context);
    KVWindow *win = KVCreateWindow(screen, "idle");
    KVRealizeWidget(win);
    KVMapWidget(win);

    // Let the start-up settle, then measure.
    XSync(dpy, False);
    XEvent event;
    // Takes the events that mapping the window caused, so they are not counted as wakeups.
    while (XPending(dpy)) {
        XNextEvent(dpy, &event);
        KVHandleEvent(&event);
    }

    Window wake = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    // Static copies, because a lambda passed as a plain function pointer cannot capture locals.
    static Display *display = dpy;
    static Window wakeWindow = wake;
    KVAddTimerHandler(
        seconds * 1000,
        [](void *) {
            // The flag alone would not end a wait for an event; the message sent below does, and
            // the loop then sees the flag.
            done = true;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = wakeWindow;
            e.xclient.message_type = XA_PRIMARY;
            e.xclient.format = 32;
            // An event mask of 0 delivers to the client that created the window, here this
            // process, though it selected no events.
            XSendEvent(display, wakeWindow, False, 0, &e);
            XFlush(display);
        },
        nullptr);

    double cpu0 = cpuSeconds(), wall0 = wallSeconds();
    while (!done) {
        KVNextEvent(dpy, &event);
        // The wake message counts too, so a span with no other event reports 1.
        wakeups++;
        KVHandleEvent(&event);
    }
    double cpu = cpuSeconds() - cpu0, wall = wallSeconds() - wall0;

    printf("idle KVNextEvent for %.2f s: CPU %.6f s (user+system), %d event(s) taken\n", wall, cpu,
           wakeups);

    // Closed before the server is stopped, while the connection still works.
    XCloseDisplay(dpy);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
