// Sound events on a real server: the first "KVSoundServer" application is
// the server and hears every event; later ones do not replace it; a server
// that went away is forgotten; DisableSound silences the events.
#include "testkit/testkit.h"

#include <vector>

#include "config/preferences.h"
#include "core/sound.h"

namespace {

class SoundTest : public testkit::XTest {
  protected:
    void SetUp() override
    {
        XTest::SetUp();
        clients = server.open();
        ASSERT_NE(clients, nullptr);
        wPreferences.disable_sound = 0;
        wSoundPrepare(dpy);
    }
    void TearDown() override
    {
        servers.clear();
        if (clients)
            XCloseDisplay(clients);
        XTest::TearDown();
    }
    testkit::TestClient &client(const std::string &className)
    {
        testkit::ClientSpec spec;
        spec.className = className;
        servers.push_back(std::make_unique<testkit::TestClient>(clients, spec));
        XSync(clients, False);
        return *servers.back();
    }
    // The sound codes that reached window w, waiting for at least count.
    std::vector<long> heard(Window w, size_t count)
    {
        std::vector<long> codes;
        Atom type = testkit::atom(clients, "_CORVANE_WM_FUNCTION");
        testkit::waitFor([&] {
            XEvent ev;
            while (XCheckTypedWindowEvent(clients, w, ClientMessage, &ev)) {
                EXPECT_EQ(ev.xclient.message_type, type);
                EXPECT_EQ(ev.xclient.format, 32);
                EXPECT_TRUE(ev.xclient.send_event);
                codes.push_back(ev.xclient.data.l[0]);
            }
            return codes.size() >= count;
        });
        return codes;
    }
    Display *clients = nullptr;
    std::vector<std::unique_ptr<testkit::TestClient>> servers;
};

TEST_F(SoundTest, NoServerNoMessage)
{
    EXPECT_EQ(wSoundServerWindow(), (Window)None);
    wSoundEvent(WSOUND_SHADE); // nothing to send to, nothing fails
    EXPECT_EQ(wSoundServerWindow(), (Window)None);
}

TEST_F(SoundTest, FirstServerOfTheExactClassHearsTheEvents)
{
    testkit::TestClient &other = client("XTerm");
    testkit::TestClient &lower = client("kvsoundserver");
    testkit::TestClient &first = client("KVSoundServer");
    testkit::TestClient &second = client("KVSoundServer");
    wRegisterSoundServer(nullptr, other.window());
    wRegisterSoundServer("XTerm", other.window());
    wRegisterSoundServer("kvsoundserver", lower.window());
    EXPECT_EQ(wSoundServerWindow(), (Window)None);
    wRegisterSoundServer("KVSoundServer", first.window());
    wRegisterSoundServer("KVSoundServer", second.window());
    EXPECT_EQ(wSoundServerWindow(), first.window());

    wSoundEvent(WSOUND_ICONIFY);
    wSoundEvent(WSOUND_APPEXIT);
    EXPECT_EQ(heard(first.window(), 2), (std::vector<long>{1005, 1010}));

    // Nobody else got anything.
    XSync(clients, False);
    XEvent ev;
    for (auto *w : {&other, &lower, &second})
        EXPECT_FALSE(XCheckTypedWindowEvent(clients, w->window(), ClientMessage, &ev));
}

TEST_F(SoundTest, DisableSoundSilencesEvents)
{
    testkit::TestClient &s = client("KVSoundServer");
    wRegisterSoundServer("KVSoundServer", s.window());
    wPreferences.disable_sound = 1;
    wSoundEvent(WSOUND_SHADE);
    wPreferences.disable_sound = 0;
    wSoundEvent(WSOUND_UNSHADE);
    // Only the event sent while sound was on arrives.
    EXPECT_EQ(heard(s.window(), 1), (std::vector<long>{1002}));
}

TEST_F(SoundTest, AServerThatWentAwayIsForgotten)
{
    testkit::TestClient &first = client("KVSoundServer");
    testkit::TestClient &second = client("KVSoundServer");
    wRegisterSoundServer("KVSoundServer", first.window());
    first.destroy();
    XSync(clients, False);

    wSoundEvent(WSOUND_MAXIMIZE);
    EXPECT_EQ(wSoundServerWindow(), (Window)None);

    // The next sound server to arrive takes its place.
    wRegisterSoundServer("KVSoundServer", second.window());
    wSoundEvent(WSOUND_APPSTART);
    EXPECT_EQ(heard(second.window(), 1), (std::vector<long>{1009}));
}

} // namespace
