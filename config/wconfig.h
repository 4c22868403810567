/* Message catalogue access for the window manager's own texts: every
 * user-visible text of the configuration layer and of the window manager is
 * looked up in the text domain "Corvane" (bound at start-up). */
#ifndef CORVANE_WCONFIG_H
#define CORVANE_WCONFIG_H

#include <libintl.h>

#define CORVANE_TEXT_DOMAIN "Corvane"

#ifndef _
#define _(text) dgettext(CORVANE_TEXT_DOMAIN, text)
#endif
/* Marks a text for the catalogue where it is looked up later. */
#ifndef N_
#define N_(text) text
#endif

#endif
