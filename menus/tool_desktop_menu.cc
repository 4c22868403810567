/* corvane-desktop-menu: the installed applications' desktop entries as a
 * menu for the root menu's pipe (OPEN_MENU | corvane-desktop-menu), and
 * the start of one entry by its id, without a shell. */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/wconfig.h"
#include "menus/desktopentry.h"
#include "platform/pathroot/pathroot.h"
#include "toolkit/util/wutil.h"

namespace {

const char *const kUsage =
    N_("Usage: %s [--title TITLE]\n"
       "       %s --run ID\n"
       "Writes the applications that desktop entries describe (in\n"
       "$XDG_DATA_HOME/applications and the applications folders of $XDG_DATA_DIRS)\n"
       "as a Corvane menu, in a submenu for each category, or starts the entry\n"
       "whose id is ID.\n");

/* How the menu's entries call this program back: its own path when the
 * menu and the shell take it as it is, else its name from PATH. */
std::string runner(void)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        if (!strpbrk(self, "\"\\$`%'\n"))
            return std::string("\"") + self + "\"";
    }
    return "corvane-desktop-menu";
}

int run(const char *id)
{
    DesktopEntry entry;
    if (!wFindDesktopEntry(wDesktopDataDirs(), wDesktopLocale(), id, &entry) ||
        (entry.flags & WDE_HIDDEN)) {
        wwarning(_("no application with the desktop entry \"%s\""), id);
        return 1;
    }
    wDesktopEntryExec(entry);
    return 127;
}

} // namespace

int main(int argc, char **argv)
{
    wsetprogramname(argv[0]);
    setlocale(LC_ALL, "");
    char localeDir[1024];
    bindtextdomain(CORVANE_TEXT_DOMAIN,
                   x11RootPath("/XFree86/lib/X11/locale", localeDir, sizeof(localeDir)));

    if (argc == 3 && strcmp(argv[1], "--run") == 0)
        return run(argv[2]);
    std::string title = _("Installed Applications");
    if (argc == 3 && strcmp(argv[1], "--title") == 0) {
        title = argv[2];
    } else if (argc != 1) {
        FILE *out = argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)
                        ? stdout
                        : stderr;
        fprintf(out, _(kUsage), argv[0], argv[0]);
        return out == stdout ? 0 : 1;
    }
    std::vector<DesktopEntry> entries =
        wListDesktopEntries(wDesktopDataDirs(), wDesktopLocale(), wCurrentDesktops());
    std::string text = wDesktopMenuText(entries, title, runner());
    fwrite(text.data(), 1, text.size(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
