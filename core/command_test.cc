// Command texts on a real server: the word splitter and joiner, shell
// quoting checked by the shell itself, every expansion sequence (the
// selection from an owner in another process that answers, refuses or never
// answers; the drop data on the root; the focused window; the prompt), the
// detached start of a command, client names and state window names.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/window.h"
#include "core/command.h"
#include "core/globals.h"
#include "core/screen.h"

namespace {

// Copies the words into a vector and frees each string and then the array, both of which belong to
// the caller. With no words the array is null, and freeing it does nothing.
std::vector<std::string> split(const char *text)
{
    char **argv = nullptr;
    int argc = -1;
    wSplitCommand(text, &argv, &argc);
    std::vector<std::string> words;
    for (int i = 0; i < argc; i++) {
        words.push_back(argv[i]);
        free(argv[i]);
    }
    free(argv);
    return words;
}

// The cases follow paths through the table. In 'it\'s' the backslash leads from state 6 to 7,
// which emits the quote and goes back, so the quoted part goes on; /bin/sh would end it there.
// Quotes in the middle of a word join up with it, and empty quoted words vanish without hiding the
// words after them.
TEST(WordSplitter, SplitsByTheStateTable)
{
    struct Case {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"xterm -T \"my term\"", {"xterm", "-T", "my term"}},
        {"  a\t b  ", {"a", "b"}},
        {"", {}},
        {"   ", {}},
        {"'it\\'s'", {"it's"}},
        {"'a \"b\" c'", {"a \"b\" c"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"a\\ b c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"x'y z'w", {"xy zw"}},
        {"\"unclosed word", {"unclosed word"}},
        {"'unclosed", {"unclosed"}},
        {"ends\\", {"ends"}},
        {"\"\" a", {"a"}},
        {"x \"\" '' y", {"x", "y"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text), c.words) << c.text;
}

// Checks where the scan stops. After "one two three" the rest begins past the blank, and a word
// that runs to the end of the text leaves no rest at all.
TEST(WordSplitter, NextWordGivesTheRest)
{
    struct Case {
        const char *text;
        const char *word; // null: none
        const char *rest; // null: none
    } cases[] = {
        {"one two three", "one", "two three"},
        {"one", "one", nullptr},
        {"  ", nullptr, nullptr},
        {"\"a b\" c", "a b", "c"},
        {"a\tb", "a", "b"},
    };
    for (const Case &c : cases) {
        // Starting from a text that is not null shows that wNextWord writes *rest even when
        // nothing follows.
        const char *rest = "unset";
        char *word = wNextWord(c.text, &rest);
        if (c.word)
            EXPECT_STREQ(word, c.word) << c.text;
        else
            EXPECT_EQ(word, nullptr) << c.text;
        if (c.rest)
            EXPECT_STREQ(rest, c.rest) << c.text;
        else
            EXPECT_EQ(rest, nullptr) << c.text;
        free(word);
    }
}

// An empty word is dropped after the first place but keeps the first place, hence the line " b". A
// tab calls for quotes just as a blank does.
TEST(WordJoiner, QuotesBlanksAndSkipsEmptyWords)
{
    struct Case {
        std::vector<const char *> words;
        const char *line;
    } cases[] = {
        {{"a", "b c"}, "a \"b c\""},
        {{"a", "", "b"}, "a b"},
        {{"", "b"}, " b"},
        {{"tab\there"}, "\"tab\there\""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        // The joiner takes pointers to writable text but only reads the words, so casting away
        // const is harmless here.
        char *line = wJoinWords(const_cast<char **>(c.words.data()), (int)c.words.size());
        EXPECT_STREQ(line, c.line);
        free(line);
    }
}

// What /bin/sh makes of text: the words it sees, one per line.
std::string shellWords(const std::string &line)
{
    // printf repeats its format for each argument, so every word the shell makes of the line ends
    // in one newline. A text that fell apart into two words would show as an additional line
    // break.
    testkit::RunResult r = testkit::run({"/bin/sh", "-c", "printf '%s\\n' " + line});
    EXPECT_EQ(r.status, 0) << line;
    return r.out;
}

// Each text holds something the shell would act on outside quotes: substitutions, separators,
// patterns, backslashes. Getting it back unchanged means that none of it was interpreted. The
// empty text still gives one line, because '' is an argument, if an empty one.
TEST(ShellQuote, TheShellSeesOneWordUnchanged)
{
    const char *texts[] = {
        "plain",
        "two words",
        "it's",
        "''",
        "$(touch /tmp/never) `id` $HOME ${x:-y}",
        "a;b|c&d>e<f",
        "\\back\\slash\\",
        "new\nline",
        "*?[a-z]~",
        "",
    };
    for (const char *text : texts) {
        char *quoted = wShellQuote(text);
        EXPECT_EQ(shellWords(quoted), std::string(text) + "\n") << text;
        free(quoted);
    }
}

// ---- expansion ----

class Expansion : public testkit::WmGlobalsTest {
  protected:
    // Builds just as much of a screen as the expansion reads. The zeroed structure means no
    // focused window and no flags, and the root and the requestor window are real ones on the test
    // connection.
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        internAtoms(::dpy);
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(::dpy);
        // The selection is delivered to this window. It must belong to the test's own connection,
        // since the event the timer sends goes to the creator of the window.
        scr.no_focus_win = XCreateSimpleWindow(::dpy, scr.root_win, -10, -10, 4, 4, 0, 0, 0);
        wScreen = &scr;
    }
    void TearDown() override
    {
        // The owner process goes first, so that none outlives its test, and wScreen is cleared
        // because scr is a member that dies with the fixture.
        stopOwner();
        wScreen = nullptr;
        WmGlobalsTest::TearDown();
    }

    // A selection owner in another process. answer: "STRING" answers with
    // text as STRING, "INTEGER" answers with another type, "refuse" answers
    // without a property, "never" keeps silent. Each request it sees is one
    // line in the count file.
    void startOwner(const std::string &answer, const std::string &text = "")
    {
        // The pipe holds the test back until the child owns the selection. Without it the
        // expansion could run first and find no owner.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        countPath = dir.path() + "/requests";
        owner = fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            close(ready[0]);
            // The child opens a connection of its own. Using the inherited one would mix the
            // requests of two processes on one socket.
            Display *own = XOpenDisplay(nullptr);
            if (!own)
                _exit(1);
            Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(own, XA_PRIMARY, w, CurrentTime);
            // Waits until the server has dealt with the ownership request; only then is the byte
            // written that lets the test go on.
            XSync(own, False);
            if (write(ready[1], "x", 1) != 1)
                _exit(1);
            for (;;) {
                XEvent ev;
                XNextEvent(own, &ev);
                if (ev.type != SelectionRequest)
                    continue;
                // The line is written and the file closed before the reply is sent, so a test that
                // has its answer can already count the request.
                FILE *count = fopen(countPath.c_str(), "a");
                if (count) {
                    fputs("request\n", count);
                    fclose(count);
                }
                if (answer == "never")
                    continue;
                XSelectionRequestEvent *req = &ev.xselectionrequest;
                XEvent reply;
                memset(&reply, 0, sizeof reply);
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = req->requestor;
                reply.xselection.selection = req->selection;
                reply.xselection.target = req->target;
                reply.xselection.time = req->time;
                // None as the property is how an owner refuses a request; the other answers name
                // the property that was asked for.
                reply.xselection.property = answer == "refuse" ? None : req->property;
                // The property is written before the notification goes out on the same connection,
                // so the data is in place when the requestor reads it. The INTEGER answer also
                // uses format 8, which leaves the type as the only thing wrong with it.
                if (answer == "STRING")
                    XChangeProperty(
                        own, req->requestor, req->property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(text.data()), (int)text.size());
                else if (answer == "INTEGER")
                    XChangeProperty(own, req->requestor, req->property, XA_INTEGER, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char *>("12"),
                                    2);
                XSendEvent(own, req->requestor, False, NoEventMask, &reply);
                XFlush(own);
            }
        }
        // The test closes its own writing end before it reads. If the child exits early, the read
        // then returns 0 and the assertion fails, where otherwise it would wait forever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    // May be called repeatedly: SelectionFailures calls it after each case and TearDown once more.
    void stopOwner()
    {
        // The test for a positive id matters, because kill with -1 would signal every process the
        // user may signal.
        if (owner > 0) {
            kill(owner, SIGKILL);
            waitpid(owner, nullptr, 0);
        }
        owner = -1;
    }
    // Counts the lines of the request file. A file that was never created reads as empty and gives
    // 0.
    int requests() const
    {
        std::ifstream in(countPath);
        int n = 0;
        std::string line;
        while (std::getline(in, line))
            n++;
        return n;
    }

    // The expansion of text with standard error captured.
    std::string expand(const char *text, bool *ok, std::string *err)
    {
        // The capture begins before the call and is finished before anything is checked, so *err
        // holds the warnings of this one expansion.
        testkit::OutputCapture capture;
        char *result = wExpandCommand(&scr, text);
        *err = capture.finish();
        *ok = result != nullptr;
        // A failed expansion and an empty one both come back as an empty string; *ok tells them
        // apart.
        std::string s = result ? result : "";
        free(result);
        return s;
    }

    ManagedScreen scr;
    testkit::TempDir dir;
    std::string countPath;
    // Minus one means that no owner is running. stopOwner puts it back after ending the process.
    pid_t owner = -1;
};

// Covers what needs no selection and no drop data. An escaped %s stays literal, %% and unknown
// letters are kept with their percent sign, and %w without a focus becomes one blank, which gives
// two in a row. In the %a case with \) the title has to run on to the second parenthesis, or "
// title)" would be left in the result.
TEST_F(Expansion, SequencesWithoutOtherClients)
{
    struct Case {
        const char *text;
        const char *result;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\\nb\\tc\\rd", "a\nb\tc\rd"},
        {"\\%s \\\\ \\q", "%s \\ q"},
        {"100%% %x %", "100%% %x %"},
        {"xterm -e %w", "xterm -e  "},
        {"run %a end", "run  end"},
        {"run %a(Some \\) title) end", "run  end"},
        {"run %a(unclosed", "run "},
    };
    for (const Case &c : cases) {
        bool ok;
        std::string err;
        EXPECT_EQ(expand(c.text, &ok, &err), c.result) << c.text;
        EXPECT_TRUE(ok) << c.text;
        // None of these cases may warn, not even the lone percent sign at the end or the unclosed
        // title.
        EXPECT_EQ(err, "") << c.text;
    }
}

// The id appears in hexadecimal with 0x in front. The second half keeps the same window in
// focused_window and drops only the flag, and the result falls back to a blank.
TEST_F(Expansion, FocusedWindowIsItsClientId)
{
    ClientWindow wwin;
    memset(&wwin, 0, sizeof wwin);
    wwin.client_win = 0x1a00007;
    wwin.flags = WFLAG_FOCUSED;
    scr.focused_window = &wwin;
    bool ok;
    std::string err;
    EXPECT_EQ(expand("xprop -id %w", &ok, &err), "xprop -id 0x1a00007");
    // The head of the list without the focus flag is not the focus.
    wwin.flags = 0;
    EXPECT_EQ(expand("xprop -id %w", &ok, &err), "xprop -id  ");
    // wwin is local to this test, so the screen must not go on pointing at it.
    scr.focused_window = nullptr;
}

// The text holds a quote, two substitutions, a separator and a final newline. It is inserted twice
// but requested once, and the shell has to see each insertion as one word with nothing run.
TEST_F(Expansion, SelectionIsOneQuotedWordFetchedOnce)
{
    const std::string hostile = "a'b $(touch x) `id`; rm -rf \"y\"\n";
    startOwner("STRING", hostile);
    bool ok;
    std::string err;
    std::string line = expand("echo %s %s", &ok, &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(requests(), 1);
    // Only the part after "echo " goes to printf. Each copy of the text is followed by the newline
    // that printf adds, on top of its own.
    EXPECT_EQ(shellWords(line.substr(strlen("echo "))), hostile + "\n" + hostile + "\n");
}

// One case for each way to get no text: nobody owns the selection, the owner refuses, the type is
// wrong, or no answer comes. Each has to fail the expansion with its own warning.
TEST_F(Expansion, SelectionFailures)
{
    struct Case {
        const char *owner; // null: no owner
        const char *warning;
    } cases[] = {
        {nullptr, "selection not available"},
        {"refuse", "invalid data in selection"},
        {"INTEGER", "invalid data in selection"},
        {"never", "selection timed-out"},
    };
    for (const Case &c : cases) {
        if (c.owner)
            startOwner(c.owner);
        auto start = std::chrono::steady_clock::now();
        bool ok = true;
        std::string err;
        expand("echo %s", &ok, &err);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        EXPECT_FALSE(ok) << c.warning;
        EXPECT_NE(err.find(std::string("warning: ") + c.warning), std::string::npos) << err;
        // An owner that never answers is given up after the time-out.
        EXPECT_LT(ms, 5 * WSELECTION_TIMEOUT) << c.warning;
        stopOwner();
        // Leaves the selection without an owner before the next case starts one.
        XSetSelectionOwner(::dpy, XA_PRIMARY, None, CurrentTime);
        XSync(::dpy, False);
    }
}

// First the root carries no drop data, which must fail the expansion and set SCREEN_DND_FAILED.
// Then two items are put there and have to arrive as a single word.
TEST_F(Expansion, DropDataIsOneQuotedWord)
{
    bool ok;
    std::string err;
    expand("open %d", &ok, &err);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("unable to get dropped data from DND drop"), std::string::npos) << err;
    EXPECT_TRUE(scr.flags & SCREEN_DND_FAILED);

    // The expansion only ever sets the flag, so it is cleared by hand to show that the successful
    // run leaves it alone.
    scr.flags = 0;
    const char *strings[] = {"/tmp/a file", "b';x"};
    XTextProperty prop;
    // Packs the two strings into one property with a zero byte between them, the form
    // wGetDropItems takes apart.
    ASSERT_TRUE(XStringListToTextProperty(const_cast<char **>(strings), 2, &prop));
    XSetTextProperty(::dpy, scr.root_win, &prop, wAtoms.dnd_selection);
    XFree(prop.value);
    XSync(::dpy, False);
    std::string line = expand("echo %d", &ok, &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_FALSE(scr.flags & SCREEN_DND_FAILED);
    // The joiner puts the first item in double quotes because of its blank and leaves the second
    // bare; the shell quoting around the whole line keeps those double quotes as plain characters.
    EXPECT_EQ(shellWords(line.substr(strlen("echo "))), "\"/tmp/a file\" b';x\n");
    // The root window is shared by the whole server, so the property is taken away again.
    XDeleteProperty(::dpy, scr.root_win, wAtoms.dnd_selection);
}

// Two limits are met here. One selection of 356 bytes is cut to 256 without an error, while a
// command that grows past WEXPAND_MAX_LENGTH fails as a whole.
TEST_F(Expansion, LongInsertionsStopAtTheBound)
{
    std::string big(WSELECTION_MAX_ITEMS + 100, 'x');
    startOwner("STRING", big);
    bool ok;
    std::string err;
    // The selection is taken up to its bound.
    std::string line = expand("%s", &ok, &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(line, "'" + big.substr(0, WSELECTION_MAX_ITEMS) + "'");
    // A command that would grow past the bound is refused.
    std::string many;
    // This makes 65536 / 256 + 2 = 258 sequences. Each inserts 256 bytes and two quotes, so 254 of
    // them take 65532 bytes and the 255th is refused.
    for (int i = 0; i < WEXPAND_MAX_LENGTH / WSELECTION_MAX_ITEMS + 2; i++)
        many += "%s";
    expand(many.c_str(), &ok, &err);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("out of memory during expansion of \"%s\""), std::string::npos) << err;
}

// ---- running ----

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The command reports its process id and session id from inside and then sleeps. Both have to
// equal the pid returned, which shows that the shell runs in the forked child itself and leads a
// new session.
TEST_F(Expansion, ExecRunsDetachedInItsOwnSession)
{
    std::string out = dir.path() + "/ran";
    // The sixth field of /proc/PID/stat is the session id. The output goes to a temporary name and
    // is then renamed, so the file waited for below is complete once it exists. Expansion leaves
    // this part alone, as it holds neither a percent sign nor a backslash.
    std::string cmd = "echo $$ $(awk '{print $6}' /proc/$$/stat) > '" + out + ".tmp'; mv '" + out +
                      ".tmp' '" + out + "'; sleep 30";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = wExecCommand(&scr, cmd.c_str());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    ASSERT_GT(pid, 0);
    // Not waited for: the command sleeps on.
    EXPECT_LT(ms, 5000);
    ASSERT_TRUE(testkit::waitFor([&] { return access(out.c_str(), F_OK) == 0; }, 10000));
    std::istringstream words(readFile(out));
    long shellPid = 0, sid = 0;
    words >> shellPid >> sid;
    EXPECT_EQ(shellPid, pid);
    EXPECT_EQ(sid, pid);
    // The new session must also differ from the one the test runs in.
    EXPECT_NE(sid, (long)getsid(0));
    // The pointer grab of the busy cursor is given back.
    EXPECT_EQ(XGrabPointer(::dpy, scr.root_win, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XUngrabPointer(::dpy, CurrentTime);
    // The shell would sleep for 30 seconds, so it is ended here; waitpid then collects it, as it
    // is a child of this process.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// No owner is started, so %s has no text and the expansion fails. The touch stands before the
// sequence, so running even the part already expanded would create the file.
TEST_F(Expansion, ExecOfAFailedExpansionStartsNothing)
{
    std::string out = dir.path() + "/never";
    std::string cmd = "touch '" + out + "' %s";
    testkit::OutputCapture capture;
    EXPECT_EQ(wExecCommand(&scr, cmd.c_str()), -1);
    EXPECT_NE(capture.finish().find("selection not available"), std::string::npos);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// ---- names ----

TEST_F(Expansion, ClientNames)
{
    // A new window has no WM_NAME, which must give false and a null name. The icon name is set to
    // nothing afterwards, and since that property exists the result is true with an empty string.
    Window w = XCreateSimpleWindow(::dpy, scr.root_win, 0, 0, 1, 1, 0, 0, 0);
    char *name = nullptr;
    EXPECT_FALSE(wGetWindowName(::dpy, w, &name));
    EXPECT_EQ(name, nullptr);
    XStoreName(::dpy, w, "a title");
    XSetIconName(::dpy, w, "");
    // Sends the property changes and waits for the server to work through them before they are
    // read back.
    XSync(::dpy, False);
    ASSERT_TRUE(wGetWindowName(::dpy, w, &name));
    EXPECT_STREQ(name, "a title");
    free(name);
    ASSERT_TRUE(wGetIconName(::dpy, w, &name));
    EXPECT_STREQ(name, "");
    free(name);
    XDestroyWindow(::dpy, w);
}

// Covers both parts, either one alone, and a second dot, which stays in the class. A part that is
// absent is null, and only the empty string and the value that is no string are reported.
TEST(WindowNames, InstanceDotClass)
{
    struct Case {
        const char *value; // null: not a string
        const char *instance, *wclass;
        bool warns;
    } cases[] = {
        {"xterm.XTerm", "xterm", "XTerm", false},
        {".XTerm", nullptr, "XTerm", false},
        {"xterm", "xterm", nullptr, false},
        {"a.b.c", "a", "b.c", false},
        {"", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, true},
    };
    for (const Case &c : cases) {
        // An empty array stands in for a value of the wrong kind.
        proplist_t value = c.value ? PLMakeString(c.value) : PLMakeArrayFromElements(nullptr);
        // Both pointers begin at a literal, so a result that was not written would fail the
        // comparison with null or with the expected part.
        char *instance = (char *)"unset", *wclass = (char *)"unset";
        testkit::OutputCapture capture;
        wParseWindowName(value, &instance, &wclass, "dock");
        std::string err = capture.finish();
        EXPECT_STREQ(instance, c.instance);
        EXPECT_STREQ(wclass, c.wclass);
        // Compares whether the warning was found with whether it was expected, so a warning about
        // a good name fails as much as a missing one. The context "dock" has to appear in its
        // text.
        EXPECT_EQ(err.find("bad window name value in dock state info") != std::string::npos,
                  c.warns)
            << err;
        free(instance);
        free(wclass);
        PLRelease(value);
    }
}

} // namespace
