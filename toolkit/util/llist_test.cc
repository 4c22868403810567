// The linked list: building, sorted insertion, lookup, removal and walking.
#include "toolkit/util/wutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds short lists from the addresses of local variables and compares the order of the pointers
// after each operation. The list stores only those pointers, so wListFree releases the cells and
// leaves the variables alone. Operations that may change the first cell return the new head or
// take its address, and the tests carry on with that.
struct Item {
    int key;
    int id;
};

// Negative, zero or positive as a sorts before, with or after b; the keys here are small enough
// for the subtraction not to overflow.
int byKey(void *a, void *b)
{
    return static_cast<Item *>(a)->key - static_cast<Item *>(b)->key;
}

std::vector<void *> contents(LinkedList *l)
{
    std::vector<void *> v;
    for (; l; l = l->tail)
        v.push_back(l->head);
    return v;
}

TEST(LinkedList, ConsLengthNth)
{
    int a, b, c;
    LinkedList *l = wListCons(&a, wListCons(&b, wListCons(&c, nullptr)));
    EXPECT_EQ(wListLength(l), 3);
    EXPECT_EQ(wListLength(nullptr), 0);
    EXPECT_EQ(wListNth(0, l), &a);
    EXPECT_EQ(wListNth(2, l), &c);
    EXPECT_EQ(wListNth(3, l), nullptr);
    EXPECT_EQ(wListNth(-1, l), nullptr);
    EXPECT_EQ(wListNth(0, nullptr), nullptr);
    wListFree(l);
}

TEST(LinkedList, SortedInsertGoesAfterSmallerAndBeforeEqual)
{
    // i2a and i2b share key 2. When i2b arrives the list is i1, i2a, i3; the walk passes i1 and
    // stops at i2a, because 0 is not less than 0.
    Item i1{1, 1}, i3{3, 2}, i2a{2, 3}, i2b{2, 4}, i0{0, 5}, i4{4, 6};
    LinkedList *l = nullptr;
    for (Item *it : {&i1, &i3, &i2a, &i2b, &i0, &i4})
        wListInsertSorted(it, &l, byKey);
    // The later of two equal elements comes first.
    EXPECT_EQ(contents(l), (std::vector<void *>{&i0, &i1, &i2b, &i2a, &i3, &i4}));
    wListFree(l);
}

TEST(LinkedList, RemoveTakesTheFirstCellWithThatPointer)
{
    int a, b, c;
    LinkedList *l = wListCons(&a, wListCons(&b, wListCons(&a, wListCons(&c, nullptr))));
    // The first cell holds &a and is freed here, so the old head must be replaced by the result.
    // The second &a stays.
    l = wListRemove(l, &a);
    EXPECT_EQ(contents(l), (std::vector<void *>{&b, &a, &c}));
    l = wListRemove(l, &c);
    EXPECT_EQ(contents(l), (std::vector<void *>{&b, &a}));
    int absent;
    l = wListRemove(l, &absent);
    EXPECT_EQ(contents(l), (std::vector<void *>{&b, &a}));
    EXPECT_EQ(wListRemove(nullptr, &a), nullptr);
    wListFree(l);
}

TEST(LinkedList, FindPopAndMap)
{
    int a, b, c;
    LinkedList *l = wListCons(&a, wListCons(&b, wListCons(&c, nullptr)));
    LinkedList *cell = wListFind(l, &b);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->head, &b);
    EXPECT_EQ(cell, l->tail);
    int absent;
    EXPECT_EQ(wListFind(l, &absent), nullptr);

    // Static because wListMap takes a plain function pointer, which only a lambda without captures
    // converts to. It outlives the test, hence the clear() before use.
    static std::vector<void *> seen;
    seen.clear();
    wListMap(l, [](void *d) { seen.push_back(d); });
    EXPECT_EQ(seen, (std::vector<void *>{&a, &b, &c}));

    l = wListPop(l);
    EXPECT_EQ(contents(l), (std::vector<void *>{&b, &c}));
    EXPECT_EQ(wListPop(nullptr), nullptr);
    wListFree(l);
}

} // namespace
