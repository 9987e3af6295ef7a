// The registry of live framework objects: a pointer is asked about from
// outside the object, and a remembered reference tells the object it was
// taken from apart from a new one at the same address.

#include "window/kx_live_objects.h"

#include <gtest/gtest.h>

#include <new>

namespace kx {
namespace {

TEST(LiveObjects, RegistrationPerKindAndAddress)
{
    int a = 0, b = 0;
    EXPECT_FALSE(live_object_is(&a, LIVE_WINDOW));
    const uint64_t sa = live_object_add(&a, LIVE_WINDOW);
    EXPECT_NE(sa, 0u);
    EXPECT_TRUE(live_object_is(&a, LIVE_WINDOW));
    EXPECT_FALSE(live_object_is(&a, LIVE_CONTROL)) << "another kind at the same address is another object";
    EXPECT_FALSE(live_object_is(&b, LIVE_WINDOW));
    EXPECT_FALSE(live_object_is(nullptr, LIVE_WINDOW));
    const uint64_t sb = live_object_add(&b, LIVE_WINDOW);
    EXPECT_GT(sb, sa) << "serials are never given twice";
    const int before = live_object_count(LIVE_WINDOW);
    live_object_remove(&a, LIVE_WINDOW);
    EXPECT_FALSE(live_object_is(&a, LIVE_WINDOW));
    EXPECT_EQ(live_object_count(LIVE_WINDOW), before - 1);
    live_object_remove(&a, LIVE_WINDOW); // not registered: nothing
    live_object_remove(&b, LIVE_WINDOW);
}

TEST(LiveObjects, AReferenceOutlivesNeitherItsObjectNorAnAddressReused)
{
    struct Thing {
        Thing() { live_object_add(this, LIVE_CONTROL); }
        ~Thing() { live_object_remove(this, LIVE_CONTROL); }
    };
    alignas(Thing) unsigned char place[sizeof(Thing)] = {};
    Thing* first = new (place) Thing;
    LiveRef<Thing, LIVE_CONTROL> ref(first);
    EXPECT_EQ(ref.get(), first);
    first->~Thing();
    EXPECT_FALSE(ref.alive());
    // A new object in the very same memory is not the one remembered.
    Thing* second = new (place) Thing;
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(live_object_is(second, LIVE_CONTROL));
    EXPECT_FALSE(ref.alive());
    EXPECT_EQ(ref.get(), nullptr);
    second->~Thing();

    LiveRef<Thing, LIVE_CONTROL> empty;
    EXPECT_FALSE(empty.alive());
    LiveRef<Thing, LIVE_CONTROL> never(reinterpret_cast<Thing*>(place));
    EXPECT_FALSE(never.alive()) << "taken of a pointer to nothing alive";
}

} // namespace
} // namespace kx
