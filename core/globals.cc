/* Process-wide state of the window manager (the display connection itself
 * is defined with the screen). */
#include "core/globals.h"

extern "C" {

struct ManagedScreen *wScreen = nullptr;
const char *ProgName = "corvane";
int wArgc = 0;
char **wArgv = nullptr;
const char *wDisplayName = "";
const char *wLocale = nullptr;
int wVisualID = -1;
Time LastTimestamp = CurrentTime;
unsigned int NumLockMask = 0;
unsigned int ScrollLockMask = 0;
unsigned int ValidModMask = 0xFD;
WAtoms wAtoms;
Cursor wCursor[WCUR_LAST];
int wShapeSupported = 0;
int wShapeEventBase = 0;
}
