// The settings panel of a docked icon on a real server, run by the window
// manager's own code on a screen set up in this process, with the
// dispatcher as the toolkit's hook as in the program, driven by XTEST: its
// frame, place and widgets; each field typed and applied to the icon by OK
// and the image recorded in the attributes domain; "-" as no command; a
// bad image file refused with the panel kept; Cancel; closing the panel
// while its icon chooser is open.
#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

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

constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr int kPanelWidth = 295, kPanelHeight = 345;

void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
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
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> xErrors;

int recordXError(Display *display, XErrorEvent *error)
{
    if (!wXErrorIsIgnored(error)) {
        char text[256];
        XGetErrorText(display, error->error_code, text, sizeof text);
        xErrors.push_back(std::string(text) + " in request " + std::to_string(error->request_code));
    }
    return 0;
}

std::string textOr(const char *text, const char *none = "<none>")
{
    return text ? text : none;
}

// The toolkit widget of a window the toolkit made, or null.
KVWidget *widgetOf(Display *dpy, Window w)
{
    XPointer data = nullptr;
    if (w == None || XFindContext(dpy, w, W_ViewContext, &data) != 0 || !data)
        return nullptr;
    return reinterpret_cast<KVView *>(data)->self;
}

// Types lower-case letters, digits, blanks, dots, dashes and slashes.
void typeText(Display *dpy, const std::string &text)
{
    for (char c : text) {
        KeySym sym = c == ' '   ? XK_space
                     : c == '.' ? XK_period
                     : c == '-' ? XK_minus
                     : c == '/' ? XK_slash
                                : (KeySym)(unsigned char)c;
        testkit::tapKey(dpy, sym);
    }
}

// A docked icon as the dock keeps it: its class and commands, its place.
struct IconSpec {
    const char *instance = "xterm", *wclass = "XTerm";
    const char *command = "xterm", *drop = nullptr;
    bool autoLaunch = false;
    int x = 0, y = 0;
    Dock *dock = nullptr;
};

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
        WmGlobalsTest::SetUp();
        xErrors.clear();
        XSetErrorHandler(recordXError);
        home.emplace();
        internAtoms(dpy);
        initToolkitOnce();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
        XSync(dpy, False);

        const std::string &h = home->home();
        mkdir((h + "/icons").c_str(), 0755);
        writeFile(h + "/icons/red.ppm", ppm(48, 200, 0, 0));
        writeFile(h + "/icons/blue.ppm", ppm(48, 0, 0, 200));
        writeFile(h + "/icons/broken.ppm", "P6\n8 8\n255\n\x01\x02");
        writeFile(home->userDefaults("KVWindowAttributes"),
                  "{ xterm.XTerm = { Icon = red.ppm; }; \"*\" = { Icon = blue.ppm; }; }");
        std::ofstream(home->userDefaults("Corvane")) << "{IconPath = (\"~/icons\");}";
        scr = wScreenInit(DefaultScreen(dpy));
        ASSERT_NE(scr, nullptr);
        wScreen = scr;
        KVHookEventHandler(wDispatchEvent);
        // A screen lives as long as the process, as in the program.
        static auto *screens = new std::vector<ManagedScreen *>;
        screens->push_back(scr);
    }
    void TearDown() override
    {
        for (AppIcon *icon : icons) {
            wCloseDockAppSettingsPanel(icon);
            wAppIconFree(icon);
        }
        icons.clear();
        pumpUntil([&] { return testkit::windowsOfInstance(dpy, "applicationSettings").empty(); });
        // The default icon's pictures are kept for the process: they go
        // with this test's server.
        wIconDropDefaultPixmaps(scr);
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        if (scr)
            wOptionsReleaseScreen(scr);
        XSync(dpy, False);
        EXPECT_TRUE(xErrors.empty()) << xErrors.front();
        XSetErrorHandler(nullptr);
        WmGlobalsTest::TearDown();
    }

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

    // The icon with its picture, shown.
    AppIcon *makeIcon(const IconSpec &spec)
    {
        AppIcon *icon = static_cast<AppIcon *>(wmalloc(sizeof(AppIcon)));
        *icon = AppIcon{};
        icon->xindex = 0;
        icon->yindex = 1;
        icon->icon = wIconFromFile(scr, wDefaultGetIconFile(scr, spec.instance, spec.wclass, false),
                                   ICON_TILE_NORMAL);
        icon->wm_instance = spec.instance ? wstrdup(spec.instance) : nullptr;
        icon->wm_class = spec.wclass ? wstrdup(spec.wclass) : nullptr;
        icon->command = spec.command ? wstrdup(spec.command) : nullptr;
        icon->dnd_command = spec.drop ? wstrdup(spec.drop) : nullptr;
        icon->auto_launch = spec.autoLaunch;
        icon->x_pos = spec.x;
        icon->y_pos = spec.y;
        icon->dock = spec.dock;
        icon->docked = spec.dock != nullptr;
        XMapWindow(dpy, icon->icon->core->window);
        icons.push_back(icon);
        return icon;
    }
    void freeIcon(AppIcon *icon)
    {
        icons.erase(std::find(icons.begin(), icons.end(), icon));
        wAppIconFree(icon);
    }

    // Opens the panel and waits until it is shown and painted.
    Window open(AppIcon *icon)
    {
        wShowDockAppSettingsPanel(icon);
        Window panel = None;
        pumpUntil([&] {
            return (panel = testkit::viewableOfInstance(dpy, "applicationSettings")) != None &&
                   testkit::settled(dpy);
        });
        return panel;
    }
    bool waitGone()
    {
        return pumpUntil(
            [&] { return testkit::viewableOfInstance(dpy, "applicationSettings") == None; });
    }

    // The widgets, by the places the layout gives them.
    Window at(Window parent, int x, int y, unsigned w, unsigned h)
    {
        return testkit::childAt(dpy, parent, x, y, w, h);
    }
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
        if (!widget || W_CLASS(widget) != KVC_TextField)
            return "<no field>";
        char *text = KVGetTextFieldText(static_cast<KVTextField *>(widget));
        std::string out = textOr(text);
        free(text);
        return out;
    }
    // Replaces a field's text as a user does: a click into it, the old
    // text rubbed out from its end, the new one typed.
    void retype(Window field, const std::string &text)
    {
        size_t old = fieldText(field).size();
        testkit::clickAt(dpy, field, 100, 10);
        testkit::tapKey(dpy, XK_End);
        for (size_t i = 0; i < old; i++)
            testkit::tapKey(dpy, XK_BackSpace);
        typeText(dpy, text);
        pumpUntil([&] { return testkit::settled(dpy) && fieldText(field) == text; });
        EXPECT_EQ(fieldText(field), text);
    }
    void click(Window w)
    {
        testkit::clickAt(dpy, w, 10, 10);
        pumpUntil([&] { return testkit::settled(dpy); });
    }

    // The texts of the labels shown in a toolkit window.
    std::vector<std::string> labelTexts(Window w)
    {
        std::vector<std::string> out;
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
        testkit::Geometry g;
        testkit::geometryOf(dpy, testkit::topLevelOf(dpy, panel), g);
        return g;
    }

    std::optional<testkit::TempHome> home;
    ManagedScreen *scr = nullptr;
    std::vector<AppIcon *> icons;
};

TEST_F(DockSettingsTest, FramedAsAnInternalWindowWithEveryWidgetInPlace)
{
    IconSpec spec;
    spec.drop = "xterm -e view %d";
    spec.autoLaunch = true;
    AppIcon *icon = makeIcon(spec);
    Window panel = open(icon);
    ASSERT_NE(panel, None);
    EXPECT_TRUE(icon->editing);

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
    EXPECT_EQ(testkit::windowsOfInstance(dpy, "applicationSettings").size(), 1u);
}

struct PositionCase {
    const char *what;
    int dock; // 0 none (a clip's icon), 1 the dock on the left, 2 on the right
    int iconY;
    int x, y;
};

TEST_F(DockSettingsTest, PlacedBesideTheDockAtTheIconsHeightAndClearOfTheBottom)
{
    const PositionCase cases[] = {
        {"dock on the left", 1, 128, kScreenWidth / 2 - kPanelWidth, 128},
        {"dock on the right", 2, 64, kScreenWidth / 2, 64},
        {"a clip's icon", 0, 192, (kScreenWidth - kPanelWidth) / 2, 192},
        {"above the screen", 1, -40, kScreenWidth / 2 - kPanelWidth, 0},
        {"near the bottom", 2, 536, kScreenWidth / 2, 225},
        {"just clear of the bottom", 0, 225, (kScreenWidth - kPanelWidth) / 2, 225},
    };
    Dock dock{};
    dock.screen = scr;
    dock.type = WM_DOCK;
    Dock clip{};
    clip.screen = scr;
    clip.type = WM_CLIP;
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.what);
        dock.on_right_side = c.dock == 2;
        IconSpec spec;
        spec.y = c.iconY;
        spec.dock = c.dock ? &dock : &clip;
        AppIcon *icon = makeIcon(spec);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
        testkit::Geometry g = frameOf(panel);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        wCloseDockAppSettingsPanel(icon);
        EXPECT_TRUE(waitGone());
        EXPECT_FALSE(icon->editing);
        freeIcon(icon);
    }
}

struct ApplyCase {
    const char *what;
    IconSpec icon;
    // What is typed into each field (null: left alone) and whether the
    // switch is clicked.
    const char *command, *drop, *iconFile;
    bool toggleAutoLaunch;
    // The icon afterwards.
    const char *wantCommand, *wantDrop;
    bool wantAutoLaunch, wantForced;
    const char *wantIcon;    // "Icon" of the icon's entry in the domain file
    unsigned long wantPixel; // the icon's picture in its middle; 0 for any
};

TEST_F(DockSettingsTest, OKAppliesEachFieldToTheIcon)
{
    IconSpec xterm;
    xterm.drop = "xterm -e view %d";
    IconSpec nameless;
    nameless.instance = nameless.wclass = nullptr;
    nameless.command = nullptr;
    const ApplyCase cases[] = {
        {"nothing changed", xterm, nullptr, nullptr, nullptr, false, "xterm", "xterm -e view %d",
         false, false, "red.ppm", 0xc80000},
        {"a new command", xterm, "xterm -ls", nullptr, nullptr, false, "xterm -ls",
         "xterm -e view %d", false, false, "red.ppm", 0},
        {"a dash is no command", xterm, "-", nullptr, nullptr, false, nullptr, "xterm -e view %d",
         false, false, "red.ppm", 0},
        {"an empty command is none", xterm, "", nullptr, nullptr, false, nullptr,
         "xterm -e view %d", false, false, "red.ppm", 0},
        {"a new drop command", xterm, nullptr, "view", nullptr, false, "xterm", "view", false,
         false, "red.ppm", 0},
        {"a dash is no drop command", xterm, nullptr, "-", nullptr, false, "xterm", nullptr, false,
         false, "red.ppm", 0},
        {"auto-launch switched on", xterm, nullptr, nullptr, nullptr, true, "xterm",
         "xterm -e view %d", true, false, "red.ppm", 0},
        {"another image", xterm, nullptr, nullptr, "blue.ppm", false, "xterm", "xterm -e view %d",
         false, false, "<none>", 0x0000c8},
        {"no image", xterm, nullptr, nullptr, "", false, "xterm", "xterm -e view %d", false, false,
         "<none>", 0},
        {"a command for an icon of no name is forced", nameless, "xclock", nullptr, nullptr, false,
         "xclock", nullptr, false, true, "<none>", 0},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(home->userDefaults("KVWindowAttributes"),
                  "{ xterm.XTerm = { Icon = red.ppm; }; \"*\" = { Icon = blue.ppm; }; }");
        AppIcon *icon = makeIcon(c.icon);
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
        EXPECT_EQ(textOr(icon->command), textOr(c.wantCommand));
        EXPECT_EQ(textOr(icon->dnd_command), textOr(c.wantDrop));
        EXPECT_EQ((bool)icon->auto_launch, c.wantAutoLaunch);
        EXPECT_EQ((bool)icon->forced, c.wantForced);
        if (c.icon.instance) {
            EXPECT_EQ(iconAttribute("xterm.XTerm"), c.wantIcon);
        }
        if (c.wantPixel) {
            XSync(dpy, False);
            EXPECT_EQ(testkit::readPixelRGB(dpy, icon->icon->core->window,
                                            icon->icon->core->width / 2,
                                            icon->icon->core->height / 2),
                      c.wantPixel);
        }
        if (c.iconFile && !c.iconFile[0]) {
            EXPECT_EQ(icon->icon->image, nullptr);
        }
        freeIcon(icon);
    }
}

TEST_F(DockSettingsTest, CancelLeavesTheIconAsItWas)
{
    IconSpec spec;
    spec.autoLaunch = true;
    AppIcon *icon = makeIcon(spec);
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
    EXPECT_EQ(textOr(icon->command), "xterm");
    EXPECT_TRUE(icon->auto_launch);
    EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
    // Everything of the panel is gone from the server.
    EXPECT_TRUE(pumpUntil([&] {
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

TEST_F(DockSettingsTest, AnIconFileThatCannotBeOpenedIsReportedAndThePanelStays)
{
    const BadIconCase cases[] = {
        {"a file found nowhere", "missing.ppm"},
        {"a file that does not load", "broken.ppm"},
    };
    for (const BadIconCase &c : cases) {
        SCOPED_TRACE(c.what);
        AppIcon *icon = makeIcon(IconSpec{});
        Window panel = open(icon);
        ASSERT_NE(panel, None);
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
                message = labelTexts(alert);
                testkit::tapKey(dpy, XK_Return);
            });
        script.start();
        testkit::clickAt(dpy, okButton(panel), 10, 10);
        EXPECT_TRUE(pumpUntil([&] { return script.finished() || !script.failure().empty(); }));
        EXPECT_TRUE(script.finished()) << script.failure();
        std::string want = std::string("Could not open specified icon file:") + c.file;
        EXPECT_NE(std::find(message.begin(), message.end(), want), message.end()) << want;
        EXPECT_NE(std::find(message.begin(), message.end(), "Error"), message.end());

        // The panel stays with what was typed; nothing reached the icon.
        pumpUntil([&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; });
        EXPECT_EQ(testkit::viewableOfInstance(dpy, "applicationSettings"), panel);
        EXPECT_EQ(fieldText(commandField(panel)), "xclock");
        EXPECT_EQ(textOr(icon->command), "xterm");
        EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
        EXPECT_TRUE(icon->editing);
        click(cancelButton(panel));
        EXPECT_TRUE(waitGone());
        freeIcon(icon);
    }
}

struct ChooserCloseCase {
    const char *what;
    bool byCancel; // the panel's Cancel button, else the icon leaving its dock
    bool chooserOK;
};

TEST_F(DockSettingsTest, ClosedWhileTheIconChooserIsOpenTheRecordWaitsForTheChooser)
{
    const ChooserCloseCase cases[] = {
        {"Cancel clicked, the chooser cancelled", true, false},
        {"the icon undocked, a file chosen", false, true},
    };
    Dock dock{};
    dock.screen = scr;
    dock.type = WM_DOCK;
    dock.on_right_side = 1;
    KVFont *font = KVSystemFontOfSize(scr->wmscreen, 12);
    int rowHeight = (int)KVFontHeight(font) + 1;
    KVReleaseFont(font);
    for (const ChooserCloseCase &c : cases) {
        SCOPED_TRACE(c.what);
        IconSpec spec;
        spec.y = 500;
        spec.dock = &dock;
        AppIcon *icon = makeIcon(spec);
        Window panel = open(icon);
        ASSERT_NE(panel, None);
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
                if (c.byCancel)
                    testkit::clickAt(dpy, cancel, 10, 10);
                else
                    wCloseDockAppSettingsPanel(icon);
            });
        script.then(
            "the settings panel off the screen",
            [&] { return testkit::viewableOfInstance(dpy, "applicationSettings") == None; },
            [&] {
                // The icon is free again; the panel's widgets wait.
                EXPECT_FALSE(icon->editing);
                EXPECT_FALSE(testkit::windowsOfInstance(dpy, "applicationSettings").empty());
                EXPECT_NE(testkit::viewableOfInstance(dpy, "iconChooser"), None);
                if (c.chooserOK)
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 10, 30, 200, 170), 60,
                                     3 + rowHeight / 2);
                else
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 270, 240, 80, 28), 10, 10);
            });
        if (c.chooserOK) {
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
                    testkit::clickAt(dpy, testkit::childAt(dpy, chooser, 360, 240, 80, 28), 10, 10);
                });
        }
        script.start();
        testkit::clickAt(dpy, browseButton(panel), 10, 10);
        EXPECT_TRUE(pumpUntil([&] { return script.finished() || !script.failure().empty(); }));
        EXPECT_TRUE(script.finished()) << script.failure();
        // Once the chooser returned, nothing of either is left, and the
        // choice reached nothing.
        EXPECT_TRUE(pumpUntil([&] {
            return testkit::windowsOfInstance(dpy, "applicationSettings").empty() &&
                   testkit::windowsOfInstance(dpy, "iconChooser").empty();
        }));
        EXPECT_EQ(textOr(icon->command), "xterm");
        EXPECT_EQ(iconAttribute("xterm.XTerm"), "red.ppm");
        EXPECT_FALSE(icon->editing);
        freeIcon(icon);
    }
}

} // namespace
