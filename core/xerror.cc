/* X errors: which ones are the ordinary traces of clients that went away,
 * how the others are described, the runs of identical reports that are
 * printed once and counted, and the end of the program when the
 * connection to the server is lost. */
#include "core/xerror.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xproto.h>

#include "config/wconfig.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

// Sorts X protocol errors into ignored, printed and merely counted, and ends the program when the
// connection is lost. wXErrorHandler drops the traces of vanished clients first, then asks
// wXErrorNoteRepeat whether a report is new or repeats the current run. A new one is formatted in
// full and leaves a short text in handlerRun; a repeated one only raises a count. That count is
// printed by the next report that hands it out, by repeatTimer, or at exit. A waiting count must
// be printed before the run's text is replaced, for the line is built from that text.
extern "C" const char *const wRequestNames[WREQUEST_NAME_COUNT] = {
    "DUMMY",
    "X_CreateWindow",
    "X_ChangeWindowAttributes",
    "X_GetWindowAttributes",
    "X_DestroyWindow",
    "X_DestroySubwindows",
    "X_ChangeSaveSet",
    "X_ReparentWindow",
    "X_MapWindow",
    "X_MapSubwindows",
    "X_UnmapWindow",
    "X_UnmapSubwindows",
    "X_ConfigureWindow",
    "X_CirculateWindow",
    "X_GetGeometry",
    "X_QueryTree",
    "X_InternAtom",
    "X_GetAtomName",
    "X_ChangeProperty",
    "X_DeleteProperty",
    "X_GetProperty",
    "X_ListProperties",
    "X_SetSelectionOwner",
    "X_GetSelectionOwner",
    "X_ConvertSelection",
    "X_SendEvent",
    "X_GrabPointer",
    "X_UngrabPointer",
    "X_GrabButton",
    "X_UngrabButton",
    "X_ChangeActivePointerGrab",
    "X_GrabKeyboard",
    "X_UngrabKeyboard",
    "X_GrabKey",
    "X_UngrabKey",
    "X_AllowEvents",
    "X_GrabServer",
    "X_UngrabServer",
    "X_QueryPointer",
    "X_GetMotionEvents",
    "X_TranslateCoords",
    "X_WarpPointer",
    "X_SetInputFocus",
    "X_GetInputFocus",
    "X_QueryKeymap",
    "X_OpenFont",
    "X_CloseFont",
    "X_QueryFont",
    "X_QueryTextExtents",
    "X_ListFonts",
    "X_ListFontsWithInfo",
    "X_SetFontPath",
    "X_GetFontPath",
    "X_CreatePixmap",
    "X_FreePixmap",
    "X_CreateGC",
    "X_ChangeGC",
    "X_CopyGC",
    "X_SetDashes",
    "X_SetClipRectangles",
    "X_FreeGC",
    "X_ClearArea",
    "X_CopyArea",
    "X_CopyPlane",
    "X_PolyPoint",
    "X_PolyLine",
    "X_PolySegment",
    "X_PolyRectangle",
    "X_PolyArc",
    "X_FillPoly",
    "X_PolyFillRectangle",
    "X_PolyFillArc",
    "X_PutImage",
    "X_GetImage",
    "X_PolyText8",
    "X_PolyText16",
    "X_ImageText8",
    "X_ImageText16",
    "X_CreateColormap",
    "X_FreeColormap",
    "X_CopyColormapAndFree",
    "X_InstallColormap",
    "X_UninstallColormap",
    "X_ListInstalledColormaps",
    "X_AllocColor",
    "X_AllocNamedColor",
    "X_AllocColorCells",
    "X_AllocColorPlanes",
    "X_FreeColors",
    "X_StoreColors",
    "X_StoreNamedColor",
    "X_QueryColors",
    "X_LookupColor",
    "X_CreateCursor",
    "X_CreateGlyphCursor",
    "X_FreeCursor",
    "X_RecolorCursor",
    "X_QueryBestSize",
    "X_QueryExtension",
    "X_ListExtensions",
    "X_ChangeKeyboardMapping",
    "X_GetKeyboardMapping",
    "X_ChangeKeyboardControl",
    "X_GetKeyboardControl",
    "X_Bell",
    "X_ChangePointerControl",
    "X_GetPointerControl",
    "X_SetScreenSaver",
    "X_GetScreenSaver",
    "X_ChangeHosts",
    "X_ListHosts",
    "X_SetAccessControl",
    "X_SetCloseDownMode",
    "X_KillClient",
    "X_RotateProperties",
    "X_ForceScreenSaver",
    "X_SetPointerMapping",
    "X_GetPointerMapping",
    "X_SetModifierMapping",
    "X_GetModifierMapping",
    "X_NoOperation",
};

bool wXErrorIsIgnored(const XErrorEvent *error)
{
    if (error->resourceid == 0)
        return false;
    // The request matters as much as the code: BadDrawable is dropped for X_GetGeometry but
    // reported for X_CopyArea. X_InstallColormap passes with whatever code it carries.
    return error->error_code == BadWindow || error->request_code == X_InstallColormap ||
           (error->error_code == BadDrawable && error->request_code == X_GetGeometry) ||
           (error->error_code == BadMatch && error->request_code == X_SetInputFocus);
}

/* Appends to the text in buffer, always leaving it terminated. */
static void append(char *buffer, int size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
static void append(char *buffer, int size, const char *fmt, ...)
{
    size_t used = strlen(buffer);
    // With only the terminator's byte left there is nothing to add. The cast needs a positive
    // size, which wFormatXError has checked before it calls here.
    if (used + 1 >= (size_t)size)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buffer + used, (size_t)size - used, fmt, ap);
    va_end(ap);
}

char *wFormatXError(Display *display, XErrorEvent *error, char *buffer, int size)
{
    if (size <= 0)
        return buffer;
    buffer[0] = '\0';
    XGetErrorText(display, error->error_code, buffer, size);
    buffer[size - 1] = '\0';
    // The comparison is made in int because size - 100 is negative for small buffers: with size 8,
    // a text of 7 characters exceeds -92 and the report stops here. In unsigned arithmetic the
    // limit would wrap to a huge number and the check would not stop it.
    if ((int)strlen(buffer) > size - 100)
        return buffer;

    // request_code can reach 255 while the table ends at 120, so the bound must be tested before
    // the name is read. Extension requests, from 128 up, take the other branch.
    if (error->request_code < WREQUEST_NAME_COUNT)
        append(buffer, size, _("\n\tRequest code: %i %s\n"), error->request_code,
               wRequestNames[error->request_code]);
    else
        append(buffer, size, _("\n\tUnknown request code: %i\n"), error->request_code);
    // The margins of 40 and 30 keep a later line from being started with little room left. They
    // are no guarantee that it fits; append cuts a longer one.
    if ((int)strlen(buffer) > size - 40)
        return buffer;

    append(buffer, size, _("\tRequest minor code: %i\n"), error->minor_code);
    if ((int)strlen(buffer) > size - 30)
        return buffer;

    append(buffer, size, _("\tResource ID: 0x%x\n"), (unsigned)error->resourceid);
    if ((int)strlen(buffer) > size - 30)
        return buffer;

    append(buffer, size, _("\tError serial: %li\n"), (long)error->serial);
    return buffer;
}

// The serial is left out on purpose: it differs from request to request, so comparing it would end
// the run at nearly each report.
static bool sameReport(const WXErrorRepeats *run, const XErrorEvent *error)
{
    return run->error_code == error->error_code && run->request_code == error->request_code &&
           run->minor_code == error->minor_code && run->resourceid == error->resourceid;
}

int wXErrorNoteRepeat(WXErrorRepeats *run, const XErrorEvent *error, long now_ms, int *pending)
{
    *pending = 0;
    bool due = now_ms - run->since_ms >= WXERROR_REPEAT_MS;
    // A zeroed run is not active, so its first report is printed even if its fields happen to
    // match. The last condition covers silence: after a line at 0, the same report at 2000 is
    // printed again, but if another was counted at 10, the one at 2000 is counted too.
    if (!run->active || !sameReport(run, error) || (run->count == 0 && due)) {
        *pending = run->count;
        run->error_code = error->error_code;
        run->request_code = error->request_code;
        run->minor_code = error->minor_code;
        run->resourceid = error->resourceid;
        run->active = true;
        run->count = 0;
        run->since_ms = now_ms;
        return WXERROR_PRINT;
    }
    // The present report is counted before the count is handed out: after a line at 0, reports at
    // 10, 1999 and 2000 give a pending count of 3.
    run->count++;
    if (due) {
        *pending = run->count;
        run->count = 0;
        run->since_ms = now_ms;
    }
    return WXERROR_COUNTED;
}

char *wFormatXErrorRepeats(const WXErrorRepeats *run, int count, char *buffer, int size)
{
    if (size <= 0)
        return buffer;
    if (count == 1)
        snprintf(buffer, (size_t)size, _("%s (repeated once more)"), run->text);
    else
        snprintf(buffer, (size_t)size, _("%s (repeated %i more times)"), run->text, count);
    return buffer;
}

/* The handler's run, and the timer that prints its count when no other
 * report comes to do it. */
static WXErrorRepeats handlerRun;
// Null while no timer is waiting, so that at most one is set at a time.
static KVHandlerID repeatTimer = nullptr;

// The monotonic clock does not jump when the system time is set. Its origin is arbitrary, so only
// differences between two results mean anything.
static long monotonicMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The count is a parameter because wXErrorNoteRepeat has already reset the run's own when the
// handler calls this.
static void printRepeats(int count)
{
    char line[256];
    wwarning(_("internal X error: %s"),
             wFormatXErrorRepeats(&handlerRun, count, line, sizeof line));
}

void wXErrorFlushRepeats(void)
{
    if (repeatTimer) {
        KVDeleteTimerHandler(repeatTimer);
        repeatTimer = nullptr;
    }
    if (handlerRun.count > 0)
        printRepeats(handlerRun.count);
    // The run stays active, so the same report arriving soon after is still counted and not
    // printed in full.
    handlerRun.count = 0;
    handlerRun.since_ms = monotonicMs();
}

static void repeatTimerFired(void *)
{
    // Cleared first, so that the flush does not delete the timer whose callback is running.
    repeatTimer = nullptr;
    wXErrorFlushRepeats();
}

int wXErrorHandler(Display *display, XErrorEvent *error)
{
    if (wXErrorIsIgnored(error))
        return 0;
    static bool flushAtExit = false;
    if (!flushAtExit) {
        flushAtExit = true;
        // Registered once, at the first report that is not ignored. A count still waiting is then
        // printed when the program ends through exit, which includes wXIOErrorHandler.
        atexit(wXErrorFlushRepeats);
    }
    int pending = 0;
    int what = wXErrorNoteRepeat(&handlerRun, error, monotonicMs(), &pending);
    if (pending > 0)
        printRepeats(pending);
    if (what == WXERROR_COUNTED) {
        // A count of 0 here means it has just been printed above, so nothing waits and no timer is
        // needed.
        if (handlerRun.count > 0 && !repeatTimer)
            repeatTimer = KVAddTimerHandler(WXERROR_REPEAT_MS, repeatTimerFired, nullptr);
        return 0;
    }
    char buffer[1024];
    wFormatXError(display, error, buffer, sizeof buffer);
    wwarning(_("internal X error: %s\n"), buffer);

    /* The count's line names the report by its first line and request. */
    size_t first = strcspn(buffer, "\n");
    const char *request = error->request_code < WREQUEST_NAME_COUNT
                              ? wRequestNames[error->request_code]
                              : "unknown request";
    // Stored only now, since printRepeats above still needed the ended run's text.
    snprintf(handlerRun.text, sizeof handlerRun.text, _("%.*s in %s, resource 0x%x"), (int)first,
             buffer, request, (unsigned)error->resourceid);
    return 0;
}

int wXIOErrorHandler(Display *)
{
    // If this returned, Xlib would end the process itself; leaving here fixes the status at 0 and
    // runs the atexit functions.
    exit(0);
}
