/* Sound events: client messages that tell an outside sound server client
 * (the first application of class "KVSoundServer") what just happened. */
#ifndef CORVANE_SOUND_H
#define CORVANE_SOUND_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event codes, the first datum of each message. */
enum {
    WSOUND_SHADE = 1001,
    WSOUND_UNSHADE = 1002,
    WSOUND_MAXIMIZE = 1003,
    WSOUND_UNMAXIMIZE = 1004,
    WSOUND_ICONIFY = 1005,
    WSOUND_DEICONIFY = 1006,
    WSOUND_HIDE = 1007,
    WSOUND_UNHIDE = 1008,
    WSOUND_APPSTART = 1009,
    WSOUND_APPEXIT = 1010,
};

/* The class name that makes an application the sound server. */
#define WSOUND_SERVER_CLASS "KVSoundServer"

/* Prepares the message template (type _CORVANE_WM_FUNCTION, format 32) on
 * the given connection; called once at start-up. Forgets any server. */
void wSoundPrepare(Display *display);

/* Called for every new application with its class name (or null) and its
 * leader window: the first application of class "KVSoundServer" becomes the
 * sound server; later ones do not replace it. */
void wRegisterSoundServer(const char *name, Window window);

/* The application of window went away: when it was the sound server, the
 * server is forgotten (true), so that its window, or a later window given
 * its id, hears nothing more. */
bool wSoundServerGone(Window window);

/* Sends the event to the sound server, unless there is none or the
 * DisableSound option is on. A server whose window is gone is forgotten. */
void wSoundEvent(int code);

/* The registered sound server window, or None. */
Window wSoundServerWindow(void);

#ifdef __cplusplus
}
#endif

#endif
