/* X errors: the handler that ignores the errors of clients that vanished
 * while the window manager worked on them and reports every other one (a
 * run of identical ones once, with a count), the formatting of an error
 * with the name of its request, and the handler of a lost connection. */
#ifndef CORVANE_XERROR_H
#define CORVANE_XERROR_H

#include <stdbool.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Request names by major opcode: "DUMMY", the core protocol's requests as
 * "X_CreateWindow" ... "X_GetModifierMapping", and "X_NoOperation" at 120. */
#define WREQUEST_NAME_COUNT 121
extern const char *const wRequestNames[WREQUEST_NAME_COUNT];

/* True for the errors that arise when a client disappears: BadWindow, any
 * error of InstallColormap, BadDrawable on GetGeometry and BadMatch on
 * SetInputFocus, all only for a resource id other than 0. */
bool wXErrorIsIgnored(const XErrorEvent *error);

/* Writes the error text, the request, minor code, resource id and serial
 * into buffer (size bytes, always terminated). Returns buffer. */
char *wFormatXError(Display *display, XErrorEvent *error, char *buffer, int size);

/* A run of identical error reports (same error code, request, minor code
 * and resource): the first is printed in full, the others only counted. */
#define WXERROR_REPEAT_MS 2000 /* the longest a count waits to be printed */
typedef struct WXErrorRepeats {
    unsigned char error_code, request_code, minor_code;
    XID resourceid;
    bool active;    /* a report was printed and starts the run */
    int count;      /* identical reports since the last printed line */
    long since_ms;  /* when that line was printed */
    char text[160]; /* the first line of the printed report */
} WXErrorRepeats;

enum {
    WXERROR_PRINT,   /* a new report: print it in full */
    WXERROR_COUNTED, /* the same as the run's: counted, nothing printed */
};

/* Notes error at now_ms (a monotonic clock) in run. A report unlike the
 * run's, or like it after a quiet WXERROR_REPEAT_MS, starts a new run and
 * is to be printed. Otherwise it is counted; when the last line is
 * WXERROR_REPEAT_MS old, the count is handed out to be printed and starts
 * again. *pending is the count the caller prints before anything else
 * (the ended run's, with the run's text still the old one), 0 for none. */
int wXErrorNoteRepeat(WXErrorRepeats *run, const XErrorEvent *error, long now_ms, int *pending);

/* The line that stands for count reports identical to the run's. */
char *wFormatXErrorRepeats(const WXErrorRepeats *run, int count, char *buffer, int size);

/* Prints the count of the handler's current run, if any is waiting. */
void wXErrorFlushRepeats(void);

/* The handler installed for the life of the window manager. */
int wXErrorHandler(Display *display, XErrorEvent *error);

/* Losing the server ends the program silently with status 0. */
int wXIOErrorHandler(Display *display);

#ifdef __cplusplus
}
#endif

#endif
