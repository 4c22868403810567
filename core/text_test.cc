// The in-place text field on a real server: the editing keys delivered as
// key events of its window, the keys it ignores, Return and Escape, the
// pointer placing the cursor, and the drawing of selection and cursor.
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string.h>

#include <string>

#include "config/font.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/text.h"

namespace {

// Gives each test an empty, unmapped field inside a top-level window on a hand-filled screen
// record. Tests that need real pointer input or pixels call show() first; the key tests work
// without mapping.
class TextTest : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        wCreateContexts();
        // The record is zeroed and then gets just the members set below, so code under test that
        // reads another screen member finds zero there.
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(dpy);
        scr.w_depth = DefaultDepth(dpy, 0);
        scr.w_visual = DefaultVisual(dpy, 0);
        scr.w_colormap = DefaultColormap(dpy, 0);
        scr.black_pixel = scr.frame_border_pixel = BlackPixel(dpy, 0);
        scr.white_pixel = WhitePixel(dpy, 0);
        scr.menu_entry_font = wLoadFont(dpy, "fixed");
        ASSERT_NE(scr.menu_entry_font, nullptr);
        parent = wCoreCreateTopLevel(&scr, 10, 10, 220, 40, 0);
        // The field sits at (5, 5) in a parent at (10, 10). The pointer test computes its root
        // coordinates from these numbers, so change them together.
        text = wTextCreate(parent, 5, 5, 200, 20);
        ASSERT_NE(text, nullptr);
    }
    void TearDown() override
    {
        // The child field goes before its parent, and the font last because the field borrows it
        // without owning it.
        wTextDestroy(text);
        wCoreDestroy(parent);
        wFreeFont(dpy, scr.menu_entry_font);
        WmGlobalsTest::TearDown();
    }

    // Sends a key press to the field's window and hands the event, as the
    // server delivers it, to the field.
    void key(KeySym sym, unsigned state = 0)
    {
        XKeyEvent k;
        memset(&k, 0, sizeof k);
        k.type = KeyPress;
        k.display = dpy;
        k.window = text->core->window;
        k.root = scr.root_win;
        k.time = CurrentTime;
        k.x = k.y = 1;
        k.same_screen = True;
        k.state = state;
        k.keycode = XKeysymToKeycode(dpy, sym);
        // A failed assertion here leaves this helper but not the calling test, which goes on
        // without the key.
        ASSERT_NE(k.keycode, 0) << XKeysymToString(sym);
        XSendEvent(dpy, k.window, False, KeyPressMask, reinterpret_cast<XEvent *>(&k));
        XEvent ev;
        XWindowEvent(dpy, text->core->window, KeyPressMask, &ev);
        EXPECT_TRUE(wTextHandleEvent(text, &ev));
    }
    void type(const std::string &s)
    {
        for (char c : s) {
            char name[2] = {c, 0};
            // A one-character string is a keysym name for letters and digits, but not for a space,
            // so s is limited to such characters. Both cases of a letter share a keycode; the
            // Shift state picks the capital.
            KeySym sym = XStringToKeysym(name);
            key(sym, (c >= 'A' && c <= 'Z') ? ShiftMask : 0);
        }
    }
    std::string contents()
    {
        char *t = wTextGetText(text);
        // "(none)" stands for the null of a cancelled edit, which sets it apart from an empty
        // text. The string is copied before t is freed.
        std::string s = t ? t : "(none)";
        free(t);
        return s;
    }
    // Maps the field and waits for its first exposure.
    void show()
    {
        // A child becomes visible only once its parent is mapped too, and without that no Expose
        // would arrive for the wait below.
        XMapWindow(dpy, parent->window);
        XMapWindow(dpy, text->core->window);
        XEvent ev;
        XWindowEvent(dpy, text->core->window, ExposureMask, &ev);
        EXPECT_TRUE(wTextHandleEvent(text, &ev));
        XSync(dpy, False);
    }
    // Gives sym a keycode of its own when the server's map has none.
    void ensureKeycode(KeySym sym)
    {
        if (XKeysymToKeycode(dpy, sym))
            return;
        int min, max, per;
        XDisplayKeycodes(dpy, &min, &max);
        KeySym *map = XGetKeyboardMapping(dpy, min, max - min + 1, &per);
        // Searches from the highest keycode down for one whose symbols are all NoSymbol, so no key
        // in use is overwritten. The map holds per symbols for each keycode, beginning with min.
        for (int code = max; code >= min; code--) {
            bool empty = true;
            for (int i = 0; i < per; i++)
                empty = empty && map[(code - min) * per + i] == NoSymbol;
            if (empty) {
                XChangeKeyboardMapping(dpy, code, 1, &sym, 1);
                XSync(dpy, False);
                break;
            }
        }
        XFree(map);
        // Xlib reads the new map at the MappingNotify that follows.
        XEvent ev;
        // If no keycode was free, the symbol never appears and this wait fails the test.
        ASSERT_TRUE(testkit::waitFor([&] {
            while (XCheckTypedEvent(dpy, MappingNotify, &ev))
                XRefreshKeyboardMapping(&ev.xmapping);
            return XKeysymToKeycode(dpy, sym) != 0;
        }));
    }
    // Tests use the width of "m" for every letter, which holds because the "fixed" font gives its
    // characters equal widths.
    int charWidth() { return XmbTextEscapement(scr.menu_entry_font->font_set, "m", 1); }

    ManagedScreen scr;
    CoreWindow *parent = nullptr;
    WTextInput *text = nullptr;
};

TEST_F(TextTest, IsATextFieldCoreWindow)
{
    // The descriptor must lead back to the record, since the expose and mouse handlers find the
    // field through its parent pointer.
    ObjDescriptor *d = wDescriptorFor(text->core->window);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parent_type, WCLASS_TEXTFIELD);
    EXPECT_EQ(d->parent, text);
    EXPECT_NE(d->handle_mousedown, nullptr);
    EXPECT_NE(d->handle_expose, nullptr);
    EXPECT_EQ(contents(), "");
}

TEST_F(TextTest, TypingInsertsAndReplacesTheSelection)
{
    type("Hello");
    EXPECT_EQ(contents(), "Hello");
    EXPECT_EQ(text->cursor, 5);
    // Selects "ell". The first "i" replaces it, giving "Hio" with the cursor at 2, and "pp" then
    // goes in plainly for "Hippo" with the cursor at 4.
    wTextSetSelection(text, 1, 4);
    type("ipp");
    EXPECT_EQ(contents(), "Hippo");
    EXPECT_EQ(text->cursor, 4);
    EXPECT_EQ(text->anchor, 4);
    wTextSetSelection(text, 2, -1); // to the end
    type("Z");
    EXPECT_EQ(contents(), "HiZ");
    // Out-of-range selections are clamped to the text.
    wTextSetSelection(text, 40, 99);
    EXPECT_EQ(text->cursor, 3);
    EXPECT_EQ(text->anchor, 3);
}

TEST_F(TextTest, EditingKeys)
{
    // Each row starts from fresh text, so rows don't depend on one another. A row with anchor
    // above cursor, such as 3 and 1, tests a backward selection.
    struct Case {
        const char *what;
        const char *start;
        int anchor, cursor; // selection before the key
        KeySym key;
        const char *result;
        int position; // cursor and anchor after the key
    } const cases[] = {
        {"BackSpace before the cursor", "abcd", 2, 2, XK_BackSpace, "acd", 1},
        {"BackSpace at the start", "abcd", 0, 0, XK_BackSpace, "abcd", 0},
        {"BackSpace takes the selection", "abcd", 1, 3, XK_BackSpace, "ad", 1},
        {"Delete after the cursor", "abcd", 2, 2, XK_Delete, "abd", 2},
        {"Delete at the end", "abcd", 4, 4, XK_Delete, "abcd", 4},
        {"Delete takes a backward selection", "abcd", 3, 1, XK_Delete, "ad", 1},
        {"Home", "abcd", 1, 3, XK_Home, "abcd", 0},
        {"Begin", "abcd", 2, 2, XK_Begin, "abcd", 0},
        {"End", "abcd", 0, 1, XK_End, "abcd", 4},
        {"Left", "abcd", 2, 2, XK_Left, "abcd", 1},
        {"Left at the start", "abcd", 0, 0, XK_Left, "abcd", 0},
        {"Right", "abcd", 2, 2, XK_Right, "abcd", 3},
        {"Right at the end", "abcd", 4, 4, XK_Right, "abcd", 4},
        {"Left collapses a selection", "abcd", 1, 3, XK_Left, "abcd", 2},
    };
    // A server's keyboard map may have no key for Begin, and key() can't send a symbol without a
    // keycode.
    ensureKeycode(XK_Begin);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wTextPutText(text, c.start);
        wTextSetSelection(text, c.anchor, c.cursor);
        key(c.key);
        EXPECT_EQ(contents(), c.result);
        EXPECT_EQ(text->cursor, c.position);
        EXPECT_EQ(text->anchor, c.position);
        EXPECT_FALSE(text->flags & WTEXT_DONE);
    }
}

TEST_F(TextTest, IgnoredKeysChangeNothing)
{
    // Each key is refused by a different route: Tab, Num Lock, function and keypad keys by
    // ignoredKey, Control-a because it yields a control character, Shift because it yields none.
    struct {
        KeySym key;
        unsigned state;
    } const cases[] = {
        {XK_Tab, 0},  {XK_Num_Lock, 0}, {XK_F1, 0},          {XK_F12, 0},
        {XK_KP_1, 0}, {XK_KP_Enter, 0}, {XK_a, ControlMask}, {XK_Shift_L, 0},
    };
    wTextPutText(text, "keep");
    // With "ee" selected, a wrongly accepted character would replace it and a cursor move would
    // collapse it, so either mistake shows up. The same text and selection serve all the rows.
    wTextSetSelection(text, 1, 3);
    for (const auto &c : cases) {
        key(c.key, c.state);
        EXPECT_EQ(contents(), "keep") << XKeysymToString(c.key);
        EXPECT_EQ(text->anchor, 1);
        EXPECT_EQ(text->cursor, 3);
        EXPECT_FALSE(text->flags & WTEXT_DONE);
    }
}

TEST_F(TextTest, ReturnEndsTheEdit)
{
    type("ok");
    key(XK_Return);
    EXPECT_TRUE(text->flags & WTEXT_DONE);
    EXPECT_FALSE(text->flags & WTEXT_CANCELED);
    // The text can still be read after Return; just a cancelled edit gives null.
    EXPECT_EQ(contents(), "ok");
}

TEST_F(TextTest, EscapeCancels)
{
    wTextPutText(text, "old label");
    // The typed "x" goes into the buffer and Escape doesn't restore the old label. The null result
    // tells the caller to keep its own.
    type("x");
    key(XK_Escape);
    EXPECT_TRUE(text->flags & WTEXT_DONE);
    EXPECT_TRUE(text->flags & WTEXT_CANCELED);
    EXPECT_EQ(wTextGetText(text), nullptr);
}

TEST_F(TextTest, LongTextGrowsTheBuffer)
{
    std::string many(500, 'q');
    // 500 bytes and the terminator push the size from 64 through 128 and 256 to 512. The "Z" then
    // needs 502 and fits without another step.
    wTextPutText(text, many.c_str());
    type("Z");
    EXPECT_EQ(contents(), many + "Z");
    wTextSetSelection(text, 0, -1);
    key(XK_BackSpace);
    EXPECT_EQ(contents(), "");
}

// The pointer puts cursor and anchor at the character under it; dragging
// with the button held selects.
TEST_F(TextTest, PointerPlacesTheCursorAndDragSelects)
{
    wTextPutText(text, "abcdefgh");
    show();
    int w = charWidth();
    int rootX = 10 + 5 + text->left_margin; // the field's left text edge on the root
    int rootY = 10 + 5 + 10;
    // A quarter of the way into the third character lies left of its middle, so the nearest
    // boundary is offset 2. The drag to 5 * w + w / 4 gives 5 in the same way.
    XTestFakeMotionEvent(dpy, 0, rootX + 2 * w + w / 4, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XEvent ev;
    XWindowEvent(dpy, text->core->window, ButtonPressMask, &ev);
    EXPECT_TRUE(wTextHandleEvent(text, &ev));
    EXPECT_EQ(text->cursor, 2);
    EXPECT_EQ(text->anchor, 2);

    XTestFakeMotionEvent(dpy, 0, rootX + 5 * w + w / 4, rootY, CurrentTime);
    // ButtonMotionMask matches motion with a button held, which is the state the press above left
    // the pointer in.
    XWindowEvent(dpy, text->core->window, ButtonMotionMask, &ev);
    EXPECT_TRUE(wTextHandleEvent(text, &ev));
    EXPECT_EQ(text->anchor, 2);
    EXPECT_EQ(text->cursor, 5);

    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XWindowEvent(dpy, text->core->window, ButtonReleaseMask, &ev);
    EXPECT_TRUE(wTextHandleEvent(text, &ev));
    // The drag selected 2 .. 5, "cde", and the typed character replaces it. This leaves six bytes,
    // which is the cursor position expected after the press past the end.
    type("X");
    EXPECT_EQ(contents(), "abXfgh");

    // A press past the end goes to the end; the descriptor's handler is the
    // one the dispatcher calls.
    XButtonEvent b;
    memset(&b, 0, sizeof b);
    b.type = ButtonPress;
    b.window = text->core->window;
    b.x = 190;
    b.button = 1;
    ObjDescriptor *d = wDescriptorFor(text->core->window);
    d->handle_mousedown(d, reinterpret_cast<XEvent *>(&b));
    EXPECT_EQ(text->cursor, 6);
}

TEST_F(TextTest, DrawsTheSelectionInvertedAndTheCursorLine)
{
    wTextPutText(text, "abcdef");
    show();
    int w = charWidth();
    int left = text->left_margin;
    Window win = text->core->window;

    wTextSetSelection(text, 1, 4);
    // The drawing must have reached the window before its pixels are read back.
    XSync(dpy, False);
    // Row 1 holds no glyph: black inside the selection box, white beside it.
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + 2 * w, 1), 0x000000u);
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + w / 2, 1), 0xFFFFFFu);
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + 5 * w, 1), 0xFFFFFFu);

    wTextSetSelection(text, 6, 6); // no selection, cursor at the end
    XSync(dpy, False);
    // This point was black a moment ago, so white shows that the redraw cleared the old box.
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + 2 * w, 1), 0xFFFFFFu);
    // The cursor line covers rows 1 to 18 of the 20, so row 10 is on it, and two pixels to the
    // right the background shows again.
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + 6 * w, 10), 0x000000u);
    EXPECT_EQ(testkit::readPixelRGB(dpy, win, left + 6 * w + 2, 10), 0xFFFFFFu);
}

TEST_F(TextTest, OtherEventsGoBackToTheToolkit)
{
    // Two ways to be turned away: a key press for another window, and an event of the field's own
    // window whose type it doesn't handle.
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = KeyPress;
    ev.xkey.window = parent->window; // not the field
    EXPECT_FALSE(wTextHandleEvent(text, &ev));
    memset(&ev, 0, sizeof ev);
    ev.type = EnterNotify;
    ev.xcrossing.window = text->core->window;
    EXPECT_FALSE(wTextHandleEvent(text, &ev));
}

} // namespace
