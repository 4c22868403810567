// The notification centre: who hears what, in which order, and observers
// that leave while a notification is being delivered.
#include <gtest/gtest.h>

#include "toolkit/ostrelP.h"

#include <string>
#include <vector>

namespace {

// Filled by the free-function callbacks in delivery order, one "observer:notification" entry per
// call, so comparing the vector checks both who was called and when.
std::vector<std::string> heard;

struct Observer {
    std::string name;
};

// The observer pointer must be an Observer, since it is cast unchecked; the same pointer is the
// key for removal.
void record(void *observer, KVNotification *notification)
{
    heard.push_back(static_cast<Observer *>(observer)->name + ":" +
                    KVGetNotificationName(notification));
}

class NotificationTest : public ::testing::Test {
  protected:
    void SetUp() override { heard.clear(); }
    // Registrations outlive a test but the observers are fixture members, so a record left behind
    // would point at a destroyed object. Observers a test never registered are removed here too.
    void TearDown() override
    {
        for (Observer *o : {&a, &b, &c, &d})
            KVRemoveNotificationObserver(o);
    }
    Observer a{"a"}, b{"b"}, c{"c"}, d{"d"};
    // Only the addresses matter, as identities to match against.
    int object1 = 0, object2 = 0;
};

TEST_F(NotificationTest, NameThenObjectThenEverythingNewestFirst)
{
    KVAddNotificationObserver(record, &a, "Changed", nullptr);
    KVAddNotificationObserver(record, &b, "Changed", &object1); // this object only
    KVAddNotificationObserver(record, &c, nullptr, &object1);   // anything about object1
    KVAddNotificationObserver(record, &d, nullptr, nullptr);    // everything

    // Names are compared by content, not by pointer.
    std::string name = "Changed";
    KVPostNotificationName(name.c_str(), &object1, nullptr);
    // b and a both match by name, and b was added later, so it comes first. d is newer than c yet
    // follows it, because observers of everything come after those of an object.
    std::vector<std::string> expected = {"b:Changed", "a:Changed", "c:Changed", "d:Changed"};
    EXPECT_EQ(heard, expected);

    heard.clear();
    KVPostNotificationName("Changed", &object2, nullptr);
    expected = {"a:Changed", "d:Changed"};
    EXPECT_EQ(heard, expected);

    heard.clear();
    KVPostNotificationName("Other", &object1, nullptr);
    expected = {"c:Other", "d:Other"};
    EXPECT_EQ(heard, expected);
}

TEST_F(NotificationTest, RemovingAnObserverRemovesAllItsRecords)
{
    KVAddNotificationObserver(record, &a, "One", nullptr);
    KVAddNotificationObserver(record, &a, "Two", nullptr);
    KVAddNotificationObserver(record, &a, nullptr, &object1);
    KVAddNotificationObserver(record, &b, "One", nullptr);
    // One call must drop all three records: the post of "One" about object1 would otherwise reach
    // a twice, by name and by object.
    KVRemoveNotificationObserver(&a);
    KVPostNotificationName("One", &object1, nullptr);
    KVPostNotificationName("Two", &object1, nullptr);
    std::vector<std::string> expected = {"b:One"};
    EXPECT_EQ(heard, expected);

    // The name's list survives its first observer leaving.
    heard.clear();
    // c is now the newest observer of "One", ahead of b; after it leaves, b must still be reached,
    // so the expected list is unchanged.
    KVAddNotificationObserver(record, &c, "One", nullptr);
    KVRemoveNotificationObserver(&c);
    KVPostNotificationName("One", nullptr, nullptr);
    EXPECT_EQ(heard, expected);
}

// Passed through a global because the callback receives only its own observer and the
// notification.
Observer *toRemove;

void removeDuring(void *observer, KVNotification *notification)
{
    // Recorded before the removal, so b is heard even when it removes itself.
    record(observer, notification);
    KVRemoveNotificationObserver(toRemove);
}

TEST_F(NotificationTest, ObserversLeavingDuringDeliveryTable)
{
    // Delivery order is c, b, a (newest first); the observer in the middle
    // removes an observer.
    struct Case {
        const char *what;
        Observer *removed;
        std::vector<std::string> expected;
    } cases[] = {
        {"itself", &b, {"c:N", "b:N", "a:N"}},
        {"the next one", &a, {"c:N", "b:N"}},
        {"one already called", &c, {"c:N", "b:N", "a:N"}},
    };
    for (Case &k : cases) {
        heard.clear();
        // Added afresh for each case, since the loop's end removes all three.
        KVAddNotificationObserver(record, &a, "N", nullptr);
        KVAddNotificationObserver(removeDuring, &b, "N", nullptr);
        KVAddNotificationObserver(record, &c, "N", nullptr);
        toRemove = k.removed;
        KVPostNotificationName("N", nullptr, nullptr);
        EXPECT_EQ(heard, k.expected) << k.what;
        for (Observer *o : {&a, &b, &c})
            KVRemoveNotificationObserver(o);
    }
}

TEST_F(NotificationTest, NotificationsAreCountedAndCarryTheirData)
{
    static int payload;
    KVNotification *n = KVCreateNotification("Data", &object1, &payload);
    // The count goes from one to two here; the two releases below bring it to zero.
    KVRetainNotification(n);
    // Static, so the lambda can set it without a capture; a capturing lambda would not convert to
    // the plain function pointer.
    static KVNotification *seen;
    KVAddNotificationObserver([](void *, KVNotification *notification) { seen = notification; }, &a,
                              "Data", nullptr);
    KVPostNotification(n);
    EXPECT_EQ(seen, n);
    EXPECT_EQ(KVGetNotificationObject(n), &object1);
    EXPECT_EQ(KVGetNotificationClientData(n), &payload);
    KVReleaseNotification(n);
    EXPECT_STREQ(KVGetNotificationName(n), "Data"); // one reference left
    KVReleaseNotification(n);
}

} // namespace
