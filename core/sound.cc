/* Sound events: the message template, the one sound server, and sending. */
#include "core/sound.h"

#include <string.h>

#include "config/preferences.h"

namespace {

// Stays null until wSoundPrepare runs, and wSoundEvent drops events until then.
Display *soundDisplay = nullptr;
XClientMessageEvent soundTemplate;
Window soundServer = None;
bool sendFailed = false;

int noteSendError(Display *, XErrorEvent *error)
{
    // Other errors raised during the send are swallowed and leave the server registered.
    if (error->error_code == BadWindow)
        sendFailed = true;
    return 0;
}

} // namespace

void wSoundPrepare(Display *display)
{
    soundDisplay = display;
    soundServer = None;
    memset(&soundTemplate, 0, sizeof(soundTemplate));
    soundTemplate.type = ClientMessage;
    soundTemplate.message_type = XInternAtom(display, "_CORVANE_WM_FUNCTION", False);
    soundTemplate.format = 32;
}

void wRegisterSoundServer(const char *name, Window window)
{
    // The first registration holds until wSoundServerGone, a failed send or wSoundPrepare clears
    // it.
    if (soundServer != None || !name || window == None)
        return;
    if (strcmp(name, WSOUND_SERVER_CLASS) == 0)
        soundServer = window;
}

bool wSoundServerGone(Window window)
{
    // With no server registered soundServer is None too, so None must be refused before it can
    // match.
    if (window == None || window != soundServer)
        return false;
    soundServer = None;
    return true;
}

Window wSoundServerWindow(void)
{
    return soundServer;
}

void wSoundEvent(int code)
{
    if (!soundDisplay || soundServer == None || wPreferences.disable_sound)
        return;
    XClientMessageEvent event = soundTemplate;
    event.window = soundServer;
    event.data.l[0] = code;

    /* A server that went away shows as BadWindow; the sync makes it arrive
     * now, while our handler listens. */
    sendFailed = false;
    // Flushes out errors of earlier requests to the previous handler, so that a BadWindow of
    // theirs is not blamed on the server.
    XSync(soundDisplay, False);
    XErrorHandler previous = XSetErrorHandler(noteSendError);
    Status sent = XSendEvent(soundDisplay, soundServer, False, NoEventMask,
                             reinterpret_cast<XEvent *>(&event));
    XSync(soundDisplay, False);
    XSetErrorHandler(previous);
    // Forgetting the server here lets the next application of the class register.
    if (!sent || sendFailed)
        soundServer = None;
}
