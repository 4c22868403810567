/* X errors: the handler that ignores the errors of clients that vanished
 * while the window manager worked on them and reports every other one, the
 * formatting of an error with the name of its request, and the handler of a
 * lost connection. */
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

/* The handler installed for the life of the window manager. */
int wXErrorHandler(Display *display, XErrorEvent *error);

/* Losing the server ends the program silently with status 0. */
int wXIOErrorHandler(Display *display);

#ifdef __cplusplus
}
#endif

#endif
