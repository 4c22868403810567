/* The program's entry: the toolkit, the user's defaults directory, the
 * command line, the locale and message catalogue, the display, the
 * modifier map, the start-up sequence, the autostart file and the loop. */
#include <errno.h>
#include <fcntl.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "config/defaults.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "config/xmodifier.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/startup.h"
#include "platform/pathroot/pathroot.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

#define CORVANE_VERSION "0.19.3"

static void printUsage(void)
{
    printf(_("usage: %s [-options]\n"), ProgName);
    puts(_("options:"));
    puts(_(" -nocpp \t\tdisable preprocessing of configuration files"));
    puts(_(" -nodock\t\tdo not open the application Dock"));
    puts(_(" -noclip\t\tdo not open the workspace Clip"));
    puts(_(" -visualid visualid\tvisual id of visual to use"));
    puts(_(" -display host:dpy\tdisplay to use"));
    puts(_(" -version\t\tprint version and exit"));
}

/* An integer in decimal, hexadecimal (0x) or octal (leading 0), the whole
 * word and within the range of a visual id. */
static bool parseVisualID(const char *text, int *value)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 0);
    if (!text[0] || *end != '\0' || errno != 0 || v < -1 || v > 0x7fffffffL)
        return false;
    *value = (int)v;
    return true;
}

static const char *valueOf(int argc, char **argv, int *i)
{
    if (*i + 1 >= argc) {
        wwarning(_("too few arguments for %s"), argv[*i]);
        exit(0);
    }
    return argv[++*i];
}

int main(int argc, char **argv)
{
    KVInitializeApplication("Corvane", &argc, argv);
    /* Memory that stays exhausted ends the program through the same way
     * out as a fatal signal, giving the windows back first. */
    wsetaborthandler(wAbort);
    const char *slash = argv[0] ? strrchr(argv[0], '/') : nullptr;
    ProgName = slash ? slash + 1 : (argv[0] ? argv[0] : "corvane");
    wArgc = argc;
    wArgv = argv;

    /* The catalogue is bound before the command line is read, so that the
     * usage text and its warnings are translated too; -locale, when given,
     * is applied afterwards. */
    setlocale(LC_ALL, "");
    char *localeDir = x11RootPathDup("/XFree86/lib/X11/locale");
    bindtextdomain(CORVANE_TEXT_DOMAIN, localeDir ? localeDir : "/XFree86/lib/X11/locale");
    free(localeDir);
    textdomain(CORVANE_TEXT_DOMAIN);

    char *userDir = wDefaultsUserDirectory();
    char *userDirSlash = wstrconcat(userDir, "/");
    if (access(userDirSlash, R_OK) != 0) {
        wfatal(_("could not find user GNUstep directory.\nMake sure you have installed Corvane "
                 "correctly and run corvane.inst"));
        exit(1);
    }
    free(userDirSlash);
    free(userDir);

    memset(&wPreferences, 0, sizeof wPreferences);
    const char *localeOption = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "-nocpp") == 0) {
            wPreferences.flags |= WPREF_NOCPP;
        } else if (strcmp(arg, "-nodock") == 0) {
            wPreferences.flags |= WPREF_NODOCK;
        } else if (strcmp(arg, "-noclip") == 0) {
            wPreferences.flags |= WPREF_NOCLIP;
        } else if (strcmp(arg, "-version") == 0) {
            printf("Corvane %s\n", CORVANE_VERSION);
            exit(0);
        } else if (strcmp(arg, "-global_defaults_path") == 0) {
            /* The path the screen reads the global domain from. */
            char *path = wDefaultsGlobalPath(WDEFAULTS_MAIN_DOMAIN);
            printf("%s\n", path);
            free(path);
            exit(0);
        } else if (strcmp(arg, "-locale") == 0) {
            localeOption = valueOf(argc, argv, &i);
        } else if (strcmp(arg, "-display") == 0) {
            wDisplayName = valueOf(argc, argv, &i);
        } else if (strcmp(arg, "-visualid") == 0) {
            const char *value = valueOf(argc, argv, &i);
            if (!parseVisualID(value, &wVisualID)) {
                wwarning(_("bad value for visualid: \"%s\""), value);
                exit(0);
            }
        } else {
            printUsage();
            exit(0);
        }
    }

    if (localeOption) {
        wLocale = localeOption;
        setlocale(LC_ALL, localeOption);
    } else {
        wLocale = getenv("LANG");
    }
    if (wLocale && (strcmp(wLocale, "C") == 0 || strcmp(wLocale, "POSIX") == 0))
        wLocale = nullptr;
    if (wDisplayName[0]) {
        /* Children inherit the display; the text is kept for the process. */
        char *assignment = wstrconcat("DISPLAY=", wDisplayName);
        putenv(assignment);
    }

    dpy = XOpenDisplay(wDisplayName);
    if (!dpy) {
        wfatal(_("could not open display \"%s\""), XDisplayName(wDisplayName));
        exit(1);
    }
    fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);

    wInitModifierMap(dpy);
    wStartUp();
    wRunAutostart();
    wEventLoop();
}
