// Two-sided links: a holder's list of sides and the members' sides. Each
// row builds its own lists and members and checks the links, the list's
// elements and how many payloads are alive, so a payload freed twice or
// never shows up (and under the sanitizers, any use after free).

#include "controls/base/kx_mutuality.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx {
namespace {

// Checks that two linked sides share one payload that is freed exactly once, whichever side, list
// or element goes first. The payload counts its living instances; each row links members into
// lists, breaks the links in one particular way and compares that count with the links left.
// Unlinking a member leaves an empty element in the holder's list, which is later reused by a new
// link or removed by a walk. The loop at the end resets the count before each row and expects zero
// after it.
struct Counted {
    static int alive;
    int tag = 0;
    // Only this constructor counts. A payload made by the implicit copy constructor would not, and
    // its destruction would pull the count too low.
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

using Side = Mutuality<Counted>;
using List = MutualityList<Counted>;

// Counts the elements that still have a partner. `list.count` cannot tell this, as it includes the
// empty ones.
int linked_count(List& list)
{
    int n = 0;
    for (int i = 0; i < list.count; ++i)
        n += list.get(i)->linked() ? 1 : 0;
    return n;
}

struct Row {
    const char* note;
    // Holds its lists and members as locals, so they are all destroyed by the time it returns and
    // the count can be checked.
    std::function<void()> run;
};

TEST(MutualityTest, EdgeCases)
{
    const Row rows[] = {
        {"adding a member already linked to the holder answers the same element and allocates nothing",
         [] {
             List list;
             Side m;
             Side* a = mutuality_link_into(list, m);
             Counted* p = a->payload_get();
             // The second call has to find the existing link; a new one would show as another
             // element or another payload.
             Side* b = mutuality_link_into(list, m);
             EXPECT_EQ(a, b);
             EXPECT_EQ(b->payload_get(), p);
             EXPECT_EQ(Counted::alive, 1);
             EXPECT_EQ(list.count, 1);
             // Of the two sides only the holder's element owns the payload, which keeps it from
             // being freed twice.
             EXPECT_TRUE(a->owns_get());
             EXPECT_FALSE(m.owns_get());
             EXPECT_EQ(m.partner_get(), a);
             EXPECT_EQ(a->partner_get(), &m);
         }},
        {"a member added to another holder moves; the old element stays empty until a walk removes it",
         [] {
             List first, second;
             Side m;
             mutuality_link_into(first, m);
             // The member can have one partner, so this link ends the one with `first`. The count
             // of 1 shows that no payload stays behind there.
             mutuality_link_into(second, m);
             EXPECT_EQ(Counted::alive, 1);
             ASSERT_EQ(first.count, 1);
             EXPECT_FALSE(first.get(0)->linked());
             EXPECT_EQ(linked_count(second), 1);
             EXPECT_EQ(m.partner_get(), second.get(0));
             int pos = 0;
             // The walk meets only an empty element, removes it and has nothing to answer, so the
             // list shrinks from 1 to 0.
             EXPECT_EQ(mutuality_first_linked(first, pos), nullptr);
             EXPECT_EQ(first.count, 0);
         }},
        {"with two empty elements the later one is reused; with none the list grows at its end",
         [] {
             List list;
             Side m1, m2, m3, m4, m5;
             mutuality_link_into(list, m1);
             mutuality_link_into(list, m2);
             mutuality_link_into(list, m3);
             // Elements 0 and 1 are now empty and 2 is still linked. `m4` then takes 1, `m1` takes
             // 0, and `m5` finds none empty and is appended as 3. Linked at the end are `m3`,
             // `m4`, `m1` and `m5`, hence four payloads.
             m1.unlink();
             m2.unlink();
             EXPECT_EQ(Counted::alive, 1);
             Side* e = mutuality_link_into(list, m4);
             EXPECT_EQ(e, list.get(1));
             EXPECT_EQ(list.count, 3);
             EXPECT_FALSE(list.get(0)->linked());
             mutuality_link_into(list, m1);
             EXPECT_EQ(list.count, 3) << "the remaining empty element is reused";
             Side* grown = mutuality_link_into(list, m5);
             EXPECT_EQ(list.count, 4);
             EXPECT_EQ(grown, list.get(3));
             EXPECT_EQ(Counted::alive, 4);
         }},
        {"unlinking the member frees the payload once; the walk drops the empty element and yields no null",
         [] {
             List list;
             Side m1, m2;
             mutuality_link_into(list, m1)->payload_get()->tag = 1;
             mutuality_link_into(list, m2)->payload_get()->tag = 2;
             m1.unlink();
             EXPECT_EQ(Counted::alive, 1);
             // Unlinking does not shrink the list; the element stays until the walk below reaches
             // it.
             EXPECT_EQ(list.count, 2);
             m1.unlink(); // an empty side: nothing
             EXPECT_EQ(Counted::alive, 1);
             int pos = 0;
             int seen = 0;
             // Element 0 is dropped on the way, so the loop yields the payload tagged 2 once and
             // the count falls from 2 to 1. A null ends the loop, which is why an empty element
             // must never be answered as one.
             for (Counted* p = mutuality_first_linked(list, pos); p; p = mutuality_next_linked(list, pos)) {
                 EXPECT_EQ(p->tag, 2);
                 ++seen;
             }
             EXPECT_EQ(seen, 1);
             EXPECT_EQ(list.count, 1);
         }},
        {"a member side destroyed first empties the holder's element",
         [] {
             List list;
             {
                 // The inner block makes the member die before the list, the reverse of the next
                 // row.
                 Side m;
                 mutuality_link_into(list, m);
                 EXPECT_EQ(Counted::alive, 1);
             }
             EXPECT_EQ(Counted::alive, 0);
             ASSERT_EQ(list.count, 1);
             EXPECT_FALSE(list.get(0)->linked());
             EXPECT_EQ(list.get(0)->partner_get(), nullptr);
         }},
        {"a destroyed list empties every member's side",
         [] {
             Side m1, m2;
             {
                 // Here the list dies first; members left pointing at its elements would be
                 // dangling.
                 List list;
                 mutuality_link_into(list, m1);
                 mutuality_link_into(list, m2);
                 EXPECT_EQ(Counted::alive, 2);
             }
             EXPECT_EQ(Counted::alive, 0);
             EXPECT_FALSE(m1.linked());
             EXPECT_FALSE(m2.linked());
             EXPECT_EQ(m1.partner_get(), nullptr);
         }},
        {"removing an element by index unlinks its member first",
         [] {
             List list;
             Side m1, m2;
             mutuality_link_into(list, m1);
             mutuality_link_into(list, m2);
             // The element's destruction has to reach `m1`, while `m2`, whose element moves to
             // index 0, keeps its link.
             list.remove(0);
             EXPECT_FALSE(m1.linked());
             EXPECT_TRUE(m2.linked());
             EXPECT_EQ(Counted::alive, 1);
             list.clear();
             EXPECT_FALSE(m2.linked());
             EXPECT_EQ(Counted::alive, 0);
         }},
        {"a copied list has as many empty elements; the source keeps its links",
         [] {
             List list;
             Side m1, m2;
             mutuality_link_into(list, m1);
             mutuality_link_into(list, m2);
             // A member has a single partner, so a copied element cannot share it. The copy takes
             // over the number of elements but none of the links, and no payload is made.
             List copy(list);
             EXPECT_EQ(copy.count, 2);
             EXPECT_EQ(linked_count(copy), 0);
             EXPECT_EQ(linked_count(list), 2);
             EXPECT_EQ(Counted::alive, 2);
             List assigned;
             assigned = list;
             EXPECT_EQ(linked_count(assigned), 0);
             EXPECT_EQ(linked_count(list), 2);
             EXPECT_EQ(m1.partner_get(), list.get(0));
         }},
        {"a copied side is empty and assigning leaves the target as it was",
         [] {
             List list;
             Side m, other;
             mutuality_link_into(list, m);
             Side copy(m);
             EXPECT_FALSE(copy.linked());
             mutuality_link_into(list, other);
             // Assignment carries nothing over in either direction: a linked target keeps its link
             // when given an empty side, and below an empty target stays empty when given a linked
             // one.
             other = copy;
             EXPECT_TRUE(other.linked());
             copy = m;
             EXPECT_FALSE(copy.linked());
             EXPECT_EQ(Counted::alive, 2);
         }},
        {"taking the first element hands it over still linked; destroying it unlinks",
         [] {
             List list;
             Side m;
             mutuality_link_into(list, m);
             // The list gives up the element without deleting it, so the caller must; the
             // `unique_ptr` does that here.
             std::unique_ptr<Side> taken(list.take_first());
             EXPECT_EQ(list.count, 0);
             ASSERT_TRUE(taken);
             EXPECT_TRUE(m.linked());
             EXPECT_EQ(m.partner_get(), taken.get());
             taken.reset();
             EXPECT_FALSE(m.linked());
             EXPECT_EQ(Counted::alive, 0);
         }},
        {"reordering keeps every link",
         [] {
             List list;
             Side m1, m2, m3;
             mutuality_link_into(list, m1);
             mutuality_link_into(list, m2);
             mutuality_link_into(list, m3);
             list.reverse();
             // Partners are known by address, so each member must name its element at the new
             // place: index 0 has become 2, and 2 has become 0.
             EXPECT_EQ(m1.partner_get(), list.get(2));
             EXPECT_EQ(m3.partner_get(), list.get(0));
             EXPECT_EQ(linked_count(list), 3);
         }},
        {"linking a side with a third unlinks its old partner",
         [] {
             Side a, b, c;
             Side::link(a, b);
             // `b` changes partner, which empties `a` and frees the first payload before the count
             // is taken.
             Side::link(c, b);
             EXPECT_FALSE(a.linked());
             EXPECT_EQ(b.partner_get(), &c);
             EXPECT_EQ(Counted::alive, 1);
             // Ownership goes to the first argument, so `c`, the owner in the link before, is now
             // the side that does not own. `b` is emptied, and one payload remains.
             Side::link(a, c);
             EXPECT_FALSE(b.linked());
             EXPECT_TRUE(a.owns_get());
             EXPECT_FALSE(c.owns_get());
             EXPECT_EQ(Counted::alive, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Reset for each row, so a payload lost in one does not make the following rows fail too.
        Counted::alive = 0;
        row.run();
        EXPECT_EQ(Counted::alive, 0) << "every payload freed at the end";
    }
}

} // namespace
} // namespace kx
