/* The notification centre: observers of a name (optionally of one object
 * too), of an object, or of everything; notifications are reference
 * counted and delivered synchronously. */
#include "toolkit/ostrelP.h"

#include <string.h>

// Files observer records and calls their actions when a notification is posted. A record stands on
// one delivery list, chosen by what it gave: a name (with or without an object), only an object,
// or neither. A second chain, through nextAction, joins the records of one observer so that a
// single call removes them all. Posting walks the name's list, the object's list and the list of
// everything, in that order, newest record first. Actions may add or remove observers and post
// again, because removed records are freed only when the outermost posting ends.
struct KVNotification {
    char *name;
    void *object;
    void *clientData;
    int refCount;
};

namespace {

// A null prev marks the head of a delivery list, the record its table entry points at. After a
// removal during a delivery, nextAction links the record into deadObservers instead.
struct NotificationObserver {
    KVNotificationObserverAction *observerAction;
    void *observer;
    char *name;                 /* own copy, or null */
    void *object;               /* or null */
    NotificationObserver *prev; /* in its delivery list */
    NotificationObserver *next;
    NotificationObserver *nextAction; /* the next record of the same observer */
    bool removed;
};

// A record with both a name and an object is filed under the name alone; its object is compared at
// delivery.
struct NotificationCenter {
    KVHashTable *nameTable;        /* name -> observers that gave a name */
    KVHashTable *objectTable;      /* object -> observers that gave only an object */
    NotificationObserver *nilList; /* observers of everything */
    KVHashTable *observerTable;    /* observer -> its newest record */
};

NotificationCenter *notificationCenter = nullptr;

/* Records removed while a notification is being delivered stay allocated
 * (a delivery may still hold them as its next record) until it ends. */
int postingDepth = 0;
NotificationObserver *deadObservers = nullptr;

// The centre is made on first use, so adding, removing and posting need no set-up call.
NotificationCenter *center(void)
{
    if (!notificationCenter) {
        notificationCenter = (NotificationCenter *)wmalloc(sizeof(NotificationCenter));
        notificationCenter->nameTable = KVCreateHashTable(KVStringPointerHashCallbacks);
        notificationCenter->objectTable = KVCreateHashTable(KVIntHashCallbacks);
        notificationCenter->nilList = nullptr;
        notificationCenter->observerTable = KVCreateHashTable(KVIntHashCallbacks);
    }
    return notificationCenter;
}

void freeObserver(NotificationObserver *record)
{
    free(record->name);
    free(record);
}

// Takes a record off its delivery list but leaves its own next pointer as it was, so a delivery
// standing on it can go on. It needs the record's name and object to find the list, so it must run
// before the record is freed.
void unlinkObserver(NotificationCenter *c, NotificationObserver *record)
{
    if (record->prev) {
        record->prev->next = record->next;
        if (record->next)
            record->next->prev = record->prev;
        return;
    }
    /* The head of its list: the table entry (or the list of everything)
     * now starts with the next record. */
    NotificationObserver *next = record->next;
    if (next)
        next->prev = nullptr;
    if (record->name) {
        // The key passed is the next record's copy of the name, because this record's copy is
        // freed along with it.
        if (next)
            KVHashInsert(c->nameTable, next->name, next);
        else
            KVHashRemove(c->nameTable, record->name);
    } else if (record->object) {
        if (next)
            KVHashInsert(c->objectTable, record->object, next);
        else
            KVHashRemove(c->objectTable, record->object);
    } else {
        c->nilList = next;
    }
}

// matchObject is set for the name list: a record for name N and object A is passed over when N is
// posted about object B, while one for N with a null object gets both.
void deliver(NotificationObserver *list, KVNotification *notification, bool matchObject)
{
    NotificationObserver *record = list;
    while (record) {
        // If the action removes this next record, it is still allocated and its removed flag makes
        // the walk skip it. Records added meanwhile go in at the head, behind the walk.
        NotificationObserver *next = record->next;
        if (!record->removed &&
            (!matchObject || record->object == nullptr || record->object == notification->object))
            record->observerAction(record->observer, notification);
        record = next;
    }
}

} // namespace

// The caller owns the first reference and gives it up with KVReleaseNotification. The name is
// copied; object and clientData are kept as bare pointers.
KVNotification *KVCreateNotification(const char *name, void *object, void *clientData)
{
    KVNotification *notification = (KVNotification *)wmalloc(sizeof(KVNotification));
    notification->name = name ? wstrdup(name) : nullptr;
    notification->object = object;
    notification->clientData = clientData;
    notification->refCount = 1;
    return notification;
}

KVNotification *KVRetainNotification(KVNotification *notification)
{
    notification->refCount++;
    return notification;
}

// The last release frees the notification and its name, but not the object or the client data.
void KVReleaseNotification(KVNotification *notification)
{
    if (--notification->refCount > 0)
        return;
    free(notification->name);
    free(notification);
}

const char *KVGetNotificationName(KVNotification *notification)
{
    return notification->name;
}
void *KVGetNotificationObject(KVNotification *notification)
{
    return notification->object;
}
void *KVGetNotificationClientData(KVNotification *notification)
{
    return notification->clientData;
}

// Nothing checks for duplicates: adding the same observer twice makes two records, and its action
// runs twice.
void KVAddNotificationObserver(KVNotificationObserverAction *observerAction, void *observer,
                               const char *name, void *object)
{
    NotificationCenter *c = center();
    NotificationObserver *record = (NotificationObserver *)wmalloc(sizeof(NotificationObserver));
    record->observerAction = observerAction;
    record->observer = observer;
    record->name = name ? wstrdup(name) : nullptr;
    record->object = object;
    record->prev = nullptr;
    record->removed = false;

    // The observer's former newest record must be read before the insert puts this one in its
    // place.
    record->nextAction = (NotificationObserver *)KVHashGet(c->observerTable, observer);
    KVHashInsert(c->observerTable, observer, record);

    if (name) {
        record->next = (NotificationObserver *)KVHashGet(c->nameTable, name);
        // The key is the record's own copy, since the caller's string may not last as long as the
        // entry.
        KVHashInsert(c->nameTable, record->name, record);
    } else if (object) {
        record->next = (NotificationObserver *)KVHashGet(c->objectTable, object);
        KVHashInsert(c->objectTable, object, record);
    } else {
        record->next = c->nilList;
        c->nilList = record;
    }
    if (record->next)
        record->next->prev = record;
}

void KVRemoveNotificationObserver(void *observer)
{
    NotificationCenter *c = center();
    NotificationObserver *record = (NotificationObserver *)KVHashGet(c->observerTable, observer);
    while (record) {
        // Read first, because below the field is either reused for the dead list or freed with the
        // record.
        NotificationObserver *nextAction = record->nextAction;
        unlinkObserver(c, record);
        if (postingDepth > 0) {
            record->removed = true;
            record->nextAction = deadObservers;
            deadObservers = record;
        } else {
            freeObserver(record);
        }
        record = nextAction;
    }
    KVHashRemove(c->observerTable, observer);
}

void KVPostNotification(KVNotification *notification)
{
    NotificationCenter *c = center();
    // Holds the notification through all three lists, even if an action releases the caller's
    // reference.
    KVRetainNotification(notification);
    postingDepth++;

    if (notification->name)
        deliver((NotificationObserver *)KVHashGet(c->nameTable, notification->name), notification,
                true);
    if (notification->object)
        deliver((NotificationObserver *)KVHashGet(c->objectTable, notification->object),
                notification, false);
    deliver(c->nilList, notification, false);

    // A nested posting only brings the depth from 2 to 1 and leaves the dead records alone, as the
    // outer walk may still stand on one.
    if (--postingDepth == 0) {
        while (deadObservers) {
            NotificationObserver *record = deadObservers;
            deadObservers = record->nextAction;
            freeObserver(record);
        }
    }
    KVReleaseNotification(notification);
}

// The count is 1 after creation, 2 while posting, 1 afterwards and 0 at the release, which frees
// the notification unless an action retained it.
void KVPostNotificationName(const char *name, void *object, void *clientData)
{
    KVNotification *notification = KVCreateNotification(name, object, clientData);
    KVPostNotification(notification);
    KVReleaseNotification(notification);
}
