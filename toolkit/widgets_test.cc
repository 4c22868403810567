// Generic widget operations: class procedure tables and registered
// classes, mapping of subwidgets before and after realization, redisplay,
// and background colours.
#include "testkit/toolkit.h"

#include <vector>

using testkit::ToolkitTest;

namespace {

// The toolkit handles this as an untyped KVWidget, and the class procedures cast it back. calls is
// borrowed, and deleting the widget leaves it alone, so a test's local vector may go out of scope
// before TearDown destroys the window.
struct TestWidget {
    int32_t widgetClass;
    KVView *view;
    std::vector<std::string> *calls;
};

// Sizes the view with W_ResizeView rather than KVResizeWidget, so a registered resize procedure
// does not run and the log starts empty.
TestWidget *makeWidget(KVView *parent, int classId, std::vector<std::string> *calls)
{
    TestWidget *w = new TestWidget{classId, W_CreateView(parent), calls};
    w->view->self = w;
    W_ResizeView(w->view, 20, 10);
    KVCreateEventHandler(
        w->view, StructureNotifyMask,
        [](XEvent *event, void *data) {
            // The widget lives until its view's DestroyNotify, so a test must not delete it
            // itself.
            if (event->type == DestroyNotify)
                delete static_cast<TestWidget *>(data);
        },
        w);
    return w;
}

class WidgetTest : public ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so this one has
        // to stop by itself before it uses screen.
        if (HasFatalFailure())
            return;
        window = KVCreateWindow(screen, "widgetTest");
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when the test has already destroyed the window.
        if (window)
            KVDestroyWidget(window);
        ToolkitTest::TearDown();
    }
    KVWindow *window = nullptr;
};

TEST_F(WidgetTest, RegisteredClassesGetTheirProcedures)
{
    // The table holds plain function pointers, so the lambdas can capture nothing and reach the
    // log through the widget.
    static KVViewProcedureTable procedures = {
        [](KVWidget *w, KVColor *) {
            static_cast<TestWidget *>(w)->calls->push_back("background");
        },
        [](KVWidget *w, unsigned width, unsigned) {
            static_cast<TestWidget *>(w)->calls->push_back("resize " + std::to_string(width));
        },
        nullptr, // move: the view's own
    };
    static KVViewProcedureTable none = {nullptr, nullptr, nullptr};
    int first = KVRegisterViewClass(&procedures);
    int second = KVRegisterViewClass(&none);
    // Registered classes are numbered from 128 upwards, one after the other.
    EXPECT_GE(first, 128);
    EXPECT_EQ(second, first + 1);

    std::vector<std::string> calls;
    TestWidget *custom = makeWidget(W_VIEW(window), first, &calls);
    TestWidget *plain = makeWidget(W_VIEW(window), second, &calls);
    KVResizeWidget(custom, 33, 5);
    KVSetWidgetBackgroundColor(custom, screen->white);
    KVMoveWidget(custom, 4, 5);
    std::vector<std::string> expected = {"resize 33", "background"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(KVWidgetWidth(custom), 20u); // the procedure did not resize
    // The null move entry leaves the move to the view, so it takes effect without a log entry.
    EXPECT_EQ(custom->view->pos.x, 4);

    // With no procedures at all, the resize and the colour reach the view directly, and the log
    // stays at its two entries.
    KVResizeWidget(plain, 33, 5);
    KVSetWidgetBackgroundColor(plain, screen->white);
    EXPECT_EQ(KVWidgetWidth(plain), 33u);
    EXPECT_EQ(plain->view->attribs.background_pixel, KVColorPixel(screen->white));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(WidgetTest, SubwidgetsMappedBeforeRealizationAppearWithIt)
{
    std::vector<std::string> calls;
    TestWidget *a = makeWidget(W_VIEW(window), KVC_UserWidget + 100, &calls);
    // Nested in a, so the checks on b reach past the window's direct children.
    TestWidget *b = makeWidget(a->view, KVC_UserWidget + 100, &calls);
    KVMapSubwidgets(window);
    EXPECT_TRUE(a->view->flags.mapWhenRealized);
    EXPECT_TRUE(b->view->flags.mapWhenRealized);
    KVRealizeWidget(window);
    KVMapWidget(window);
    XSync(dpy, False);
    for (TestWidget *w : {a, b}) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(dpy, KVWidgetXID(w), &attributes));
        // X reports IsViewable only when every ancestor is mapped too.
        EXPECT_EQ(attributes.map_state, IsViewable);
        EXPECT_TRUE(KVWidgetIsMapped(w));
    }
    KVUnmapSubwidgets(window);
    XSync(dpy, False);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, KVWidgetXID(a), &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_FALSE(KVWidgetIsMapped(a));
}

TEST_F(WidgetTest, RedisplaySendsAnExposeOnlyWhenMapped)
{
    std::vector<std::string> calls;
    TestWidget *w = makeWidget(W_VIEW(window), KVC_UserWidget + 100, &calls);
    static int exposes;
    exposes = 0;
    KVCreateEventHandler(
        w->view, ExposureMask,
        [](XEvent *event, void *) {
            // send_event is set on events made with XSendEvent, so the server's own Exposes after
            // mapping add 0. The last event of a sent series adds 1.
            exposes += event->xexpose.count == 0 && event->xexpose.send_event;
        },
        nullptr);
    KVRealizeWidget(window);
    // Realized but not yet mapped, so nothing may be sent.
    KVRedisplayWidget(w);
    EXPECT_EQ(exposes, 0);
    KVMapWidget(w);
    KVRedisplayWidget(w);
    EXPECT_EQ(exposes, 1);
    KVSetWidgetClientData(w, &exposes);
    EXPECT_EQ(KVGetWidgetClientData(w), &exposes);
    EXPECT_EQ(KVWidgetScreen(w), screen);
}

TEST_F(WidgetTest, DestroyingTheWindowFreesItsWidgets)
{
    std::vector<std::string> calls;
    makeWidget(W_VIEW(window), KVC_UserWidget + 100, &calls);
    makeWidget(W_VIEW(window), KVC_UserWidget + 100, &calls);
    KVRealizeWidget(window);
    KVDestroyWidget(window); // the widgets' DestroyNotify frees them (the sanitizer checks)
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
    EXPECT_EQ(screen->windowList, nullptr);
}

TEST_F(WidgetTest, ContractViolationsStop)
{
    // The threadsafe style starts the test binary afresh for each death check. The patterns match
    // the text of the failed assertion.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(KVResizeWidget(window, 0, 10), "width > 0");
    EXPECT_DEATH(W_MoveView(screen->rootView, 1, 1), "wview.*view->flags.root==0");
    EXPECT_DEATH(W_ReparentView(W_VIEW(window), screen->rootView), "!view->flags.topLevel");
}

} // namespace
