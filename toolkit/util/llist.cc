/* The singly linked list of untyped pointers; cells come from wmalloc, the
 * data belongs to the caller. */
#include "toolkit/util/wutil.h"

#include <stdlib.h>

LinkedList *wListCons(void *head, LinkedList *tail)
{
    LinkedList *cell = static_cast<LinkedList *>(wmalloc(sizeof(LinkedList)));
    cell->head = head;
    cell->tail = tail;
    return cell;
}

int wListLength(LinkedList *list)
{
    int n = 0;
    for (; list; list = list->tail)
        n++;
    return n;
}

void *wListNth(int n, LinkedList *list)
{
    if (n < 0)
        return nullptr;
    for (; list; list = list->tail, n--)
        if (n == 0)
            return list->head;
    return nullptr;
}

void wListMap(LinkedList *list, void (*function)(void *))
{
    for (; list; list = list->tail)
        function(list->head);
}

LinkedList *wListFind(LinkedList *list, void *data)
{
    for (; list; list = list->tail)
        if (list->head == data)
            return list;
    return nullptr;
}

LinkedList *wListRemove(LinkedList *list, void *data)
{
    LinkedList **link = &list;
    for (LinkedList *cell = list; cell; link = &cell->tail, cell = cell->tail) {
        if (cell->head == data) {
            *link = cell->tail;
            free(cell);
            break;
        }
    }
    return list;
}

LinkedList *wListPop(LinkedList *list)
{
    if (!list)
        return nullptr;
    LinkedList *tail = list->tail;
    free(list);
    return tail;
}

void wListFree(LinkedList *list)
{
    while (list)
        list = wListPop(list);
}

void wListInsertSorted(void *data, LinkedList **list, int (*compare)(void *, void *))
{
    /* The new cell goes before the first element that is not smaller, so
     * it lands after smaller ones and ahead of equal ones. */
    LinkedList **link = list;
    while (*link && compare((*link)->head, data) < 0)
        link = &(*link)->tail;
    *link = wListCons(data, *link);
}
