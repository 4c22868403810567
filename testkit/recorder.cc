/* A client for the tests of launching: it appends its arguments to a log
 * file, one per line after a line "start", then maps a window of the class
 * "Recorder" whose WM_COMMAND is its own argument vector, and stays until
 * its server goes away. With CORVANE_RECORDER_LEADER set in its
 * environment the window leads its own group, so that it makes an
 * application. With CORVANE_RECORDER_GATES naming a directory that holds
 * a pipe named as the instance, the window is mapped only once the test
 * has opened that pipe and closed it again.
 *   corvane-test-recorder LOG INSTANCE [ARGUMENT...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s LOG INSTANCE [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 160, 90, 0, 0,
                                     WhitePixel(dpy, DefaultScreen(dpy)));
    XClassHint hint;
    hint.res_name = argv[2];
    hint.res_class = const_cast<char *>("Recorder");
    XSetClassHint(dpy, win, &hint);
    XSetCommand(dpy, win, argv, argc);
    if (getenv("CORVANE_RECORDER_LEADER")) {
        XWMHints *hints = XAllocWMHints();
        hints->flags = WindowGroupHint;
        hints->window_group = win;
        XSetWMHints(dpy, win, hints);
        XFree(hints);
    }
    XStoreName(dpy, win, argv[2]);
    /* The log is written once the window's properties are set: a test that
     * reads it finds a window to look for. */
    FILE *log = fopen(argv[1], "a");
    if (!log)
        return 1;
    fprintf(log, "start\n");
    for (int i = 2; i < argc; i++)
        fprintf(log, "%s\n", argv[i]);
    fclose(log);
    if (const char *gates = getenv("CORVANE_RECORDER_GATES")) {
        std::string gate = std::string(gates) + "/" + argv[2];
        if (access(gate.c_str(), F_OK) == 0) {
            int fd = open(gate.c_str(), O_RDONLY);
            char c;
            while (fd >= 0 && read(fd, &c, 1) > 0) {
            }
            if (fd >= 0)
                close(fd);
        }
    }
    XMapWindow(dpy, win);
    XFlush(dpy);
    XEvent e;
    for (;;)
        XNextEvent(dpy, &e); /* ends when the server goes */
}
