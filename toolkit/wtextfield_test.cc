// The text field with real keys and clicks through XTEST: the editing
// keys over UTF-8 text, the selection by keyboard and mouse, horizontal
// scrolling, the notifications, the painted cursor, keys that compose,
// pastes of large and malformed text from a selection owner in another
// process, and the field's selection served to other programs as PRIMARY.
#include "testkit/widgetinput.h"

#include "testkit/capture.h"
#include "testkit/screenshot.h"

#include <X11/Xatom.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

using testkit::Key;
using testkit::Observed;

namespace {

// Compared for exact equality with what pixel() returns, so a blended or slightly different shade
// fails a check just as a wrong colour does.
const unsigned long White = 0xFFFFFF, Black = 0x000000;

// Counts the characters of UTF-8 text by skipping continuation bytes, those of the form 10xxxxxx:
// "a\xC3\xA9" has three bytes and gives 2. It expects well-formed text, as a stray continuation
// byte would add nothing to the count.
unsigned mbLength(const char *text)
{
    unsigned count = 0;
    for (const char *p = text; *p; p++)
        count += ((unsigned char)*p & 0xC0) != 0x80;
    return count;
}

// Gives each test a fresh 200 by 20 field at (10, 10) in the window of InputTest. The window is
// not shown yet: a test that needs the screen, the pointer or real keys calls show() itself, and
// those on the text alone do without. Coordinates passed along with the field count from its own
// corner, so y = 10 is the middle of its height.
class TextFieldTest : public testkit::InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // A failed ASSERT returns only from the function it stands in, so a failure in the base
        // class has to be asked for here before the window is used.
        if (HasFatalFailure())
            return;
        field = KVCreateTextField(window);
        ASSERT_NE(field, nullptr);
        KVMoveWidget(field, 10, 10);
        KVResizeWidget(field, 200, 20);
    }

    // Gives the focus by a call instead of a click, so that no button event moves the cursor a
    // test has placed.
    void focus()
    {
        KVSetFocusToWidget(field);
        settle();
    }

    // KVGetTextFieldText hands over an allocated copy that has to be freed. It is released here
    // once it has been turned into a string, so tests can compare results freely.
    std::string text()
    {
        char *copy = KVGetTextFieldText(field);
        std::string result = copy;
        free(copy);
        return result;
    }

    // Adds the left inset to the width of the text between the first visible character and the
    // cursor. It holds only while the cursor is not left of firstVisible, since widthOf needs its
    // range in ascending order.
    int cursorX() // where the painted cursor should be
    {
        return field->offsetWidth + widthOf(field->firstVisible, field->cursorPosition);
    }

    // Turns two character indexes into byte offsets and measures the bytes between them in the
    // field's font. The caller must keep from <= to, or the length passed on would be negative.
    int widthOf(unsigned from, unsigned to)
    {
        std::string t = text();
        // Steps over one lead byte and then its continuation bytes for each character. In
        // "a\xC3\xA9" followed by "b", index 2 gives byte 3. An index past the end stops at the
        // size of the text.
        auto byteAt = [&](unsigned index) {
            size_t b = 0;
            for (unsigned i = 0; i < index && b < t.size(); i++) {
                b++;
                while (b < t.size() && ((unsigned char)t[b] & 0xC0) == 0x80)
                    b++;
            }
            return b;
        };
        size_t b0 = byteAt(from), b1 = byteAt(to);
        return KVWidthOfString(field->font, t.data() + b0, (int)(b1 - b0));
    }

    KVTextField *field = nullptr;
};

struct EditCase {
    const char *name;
    const char *initial;
    // Counted in characters, not bytes, like expectedCursor.
    int cursor;
    std::vector<Key> keys;
    const char *expected;
    int expectedCursor;
    // The position is the lower end whichever way the selection grew: Shift+Left twice from 5
    // gives {3, 2} with the cursor at 3, Shift+End from 1 gives {1, 4} with the cursor at 5.
    // Without a selection it is the cursor and a count of 0.
    KVRange expectedSelection;
    // One for each key that alters the text. Keys that only move or select post none, and typing
    // over a selection counts once although it both removes and inserts.
    int changes; // KVTextDidChangeNotification posted
};

TEST_F(TextFieldTest, EditingKeys)
{
    const unsigned C = ControlMask, S = ShiftMask;
    // "a é b € c" in bytes: 1, 2, 1, 3, 1; cursor and deletion go by character
    const char *mixed = "a\xC3\xA9"
                        "b\xE2\x82\xAC"
                        "c";
    // Literals are split where a letter that is also a hex digit follows an escape, as "\xA9b"
    // would be read as a single escape. To trace a row, take Control+H and Control+D on "hello" at
    // 2: the first removes the e and leaves the cursor at 1, the second removes the l now at 1,
    // giving "hlo".
    const EditCase cases[] = {
        {"BackSpace deletes before the cursor", "hello", 5, {{XK_BackSpace}}, "hell", 4, {4, 0}, 1},
        {"BackSpace at the start does nothing",
         "hello",
         0,
         {{XK_BackSpace}},
         "hello",
         0,
         {0, 0},
         0},
        {"Delete deletes at the cursor", "hello", 0, {{XK_Delete}}, "ello", 0, {0, 0}, 1},
        {"Delete at the end does nothing", "hello", 5, {{XK_Delete}}, "hello", 5, {5, 0}, 0},
        {"keypad Delete", "hello", 1, {{XK_KP_Delete}}, "hllo", 1, {1, 0}, 1},
        {"Control+H and Control+D", "hello", 2, {{XK_h, C}, {XK_d, C}}, "hlo", 1, {1, 0}, 2},
        {"Home, Right, Right",
         "hello",
         5,
         {{XK_Home}, {XK_Right}, {XK_Right}},
         "hello",
         2,
         {2, 0},
         0},
        {"End, Left and the keypad",
         "hello",
         0,
         {{XK_End}, {XK_Left}, {XK_KP_Left}},
         "hello",
         3,
         {3, 0},
         0},
        {"keypad Home and End",
         "hello",
         2,
         {{XK_KP_End}, {XK_KP_Home}, {XK_KP_Right}},
         "hello",
         1,
         {1, 0},
         0},
        {"Control+A, Control+E, Control+B, Control+F",
         "hello",
         2,
         {{XK_a, C}, {XK_f, C}, {XK_e, C}, {XK_b, C}},
         "hello",
         4,
         {4, 0},
         0},
        {"Left stops at the start, Right at the end",
         "ab",
         1,
         {{XK_Left}, {XK_Left}, {XK_Right}, {XK_Right}, {XK_Right}},
         "ab",
         2,
         {2, 0},
         0},
        {"typing inserts at the cursor",
         "held",
         3,
         {{XK_l}, {XK_o}, {XK_space}},
         "hello d",
         6,
         {6, 0},
         3},
        {"shifted characters", "", 0, {{XK_A}, {XK_exclam}}, "A!", 2, {2, 0}, 2},
        {"a key symbol outside ASCII becomes UTF-8",
         "",
         0,
         {{XK_eacute}, {XK_EuroSign}},
         "\xC3\xA9\xE2\x82\xAC",
         2,
         {2, 0},
         2},
        {"BackSpace takes a whole multibyte character",
         mixed,
         4,
         {{XK_BackSpace}},
         "a\xC3\xA9"
         "bc",
         3,
         {3, 0},
         1},
        {"Delete takes a whole multibyte character",
         mixed,
         1,
         {{XK_Delete}, {XK_Delete}},
         "a\xE2\x82\xAC"
         "c",
         1,
         {1, 0},
         2},
        {"moving over multibyte characters",
         mixed,
         5,
         {{XK_Left}, {XK_Left}, {XK_Left}, {XK_x}},
         "a\xC3\xA9x"
         "b\xE2\x82\xAC"
         "c",
         3,
         {3, 0},
         1},
        {"Shift+Left selects", "hello", 5, {{XK_Left, S}, {XK_Left, S}}, "hello", 3, {3, 2}, 0},
        {"typing replaces the selection",
         "hello",
         5,
         {{XK_Left, S}, {XK_Left, S}, {XK_p}},
         "help",
         4,
         {4, 0},
         1},
        {"BackSpace deletes the selection",
         mixed,
         5,
         {{XK_Home, S}, {XK_BackSpace}},
         "",
         0,
         {0, 0},
         1},
        {"Delete deletes the selection",
         "hello",
         0,
         {{XK_Right, S}, {XK_Right, S}, {XK_Delete}},
         "llo",
         0,
         {0, 0},
         1},
        {"Shift+End selects to the end", "hello", 1, {{XK_End, S}}, "hello", 5, {1, 4}, 0},
        {"Left without Shift ends the selection at its start",
         "hello",
         4,
         {{XK_Left, S}, {XK_Left, S}, {XK_Left}},
         "hello",
         2,
         {2, 0},
         0},
        {"Right without Shift ends the selection at its end",
         "hello",
         1,
         {{XK_Right, S}, {XK_Right, S}, {XK_Right}},
         "hello",
         3,
         {3, 0},
         0},
        {"control keys insert nothing", "ab", 1, {{XK_x, C}, {XK_Escape}}, "ab", 1, {1, 0}, 0},
    };
    // The window comes first because X gives the input focus only to a viewable window.
    show();
    focus();
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one field, so each sets both text and cursor and inherits nothing from
        // the row before.
        KVSetTextFieldText(field, c.initial);
        KVSetTextFieldCursorPosition(field, c.cursor);
        // Starts observing only after the text has been set, so the count covers the keys alone.
        Observed changes;
        changes.observe(KVTextDidChangeNotification, field);
        pressAll(c.keys);
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(KVGetTextFieldCursorPosition(field), c.expectedCursor);
        KVRange selection = KVGetTextFieldSelectedRange(field);
        EXPECT_EQ(selection.position, c.expectedSelection.position);
        EXPECT_EQ(selection.count, c.expectedSelection.count);
        EXPECT_EQ((int)changes.clientData.size(), c.changes);
        // The field keeps its own length in characters, which has to follow every edit: the mixed
        // text has 8 bytes but a textLen of 5.
        EXPECT_EQ(field->textLen, mbLength(c.expected));
    }
}

TEST_F(TextFieldTest, ReturnTabAndFocusEndEditing)
{
    KVTextField *other = KVCreateTextField(window);
    // Placed below the first field, which ends at y = 30, so that a click can reach either one.
    KVMoveWidget(other, 10, 50);
    show();
    // Observed from before the click, because the click is what begins the editing.
    Observed begin, end;
    begin.observe(KVTextDidBeginEditingNotification, field);
    end.observe(KVTextDidEndEditingNotification, field);

    click(field, 5, 10); // the click gives the focus
    EXPECT_EQ(begin.clientData.size(), 1u);
    EXPECT_TRUE(field->flags.focused);

    struct {
        Key key;
        intptr_t movement;
    } const keys[] = {
        {{XK_Return}, KVReturnTextMovement},
        {{XK_KP_Enter}, KVReturnTextMovement},
        {{XK_Tab}, KVTabTextMovement},
        {{XK_Tab, ShiftMask}, KVBacktabTextMovement},
    };
    for (const auto &k : keys) {
        // Emptied for each key, so that exactly one notification must come from this key and entry
        // 0 is its own.
        end.clientData.clear();
        press(k.key);
        // Has to be fatal, since the next line reads element 0.
        ASSERT_EQ(end.clientData.size(), 1u);
        EXPECT_EQ(end.clientData[0], k.movement);
        EXPECT_TRUE(field->flags.focused); // the focus stays
    }

    // Clicking the other field takes the focus away: movement 0.
    end.clientData.clear();
    click(other, 5, 10);
    ASSERT_EQ(end.clientData.size(), 1u);
    EXPECT_EQ(end.clientData[0], KVOtherTextMovement);
    EXPECT_FALSE(field->flags.focused);
    EXPECT_TRUE(other->flags.focused);
}

TEST_F(TextFieldTest, TypingPastTheWidthScrollsAndHomeShowsTheStart)
{
    // Narrow enough that the 26 letters typed below cannot all fit.
    KVResizeWidget(field, 60, 20);
    show();
    focus();
    Observed changes;
    changes.observe(KVTextDidChangeNotification, field);
    type("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(text(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(changes.clientData.size(), 26u);
    EXPECT_GT(field->firstVisible, 0u);
    // the cursor stays visible: the text from the first visible character fits
    EXPECT_LE(widthOf(field->firstVisible, field->cursorPosition), field->usableWidth);
    // With the check above, this pins firstVisible to the smallest scroll that works: the text
    // from it to the cursor fits, from one character earlier it does not. Were firstVisible 0, the
    // index would wrap, widthOf would stop at the end of the text, and the resulting width of 0
    // would fail here.
    EXPECT_GT(widthOf(field->firstVisible - 1, field->cursorPosition), field->usableWidth);
    EXPECT_EQ(pixel(field, cursorX(), 10), Black);
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "textfield-scrolled");

    press({XK_Home});
    EXPECT_EQ(field->firstVisible, 0u);
    EXPECT_EQ(field->cursorPosition, 0u);
    press({XK_End});
    EXPECT_GT(field->firstVisible, 0u);
    // The bounds are stricter than after typing: following End, text exactly as wide as
    // usableWidth counts as too wide, so one more character is scrolled off.
    EXPECT_LT(widthOf(field->firstVisible, 26), field->usableWidth);
    EXPECT_GE(widthOf(field->firstVisible - 1, 26), field->usableWidth);

    // Deleting from the end brings the text back in from the left.
    unsigned first = field->firstVisible;
    press({XK_BackSpace});
    press({XK_BackSpace});
    EXPECT_LT(field->firstVisible, first);
    // Moving left past the first visible character scrolls back one.
    press({XK_Home});
    // Home and then End bring the view back to a known scroll position after the deletions.
    press({XK_End});
    first = field->firstVisible;
    // Brings the cursor exactly onto the first visible character. With 18 as the first and the
    // cursor at 26, eight presses reach 18 without scrolling, and the ninth, below, must show
    // character 17.
    for (unsigned i = field->cursorPosition; i > first; i--)
        press({XK_Left});
    EXPECT_EQ(field->firstVisible, first);
    press({XK_Left});
    EXPECT_EQ(field->firstVisible, first - 1);
}

TEST_F(TextFieldTest, TheCursorIsPaintedOnlyWhileFocused)
{
    show();
    KVSetTextFieldText(field, "abc");
    KVSetTextFieldCursorPosition(field, 2);
    settle();
    // Worked out before the focus arrives. Focus changes neither the text nor the scroll position,
    // so the same column serves for the checks before and after.
    int x = cursorX();
    EXPECT_EQ(pixel(field, x, 10), White);
    focus();
    EXPECT_EQ(pixel(field, x, 10), Black);
    // This row and the one checked next are the ends of the cursor line. With an inset of 4 they
    // would be rows 4 and 15 of the 20.
    EXPECT_EQ(pixel(field, x, field->offsetWidth), Black);
    EXPECT_EQ(pixel(field, x, 20 - field->offsetWidth - 1), Black);
    press({XK_Right});
    EXPECT_EQ(pixel(field, x, 10), White); // moved on
    EXPECT_EQ(pixel(field, cursorX(), 10), Black);
    // a secure field draws no text: only the cursor is black
    KVSetTextFieldSecure(field, true);
    settle();
    int blacks = 0;
    // Leaves out the two outermost columns on each side, where the border is. A count of 1 shows
    // both that no glyph is drawn and that the cursor is one pixel wide.
    for (int px = 2; px < 198; px++)
        blacks += pixel(field, px, 10) == Black;
    EXPECT_EQ(blacks, 1);
    // the sunken border
    EXPECT_EQ(pixel(field, 0, 0), 0x515551ul);
    EXPECT_EQ(pixel(field, 199, 19), White);
}

TEST_F(TextFieldTest, MouseSelection)
{
    show();
    KVSetTextFieldText(field, "one two three");
    int m = field->offsetWidth;
    // Gives the left edge of a character, on the condition that nothing is scrolled off. That
    // holds because this text fits the 200 pixels.
    auto xOf = [&](unsigned index) { return m + widthOf(0, index); };

    // a click puts the cursor at the nearest boundary
    click(field, xOf(4) + 1, 10);
    EXPECT_TRUE(field->flags.focused);
    EXPECT_EQ(KVGetTextFieldCursorPosition(field), 4);
    // Event times come from the X server, so the pause between clicks is measured by that clock
    // and not by the one of the test process.
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300)); // no double click
    click(field, 190, 10);                           // beyond the text: its end
    EXPECT_EQ(KVGetTextFieldCursorPosition(field), 13);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));

    // a drag selects
    moveTo(field, xOf(4), 10);
    button(1, true);
    moveTo(field, xOf(7), 10);
    button(1, false);
    KVRange r = KVGetTextFieldSelectedRange(field);
    EXPECT_EQ(r.position, 4);
    EXPECT_EQ(r.count, 3);
    // the selection is painted on grey
    EXPECT_EQ(pixel(field, xOf(5), m + 1), 0xAEAAAEul);
    EXPECT_EQ(pixel(field, xOf(9), m + 1), White);
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "textfield-selection");

    // Shift+click extends it
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    // The fixed end of the drag stays at 4 and only the other end moves, from 7 to 11. The X typed
    // next then replaces "two thr" and leaves "one Xee".
    click(field, xOf(11), 10, 1, ShiftMask);
    r = KVGetTextFieldSelectedRange(field);
    EXPECT_EQ(r.position, 4);
    EXPECT_EQ(r.count, 7);
    type("X");
    EXPECT_EQ(text(), "one Xee");

    // a double click selects the word
    KVSetTextFieldText(field, "one two three");
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    moveTo(field, xOf(5), 10);
    // Two presses with neither motion nor pause between them. Position 5 lies inside "two", so the
    // selection has to grow to both sides of the pointer.
    for (int i = 0; i < 2; i++) {
        button(1, true);
        button(1, false);
    }
    r = KVGetTextFieldSelectedRange(field);
    EXPECT_EQ(r.position, 4);
    EXPECT_EQ(r.count, 3);

    // the middle button (a paste, with nothing to paste here) and then the
    // first one at once is no double click: no word is selected
    XSetSelectionOwner(dpy, XA_PRIMARY, None, CurrentTime);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    click(field, xOf(5), 10, 2);
    click(field, xOf(5), 10);
    r = KVGetTextFieldSelectedRange(field);
    // Had the two clicks been taken as a pair, the result would be the word at {4, 3} and not an
    // empty selection at 5.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.position, 5);
}

TEST_F(TextFieldTest, DraggingPastTheEdgeScrolls)
{
    KVResizeWidget(field, 60, 20);
    show();
    KVSetTextFieldText(field, "abcdefghijklmnopqrstuvwxyz");
    click(field, 3, 10);
    EXPECT_EQ(field->cursorPosition, 0u);
    button(1, true);
    // The pointer is at 70 or 71, right of the 60 pixel field. It alternates because a pointer
    // that stays put produces no motion event, and motion is what drives the scrolling here. The
    // limit of 30 keeps a field that does not scroll from looping for ever.
    for (int i = 0; i < 30 && field->cursorPosition < 26; i++) {
        moveTo(field, 70 + (i % 2), 10);
    }
    button(1, false);
    EXPECT_EQ(field->cursorPosition, 26u);
    EXPECT_GT(field->firstVisible, 0u);
    KVRange r = KVGetTextFieldSelectedRange(field);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.count, 26);
}

TEST_F(TextFieldTest, KeysWorkOnADisplayOpenedAfterAnotherWasClosed)
{
    // Each round: a new connection (often at the address of the last one),
    // a screen, a field, one key; then the connection is closed.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        // State that is filed under a Display pointer and outlives its connection could be found
        // again here by a new connection at the same address. One key per round is enough to show
        // whether input still works.
        Display *d = server.open();
        ASSERT_NE(d, nullptr);
        RContext *rc = RCreateContext(d, DefaultScreen(d), nullptr);
        ASSERT_NE(rc, nullptr);
        // Keeps the context reachable after its display is closed. The screen is kept the same way
        // below.
        testkit::keepAlive().push_back(rc);
        KVScreen *s = KVCreateScreenWithRContext(d, DefaultScreen(d), rc);
        ASSERT_NE(s, nullptr);
        testkit::keepAlive().push_back(s);
        KVWindow *w = KVCreateWindow(s, "again");
        KVTextField *f = KVCreateTextField(w);
        KVRealizeWidget(w);
        KVMapSubwidgets(w);
        KVMapWidget(w);
        KVSetFocusToWidget(f);
        // Built by hand and passed straight to KVHandleEvent, so the round depends on neither the
        // server's input focus nor the fixture's connection. The event names the top-level window,
        // and the focus set above leads it to the field.
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.display = d;
        key.xkey.window = KVWidgetXID(w);
        // Looked up on this connection, since key codes belong to a server's keyboard mapping.
        key.xkey.keycode = XKeysymToKeycode(d, XK_a);
        key.xkey.same_screen = True;
        KVHandleEvent(&key);
        char *t = KVGetTextFieldText(f);
        EXPECT_STREQ(t, "a");
        free(t);
        KVDestroyWidget(w);
        // Has the server carry out the destruction, and any error come back, while the connection
        // is still open.
        XSync(d, False);
        XCloseDisplay(d); // the screen is left behind, never used again
    }
}

struct CleanCase {
    const char *name;
    // Passed on through c_str(), so an input cannot hold a zero byte: the text would end there.
    std::string in;
    std::string out;
    unsigned chars;
};

TEST_F(TextFieldTest, IncomingTextIsCleaned)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Malformed input is replaced byte by byte, not sequence by sequence: the cut-off "\xE2\x82"
    // gives two U+FFFD and the surrogate's three bytes give three. A well-formed C1 control such
    // as "\xC2\x85" is dropped whole and leaves no mark.
    const CleanCase cases[] = {
        {"plain", "abc", "abc", 3},
        {"tab, newline and return become blanks", "a\tb\nc\rd", "a b c d", 7},
        {"control characters are dropped",
         std::string("a\x01\x1b\x7f"
                     "b",
                     5),
         "ab", 2},
        {"C1 controls are dropped",
         "a\xC2\x85"
         "b",
         "ab", 2},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a" + fffd + "b", 3},
        {"a bad lead byte", "\xFF", fffd, 1},
        {"a short sequence at the end", "a\xE2\x82", "a" + fffd + fffd, 3},
        {"an overlong form", "\xC0\xAF", fffd + fffd, 2},
        {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},
        {"four bytes kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1},
    };
    for (const CleanCase &c : cases) {
        SCOPED_TRACE(c.name);
        KVSetTextFieldText(field, c.in.c_str());
        EXPECT_EQ(text(), c.out);
        EXPECT_EQ(field->textLen, c.chars);
        // Emptied so that the insertion below starts from nothing. Setting and inserting must
        // clean text alike.
        KVSetTextFieldText(field, "");
        KVInsertTextFieldText(field, c.in.c_str(), 0);
        EXPECT_EQ(text(), c.out);
    }
    // Null counts as empty text, and the cursor goes back to 0 with it.
    KVSetTextFieldText(field, nullptr);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(field->cursorPosition, 0u);
}

TEST_F(TextFieldTest, SettingTextKeepsTheCursorInside)
{
    KVSetTextFieldText(field, "hello world");
    // Put at the end of 11 characters, so that the shorter text set next leaves it outside and it
    // has to be pulled back to 2.
    KVSetTextFieldCursorPosition(field, 11);
    KVSetTextFieldText(field, "hi");
    EXPECT_EQ(KVGetTextFieldCursorPosition(field), 2);
    KVSetTextFieldCursorPosition(field, 99);
    EXPECT_EQ(KVGetTextFieldCursorPosition(field), 2);
    // Started before the call, because the warning is written while the call runs.
    testkit::OutputCapture capture;
    KVSetTextFieldAlignment(field, 1);
    EXPECT_NE(capture.finish().find("only left alignment is supported in textfields"),
              std::string::npos);
}

// Keys that compose: the input method takes the dead key or the Multi_key
// sequence and the field gets the one character they make.
TEST_F(TextFieldTest, DeadKeysAndMultiKeyCompose)
{
    // The plain x comes last, after three composed characters, and so also shows that no
    // half-finished sequence is left behind.
    struct {
        const char *name;
        std::vector<Key> keys;
        const char *expected; // after "<" and before ">"
    } const cases[] = {
        {"dead acute, e", {{XK_dead_acute}, {XK_e}}, "\xC3\xA9"},
        {"dead grave, a", {{XK_dead_grave}, {XK_a}}, "\xC3\xA0"},
        {"Multi_key, o, c", {{XK_Multi_key}, {XK_o}, {XK_c}}, "\xC2\xA9"},
        {"a plain key in between is its own character", {{XK_x}}, "x"},
    };
    show();
    focus();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The markers around the cursor show that the composed character lands at the cursor and
        // disturbs nothing on either side.
        KVSetTextFieldText(field, "<>");
        KVSetTextFieldCursorPosition(field, 1);
        Observed changes;
        changes.observe(KVTextDidChangeNotification, field);
        pressAll(c.keys);
        // An input method may deliver its result later than the key events, so the test waits for
        // the text to grow before it compares anything.
        ASSERT_TRUE(waitUntil([&] { return field->textLen > 2; }, 2000)) << text();
        EXPECT_EQ(text(), std::string("<") + c.expected + ">");
        EXPECT_EQ(KVGetTextFieldCursorPosition(field), 2);
        EXPECT_EQ(changes.clientData.size(), 1u); // the keys of the sequence change nothing
    }
}

// How a selection owner answers.
enum class Serving {
    OnePiece,
    Pieces,  // INCR, 64 KiB at a time
    // Such an owner holds the selection but leaves each request without a reply, not even a
    // refusal.
    Silent,  // never
    Endless, // INCR pieces of 64 KiB that never end
};

// A selection owner in a child process: it serves one text for the
// targets UTF8_STRING and STRING.
pid_t serveSelection(const std::string &display, const char *selectionName, const std::string &data,
                     Serving serving)
{
    bool incremental = serving == Serving::Pieces || serving == Serving::Endless;
    // The parent returns at once, before the child owns anything, so callers have to wait until
    // the server reports an owner. A failed fork takes the same way out with -1.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Ends the child even if the test process dies before it can kill it, as the loop below has no
    // exit of its own.
    alarm(20);
    // The child opens its own connection. Using the one inherited from the parent would mix the
    // requests of two processes on one socket.
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        _exit(2);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = XInternAtom(d, selectionName, False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, selection, w, CurrentTime);
    XFlush(d);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest || serving == Serving::Silent)
            continue;
        XSelectionRequestEvent &r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // None means a refusal, and it stays that way for targets other than the two served.
        reply.xselection.property = None;
        if (r.target == utf8 || r.target == XA_STRING) {
            reply.xselection.property = r.property;
            if (!incremental) {
                // The data must be in place before the notification goes out, because the
                // requestor reads the property on receiving it. A megabyte in a single request
                // exceeds the core protocol's limit and relies on the BIG-REQUESTS extension,
                // which Xlib uses by itself.
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                (const unsigned char *)data.data(), (int)data.size());
                XSendEvent(d, r.requestor, False, 0, &reply);
                XFlush(d);
                continue;
            }
            // Has to precede the INCR property: the requestor's deletion of that property asks for
            // the first piece, and it would go unnoticed if nobody were watching yet.
            XSelectInput(d, r.requestor, PropertyChangeMask);
            long size = (long)data.size();
            // The INCR property carries the size as one 32-bit item, which Xlib takes from a long
            // whatever the width of a long.
            XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            (const unsigned char *)&size, 1);
            XSendEvent(d, r.requestor, False, 0, &reply);
            XFlush(d);
            size_t sent = 0;
            bool last = false;
            while (!last) {
                XEvent p;
                XNextEvent(d, &p);
                // Each deletion by the requestor is the signal for one piece. The PropertyNotify
                // events caused by this owner's own writes have the state PropertyNewValue and are
                // skipped here.
                if (p.type != PropertyNotify || p.xproperty.atom != r.property ||
                    p.xproperty.state != PropertyDelete)
                    continue;
                size_t n = data.size() - sent < 65536 ? data.size() - sent : 65536;
                if (serving == Serving::Endless) {
                    // Starting from the beginning each time keeps n above 0, so the empty piece
                    // that would end the transfer is never sent.
                    sent = 0;
                    n = data.size() < 65536 ? data.size() : 65536;
                }
                // An empty piece marks the end and must itself be written. The text of 1048572
                // bytes goes out as 15 pieces of 65536, one of 65532 and one of 0.
                last = n == 0;
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                (const unsigned char *)data.data() + sent, (int)n);
                XFlush(d);
                sent += n;
            }
            XSelectInput(d, r.requestor, 0);
            XFlush(d);
            continue;
        }
        XSendEvent(d, r.requestor, False, 0, &reply);
        XFlush(d);
    }
}

TEST_F(TextFieldTest, PastingAMegabyteOfMixedText)
{
    // one unit: text, a control character, a tab, UTF-8, a byte that is not UTF-8
    const std::string unit("abc\x01\td\xC3\xA9\xFF", 9);
    const std::string cleanUnit = "abc d\xC3\xA9\xEF\xBF\xBD"; // 7 characters
    std::string data, expected;
    // Only whole units are added, so expected can be built alongside: 116508 units make 1048572
    // bytes, just under a megabyte, and 815556 characters once cleaned.
    while (data.size() + unit.size() <= (1u << 20)) {
        data += unit;
        expected += cleanUnit;
    }
    const unsigned chars = (unsigned)(data.size() / unit.size()) * 7;

    struct {
        const char *name;
        const char *selection;
        bool incremental;
        bool byKey;
    } const cases[] = {
        {"PRIMARY in one piece, middle button", "PRIMARY", false, false},
        {"PRIMARY in INCR pieces, middle button", "PRIMARY", true, false},
        {"CLIPBOARD in one piece, Control+V", "CLIPBOARD", false, true},
    };
    show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KVSetTextFieldText(field, "<>");
        struct Owner {
            pid_t pid;
            // Runs on each way out of the loop body, a failed ASSERT included, and reaps the child
            // so that no zombie remains.
            ~Owner()
            {
                if (pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
        } owner{serveSelection(server.display(), c.selection, data,
                               c.incremental ? Serving::Pieces : Serving::OnePiece)};
        ASSERT_GT(owner.pid, 0);
        ASSERT_TRUE(waitUntil(
            [&] { return XGetSelectionOwner(dpy, testkit::atom(dpy, c.selection)) != None; }));
        Observed changes;
        changes.observe(KVTextDidChangeNotification, field);
        int between = field->offsetWidth + widthOf(0, 1); // between "<" and ">"
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));  // no double click
        if (c.byKey) {
            // Here the click gives the focus and sets the cursor, and the key then pastes. In the
            // other branch the middle button alone does both the placing and the pasting.
            click(field, between, 10);
            press({XK_v, ControlMask});
        } else {
            click(field, between, 10, 2);
        }
        ASSERT_TRUE(waitUntil([&] { return field->textLen > 2; }, 10000));
        EXPECT_EQ(field->textLen, chars + 2);
        std::string got = text();
        EXPECT_EQ(got.size(), expected.size() + 2);
        // Compared as a plain truth value, so that a mismatch does not print two texts of a
        // megabyte each.
        EXPECT_TRUE(got == "<" + expected + ">") << "the text differs";
        // The paste has to count as one change even when it arrives in many pieces.
        EXPECT_EQ(changes.clientData.size(), 1u);
        EXPECT_EQ(field->cursorPosition, chars + 1); // just after the pasted text
        // still a working field: the cursor shows, editing goes on
        EXPECT_LE(widthOf(field->firstVisible, field->cursorPosition), field->usableWidth);
        // Removes the last pasted character, leaving chars - 1 of them and the two markers, hence
        // chars + 1.
        press({XK_BackSpace});
        EXPECT_EQ(field->textLen, chars + 1);
        press({XK_End});
        EXPECT_EQ(field->cursorPosition, chars + 1);
        press({XK_Home});
        EXPECT_EQ(field->firstVisible, 0u);
    }
}

TEST_F(TextFieldTest, PastingFromOwnersThatMisbehave)
{
    const std::string block(65536, 'x');
    struct {
        const char *name;
        bool owner;
        Serving serving;
        unsigned added; // characters the paste adds
    } const cases[] = {
        {"no owner", false, Serving::OnePiece, 0},
        {"an owner that never answers: the paste gives up", true, Serving::Silent, 0},
        {"an owner whose pieces never end: 16 MiB are kept", true, Serving::Endless, 16u << 20},
    };
    show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KVSetTextFieldText(field, "abc");
        // Clears what an earlier case or selection left, so that the wait below sees the new child
        // as the owner and no one else.
        XSetSelectionOwner(dpy, XA_PRIMARY, None, CurrentTime);
        struct Owner {
            pid_t pid;
            ~Owner()
            {
                if (pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
        } owner{c.owner ? serveSelection(server.display(), "PRIMARY", block, c.serving) : 0};
        if (c.owner) {
            ASSERT_TRUE(waitUntil([&] { return XGetSelectionOwner(dpy, XA_PRIMARY) != None; }));
        }
        Observed changes;
        changes.observe(KVTextDidChangeNotification, field);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
        // A steady clock, so that an adjustment of the system time cannot distort the limit.
        auto start = std::chrono::steady_clock::now();
        click(field, 3, 10, 2);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 8.0); // bounded: each wait for the owner is
        // For the endless owner this is 3 + 16777216, the worth of 256 pieces. What was received
        // before the cut is kept, not thrown away.
        EXPECT_EQ(field->textLen, 3 + c.added);
        EXPECT_EQ(changes.clientData.size(), c.added ? 1u : 0u);
        press({XK_End}); // still a working field
        EXPECT_EQ(field->cursorPosition, 3 + c.added);
    }
}

// Another program's side of a PRIMARY request: its own connection and
// window, the answer read back as the target's type and bytes.
struct Requestor {
    Display *d;
    Window w;
    bool answered = false;
    Atom type = None;
    std::string data;

    // Takes over the connection: the destructor closes it, so the caller must not. The small
    // window is never mapped and serves only to receive the answer.
    explicit Requestor(Display *display) : d(display)
    {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XFlush(d);
    }
    ~Requestor()
    {
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }

    void ask(const char *target)
    {
        // Forgets the previous answer first, so that a refusal cannot be mistaken for the data of
        // an earlier target.
        answered = false;
        type = None;
        data.clear();
        XConvertSelection(d, XA_PRIMARY, XInternAtom(d, target, False),
                          XInternAtom(d, "ANSWER", False), w, CurrentTime);
        XFlush(d);
    }

    // Looks for the answer; true once it came (refused or not).
    bool poll()
    {
        XEvent e;
        // Must not block: the owner asked is the field in this same process, and it can only
        // answer when its events are handled between two polls.
        if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e))
            return false;
        answered = true;
        // Refused: type stays None, which is what the tests look for.
        if (e.xselection.property == None)
            return true;
        int format;
        unsigned long items, after;
        unsigned char *bytes = nullptr;
        // The length is in units of 4 bytes, so up to 4 MiB are read, and True deletes the
        // property once it has been read completely.
        if (XGetWindowProperty(d, w, e.xselection.property, 0, 1 << 20, True, AnyPropertyType,
                               &type, &format, &items, &after, &bytes) == Success &&
            bytes) {
            // Xlib returns items of format 32 as an array of long, 8 bytes each on most 64-bit
            // systems. The size has to follow that, or a list of atoms would be cut short.
            size_t n = format == 8 ? items : format == 16 ? items * 2 : items * sizeof(long);
            data.assign((const char *)bytes, n);
            XFree(bytes);
        }
        return true;
    }
};

TEST_F(TextFieldTest, ASelectionIsThePrimarySelectionOfOtherPrograms)
{
    show();
    const char *initial = "caf\xC3\xA9 \xE2\x82\xAC"
                          "5 ok"; // "café €5 ok"
    KVSetTextFieldText(field, initial);
    int m = field->offsetWidth;
    auto xOf = [&](unsigned index) { return m + widthOf(0, index); };
    Window fieldWindow = KVWidgetXID(field);

    struct Ask {
        const char *target;
        const char *type; // null: refused
        std::string data;
    };
    enum How { Drag, ShiftKeys, Call };
    struct {
        const char *name;
        How how;
        bool secure;
        std::vector<Ask> asks;
    } const cases[] = {
        {"a drag over \"caf\xC3\xA9 \xE2\x82\xAC\"",
         Drag,
         false,
         {{"UTF8_STRING", "UTF8_STRING", "caf\xC3\xA9 \xE2\x82\xAC"},
          {"STRING", "STRING", "caf\xE9 ?"}, // Latin-1; the euro has no place there
          {"TEXT", nullptr, ""}}},
        {"Shift+Right over \"caf\xC3\xA9\"",
         ShiftKeys,
         false,
         {{"UTF8_STRING", "UTF8_STRING", "caf\xC3\xA9"}}},
        {"a selection made by the program", Call, false, {{"STRING", "STRING", "caf\xE9"}}},
        {"a secure field gives nothing away", Drag, true, {{"UTF8_STRING", nullptr, ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // no owner to begin with, no double click
        XSetSelectionOwner(dpy, XA_PRIMARY, None, CurrentTime);
        settle();
        KVSetTextFieldSecure(field, c.secure);
        KVSetTextFieldCursorPosition(field, 0);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
        switch (c.how) {
        case Drag:
            moveTo(field, xOf(0) + 1, 10);
            button(1, true);
            // Character 6 is the digit 5, so the drag covers "caf\xC3\xA9 \xE2\x82\xAC": six
            // characters in nine bytes.
            moveTo(field, xOf(6), 10);
            button(1, false);
            break;
        case ShiftKeys:
            click(field, xOf(0) + 1, 10);
            // Four presses for four characters, although é takes two bytes.
            pressAll({{XK_Right, ShiftMask},
                      {XK_Right, ShiftMask},
                      {XK_Right, ShiftMask},
                      {XK_Right, ShiftMask}});
            break;
        case Call:
            KVSelectTextFieldRange(field, {0, 4});
            settle();
            break;
        }
        if (c.secure) {
            // With no owner at all, the X server itself answers the request below with a refusal.
            EXPECT_EQ(XGetSelectionOwner(dpy, XA_PRIMARY), (Window)None);
        } else {
            EXPECT_EQ(XGetSelectionOwner(dpy, XA_PRIMARY), fieldWindow);
        }

        Requestor other(server.open());
        for (const Ask &a : c.asks) {
            SCOPED_TRACE(a.target);
            other.ask(a.target);
            ASSERT_TRUE(waitUntil([&] { return other.poll(); }));
            if (!a.type) {
                EXPECT_EQ(other.type, (Atom)None);
                continue;
            }
            // Atoms are the same for every client of a server, so one interned on this connection
            // can be compared with a type set by the field.
            EXPECT_EQ(other.type, XInternAtom(other.d, a.type, False));
            EXPECT_EQ(other.data, a.data);
        }
        if (!c.secure) {
            // the list of targets names the three it serves
            other.ask("TARGETS");
            ASSERT_TRUE(waitUntil([&] { return other.poll(); }));
            // Has to be fatal, because the bytes are read as an array of Atom just below.
            ASSERT_EQ(other.type, XA_ATOM);
            std::vector<Atom> got((const Atom *)other.data.data(),
                                  (const Atom *)(other.data.data() + other.data.size()));
            for (const char *name : {"TARGETS", "UTF8_STRING", "STRING"})
                EXPECT_NE(std::find(got.begin(), got.end(), XInternAtom(other.d, name, False)),
                          got.end())
                    << name;
        }
    }
    // The last case left the field secure, and a secure field would not take PRIMARY in what
    // follows.
    KVSetTextFieldSecure(field, false);

    // another program taking PRIMARY ends the field's selection
    KVSelectTextFieldRange(field, {0, 4});
    settle();
    ASSERT_EQ(XGetSelectionOwner(dpy, XA_PRIMARY), fieldWindow);
    {
        Requestor other(server.open());
        XSetSelectionOwner(other.d, XA_PRIMARY, other.w, CurrentTime);
        XSync(other.d, False);
        // The loss reaches the field as an event, so the cleared selection has to be waited for.
        EXPECT_TRUE(waitUntil([&] { return KVGetTextFieldSelectedRange(field).count == 0; }));
        EXPECT_FALSE(field->flags.ownsPrimary);
        EXPECT_EQ(pixel(field, xOf(1), m + 1), White); // no longer painted as selected
    }

    // the middle button pastes the field's own selection without waiting on itself
    KVSetTextFieldText(field, "ab");
    KVSelectTextFieldRange(field, {0, 2});
    settle();
    ASSERT_EQ(XGetSelectionOwner(dpy, XA_PRIMARY), fieldWindow);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    auto start = std::chrono::steady_clock::now();
    // Far right of the text, so the paste goes in at 2, after "ab". The selected text must still
    // be available although the same click places the cursor.
    click(field, 190, 10, 2);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(text(), "abab");
    // A field that sent itself a request and waited would block the very process that has to
    // answer, and would only go on after a time-out.
    EXPECT_LT(seconds, 0.9); // no time-out spent waiting for an answer
}

} // namespace
