// Launching docked applications. In process on a real server: the words a
// docked icon's command runs as, with the dropped data and the selection
// kept inside one argument whatever they hold. On the real window manager:
// docked icons restored from KVState launched at start, by a drop, from
// the saved session; the launched window bound to its icon; a command that
// cannot be executed reported; children that end reaped and their icons
// back to not running.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/screen.h"
#include "icons/dock.h"

namespace {

// ---- the words of a command ----

class CommandWords : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        internAtoms(::dpy);
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(::dpy);
        scr.no_focus_win = XCreateSimpleWindow(::dpy, scr.root_win, -10, -10, 4, 4, 0, 0, 0);
        wScreen = &scr;
    }
    void TearDown() override
    {
        stopOwner();
        wScreen = nullptr;
        WmGlobalsTest::TearDown();
    }

    // The dropped items on the root, as a drag source leaves them; none
    // deletes the property.
    void setDrop(const std::optional<std::vector<std::string>> &items)
    {
        if (!items) {
            XDeleteProperty(::dpy, scr.root_win, wAtoms.dnd_selection);
            XSync(::dpy, False);
            return;
        }
        std::vector<char *> strings;
        for (const std::string &s : *items)
            strings.push_back(const_cast<char *>(s.c_str()));
        XTextProperty prop;
        ASSERT_TRUE(XStringListToTextProperty(strings.data(), (int)strings.size(), &prop));
        XSetTextProperty(::dpy, scr.root_win, &prop, wAtoms.dnd_selection);
        XFree(prop.value);
        XSync(::dpy, False);
    }

    // A process that owns PRIMARY and answers every request with text.
    void startOwner(const std::string &text)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        owner = fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            close(ready[0]);
            Display *own = XOpenDisplay(nullptr);
            if (!own)
                _exit(1);
            Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(own, XA_PRIMARY, w, CurrentTime);
            XSync(own, False);
            if (write(ready[1], "x", 1) != 1)
                _exit(1);
            for (;;) {
                XEvent ev;
                XNextEvent(own, &ev);
                if (ev.type != SelectionRequest)
                    continue;
                XSelectionRequestEvent &req = ev.xselectionrequest;
                XChangeProperty(own, req.requestor, req.property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(text.data()),
                                (int)text.size());
                XEvent notify = {};
                notify.xselection.type = SelectionNotify;
                notify.xselection.requestor = req.requestor;
                notify.xselection.selection = req.selection;
                notify.xselection.target = req.target;
                notify.xselection.property = req.property;
                notify.xselection.time = req.time;
                XSendEvent(own, req.requestor, False, NoEventMask, &notify);
                XFlush(own);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    void stopOwner()
    {
        if (owner > 0) {
            kill(owner, SIGKILL);
            waitpid(owner, nullptr, 0);
            owner = -1;
        }
        XSetSelectionOwner(::dpy, XA_PRIMARY, None, CurrentTime);
        XSync(::dpy, False);
    }

    // The words, or none when the command gives none.
    std::optional<std::vector<std::string>> words(const std::string &text)
    {
        char **argv = nullptr;
        int argc = -1;
        if (!wDockCommandWords(&scr, text.c_str(), &argv, &argc)) {
            EXPECT_EQ(argv, nullptr);
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (int i = 0; i < argc; i++) {
            out.push_back(argv[i]);
            free(argv[i]);
        }
        free(argv);
        return out;
    }

    ManagedScreen scr;
    pid_t owner = -1;
};

using Words = std::vector<std::string>;

// A file name that a shell would take apart in every way it can.
const std::string kHostile = "/tmp/my file $(touch /tmp/pwned) `id` 'q' \"dq\" \\b;x|y&z";

TEST_F(CommandWords, DroppedDataStaysOneArgument)
{
    struct Case {
        const char *command;
        std::optional<Words> dropped; // none: nothing was dropped
        std::optional<Words> words;   // none: the launch gives up
        bool dndFailed;
    } cases[] = {
        {"viewer %d", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer --file=%d", Words{kHostile}, Words{"viewer", "--file=" + kHostile}, false},
        {"viewer \"%d\"", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer '%d'", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer %d %d", Words{"a b"}, Words{"viewer", "a b", "a b"}, false},
        {"xterm -T \"my term\" -e %d", Words{"x y"}, Words{"xterm", "-T", "my term", "-e", "x y"},
         false},
        // Several items make one argument of the joined line.
        {"viewer %d", Words{"a b", "c"}, Words{"viewer", "\"a b\" c"}, false},
        // Only a real %d takes the data.
        {"viewer \\%d", Words{"x"}, Words{"viewer", "%d"}, false},
        {"viewer %%d", Words{"x"}, Words{"viewer", "%%d"}, false},
        {"viewer", Words{"x"}, Words{"viewer"}, false},
        {"viewer %d", std::nullopt, std::nullopt, true},
        {"", Words{"x"}, std::nullopt, false},
        {"   ", Words{"x"}, std::nullopt, false},
        {"%d", Words{"prog with blank"}, Words{"prog with blank"}, false},
        // The bytes that stand for the data while the line is split are
        // refused in a command of the user's own.
        {"viewer \x02", Words{"x"}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        setDrop(c.dropped);
        scr.flags = 0;
        EXPECT_EQ(words(c.command), c.words);
        EXPECT_EQ((scr.flags & SCREEN_DND_FAILED) != 0, c.dndFailed);
    }
    setDrop(std::nullopt);
}

TEST_F(CommandWords, SelectionStaysOneArgument)
{
    struct Case {
        const char *selection;
        const char *command;
        Words words;
    } cases[] = {
        {"two words", "grep %s file", {"grep", "two words", "file"}},
        {"\\' b", "grep %s", {"grep", "\\' b"}},
        {"it's \"x\"", "grep -e%s", {"grep", "-eit's \"x\""}},
        {"a b", "cmd %s %s", {"cmd", "a b", "a b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        startOwner(c.selection);
        EXPECT_EQ(words(c.command), std::optional<Words>(c.words));
        stopOwner();
    }
    // No owner: the launch gives up.
    EXPECT_EQ(words("grep %s"), std::nullopt);
}

} // namespace
