/* Running commands: the expansion of % and backslash sequences in a command
 * text, starting a command detached through /bin/sh, splitting a line into
 * words and joining words back, the primary selection as text, the data
 * dropped on an icon, a client's names and the window names of the state
 * domains. */
#ifndef CORVANE_COMMAND_H
#define CORVANE_COMMAND_H

#include <sys/types.h>

#include <X11/Xlib.h>

#include "platform/proplist/proplist.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* The longest expanded command, in bytes: a text that any client can
 * supply (the selection, the drop data) stops there instead of growing the
 * line without end. */
#define WEXPAND_MAX_LENGTH 65536

/* How long the owner of the primary selection has to answer, in ms. */
#define WSELECTION_TIMEOUT 1000

/* The most of the selection taken, in 8-bit items. */
#define WSELECTION_MAX_ITEMS 256

/* The most of the drop data read from the root, in bytes. */
#define WDROP_MAX_LENGTH 65536

/* The command text with its sequences expanded: a new block the caller
 * frees, or null (reported) when a sequence could not be expanded. %s and
 * %d come from other clients and are inserted as one single-quoted shell
 * word each; %a (typed by the user) and %w (a number) are inserted as they
 * are. */
char *wExpandCommand(struct ManagedScreen *scr, const char *text);

/* Text as one single-quoted word of /bin/sh: a new block. */
char *wShellQuote(const char *text);

/* The EXEC command: expands text and starts it with /bin/sh -c in a new
 * session that is not waited for and not ended with the window manager, its
 * output not captured, under the busy cursor. The pid, or -1. */
pid_t wExecCommand(struct ManagedScreen *scr, const char *text);

/* In a child just forked: its own session, so that neither the window
 * manager's signals nor its end reach it, none of the window manager's
 * descriptors but the standard three, and signals as a new program expects
 * them. */
void wDetachChild(void);

/* Starts argv (argv[0] searched along PATH) as a detached child; a program
 * that cannot be executed ends the child with status 111. The process id,
 * or -1 when no child could be made. */
pid_t wSpawnDetached(char **argv);

/* Starts /bin/sh -c text detached as above, without expanding it. */
pid_t wRunShellCommand(const char *text);

/* One word of text (a new block) and in *rest what follows the character
 * that ended it, or null when the scan reached the end; null when no word
 * is left. Double and single quotes group, a backslash protects the next
 * character. */
char *wNextWord(const char *text, const char **rest);

/* Every word of text in a new array of new strings (the caller frees both);
 * *argv is null when there is none. */
void wSplitCommand(const char *text, char ***argv, int *argc);

/* The words joined with single spaces, a word holding a blank or a tab in
 * double quotes, empty words after the first left out: a new block. */
char *wJoinWords(char **words, int count);

/* The primary selection as text (a new block), or null (reported). Runs the
 * event loop until the owner answers or WSELECTION_TIMEOUT passes. */
char *wGetSelection(struct ManagedScreen *scr);

/* The items dropped on an icon (DndSelection on the root), *n of them,
 * freed with XFreeStringList; null (reported) when there are none. */
char **wGetDropItems(struct ManagedScreen *scr, int *n);

/* The dropped items as one line (a new block), or null (reported). */
char *wGetDropData(struct ManagedScreen *scr);

/* WM_NAME and WM_ICON_NAME as text: true with a new block in *name when the
 * property is there (the empty string for an empty one). */
bool wGetWindowName(Display *display, Window window, char **name);
bool wGetIconName(Display *display, Window window, char **name);

/* Splits a window name of the state domains ("instance.class",
 * ".class", "instance") into new blocks; both null (reported with context)
 * for a value that is not a non-empty string. */
void wParseWindowName(proplist_t value, char **instance, char **wclass, const char *context);

#ifdef __cplusplus
}
#endif

#endif
