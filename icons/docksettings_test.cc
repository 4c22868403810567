// The settings panel of a docked icon on a real server, run by the window
// manager's own code on a screen set up in this process, with the
// dispatcher as the toolkit's hook as in the program, on icons of docks
// and clips restored from their state dictionaries, driven by XTEST: its
// frame, place and widgets; each field typed, applied by OK and read back
// from the icon's state dictionary, the image recorded in the attributes
// domain; "-" as no command; a bad image file refused with the panel kept;
// Cancel; closing the panel, or undocking its icon, while its icon chooser
// is open; on the real manager, a panel whose window another client
// destroys or unmaps closes and opens again from the dock menu.
#include "testkit/capture.h"
#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"
#include "testkit/wmtest.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/framewin.h"
#include "client/window.h"
#include "config/defaults.h"
#include "config/options.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/xerror.h"
#include "icons/appicon.h"
#include "icons/dock.h"
#include "icons/icon.h"
#include "panels/panels.h"
#include "platform/proplist/proplist.h"
#include "state/wdefaults.h"
#include "toolkit/ostrel.h"
#include "toolkit/ostrelP.h"
#include "toolkit/util/wutil.h"

namespace {

using testkit::PanelScript;

// The expected frame positions in the tests are worked out from this screen size, so
// serverOptions() asks the server for exactly these numbers.
constexpr int kScreenWidth = 800, kScreenHeight = 600;
// The size of the panel's own window, without its frame. The lowest frame position the tests
// expect is 225, which leaves 375 pixels to the bottom edge, 30 more than the 345 here.
constexpr int kPanelWidth = 295, kPanelHeight = 345;
// The xterm entry gives the docked icon its own picture, and the "*" entry is the default for the
// rest. Tests lean on the two being different: typing blue.ppm for the xterm icon must drop its
// own Icon instead of recording the default a second time.
constexpr const char *kAttributes =
    "{ xterm.XTerm = { Icon = red.ppm; }; \"*\" = { Icon = blue.ppm; }; }";

// The toolkit and the X contexts are set up once for the process, although SetUp calls this for
// each test. The static flag turns later calls into no-ops.
void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
    // Static storage keeps the name and the argument vector valid after this function returns, in
    // case a pointer to them is kept.
    static char name[] = "docksettings_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    KVInitializeApplication("Corvane", &argc, argv);
    wCreateContexts();
    done = true;
}

// A small PPM picture of one colour.
std::string ppm(unsigned size, unsigned char r, unsigned char g, unsigned char b)
{
    // A binary PPM is a text header followed by three bytes per pixel. For size 48 the header is
    // "P6\n48 48\n255\n", 13 bytes, and 48 * 48 * 3 = 6912 bytes of colour follow.
    std::string data = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    for (unsigned i = 0; i < size * size; i++) {
        data += (char)r;
        data += (char)g;
        data += (char)b;
    }
    return data;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the next line of the caller can read it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Global because an Xlib error handler is a plain function with no argument for the test's own
// data. SetUp empties it and TearDown expects it to be still empty.
std::vector<std::string> xErrors;

// Collects errors in place of Xlib's default handler, which would end the process at the first
// one. Those the manager itself marks as ignored are skipped. Xlib makes no use of the returned
// value.
int recordXError(Display *display, XErrorEvent *error)
{
    if (!wXErrorIsIgnored(error)) {
        char text[256];
        XGetErrorText(display, error->error_code, text, sizeof text);
        xErrors.push_back(std::string(text) + " in request " + std::to_string(error->request_code));
    }
    return 0;
}

// Building a std::string from a null pointer is undefined, so null is turned into a visible marker
// first. Comparisons then fail with a readable text instead of crashing.
std::string textOr(const char *text, const char *none = "<none>")
{
    return text ? text : none;
}

// The toolkit widget of a window the toolkit made, or null.
KVWidget *widgetOf(Display *dpy, Window w)
{
    // XFindContext returns zero when it finds an entry, hence the test for a nonzero result. The
    // table lives in this process, so windows made by another client, such as a manager started as
    // its own process, are not found in it.
    XPointer data = nullptr;
    if (w == None || XFindContext(dpy, w, W_ViewContext, &data) != 0 || !data)
        return nullptr;
    // The context holds the view, and its self member leads to the widget. Callers check W_CLASS
    // before they cast the result to a particular widget type.
    return reinterpret_cast<KVView *>(data)->self;
}

// Types lower-case letters, digits, blanks, dots, dashes and slashes.
void typeText(Display *dpy, const std::string &text)
{
    // Keysyms of the Latin-1 range have the value of their character code, so the cast is enough
    // for letters and digits: 'x' is 0x78 both ways.
    for (char c : text) {
        KeySym sym = c == ' '   ? XK_space
                     : c == '.' ? XK_period
                     : c == '-' ? XK_minus
                     : c == '/' ? XK_slash
                                : (KeySym)(unsigned char)c;
        testkit::tapKey(dpy, sym);
    }
}

// A dock's state dictionary: its logo first, then the icons.
std::string dockState(const std::string &position, const std::string &icons)
{
    // The logo takes the first place in the array, which is why the tests find the icon passed in
    // here at icon_array[1].
    return "{ Position = \"" + position +
           "\"; Applications = ({ Command = \"-\"; Name = Logo.KVDock; Position = \"0,0\"; }, " +
           icons + "); }";
}

// A docked icon's state dictionary, as KVState keeps it.
std::string dockedIcon(const std::string &position, const std::string &extra = "")
{
    // The extra text comes after the fixed keys, and tests count on the later of two equal keys
    // deciding: "AutoLaunch = Yes;" passed as extra must win over the No written here.
    return "{ Command = xterm; Name = xterm.XTerm; AutoLaunch = No; Position = \"" + position +
           "\"; " + extra + " }";
}

// Runs the manager's code inside the test process, so tests can look into its structures directly.
// No event loop runs by itself: whatever depends on X events or timers moves on only while
// pumpUntil() is called, directly or through open(), click() and the like. Docks made by restore()
// and icons put in the icons list are freed by TearDown.
class DockSettingsTest : public testkit::WmGlobalsTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions options;
        options.width = kScreenWidth;
        options.height = kScreenHeight;
        return options;
    }
    void SetUp() override
    {
        // The base class comes first, as the lines below already use its display connection.
        WmGlobalsTest::SetUp();
        xErrors.clear();
        XSetErrorHandler(recordXError);
        // A fresh home directory for each test, made before the files below are written into it
        // and before the screen starts.
        home.emplace();
        internAtoms(dpy);
        initToolkitOnce();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        // Screen -1 stands for the screen the pointer is on. Every test thus begins with the
        // pointer in the same corner, and the events of its later moves do not depend on where it
        // was.
        XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
        XSync(dpy, False);

        const std::string &h = home->home();
        mkdir((h + "/icons").c_str(), 0755);
        // The colours are chosen so that each picture can be told by one pixel: 200 is 0xc8, so
        // red.ppm reads back as 0xc80000, blue.ppm as 0x0000c8 and green.ppm as 0x00c800.
        writeFile(h + "/icons/red.ppm", ppm(48, 200, 0, 0));
        writeFile(h + "/icons/blue.ppm", ppm(48, 0, 0, 200));
        writeFile(h + "/icons/green.ppm", ppm(48, 0, 200, 0));
        // The header promises 8 by 8 pixels, 192 bytes, but only two follow. The file can
        // therefore be found on the icon path and still fail to load, unlike a name that does not
        // exist.
        writeFile(h + "/icons/broken.ppm", "P6\n8 8\n255\n\x01\x02");
        writeFile(home->userDefaults("KVWindowAttributes"), kAttributes);
        std::ofstream(home->userDefaults("Corvane")) << "{IconPath = (\"~/icons\");}";
        // The pictures and both defaults files are in place before this call, so the screen starts
        // with the icon path and the attributes already set.
        scr = wScreenInit(DefaultScreen(dpy));
        // A failed assertion here skips the test's body, but TearDown still runs.
        ASSERT_NE(scr, nullptr);
        wScreen = scr;
        // This hook joins the two halves: pumpUntil() gives events to the toolkit's KVHandleEvent,
        // and the manager's dispatcher gets its share through the hook.
        KVHookEventHandler(wDispatchEvent);
        // A screen lives as long as the process, as in the program.
        static auto *screens = new std::vector<ManagedScreen *>;
        // The vector itself is not freed either, so every screen stays reachable until the process
        // ends.
        screens->push_back(scr);
    }
    void TearDown() override
    {
        // Freeing a dock undocks its icons, which closes their panels.
        for (Dock *dock : docks)
            wDockFree(dock);
        // Emptied at once, because the pointers are dangling after the loop above.
        docks.clear();
        for (AppIcon *icon : icons) {
            // Icons of no dock get no undocking that would close their panel, so it is closed by
            // hand before the icon it refers to is freed.
            wCloseDockAppSettingsPanel(icon);
            wAppIconFree(icon);
        }
        icons.clear();
        // Waits for the panel's windows to be gone altogether, unmapped ones included, while the
        // screen and its display can still handle the events this takes.
        pumpUntil([&] { return testkit::windowsOfInstance(dpy, "applicationSettings").empty(); });
        // The default icon's pictures are kept for the process: they go
        // with this test's server.
        wIconDropDefaultPixmaps(scr);
        // A timer left behind could fire while a later test pumps events, when this test's display
        // is already closed.
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        if (scr)
            wOptionsReleaseScreen(scr);
        // X errors arrive some time after the request that caused them. The round trip brings in
        // the late ones before the list is checked.
        XSync(dpy, False);
        // The text after << is evaluated only when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(xErrors.empty()) << xErrors.front();
        // A null handler puts Xlib's default one back.
        XSetErrorHandler(nullptr);
        WmGlobalsTest::TearDown();
    }

    // Handles events until the condition holds. The condition is tested before the first event is
    // handled, so one that already holds returns at once, and it is tested again after each round
    // of about 10 ms. The result is false after the time limit; callers that ignore it check the
    // outcome themselves afterwards.
    bool pumpUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            testkit::pumpEvents(dpy, 10, [](XEvent *ev) { KVHandleEvent(ev); });
        }
        return true;
    }

    // A dock or a clip restored from its state dictionary, as at start-up,
    // and shown.
    Dock *restore(int type, const std::string &text)
    {
        // A clip needs the clip's own icon on the screen first. It is made only if there is none
        // yet, so a later call does not apply a changed clipIcon text; a test that wants another
        // position must restore it itself.
        if (type == WM_CLIP && !scr->clip_icon) {
            proplist_t clip = PLGetProplistWithDescription(clipIcon.c_str());
            wClipIconRestoreState(scr, clip);
            PLRelease(clip);
        }
        proplist_t dict = PLGetProplistWithDescription(text.c_str());
        Dock *dock = wDockRestoreState(scr, dict, type);
        if (dict)
            PLRelease(dict);
        EXPECT_NE(dock, nullptr);
        if (dock) {
            // Recorded for TearDown. A dock that is freed earlier must go through release(), or it
            // would be freed twice.
            docks.push_back(dock);
            wDockShowIcons(dock);
        }
        return dock;
    }
    // Frees a dock before the end of the test, together with its icons, so pointers to those are
    // no longer valid. The dock must still be in the list: erasing what find() returns for a
    // missing one is undefined.
    void release(Dock *dock)
    {
        docks.erase(std::find(docks.begin(), docks.end(), dock));
        wDockFree(dock);
    }
    // The usual dock: on the left, the xterm icon under the logo.
    AppIcon *xtermIcon(const std::string &extra = "")
    {
        Dock *dock = restore(WM_DOCK, dockState("0,0", dockedIcon("0,1", extra)));
        // Index 0 is the logo that dockState() puts first.
        return dock ? dock->icon_array[1] : nullptr;
    }

    // The attributes domain as the file now says.
    void setAttributes(const std::string &text)
    {
        // The order matters: the file is written first, then the domain in memory is dropped and
        // read anew. Without the last two steps the manager would go on with the entries it had
        // read before.
        writeFile(home->userDefaults("KVWindowAttributes"), text);
        wDefaultsDestroyDomain(scr->window_attributes_domain);
        scr->window_attributes_domain = wDefaultsInitDomain("KVWindowAttributes", 1);
    }

    // One key of the icon's state dictionary, as the next save writes it.
    std::string saved(AppIcon *icon, const std::string &key)
    {
        proplist_t dict = wDockIconSaveState(icon);
        std::string out = "<none>";
        if (dict && PLIsDictionary(dict)) {
            proplist_t k = PLMakeString(key.c_str());
            // The value belongs to the dictionary, so its text is copied into out before the
            // dictionary is released.
            proplist_t value = PLGetDictionaryEntry(dict, k);
            PLRelease(k);
            if (value && PLIsString(value))
                out = PLGetString(value);
        }
        if (dict)
            PLRelease(dict);
        return out;
    }

    // Opens the panel and waits until it is shown and painted.
    Window open(AppIcon *icon)
    {
        // Showing the panel only starts things: its window is managed and painted as events are
        // handled below. After a time-out the result may be None, which callers must check before
        // they look for widgets in it.
        wShowDockAppSettingsPanel(icon);
        Window panel = None;
        pumpUntil([&] {
            // The window is looked up anew in each round, and the lookup must succeed before
            // settled() is asked at all.
            return (panel = testkit::viewableOfInstance(dpy, "applicationSettings")) != None &&
                   testkit::settled(dpy);
        });
        return panel;
    }
    bool waitGone()
    {
        // Satisfied as soon as the panel is off the screen. Its windows may still exist then,
        // unmapped, so tests that want them destroyed ask windowsOfInstance() instead.
        return pumpUntil(
            [&] { return testkit::viewableOfInstance(dpy, "applicationSettings") == None; });
    }

    // The widgets, by the places the layout gives them.
    Window at(Window parent, int x, int y, unsigned w, unsigned h)
    {
        // Finds a child by its exact place and size relative to its parent, so a changed layout
        // shows up as None. Widgets inside a frame are looked up from the frame, not from the
        // panel.
        return testkit::childAt(dpy, parent, x, y, w, h);
    }
    // The three frames stand 10 pixels apart: this one ends at 105 + 50 = 155 and the next begins
    // at 165; that ends at 235 and the icon frame begins at 245.
    Window commandFrame(Window panel) { return at(panel, 10, 105, 275, 50); }
    Window dropFrame(Window panel) { return at(panel, 10, 165, 275, 70); }
    Window iconFrame(Window panel) { return at(panel, 10, 245, 275, 50); }
    Window commandField(Window panel) { return at(commandFrame(panel), 10, 20, 256, 20); }
    Window dropField(Window panel) { return at(dropFrame(panel), 10, 20, 256, 20); }
    Window iconField(Window panel) { return at(iconFrame(panel), 10, 20, 176, 20); }
    Window browseButton(Window panel) { return at(iconFrame(panel), 195, 18, 70, 24); }
    Window autoLaunchSwitch(Window panel) { return at(panel, 15, 80, 265, 20); }
    Window okButton(Window panel) { return at(panel, 200, 310, 80, 24); }
    Window cancelButton(Window panel) { return at(panel, 110, 310, 80, 24); }

    std::string fieldText(Window field)
    {
        KVWidget *widget = widgetOf(dpy, field);
        // The class is checked before the cast, so a wrong window gives a marker text that no
        // expected value matches, rather than memory read as the wrong type.
        if (!widget || W_CLASS(widget) != KVC_TextField)
            return "<no field>";
        // The text comes back as a copy that the caller has to free.
        char *text = KVGetTextFieldText(static_cast<KVTextField *>(widget));
        std::string out = textOr(text);
        free(text);
        return out;
    }
    // Replaces a field's text as a user does: a click into it, the old
    // text rubbed out from its end, the new one typed.
    void retype(Window field, const std::string &text)
    {
        // The length is taken before any key is sent, as it sets the number of backspaces:
        // "red.ppm" takes seven.
        size_t old = fieldText(field).size();
        // The click gives the field the keyboard but may put the cursor in the middle of the text.
        // The End key after it makes sure that backspaces reach all of the old text.
        testkit::clickAt(dpy, field, 100, 10);
        testkit::tapKey(dpy, XK_End);
        for (size_t i = 0; i < old; i++)
            testkit::tapKey(dpy, XK_BackSpace);
        typeText(dpy, text);
        // The keys take effect only as events are handled, so this waits for the text to arrive.
        // If it does not, the check below reports what the field holds instead.
        pumpUntil([&] { return testkit::settled(dpy) && fieldText(field) == text; });
        EXPECT_EQ(fieldText(field), text);
    }
    void click(Window w)
    {
        // Ten pixels in from the corner lies inside all the widgets this is used on, the lowest of
        // which is 20 pixels high.
        testkit::clickAt(dpy, w, 10, 10);
        pumpUntil([&] { return testkit::settled(dpy); });
    }

    // The texts of the labels shown in a toolkit window.
    std::vector<std::string> labelTexts(Window w)
    {
        std::vector<std::string> out;
        // Looks at direct children only, so labels inside one of the panel's frames are found only
        // when that frame is passed.
        for (Window child : testkit::viewableChildren(dpy, w)) {
            KVWidget *widget = widgetOf(dpy, child);
            if (widget && W_CLASS(widget) == KVC_Label)
                out.push_back(textOr(KVGetLabelText(static_cast<KVLabel *>(widget)), ""));
        }
        return out;
    }

    // The "Icon" of an entry of the attributes domain file.
    std::string iconAttribute(const std::string &name)
    {
        proplist_t dict = PLGetProplistWithPath(home->userDefaults("KVWindowAttributes").c_str());
        std::string out = "<none>";
        if (dict && PLIsDictionary(dict)) {
            proplist_t key = PLMakeString(name.c_str());
            proplist_t entry = PLGetDictionaryEntry(dict, key);
            PLRelease(key);
            if (entry && PLIsDictionary(entry)) {
                proplist_t iconKey = PLMakeString("Icon");
                proplist_t value = PLGetDictionaryEntry(entry, iconKey);
                PLRelease(iconKey);
                if (value && PLIsString(value))
                    out = PLGetString(value);
            }
        }
        if (dict)
            PLRelease(dict);
        return out;
    }

    // The panel's frame on the root.
    testkit::Geometry frameOf(Window panel)
    {
        // Measures the outermost window, the child of the root, so x and y are screen positions
        // and take the frame into account.
        testkit::Geometry g;
        testkit::geometryOf(dpy, testkit::topLevelOf(dpy, panel), g);
        return g;
    }

    // Filled by SetUp, so that the directory is made for each test after the base class is ready.
    std::optional<testkit::TempHome> home;
    // Not owned here: the screen outlives the test.
    ManagedScreen *scr = nullptr;
    std::vector<Dock *> docks;
    std::vector<AppIcon *> icons; // made by hand, of no dock
    // The clip icon's state used when restore() makes its first clip. Tests may change it before
    // that.
    std::string clipIcon = "{ Position = \"300,192\"; }";
};

// Checks the panel as opened, before anything is typed: it is managed like a client window, takes
// the focus, has its widgets at their places and shows the icon's present settings in them.
TEST_F(DockSettingsTest, FramedAsAnInternalWindowWithEveryWidgetInPlace)
{
    AppIcon *icon = xtermIcon("AutoLaunch = Yes; DropCommand = \"xterm -e view %d\";");
    ASSERT_NE(icon, nullptr);
    Window panel = open(icon);
    ASSERT_NE(panel, None);
    // The flag marks an icon whose panel is open. It must be cleared on every way of closing,
    // which the other tests check.
    EXPECT_TRUE(icon->editing);

    // The panel's widget window lies inside a plain window, and that outer one is what the manager
    // knows as a client. The focus is expected on it too, not on the panel's own window.
    ClientWindow *wwin = wWindowFor(testkit::parentOf(dpy, panel));
    ASSERT_NE(wwin, nullptr);
    EXPECT_TRUE(wwin->flags3 & WFLAG3_INTERNAL_WINDOW);
    EXPECT_STREQ(wwin->frame->title, "Docked Application Settings");
    testkit::Geometry g;
    ASSERT_TRUE(testkit::geometryOf(dpy, panel, g));
    EXPECT_EQ(g.width, (unsigned)kPanelWidth);
    EXPECT_EQ(g.height, (unsigned)kPanelHeight);
    Window focus;
    int revert;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, testkit::parentOf(dpy, panel));

    struct Place {
        const char *what;
        std::function<Window()> find;
    };
    // Lookups are kept as functions so that the loop can name the widget that is missing.
    const Place places[] = {
        {"icon preview", [&] { return at(panel, 10, 10, 64, 64); }},
        {"name label", [&] { return at(panel, 80, 35, 190, 18); }},
        {"auto-launch switch", [&] { return autoLaunchSwitch(panel); }},
        {"command field", [&] { return commandField(panel); }},
        {"drop field", [&] { return dropField(panel); }},
        {"drop note", [&] { return at(dropFrame(panel), 10, 45, 256, 18); }},
        {"icon field", [&] { return iconField(panel); }},
        {"Browse...", [&] { return browseButton(panel); }},
        {"OK", [&] { return okButton(panel); }},
        {"Cancel", [&] { return cancelButton(panel); }},
    };
    for (const Place &p : places)
        EXPECT_NE(p.find(), None) << p.what;

    EXPECT_EQ(fieldText(commandField(panel)), "xterm");
    EXPECT_EQ(fieldText(dropField(panel)), "xterm -e view %d");
    EXPECT_EQ(fieldText(iconField(panel)), "red.ppm");
    std::vector<std::string> texts = labelTexts(panel);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "XTerm"), texts.end());
    texts = labelTexts(dropFrame(panel));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "%d will be replaced with the file name"),
              texts.end());
    KVWidget *check = widgetOf(dpy, autoLaunchSwitch(panel));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(KVGetButtonSelected(static_cast<KVButton *>(check)));

    // The preview shows the red picture in the middle of its label.
    EXPECT_EQ(testkit::readPixelRGB(dpy, at(panel, 10, 10, 64, 64), 32, 32), 0xc80000ul);
    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "dock-app-settings");

    // A second opening while it is open shows no second panel.
    wShowDockAppSettingsPanel(icon);
    pumpUntil([&] { return testkit::settled(dpy); });
    // Counts unmapped windows too, so a second panel made but not yet shown would also be noticed.
    EXPECT_EQ(testkit::windowsOfInstance(dpy, "applicationSettings").size(), 1u);
}

// A missing picture must not keep the panel from opening: the name stays in the field to be
// corrected, and the user is told by a warning only.
TEST_F(DockSettingsTest, APreviewFileFoundNowhereIsOnlyWarnedAbout)
{
    setAttributes("{ xterm.XTerm = { Icon = gone.ppm; }; }");
    AppIcon *icon = xtermIcon();
    ASSERT_NE(icon, nullptr);
    Window panel = None;
    std::vector<std::string> lines;
    {
        // The capture covers just the opening, where the warning is due, and ends with the block.
        testkit::OutputCapture err;
        panel = open(icon);
        lines = err.lines();
    }
    ASSERT_NE(panel, None);
    EXPECT_EQ(fieldText(iconField(panel)), "gone.ppm");
    bool warned = false;
    // Other lines may be printed as well, so one matching line among them is enough.
    for (const std::string &line : lines)
        warned |= line.find(" warning: could not find icon gone.ppm, used in a docked "
                            "application") != std::string::npos;
    EXPECT_TRUE(warned) << testing::PrintToString(lines);
    // No picture: the preview shows the panel's grey.
    EXPECT_EQ(testkit::readPixelRGB(dpy, at(panel, 10, 10, 64, 64), 32, 32), 0xaeaaaeul);
}

struct PositionCase {
    const char *what;
    int type;              // WM_DOCK or WM_CLIP
    const char *dockState; // the dock's Position, or the clip icon's
    const char *cell;      // the icon's cell
    int x, y;              // the panel's frame
};

// Checks the frame's position against the icon's. With a dock the panel's edge lies on the middle
// of the screen, on the dock's side: 400 - 295 = 105 for a left dock, 400 for a right one. With a
// clip it is centred. Vertically it follows the icon, within the screen.
TEST_F(DockSettingsTest, PlacedBesideTheDockAtTheIconsHeightAndClearOfTheBottom)
{
    // (800 - 295) / 2 is 252, rounded down.
    const int middle = (kScreenWidth - kPanelWidth) / 2;
    // Cells are 64 pixels, so cell "0,2" puts the icon at 128. An icon at -64 gives a panel at 0,
    // and one at 8 * 64 = 512 gives 225, the lowest place at which the frame fits. The last case
    // stands exactly at 225 and must not be moved.
    const PositionCase cases[] = {
        {"dock on the left", WM_DOCK, "0,0", "0,2", kScreenWidth / 2 - kPanelWidth, 128},
        {"dock on the right", WM_DOCK, "-64,0", "0,1", kScreenWidth / 2, 64},
        {"an icon of a clip", WM_CLIP, "300,192", "1,0", middle, 192},
        {"a clip's icon above the screen", WM_CLIP, "300,0", "0,-1", middle, 0},
        {"near the bottom", WM_DOCK, "-64,0", "0,8", kScreenWidth / 2, 225},
        {"just clear of the bottom", WM_CLIP, "300,225", "1,0", middle, 225},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.what);
        Dock *dock;
        if (c.type == WM_DOCK) {
            dock = restore(WM_DOCK, dockState(c.dockState, dockedIcon(c.cell)));
        } else {
            clipIcon = std::string("{ Position = \"") + c.dockState + "\"; }";
            // Once an earlier case has made the clip icon, restore() leaves it where it is, so the
            // new position is applied here.
            if (scr->clip_icon) {
                proplist_t clip = PLGetProplistWithDescription(clipIcon.c_str());
                wClipIconRestoreState(scr, clip);
                PLRelease(clip);
            }
            dock = restore(WM_CLIP, "{ Applications = (" + dockedIcon(c.cell) + "); }");
        }
        ASSERT_NE(dock, nullptr);
        // A clip's dictionary lists no logo, yet its first application is at index 1 as well, so
        // both kinds of dock are read alike.
        AppIcon *icon = dock->icon_array[1];
        ASSERT_NE(icon, nullptr);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
        testkit::Geometry g = frameOf(panel);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y) << "icon at " << icon->y_pos;
        // Closed directly and not by a button, as only the position matters here. The panel must
        // be gone before the next case, because open() finds a panel by its instance name alone.
        wCloseDockAppSettingsPanel(icon);
        EXPECT_TRUE(waitGone());
        EXPECT_FALSE(icon->editing);
        release(dock);
    }
}

// One way of filling in the panel and what must come of it. For the typed texts null and ""
// differ: null leaves the field untouched, while "" rubs out what it holds.
struct ApplyCase {
    const char *what;
    // What is typed into each field (null: left alone) and whether the
    // switch is clicked.
    const char *command, *drop, *iconFile;
    bool toggleAutoLaunch;
    // The icon's state dictionary afterwards.
    const char *wantCommand, *wantDrop, *wantAutoLaunch;
    const char *wantIcon;    // "Icon" of the xterm.XTerm entry of the domain file
    unsigned long wantPixel; // the icon's picture in its middle; 0 for any
};

// Each case opens a fresh icon's panel, changes at most one thing and clicks OK. All the saved
// values are compared each time, so a field that disturbs another is noticed too.
TEST_F(DockSettingsTest, OKAppliesEachFieldAndTheNextSaveKeepsIt)
{
    const ApplyCase cases[] = {
        {"nothing changed", nullptr, nullptr, nullptr, false, "xterm", "xterm -e view %d", "No",
         "red.ppm", 0xc80000},
        {"a new command", "xterm -ls", nullptr, nullptr, false, "xterm -ls", "xterm -e view %d",
         "No", "red.ppm", 0},
        {"a dash is no command", "-", nullptr, nullptr, false, "-", "xterm -e view %d", "No",
         "red.ppm", 0},
        {"an empty command is none", "", nullptr, nullptr, false, "-", "xterm -e view %d", "No",
         "red.ppm", 0},
        {"a new drop command", nullptr, "view", nullptr, false, "xterm", "view", "No", "red.ppm",
         0},
        {"a dash is no drop command", nullptr, "-", nullptr, false, "xterm", "<none>", "No",
         "red.ppm", 0},
        {"auto-launch switched on", nullptr, nullptr, nullptr, true, "xterm", "xterm -e view %d",
         "Yes", "red.ppm", 0},
        {"another image", nullptr, nullptr, "green.ppm", false, "xterm", "xterm -e view %d", "No",
         "green.ppm", 0x00c800},
        // The defaults entry names it already: the window's own goes.
        {"the default image", nullptr, nullptr, "blue.ppm", false, "xterm", "xterm -e view %d",
         "No", "<none>", 0x0000c8},
        {"no image", nullptr, nullptr, "", false, "xterm", "xterm -e view %d", "No", "<none>", 0},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // OK rewrites the attributes file, so it is put back before each case. After "another
        // image" it names green.ppm, and the next case must again begin with red.ppm.
        setAttributes(kAttributes);
        AppIcon *icon = xtermIcon("DropCommand = \"xterm -e view %d\";");
        ASSERT_NE(icon, nullptr);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
        if (c.command)
            retype(commandField(panel), c.command);
        if (c.drop)
            retype(dropField(panel), c.drop);
        if (c.iconFile)
            retype(iconField(panel), c.iconFile);
        if (c.toggleAutoLaunch)
            click(autoLaunchSwitch(panel));
        click(okButton(panel));
        EXPECT_TRUE(waitGone());
        EXPECT_FALSE(icon->editing);
        EXPECT_EQ(saved(icon, "Command"), c.wantCommand);
        EXPECT_EQ(saved(icon, "DropCommand"), c.wantDrop);
        EXPECT_EQ(saved(icon, "AutoLaunch"), c.wantAutoLaunch);
        // The icon has a name to match windows by, so a new command alone must not make it forced.
        // The next test covers the icon without one.
        EXPECT_EQ(saved(icon, "Forced"), "No");
        EXPECT_EQ(iconAttribute("xterm.XTerm"), c.wantIcon);
        // Only the cases that settle the picture give a colour, so the others skip this check.
        if (c.wantPixel) {
            XSync(dpy, False);
            // Reads the icon's window on the screen and not its image in memory, so the new
            // picture must really have been painted.
            EXPECT_EQ(testkit::readPixelRGB(dpy, icon->icon->core->window,
                                            icon->icon->core->width / 2,
                                            icon->icon->core->height / 2),
                      c.wantPixel);
        }
        // An empty file name must leave the icon without an image; the attributes file alone would
        // not show that.
        if (c.iconFile && !c.iconFile[0]) {
            EXPECT_EQ(icon->icon->image, nullptr);
        }
        // Frees the icon along with its dock, so the next case does not find two docks on the
        // screen.
        release(icon->dock);
    }
}

// With neither an instance nor a class there is nothing to match a window of the new command by,
// so the icon must come out as forced.
TEST_F(DockSettingsTest, ACommandGivenToAnIconOfNoNameMakesItForced)
{
    // Such an icon only comes from a window of no instance and no class.
    AppIcon *icon = static_cast<AppIcon *>(wmalloc(sizeof(AppIcon)));
    *icon = AppIcon{};
    // Cell -1,-1 marks an icon that stands in no dock.
    icon->xindex = icon->yindex = -1;
    icon->icon = wIconFromFile(scr, nullptr, ICON_TILE_NORMAL);
    // No dock will free this icon, so it is listed here for TearDown to close its panel and free
    // it.
    icons.push_back(icon);
    Window panel = open(icon);
    ASSERT_NE(panel, None);
    // A null command is shown as an empty field, not as a dash.
    EXPECT_EQ(fieldText(commandField(panel)), "");
    retype(commandField(panel), "xclock");
    click(okButton(panel));
    EXPECT_TRUE(waitGone());
    EXPECT_EQ(textOr(icon->command), "xclock");
    EXPECT_TRUE(icon->forced);
}

// Changes several fields and cancels, then checks the icon, the attributes file and the server for
// anything left of the panel.
TEST_F(DockSettingsTest, CancelLeavesTheIconAsItWas)
{
    AppIcon *icon = xtermIcon("AutoLaunch = Yes;");
    ASSERT_NE(icon, nullptr);
    // The dock's windows have to be on the server before they are counted, or the count taken
    // after closing would differ without the panel being to blame.
    XSync(dpy, False);
    size_t shownBefore = testkit::viewableChildren(dpy, DefaultRootWindow(dpy)).size();
    Window panel = open(icon);
    ASSERT_NE(panel, None);
    retype(commandField(panel), "xclock");
    retype(iconField(panel), "blue.ppm");
    click(autoLaunchSwitch(panel));
    click(cancelButton(panel));
    EXPECT_TRUE(waitGone());
    EXPECT_FALSE(icon->editing);
    EXPECT_EQ(saved(icon, "Command"), "xterm");
    EXPECT_EQ(saved(icon, "AutoLaunch"), "Yes");
    EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
    // Everything of the panel is gone from the server.
    EXPECT_TRUE(pumpUntil([&] {
        // The first condition finds the panel's own windows even if unmapped; the count also
        // notices a frame left on the screen.
        return testkit::windowsOfInstance(dpy, "applicationSettings").empty() &&
               testkit::viewableChildren(dpy, DefaultRootWindow(dpy)).size() == shownBefore;
    }));
    // It opens again.
    EXPECT_NE(open(icon), None);
}

struct BadIconCase {
    const char *what;
    const char *file;
};

// The two files fail at different points: one is not found on the icon path, the other is found
// but cannot be read as a picture. Both must end in the same message.
TEST_F(DockSettingsTest, AnIconFileThatCannotBeOpenedIsReportedAndThePanelStays)
{
    const BadIconCase cases[] = {
        {"a file found nowhere", "missing.ppm"},
        {"a file that does not load", "broken.ppm"},
    };
    for (const BadIconCase &c : cases) {
        SCOPED_TRACE(c.what);
        AppIcon *icon = xtermIcon();
        ASSERT_NE(icon, nullptr);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
        // A good command goes along with the bad file name. It must not reach the icon either,
        // which shows that the file is checked before any field is applied.
        retype(commandField(panel), "xclock");
        retype(iconField(panel), c.file);

        std::vector<std::string> message;
        PanelScript script(dpy);
        Window alert = None;
        script.then(
            "the error panel",
            [&] {
                return (alert = testkit::viewableOfInstance(dpy, "alertPanel")) != None &&
                       testkit::settled(dpy);
            },
            [&] {
                // The labels are read while the error panel is up, since the Return key on the
                // next line closes it.
                message = labelTexts(alert);
                testkit::tapKey(dpy, XK_Return);
            });
        // Started before OK is clicked, so that the step is ready when the error panel comes up
        // during pumpUntil() below.
        script.start();
        testkit::clickAt(dpy, okButton(panel), 10, 10);
        // Ends on a failed step as well, so the reason is reported at once and not after the time
        // limit.
        EXPECT_TRUE(pumpUntil([&] { return script.finished() || !script.failure().empty(); }));
        EXPECT_TRUE(script.finished()) << script.failure();
        // The message has no blank between the colon and the name, so the first case expects it to
        // end in "file:missing.ppm".
        std::string want = std::string("Could not open specified icon file:") + c.file;
        EXPECT_NE(std::find(message.begin(), message.end(), want), message.end()) << want;
        EXPECT_NE(std::find(message.begin(), message.end(), "Error"), message.end());

        // The panel stays with what was typed; nothing reached the icon.
        pumpUntil([&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; });
        // Compares the window itself: the same panel must still be there, not a new one opened in
        // its place.
        EXPECT_EQ(testkit::viewableOfInstance(dpy, "applicationSettings"), panel);
        EXPECT_EQ(fieldText(commandField(panel)), "xclock");
        EXPECT_EQ(saved(icon, "Command"), "xterm");
        EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
        EXPECT_TRUE(icon->editing);
        click(cancelButton(panel));
        EXPECT_TRUE(waitGone());
        release(icon->dock);
    }
}

// The two ways in which the panel can lose its icon while the chooser is up, each paired with one
// way of ending the chooser.
struct ChooserCloseCase {
    const char *what;
    bool byCancel; // the panel's Cancel button, else the icon taken out of its dock
    bool chooserOK;
};

// The chooser is opened from the panel and returns to it, so the panel's widgets must outlast it.
// Closing therefore takes the panel off the screen at once but destroys its windows only after the
// chooser has returned, and the chosen file is dropped.
TEST_F(DockSettingsTest, ClosedWhileTheIconChooserIsOpenTheRecordWaitsForTheChooser)
{
    const ChooserCloseCase cases[] = {
        {"Cancel clicked, the chooser cancelled", true, false},
        {"the icon undocked, a file chosen", false, true},
    };
    KVFont *font = KVSystemFontOfSize(scr->wmscreen, 12);
    // One row of the chooser's lists. The clicks below go to 3 + rowHeight / 2, the middle of the
    // first row: with a font 14 pixels high the row is 15 and the click lands at y = 10.
    int rowHeight = (int)KVFontHeight(font) + 1;
    KVReleaseFont(font);
    for (const ChooserCloseCase &c : cases) {
        SCOPED_TRACE(c.what);
        // On the right, low: clear of the chooser in the middle.
        Dock *dock = restore(WM_DOCK, dockState("-64,0", dockedIcon("0,8")));
        ASSERT_NE(dock, nullptr);
        AppIcon *icon = dock->icon_array[1];
        ASSERT_NE(icon, nullptr);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
        // Looked up before the chooser opens, so the script's step only has to click it.
        Window cancel = cancelButton(panel);

        PanelScript script(dpy);
        Window chooser = None;
        script.then(
            "the icon chooser",
            [&] {
                return (chooser = testkit::viewableOfInstance(dpy, "iconChooser")) != None &&
                       testkit::settled(dpy);
            },
            [&] {
                if (c.byCancel) {
                    testkit::clickAt(dpy, cancel, 10, 10);
                } else {
                    // The icon does not run: taken out, it is destroyed.
                    wDockTakeIcon(dock, icon);
                    // The lambda holds icon by reference, so this also tells the later steps and
                    // the checks after the script that the icon no longer exists.
                    icon = nullptr;
                }
            });
        script.then(
            "the settings panel off the screen",
            [&] { return testkit::viewableOfInstance(dpy, "applicationSettings") == None; },
            [&] {
                // The icon is free again; the panel's widgets wait.
                if (icon) {
                    EXPECT_FALSE(icon->editing);
                }
                // Off the screen but not destroyed: the panel's windows still exist here, and the
                // chooser must still be up.
                EXPECT_FALSE(testkit::windowsOfInstance(dpy, "applicationSettings").empty());
                EXPECT_NE(testkit::viewableOfInstance(dpy, "iconChooser"), None);
                // To choose a file, the first row of the left list is clicked and the steps added
                // below go on from there. Otherwise the button at 270 cancels the chooser.
                if (c.chooserOK)
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 10, 30, 200, 170), 60,
                                     3 + rowHeight / 2);
                else
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 270, 240, 80, 28), 10, 10);
            });
        if (c.chooserOK) {
            // These steps are added only for a chosen file. The right-hand list is waited for
            // because it may appear only after the click in the left one.
            script.then(
                "the icon list",
                [&] { return testkit::childAt(dpy, chooser, 215, 30, 140, 170) != None; },
                [&] {
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 215, 30, 140, 170), 60,
                                     3 + rowHeight / 2);
                });
            script.then(
                "a picture loaded", [&] { return testkit::settled(dpy); },
                [&] {
                    // The button at 360 accepts the picture, which by now belongs to a panel that
                    // is already closed.
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 360, 240, 80, 28), 10, 10);
                });
        }
        // Started before the click on Browse, which brings up the chooser the first step waits
        // for.
        script.start();
        testkit::clickAt(dpy, browseButton(panel), 10, 10);
        EXPECT_TRUE(pumpUntil([&] { return script.finished() || !script.failure().empty(); }));
        EXPECT_TRUE(script.finished()) << script.failure();
        // Once the chooser returned, nothing of either is left, and the
        // choice reached nothing.
        EXPECT_TRUE(pumpUntil([&] {
            // Here destroyed windows are asked for, not just hidden ones, to show that the delayed
            // clean-up did take place.
            return testkit::windowsOfInstance(dpy, "applicationSettings").empty() &&
                   testkit::windowsOfInstance(dpy, "iconChooser").empty();
        }));
        EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
        // Still set only in the case where Cancel was clicked; the undocked icon has been
        // destroyed.
        if (icon) {
            EXPECT_EQ(saved(icon, "Command"), "xterm");
            EXPECT_FALSE(icon->editing);
        }
        release(dock);
    }
}

// ---- on the real window manager ----

// What the user does on the panel opened from the dock menu, and what the
// state and attributes files hold after the exit.
struct ExitCase {
    const char *what;
    const char *command, *drop, *iconFile; // typed; null: left alone
    bool toggleAutoLaunch;
    const char *wantCommand, *wantDrop, *wantAutoLaunch, *wantIcon;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case. Without
// it the structure would be printed as raw bytes.
void PrintTo(const ExitCase &c, std::ostream *os)
{
    *os << c.what;
}

// Here the manager runs as a program of its own and the test is just another X client. Its icons
// and widgets cannot be looked into, so tests act by pointer and keys, find windows by instance
// name and place, and read the results from the files after stopWm().
class DockSettingsWm : public testkit::ClientWmTest {
  protected:
    // The side of an icon tile, from which the dock's and the icon's places are worked out.
    static constexpr int S = 64;

    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        width = DisplayWidth(dpy, DefaultScreen(dpy));
    }
    // Waits until the manager has dealt with what was sent to it. A failed ASSERT inside a helper
    // leaves only the helper: the test is marked as failed but goes on.
    void idle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down ? True : False, CurrentTime);
        XSync(dpy, False);
    }
    // The menus shown: override-redirect children of the root holding
    // windows and no client.
    std::vector<Window> menus()
    {
        std::vector<Window> found;
        // Very small windows, windows that hold a client and windows with nothing shown in them
        // are passed over, so that frames and helper windows are not taken for menus.
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width >= 8 && a.height >= 8 &&
                !testkit::holdsClient(dpy, w, 3) && !testkit::viewableChildren(dpy, w).empty())
                found.push_back(w);
        }
        return found;
    }
    // Button 3 on the docked icon, the menu's "Settings..." chosen.
    void chooseSettings(int x, int y)
    {
        // Lets 600 ms of the server's time pass, to keep this press apart from earlier clicks.
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        moveTo(x, y);
        // The button stays down until the pointer is on the entry: the release at the end is what
        // chooses it.
        button(Button3, true);
        ASSERT_TRUE(testkit::waitFor([&] { return menus().size() == 1; }));
        Window menu = menus()[0];
        int fx, fy;
        testkit::rootPositionOf(dpy, menu, fx, fy);
        // The entries: the window lowest in the frame; "Floating Dock",
        // "Launch", "Unhide Here", "(Un)Hide", "Settings...", "Kill".
        int best = -1, ex = 0, ey = 0, ew = 0, eh = 0;
        // Entry positions are relative to the menu's frame, so the frame's place on the root is
        // added. Starting best at -1 lets a window at y = 0 count.
        for (Window child : testkit::viewableChildren(dpy, menu)) {
            testkit::Geometry g;
            if (testkit::geometryOf(dpy, child, g) && g.y > best) {
                best = g.y;
                ex = fx + g.x;
                ey = fy + g.y;
                ew = (int)g.width;
                eh = (int)g.height;
            }
        }
        ASSERT_GE(best, 0);
        // Six entries share the height. With a height of 119 a row is 120 / 6 = 20, and
        // "Settings...", the fifth entry, is hit at 4 * 20 + 10 = 90.
        int row = (eh + 1) / 6;
        moveTo(ex + ew / 2, ey + row * 4 + row / 2);
        button(Button3, false);
    }
    // Like retype(), but the field belongs to the other process and its text cannot be read, so
    // the caller must say how many characters are in it.
    void typeInto(Window field, size_t oldLength, const std::string &text)
    {
        testkit::clickAt(dpy, field, 100, 10);
        testkit::tapKey(dpy, XK_End);
        for (size_t i = 0; i < oldLength; i++)
            testkit::tapKey(dpy, XK_BackSpace);
        typeText(dpy, text);
        idle();
    }
    // One key of the first docked icon after the logo in the saved state.
    std::string savedIcon(const std::string &key)
    {
        proplist_t state = PLGetProplistWithPath(home->userDefaults("KVState").c_str());
        std::string out = "<none>";
        // Accepts null and values that are not dictionaries, so lookups can be nested without a
        // check in between. What it returns belongs to the state dictionary, which is therefore
        // released only after the text is copied.
        auto get = [](proplist_t dict, const char *name) -> proplist_t {
            if (!dict || !PLIsDictionary(dict))
                return nullptr;
            proplist_t k = PLMakeString(name);
            proplist_t v = PLGetDictionaryEntry(dict, k);
            PLRelease(k);
            return v;
        };
        proplist_t apps = get(get(state, "Dock"), "Applications");
        if (apps && PLIsArray(apps) && PLGetNumberOfElements(apps) > 1)
            if (proplist_t v = get(PLGetArrayElement(apps, 1), key.c_str()))
                if (PLIsString(v))
                    out = PLGetString(v);
        if (state)
            PLRelease(state);
        return out;
    }
    std::string savedAttribute(const std::string &name, const std::string &key)
    {
        proplist_t dict = PLGetProplistWithPath(home->userDefaults("KVWindowAttributes").c_str());
        std::string out = "<none>";
        if (dict && PLIsDictionary(dict)) {
            proplist_t n = PLMakeString(name.c_str());
            proplist_t entry = PLGetDictionaryEntry(dict, n);
            PLRelease(n);
            if (entry && PLIsDictionary(entry)) {
                proplist_t k = PLMakeString(key.c_str());
                proplist_t v = PLGetDictionaryEntry(entry, k);
                PLRelease(k);
                if (v && PLIsString(v))
                    out = PLGetString(v);
            }
        }
        if (dict)
            PLRelease(dict);
        return out;
    }

    // The dock on the right holding the xterm icon under its logo; its
    // panel opened from the icon's menu.
    Window startAndOpen()
    {
        // All files are written before the manager starts, as it takes up its docks from the state
        // file at start-up.
        const std::string &h = home->home();
        mkdir((h + "/icons").c_str(), 0755);
        writeFile(h + "/icons/red.ppm", ppm(48, 200, 0, 0));
        writeFile(h + "/icons/blue.ppm", ppm(48, 0, 0, 200));
        writeUserDefaults("KVState",
                          "{ Dock = { Position = \"-64,0\"; Applications = ("
                          "{ Command = \"-\"; Name = Logo.KVDock; Position = \"0,0\"; }, "
                          "{ Command = xterm; Name = xterm.XTerm; AutoLaunch = No; "
                          "DropCommand = \"xterm -e view %d\"; Position = \"0,1\"; }); }; }");
        // A manager that does not start gives None, the same as a panel that does not open, so the
        // callers' single check covers both.
        if (!startWith("{ IconPath = (\"~/icons\"); }", "{ xterm.XTerm = { Icon = red.ppm; }; }"))
            return None;
        idle();
        // The middle of the cell under the logo: half a tile in from the dock's left edge, and 64
        // + 32 = 96 down.
        chooseSettings(dockX() + S / 2, S + S / 2);
        Window panel = None;
        testkit::waitFor([&] {
            return (panel = testkit::viewableOfInstance(dpy, "applicationSettings")) != None;
        });
        idle();
        return panel;
    }
    // On a screen 800 pixels wide this is 734, and with half a tile added the pointer goes to 766,
    // well inside the column of icons.
    int dockX() const { return width - S - 2; }

    int width = 0;
};

// Dragging the icon away undocks it while its panel is open, so the panel must close by itself and
// the saved state must no longer list the icon.
TEST_F(DockSettingsWm, TheIconDraggedOutOfTheDockTakesItsPanelAlong)
{
    Window panel = startAndOpen();
    ASSERT_NE(panel, None);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
    int x = dockX() + S / 2, y = S + S / 2;
    moveTo(x, y);
    button(Button1, true);
    // Moves in six steps, so the manager sees a drag under way and not a single jump. The last
    // step, i = 6, lands exactly on 300,400, away from the dock.
    for (int i = 1; i <= 6; i++)
        moveTo(x + (300 - x) * i / 6, y + (400 - y) * i / 6);
    button(Button1, false);
    idle();
    // A stopped application's icon goes, and its panel with it.
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::windowsOfInstance(dpy, "applicationSettings").empty(); }));
    ASSERT_EQ(stopWm(), 0) << wm.err();
    EXPECT_EQ(savedIcon("Command"), "<none>");
}

// Another client may destroy or unmap the panel's window under it: the
// panel closes as if cancelled, its icon is free to be edited again, and a
// panel opened afterwards closes by its Cancel as usual.
TEST_F(DockSettingsWm, APanelWhoseWindowAnotherClientTakesClosesAndOpensAgain)
{
    const struct {
        const char *what;
        bool destroy; // else unmapped
    } cases[] = {
        {"the window destroyed", true},
        {"the window unmapped", false},
    };
    Window panel = startAndOpen();
    ASSERT_NE(panel, None);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The outer window which the manager treats as the client, not the panel's widget window
        // inside it. The X server lets one client destroy or unmap windows of another.
        Window plain = testkit::parentOf(dpy, panel);
        ASSERT_NE(plain, None);
        if (c.destroy)
            XDestroyWindow(dpy, plain);
        else
            XUnmapWindow(dpy, plain);
        XSync(dpy, False);
        idle();
        EXPECT_TRUE(testkit::waitFor(
            [&] { return testkit::windowsOfInstance(dpy, "applicationSettings").empty(); }));
        // Losing its own window must not bring the manager down.
        ASSERT_TRUE(wm.running());
        // Opening again also proves that the icon was released: while it still counted as being
        // edited, no second panel would be shown.
        chooseSettings(dockX() + S / 2, S + S / 2);
        panel = None;
        EXPECT_TRUE(testkit::waitFor([&] {
            return (panel = testkit::viewableOfInstance(dpy, "applicationSettings")) != None;
        }));
        // The panel opened here is the one the next case takes away, and after the last case the
        // one closed by Cancel.
        ASSERT_NE(panel, None);
        idle();
    }
    testkit::clickAt(dpy, testkit::childAt(dpy, panel, 110, 310, 80, 24), 10, 10);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::windowsOfInstance(dpy, "applicationSettings").empty(); }));
    idle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    // The manager must also have come through the lost windows without complaint in its output.
    EXPECT_TRUE(testkit::cleanOutput(wm.err())) << wm.err();
    EXPECT_EQ(savedIcon("Command"), "xterm");
}

// Adds a parameter to the fixture, so that the test below starts a new manager for each way of
// filling in the panel.
class DockSettingsExit : public DockSettingsWm, public ::testing::WithParamInterface<ExitCase> {};

// Follows the settings all the way: from the panel through OK and the manager's exit into the
// files the next session would start from.
TEST_P(DockSettingsExit, WhatOKAppliedIsInTheStateAfterTheExit)
{
    const ExitCase &c = GetParam();
    Window panel = startAndOpen();
    ASSERT_NE(panel, None);
    // Beside the dock, at the icon's height.
    testkit::Geometry g;
    ASSERT_TRUE(testkit::geometryOf(dpy, testkit::topLevelOf(dpy, panel), g));
    // The dock is on the right, so the panel begins at the middle of the screen; its icon is in
    // cell "0,1", one tile down.
    EXPECT_EQ(g.x, width / 2);
    EXPECT_EQ(g.y, S);

    Window commandFrame = testkit::childAt(dpy, panel, 10, 105, 275, 50);
    Window dropFrame = testkit::childAt(dpy, panel, 10, 165, 275, 70);
    Window iconFrame = testkit::childAt(dpy, panel, 10, 245, 275, 50);
    // The numbers are the lengths of the texts startAndOpen() sets up: 5 for "xterm", 16 for
    // "xterm -e view %d" and 7 for "red.ppm". They have to change together with those texts.
    if (c.command)
        typeInto(testkit::childAt(dpy, commandFrame, 10, 20, 256, 20), 5, c.command);
    if (c.drop)
        typeInto(testkit::childAt(dpy, dropFrame, 10, 20, 256, 20), 16, c.drop);
    if (c.iconFile)
        typeInto(testkit::childAt(dpy, iconFrame, 10, 20, 176, 20), 7, c.iconFile);
    if (c.toggleAutoLaunch) {
        testkit::clickAt(dpy, testkit::childAt(dpy, panel, 15, 80, 265, 20), 8, 10);
        idle();
    }
    testkit::clickAt(dpy, testkit::childAt(dpy, panel, 200, 310, 80, 24), 10, 10);
    // OK must have closed the panel before the manager is stopped, or the exit could come before
    // the fields are applied.
    ASSERT_TRUE(testkit::waitFor(
        [&] { return testkit::viewableOfInstance(dpy, "applicationSettings") == None; }));
    idle();

    ASSERT_EQ(stopWm(), 0) << wm.err();
    EXPECT_EQ(savedIcon("Command"), c.wantCommand);
    EXPECT_EQ(savedIcon("DropCommand"), c.wantDrop);
    EXPECT_EQ(savedIcon("AutoLaunch"), c.wantAutoLaunch);
    // A new command changes what is started, not the name the icon is matched by.
    EXPECT_EQ(savedIcon("Name"), "xterm.XTerm");
    EXPECT_EQ(savedAttribute("xterm.XTerm", "Icon"), c.wantIcon);
}

INSTANTIATE_TEST_SUITE_P(Fields, DockSettingsExit,
                         ::testing::Values(ExitCase{"every field changed", "xterm -ls", "view",
                                                    "blue.ppm", true, "xterm -ls", "view", "Yes",
                                                    "blue.ppm"},
                                           ExitCase{"dashes and nothing", "-", "-", "", false, "-",
                                                    "<none>", "No", "<none>"}));

} // namespace
