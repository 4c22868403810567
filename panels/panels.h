/* The window manager's panels: questions with buttons, one line of text
 * input, the icon chooser, the info and legal panels. Each is a toolkit
 * window put into a plain window that the manager frames as one of its
 * internal windows. The question, input and icon chooser panels are modal:
 * the caller waits in a nested event loop, during which every other event
 * keeps being dispatched. The info and legal panels stay open beside the
 * rest and exist at most once each. */
#ifndef CORVANE_PANELS_H
#define CORVANE_PANELS_H

typedef struct ManagedScreen ManagedScreen;

/* Result codes of wMessagePanel. */
enum { WAPR_OK = 0, WAPR_CANCEL = 1, WAPR_YES = 2, WAPR_NO = 3, WAPR_EXIT = 4 };

/* Panel types of wMessagePanel: the buttons they show. Any type not named
 * here shows "OK" alone. */
#define WMP_NOTICE 0      /* "OK" */
#define WMP_ERROR 1       /* "OK" */
#define WMP_OK_CANCEL 2   /* "OK", "Cancel" */
#define WMP_EXIT_CANCEL 3 /* "Exit", "Cancel" */
#define WMP_WARNING 4     /* "OK" */
#define WMP_YES_NO 5      /* "Yes", "No" */

/* Asks with a modal panel and returns the button chosen (WAPR_*): the
 * first button gives OK, Exit or Yes, the second Cancel or No. Return
 * presses the first. Without a toolkit screen nothing is shown and the
 * answer is the second button's (OK for a panel of one button). */
int wMessagePanel(ManagedScreen *scr, const char *title, const char *message, int type);

/* Asks for one line of text, *text being the initial content (or null).
 * 0 when OK was pressed: *text is replaced by a new copy of what was typed
 * and the previous text freed. 1 otherwise, *text unchanged. */
int wInputPanel(ManagedScreen *scr, const char *title, const char *message, char **text);

/* Lets the user pick an image file from the IconPath directories. 1 on
 * OK, *file being the chosen name (the bare file name when looking it up
 * along IconPath finds that very file, else its full path), or null for an
 * empty choice; 0 on Cancel, *file null. The caller frees *file. */
int wIconChooserPanel(ManagedScreen *scr, char **file);

/* Shows the info or the legal panel, or raises and focuses the one open. */
void wShowInfoPanel(ManagedScreen *scr);
void wShowLegalPanel(ManagedScreen *scr);

#endif
