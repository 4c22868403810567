/* The application: its name, its arguments, and the toolkit configuration
 * read from the user defaults when it is initialised. */
#include "toolkit/ostrelP.h"

#include <stdlib.h>

// Starts empty, so the first KVInitializeApplication frees nothing; from then on the name and the
// argument strings are heap copies owned here.
W_Application KVApplication = {nullptr, 0, nullptr, false};

W_Configuration KVConfiguration = {nullptr, nullptr, 250};

// X logical font names with %d in the pixel size field; they are stored with the %d still in
// place.
static const char *const DefaultSystemFont = "-*-helvetica-medium-r-normal-*-%d-*-*-*-*-*-*-*";
static const char *const DefaultBoldSystemFont = "-*-helvetica-bold-r-normal-*-%d-*-*-*-*-*-*-*";

// Runs at every initialisation: the old strings are freed and cleared first, so that a key which
// is now missing gets its default instead of a stale value.
void W_ReadConfigurations(void)
{
    KVUserDefaults *defaults = KVStandardUserDefaults();

    free(KVConfiguration.systemFont);
    free(KVConfiguration.boldSystemFont);
    KVConfiguration.systemFont = nullptr;
    KVConfiguration.boldSystemFont = nullptr;
    KVConfiguration.doubleClickDelay = 0;

    if (defaults) {
        KVConfiguration.systemFont = KVGetUDStringForKey(defaults, "SystemFont");
        KVConfiguration.boldSystemFont = KVGetUDStringForKey(defaults, "BoldSystemFont");
        KVConfiguration.doubleClickDelay = KVGetUDIntegerForKey(defaults, "DoubleClickTime");
    }
    if (!KVConfiguration.systemFont)
        KVConfiguration.systemFont = wstrdup(DefaultSystemFont);
    if (!KVConfiguration.boldSystemFont)
        KVConfiguration.boldSystemFont = wstrdup(DefaultBoldSystemFont);
    // A stored 0 cannot be told from a missing key, and both give 250 ms.
    if (KVConfiguration.doubleClickDelay == 0)
        KVConfiguration.doubleClickDelay = 250;
}

void KVInitializeApplication(const char *applicationName, int *argc, char **argv)
{
    // clang-format off
    wassert(applicationName!=NULL);
    // wassert prints the expression exactly as it is spelled here, so added spaces would change
    // the message that the death test matches.
    wassert(argc!=NULL);
    wassert(argv!=NULL);
    // clang-format on

    free(KVApplication.applicationName);
    if (KVApplication.argv) {
        for (int i = 0; i < KVApplication.argc; i++)
            free(KVApplication.argv[i]);
        free(KVApplication.argv);
    }
    KVApplication.applicationName = wstrdup(applicationName);
    KVApplication.argc = *argc;
    // One slot more than *argc holds the closing null: two arguments take three slots, and argv[2]
    // is null.
    KVApplication.argv = (char **)wmalloc(sizeof(char *) * (size_t)(*argc + 1));
    for (int i = 0; i < *argc; i++)
        KVApplication.argv[i] = argv[i] ? wstrdup(argv[i]) : wstrdup("");
    KVApplication.argv[*argc] = nullptr;
    KVApplication.initialized = true;

    /* The diagnostics keep the text: they get our copy of the name. */
    wsetprogramname(*argc > 0 && argv[0] ? KVApplication.argv[0] : KVApplication.applicationName);

    /* The notification centre is made on first use. */
    W_InitEventLoop();
    W_ReadConfigurations();
}

const char *KVApplicationName(void)
{
    // Null before the first initialisation; the string is freed by the next one, so callers must
    // not keep it.
    return KVApplication.applicationName;
}

void KVSetDoubleClickDelay(int milliseconds)
{
    // Zero and negative delays become 1 ms.
    KVConfiguration.doubleClickDelay = milliseconds > 0 ? milliseconds : 1;
}

int KVGetDoubleClickDelay(void)
{
    return KVConfiguration.doubleClickDelay;
}
