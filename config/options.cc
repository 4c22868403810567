/* The option tables: every option of the Corvane domain with its default,
 * its converter and its update callback; the Preferences record. */
#include "preferences.h"

Preferences wPreferences;
