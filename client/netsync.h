/* The resize counter of a client (_NET_WM_SYNC_REQUEST): before an
 * interactive resize gives a window its new size, the client is told the
 * value its counter shall reach once it has drawn itself at that size, and
 * the resize waits for it, a bounded time, so that the frame never runs
 * ahead of the client's drawing. */
#ifndef CORVANE_NETSYNC_H
#define CORVANE_NETSYNC_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ClientWindow ClientWindow;

/* The longest a resize waits for a client's counter, milliseconds. */
#define WSYNC_TIMEOUT_MS 500

/* The counter of a window (ClientWindow.sync). */
typedef struct NetSync {
    unsigned long counter; /* the XSync counter, or None */
    int64_t value;         /* the last value asked for */
    bool behind;           /* the last wait timed out: no more waiting until
                            * the counter catches up */
} NetSync;

/* wWindowConfigure for an interactive resize: a client that takes sync
 * requests is asked first and waited for after. */
void wSyncConfigure(ClientWindow *wwin, int x, int y, int width, int height);

/* Frees the record. */
void wSyncFree(ClientWindow *wwin);

#ifdef __cplusplus
}
#endif

#endif
