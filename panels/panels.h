/* The window manager's panels: questions with buttons, text input, the
 * icon chooser, the info and legal panels. The panel module is not built
 * yet: each function here carries its final name and gives today the safe
 * answer, Cancel, so that nothing that needs a confirmation is ever done
 * without one. The panel module replaces these bodies. */
#ifndef CORVANE_PANELS_H
#define CORVANE_PANELS_H

typedef struct ManagedScreen ManagedScreen;

/* Result codes of wMessagePanel. */
enum { WAPR_OK = 0, WAPR_CANCEL = 1, WAPR_YES = 2, WAPR_NO = 3, WAPR_EXIT = 4 };

/* Panel type with the buttons "Exit" and "Cancel". */
#define WMP_EXIT_CANCEL 3
/* Panel type with the buttons "Yes" and "No". */
#define WMP_YES_NO 5

/* Asks the user with a modal panel and returns the button chosen. */
inline int wMessagePanel(ManagedScreen *, const char * /*title*/, const char * /*message*/,
                         int /*type*/)
{
    return WAPR_CANCEL;
}

/* Asks for one line of text with a modal panel: 0 when OK was pressed (*text
 * replaced by the field's content, the previous text freed), 1 otherwise
 * (*text unchanged). */
inline int wInputPanel(ManagedScreen *, const char * /*title*/, const char * /*message*/,
                       char ** /*text*/)
{
    return 1;
}

/* The information panel and the legal panel. */
inline void wShowInfoPanel(ManagedScreen *) {}
inline void wShowLegalPanel(ManagedScreen *) {}

#endif
