// The alert and input panels: their layout, and runs answered with real
// keys and clicks through XTEST from inside the panel's own loop (a
// script of steps on a timer), while input to another toolkit window is
// dropped until the panel is gone.
#include "testkit/screenshot.h"
#include "testkit/widgetinput.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The handler's data is the caller's int counter, which must outlive the registration.
void countExpose(XEvent *, void *data)
{
    ++*static_cast<int *>(data);
}

// Fixture for driving a panel from inside its own loop. The helpers find the panel through
// screen->modalView, which runModal sets, so they work during KVRunAlertPanel or KVRunInputPanel
// but not on a panel that was merely created.
class PanelTest : public testkit::InputTest {
  protected:
    // Steps run one after the other from a timer inside whatever loop runs;
    // a step that returns false is tried again 20 ms later. A step handles
    // the events its input causes itself, so each ends with a message that
    // wakes the loop to look at what changed. When a step
    // never succeeds the script fails and answers the panel with a
    // synthetic Return, so that the run always ends.
    struct Script {
        PanelTest *test;
        std::vector<std::function<bool()>> steps;
        // Index of the step to run next; it moves on when that step returns true.
        size_t at = 0;
        // Failed tries of the current step, set back to 0 when it succeeds, so a slow step does
        // not use up the patience meant for the next.
        int tries = 0;
        bool failed = false;
        // Set when the steps have run out or the script has given up; in both cases no further
        // timer is armed.
        bool finished = false;

        // Runs one step per call and arms the timer again for the next. After the last step one
        // more tick comes, finds at equal to the number of steps and stops, unless the panel has
        // ended by then and the destructor has removed the timer.
        static void tick(void *data)
        {
            Script *s = static_cast<Script *>(data);
            if (s->at >= s->steps.size()) {
                s->finished = true;
                return;
            }
            bool done = s->steps[s->at]();
            // Sent after a failed step too. A step may have handled the very event that set done,
            // and runModal would then stay waiting in KVNextEvent without looking at done again.
            s->test->sendClientMessage(s->test->wake, 0);
            if (done) {
                s->at++;
                // The step gives up on its 251st failure in a row, which at 20 ms apart is a
                // little over five seconds.
                s->tries = 0;
            } else if (++s->tries > 250) {
                s->failed = true;
                s->test->answerSynthetically();
                s->finished = true;
                return;
            }
            KVAddTimerHandler(20, tick, s);
        }
        void start() { KVAddTimerHandler(20, tick, this); }
        // The pending timer holds a bare pointer to this object, which lives on the test's stack.
        // Without the removal a later tick would use it after the test case has moved on.
        ~Script() { KVDeleteTimerWithClientData(this); } // steps left when the panel ended
    };

    // Sends a Return straight to the panel's window, so it needs neither the keyboard focus nor
    // XTEST, either of which may be what made the script fail. Does nothing when no panel is
    // running.
    void answerSynthetically()
    {
        if (!screen->modalView || !screen->modalView->window)
            return;
        // Zeroed so that the fields not set below, such as the modifier state, hold nothing stray.
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.display = dpy;
        key.xkey.window = screen->modalView->window;
        key.xkey.keycode = XKeysymToKeycode(dpy, XK_Return);
        key.xkey.same_screen = True;
        XSendEvent(dpy, key.xkey.window, False, KeyPressMask, &key);
        XFlush(dpy);
    }

    // The panel running now, once its window shows; it gets the keyboard.
    bool panelShown()
    {
        if (!screen->modalLoop || !screen->modalView || !screen->modalView->window)
            return false;
        // The window can exist before it is mapped, and the X server answers XSetInputFocus on a
        // window that is not viewable with a BadMatch error. Returning false makes the script try
        // again later.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, screen->modalView->window, &attributes) ||
            attributes.map_state != IsViewable)
            return false;
        XSetInputFocus(dpy, screen->modalView->window, RevertToPointerRoot, CurrentTime);
        // Makes sure the server has taken the focus change before the next step sends keys, which
        // go to whichever window has the focus.
        XSync(dpy, False);
        return true;
    }

    // Call this while a panel runs: modalView is used without a null check.
    KVWindow *panelWindow() { return (KVWindow *)screen->modalView->self; }

    // A child of the running panel: a button with a caption, or the text field.
    KVWidget *panelChild(int widgetClass, const char *caption = nullptr)
    {
        // Looks at the direct children of the panel's window. The caption is compared for buttons
        // alone; without a caption, or for another class, the first widget of that class is
        // returned, and null when there is none.
        for (KVView *v = screen->modalView->childrenList; v; v = v->nextSister) {
            if (!v->self || W_CLASS(v->self) != widgetClass)
                continue;
            if (widgetClass != KVC_Button || !caption)
                return v->self;
            KVButton *b = (KVButton *)v->self;
            if (b->caption && std::string(b->caption) == caption)
                return b;
        }
        return nullptr;
    }

    // Clicks the middle of a button of the running panel.
    bool clickPanelButton(const char *caption)
    {
        KVWidget *button = panelChild(KVC_Button, caption);
        if (!button)
            return false;
        // The 12 is half of the 24 pixels that both panels give their buttons.
        click(button, (int)KVWidgetWidth(button) / 2, 12);
        return true;
    }
};

// One alert panel and the one input that answers it. When button is set it is clicked and key is
// ignored, so the click cases carry NoSymbol.
struct AnswerCase {
    const char *name;
    // Captions as passed to KVRunAlertPanel; null leaves that button out.
    const char *defaultText, *alternateText, *otherText;
    KeySym key;         // pressed to answer, or
    const char *button; // clicked to answer
    int result;
};

TEST_F(PanelTest, AlertPanelsAnswered)
{
    const AnswerCase cases[] = {
        {"Return", "OK", "Cancel", "Other", XK_Return, nullptr, KVAPRDefault},
        {"keypad Enter", "OK", nullptr, nullptr, XK_KP_Enter, nullptr, KVAPRDefault},
        {"Escape takes the alternate", "OK", "Cancel", "Other", XK_Escape, nullptr, KVAPRAlternate},
        {"Escape without an alternate takes the other", "OK", nullptr, "Other", XK_Escape, nullptr,
         KVAPROther},
        {"a click on the default", "OK", "Cancel", "Other", NoSymbol, "OK", KVAPRDefault},
        {"a click on the alternate", "OK", "Cancel", "Other", NoSymbol, "Cancel", KVAPRAlternate},
        {"a click on the other", "OK", "Cancel", "Other", NoSymbol, "Other", KVAPROther},
        {"no buttons given: an OK answers", nullptr, nullptr, nullptr, NoSymbol, "OK",
         KVAPRDefault},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 1));
        Script script{this, {}};
        script.steps = {
            [&] { return panelShown(); },
            [&] {
                // The click can fail while the button is not found, and is then retried; a key
                // press is sent once and counts as done.
                if (c.button)
                    return clickPanelButton(c.button);
                press({c.key});
                return true;
            },
        };
        script.start();
        // Blocks until the panel is answered. The steps run from the timer inside this call, so
        // the checks below see the state after the panel is gone.
        int result = KVRunAlertPanel(screen, "Question", "Shall it be done?", c.defaultText,
                                     c.alternateText, c.otherText);
        EXPECT_FALSE(script.failed);
        EXPECT_EQ(result, c.result);
        // Nothing was modal before the run, so runModal must have put back false and null.
        EXPECT_FALSE(screen->modalLoop);
        EXPECT_EQ(screen->modalView, nullptr);
    }
}

// These panels are created but never mapped or run, so positions and sizes are read straight from
// the widgets with no script.
TEST_F(PanelTest, AlertPanelLayout)
{
    KVFont *font = KVScreenNormalFont(screen);
    int arrow = (int)screen->buttonArrow->width;
    struct {
        const char *name;
        const char *d, *a, *o;
        // Places counted from the right edge, 0 being the rightmost. The expected x is 360 - cw -
        // place * (cw + 40): with cw = 58, places 0, 1 and 2 give 302, 204 and 106.
        int dx, ax, ox; // -1: no such button
    } const cases[] = {
        {"only a default", "OK", nullptr, nullptr, 0, -1, -1},
        {"all three", "OK", "Cancel", "Other", 0, 1, 2},
        {"no default: the alternate takes its place", nullptr, "Cancel", "Other", -1, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Works out the common caption width apart from the panel's own code. The arrow is added
        // for the default only, so without a default cw is simply the wider of the other two
        // captions.
        int cw = 0;
        if (c.d)
            cw = KVWidthOfString(font, c.d, (int)strlen(c.d)) + arrow;
        for (const char *t : {c.a, c.o})
            if (t)
                cw = std::max(cw, KVWidthOfString(font, t, (int)strlen(t)));
        KVAlertPanel *panel = KVCreateAlertPanel(screen, "Title", "Message", c.d, c.a, c.o);
        ASSERT_NE(panel, nullptr);
        struct {
            KVButton *button;
            int slot;
        } const buttons[] = {{panel->defBtn, c.dx}, {panel->altBtn, c.ax}, {panel->othBtn, c.ox}};
        for (const auto &b : buttons) {
            if (b.slot < 0) {
                EXPECT_EQ(b.button, nullptr);
                continue;
            }
            ASSERT_NE(b.button, nullptr);
            EXPECT_EQ(W_VIEW(b.button)->pos.x, 360 - cw - b.slot * (cw + 40));
            EXPECT_EQ(W_VIEW(b.button)->pos.y, 144);
            EXPECT_EQ(KVWidgetWidth(b.button), (unsigned)(cw + 30));
            EXPECT_EQ(KVWidgetHeight(b.button), 24u);
            EXPECT_EQ(b.button->flags.behaviour, 0x0Fu);
        }
        if (panel->defBtn) {
            // Compared by pointer: the button must show the screen's own arrow images, not images
            // that merely look alike.
            EXPECT_EQ(panel->defBtn->image, screen->buttonArrow);
            EXPECT_EQ(panel->defBtn->altImage, screen->pushedButtonArrow);
            EXPECT_EQ(panel->defBtn->flags.imagePosition, (unsigned)KVIPImageRight);
        }
        EXPECT_EQ(KVWidgetWidth(panel->win), 400u);
        EXPECT_EQ(KVWidgetHeight(panel->win), 180u);
        EXPECT_STREQ(panel->win->wname, "alertPanel");
        EXPECT_EQ(panel->win->flags.style, (unsigned)KVTitledWindowMask);
        EXPECT_EQ(W_VIEW(panel->mLbl)->pos.x, 10);
        EXPECT_EQ(W_VIEW(panel->mLbl)->pos.y, 83);
        EXPECT_EQ(KVWidgetHeight(panel->mLbl), 4 * KVFontHeight(font));
        EXPECT_EQ(W_VIEW(panel->line)->pos.y, 80);
        EXPECT_EQ(KVWidgetWidth(panel->line), 400u);
        EXPECT_EQ(W_VIEW(panel->tLbl)->pos.x, 80);
        EXPECT_EQ(panel->iLbl, nullptr); // no application icon
        KVDestroyAlertPanel(panel);
    }

    // with an application icon: an image-only label of its size, centred
    // in the corner left of the title
    KVPixmap *icon = KVGetSystemPixmap(screen, KVSIReturnArrow); // 18 x 10
    // This part comes after the loop because the icon stays set on the screen, and the cases above
    // expect a panel without an icon label.
    KVSetApplicationIconImage(screen, icon);
    KVAlertPanel *panel = KVCreateAlertPanel(screen, "Title", "Message", "OK", nullptr, nullptr);
    ASSERT_NE(panel->iLbl, nullptr);
    EXPECT_EQ(W_VIEW(panel->iLbl)->pos.x, (64 - 18) / 2 + 8);
    EXPECT_EQ(W_VIEW(panel->iLbl)->pos.y, (75 - 10) / 2);
    EXPECT_EQ(KVWidgetWidth(panel->iLbl), 18u);
    EXPECT_EQ(KVWidgetHeight(panel->iLbl), 10u);
    EXPECT_EQ(panel->iLbl->image, icon);
    EXPECT_EQ(panel->iLbl->flags.imagePosition, (unsigned)KVIPImageOnly);
    KVDestroyAlertPanel(panel);
    // Gives back the reference taken by KVGetSystemPixmap, once the panel that showed the icon is
    // gone.
    KVReleasePixmap(icon);
}

TEST_F(PanelTest, InputPanelsAnswered)
{
    struct InputCase {
        const char *name;
        std::vector<testkit::Key> keys;
        const char *button; // clicked after the keys, or null
        // The text the run must return; null where the panel is cancelled.
        const char *expected;
    } const cases[] = {
        {"Return keeps the text", {{XK_Return}}, nullptr, "initial"},
        {"typing, then Return", {{XK_End}, {XK_exclam}, {XK_Return}}, nullptr, "initial!"},
        {"typing at once goes after the text", {{XK_exclam}, {XK_Return}}, nullptr, "initial!"},
        {"Home, then typing goes before it", {{XK_Home}, {XK_x}, {XK_Return}}, nullptr, "xinitial"},
        {"Escape gives nothing", {{XK_End}, {XK_x}, {XK_Escape}}, nullptr, nullptr},
        // the cursor starts at the end: BackSpace takes the last letter, Delete nothing
        {"a click on OK", {{XK_BackSpace}, {XK_Delete}}, "OK", "initia"},
        {"a click on Cancel", {}, "Cancel", nullptr},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 1));
        Script script{this, {}};
        std::string shown;
        script.steps = {
            [&] { return panelShown(); },
            [&] {
                KVTextField *field = (KVTextField *)panelChild(KVC_TextField);
                // Reads the field before a key is pressed, which proves that the default text was
                // there from the start. The copy is freed here, and shown is compared after the
                // run.
                if (field) {
                    char *t = KVGetTextFieldText(field);
                    shown = t;
                    free(t);
                }
                pressAll(c.keys);
                return true;
            },
            [&] { return !c.button || clickPanelButton(c.button); },
        };
        script.start();
        char *text = KVRunInputPanel(screen, "Rename", "The new name:", "initial", "OK", "Cancel");
        EXPECT_FALSE(script.failed);
        EXPECT_EQ(shown, "initial");
        if (c.expected) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.expected);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // The text belongs to the caller. After a cancelled run this is free(nullptr), which does
        // nothing.
        free(text);
    }
}

TEST_F(PanelTest, InputPanelLayout)
{
    KVInputPanel *panel = KVCreateInputPanel(screen, "Title", "Message", "text", "OK", "Cancel");
    ASSERT_NE(panel, nullptr);
    KVFont *font = KVScreenNormalFont(screen);
    // Same rule as in the alert panel: the wider caption sets the width of both buttons, with the
    // arrow counted for OK.
    int cw = std::max(KVWidthOfString(font, "OK", 2) + (int)screen->buttonArrow->width,
                      KVWidthOfString(font, "Cancel", 6));
    EXPECT_EQ(KVWidgetWidth(panel->win), 320u);
    EXPECT_EQ(KVWidgetHeight(panel->win), 160u);
    EXPECT_STREQ(panel->win->wname, "inputPanel");
    EXPECT_EQ(W_VIEW(panel->text)->pos.x, 20);
    EXPECT_EQ(W_VIEW(panel->text)->pos.y, 85);
    EXPECT_EQ(KVWidgetWidth(panel->text), 280u);
    EXPECT_EQ(W_VIEW(panel->defBtn)->pos.x, 270 - cw);
    EXPECT_EQ(W_VIEW(panel->altBtn)->pos.x, 270 - cw - (cw + 40));
    EXPECT_EQ(W_VIEW(panel->defBtn)->pos.y, 124);
    EXPECT_EQ(panel->defBtn->flags.behaviour, 0x0Eu);
    EXPECT_EQ(panel->altBtn->flags.behaviour, 0x0Fu);
    EXPECT_EQ(W_VIEW(panel->tLbl)->pos.x, 20);
    EXPECT_EQ(W_VIEW(panel->tLbl)->pos.y, 16);
    EXPECT_EQ(W_VIEW(panel->mLbl)->pos.y, 50);
    // the field has the focus of its window, the cursor after the text
    EXPECT_EQ(W_FocusedViewOfToplevel(W_VIEW(panel->win)), W_VIEW(panel->text));
    // "text" has four characters, so 4 is the place after the last. With nothing selected, the
    // first key typed adds to the text and does not replace it.
    EXPECT_EQ(KVGetTextFieldCursorPosition(panel->text), 4);
    EXPECT_EQ(KVGetTextFieldSelectedRange(panel->text).count, 0);
    KVDestroyInputPanel(panel);

    // a text wider than the field starts scrolled so that its end shows
    std::string longText(200, 'w');
    panel = KVCreateInputPanel(screen, "Title", "Message", longText.c_str(), "OK", "Cancel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(KVGetTextFieldCursorPosition(panel->text), 200);
    EXPECT_GT(panel->text->firstVisible, 0u);
    KVDestroyInputPanel(panel);
}

TEST_F(PanelTest, WhileAPanelRunsOtherWindowsGetNoInput)
{
    // another toolkit window with a button and a text field
    KVButton *button = KVCreateButton(window, KVBTMomentaryPush);
    KVMoveWidget(button, 10, 10);
    KVSetButtonText(button, "Press");
    // Static because a lambda without captures, as the action needs, can reach it. It is set to 0
    // separately since a static keeps its value if the test is run again in one process.
    static int pressed;
    pressed = 0;
    KVSetButtonAction(
        button, [](void *, void *) { pressed++; }, nullptr);
    KVTextField *field = KVCreateTextField(window);
    KVMoveWidget(field, 10, 50);
    show();
    // With the focus in this field, the letters typed later would end up in it if the panel did
    // not hold them back.
    KVSetFocusToWidget(field);
    click(button, 20, 12);
    ASSERT_EQ(pressed, 1); // it works before the panel
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));

    // The same script runs against both panels, since both depend on runModal for the blocking.
    for (int kind = 0; kind < 2; kind++) {
        SCOPED_TRACE(kind == 0 ? "alert panel" : "input panel");
        pressed = 0;
        int exposes = 0;
        Script script{this, {}};
        script.steps = {
            [&] {
                if (!panelShown())
                    return false;
                KVMoveWidget(panelWindow(), 500, 300); // out of the other window's way
                return true;
            },
            [&] {
                click(button, 20, 12);
                // The X focus is moved to the other window on purpose, so the server really
                // delivers the letters there. An empty field afterwards then shows that the
                // toolkit dropped them, not that they went elsewhere.
                XSetInputFocus(dpy, KVWidgetXID(window), RevertToPointerRoot, CurrentTime);
                type("abc");
                // an Expose still reaches the other window
                KVCreateEventHandler(W_VIEW(field), ExposureMask, countExpose, &exposes);
                // A width and height of 0 clear the whole window, and the final True asks the
                // server for an Expose event.
                XClearArea(dpy, KVWidgetXID(field), 0, 0, 0, 0, True);
                settle();
                testkit::saveScreenshot(dpy, DefaultRootWindow(dpy),
                                        kind == 0 ? "alert-panel-modal" : "input-panel-modal");
                return true;
            },
            [&] {
                // Checked while the panel is still up. The exposure count shows that the other
                // window was shut off from input but not from repainting.
                EXPECT_EQ(pressed, 0);
                EXPECT_EQ(field->textLen, 0u);
                EXPECT_GE(exposes, 1);
                // Besides checking that the panel survived, this takes the keyboard focus back
                // from the other window, without which the Return of the next step would be
                // dropped and the run would not end.
                return panelShown();
            },
            [&] {
                press({XK_Return});
                return true;
            },
        };
        script.start();
        if (kind == 0) {
            EXPECT_EQ(KVRunAlertPanel(screen, "Modal", "Nothing else", "OK", nullptr, nullptr),
                      KVAPRDefault);
        } else {
            char *text = KVRunInputPanel(screen, "Modal", "Nothing else", "x", "OK", "Cancel");
            // An unchanged "x" also shows that the letters typed at the other window did not land
            // in the panel's field.
            EXPECT_STREQ(text, "x");
            free(text);
        }
        EXPECT_FALSE(script.failed);
        // The handler's data points at exposes, which ends with this pass of the loop, so the
        // handler has to be removed here. The arguments repeat those it was registered with.
        KVDeleteEventHandler(W_VIEW(field), ExposureMask, countExpose, &exposes);

        // with the panel gone the window takes input again
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
        click(button, 20, 12);
        // The count was still 0 when the panel closed, so exactly 1 means this click arrived and
        // no dropped click was delivered late.
        EXPECT_EQ(pressed, 1);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    }
}

} // namespace
