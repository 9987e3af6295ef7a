/*
 * Checks the holder that creates a COM object from a class id, hands out its interfaces and
 * releases it. The fixture registers make_thing under k_thing, so a creation by that id ends in a
 * Thing that counts itself in g_live. Creating also initialises OLE for the thread when needed.
 * TearDown therefore undoes that and then expects both the OLE count and g_live to be back at 0,
 * which exposes a leaked reference in any of the fixture's tests.
 */
#include "system/ole/kx_com_object.h"

#include "system/ole/kx_ole.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

int g_live = 0;

class Thing final : public PfObject<PfUnknown> {
public:
    Thing() { ++g_live; }

private:
    // Private, so a Thing can end through its reference count but not by a delete in a test.
    ~Thing() override { --g_live; }
};

uint32_t make_thing(const PfGuid& iid, void** out)
{
    auto* p = new Thing;
    const uint32_t hr = p->query(iid, out);
    // Drops the creator's own reference. After a successful query the caller's remains (1, 2, then
    // 1); after a failed one this destroys the Thing.
    p->release();
    return hr;
}

constexpr PfGuid k_thing{0x5EC0C001, 0x3333, 0x4444, {1, 1, 2, 3, 5, 8, 13, 21}};

class ComObjectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf_com_class_register(k_thing, make_thing)); }
    void TearDown() override
    {
        pf_com_class_unregister(k_thing);
        ole_uninitialize();
        EXPECT_EQ(pf_ole_thread_count(), 0);
        EXPECT_EQ(g_live, 0);
    }
};

TEST_F(ComObjectTest, StartsEmpty)
{
    ComObject holder;
    EXPECT_EQ(holder.clsid, PF_GUID_NULL);
    EXPECT_EQ(holder.unknown, nullptr);
    EXPECT_EQ(holder.context, 23u);
    // No class id: false, and OLE is not touched.
    EXPECT_FALSE(holder.create());
    EXPECT_EQ(pf_ole_thread_count(), 0);
    // Starts as a non-null value, so the null check proves that a failed query clears it.
    void* out = &out;
    EXPECT_FALSE(holder.query(PF_IID_IUNKNOWN, &out));
    EXPECT_EQ(out, nullptr);
    holder.release();
}

TEST_F(ComObjectTest, CreatesHoldsAndReleasesOneObject)
{
    {
        ComObject holder;
        ASSERT_TRUE(holder.create_clsid(k_thing));
        EXPECT_EQ(pf_ole_thread_count(), 1); // initialised on the way
        EXPECT_EQ(g_live, 1);
        void* out = nullptr;
        ASSERT_TRUE(holder.query(PF_IID_IUNKNOWN, &out));
        EXPECT_EQ(out, holder.unknown);
        static_cast<PfUnknown*>(out)->release();
        EXPECT_FALSE(holder.query(PF_IID_ISTREAM, &out));
        EXPECT_EQ(out, nullptr);

        // A new creation gives up the object held before.
        PfUnknown* first = holder.unknown;
        // The extra reference keeps the first object alive past the new creation. Its address
        // cannot be reused, and a release answering 0 shows that the holder gave up its own.
        first->add_ref();
        ASSERT_TRUE(holder.create());
        EXPECT_NE(holder.unknown, first);
        EXPECT_EQ(first->release(), 0u);
        EXPECT_EQ(g_live, 1);
        holder.release();
        EXPECT_EQ(holder.unknown, nullptr);
        EXPECT_EQ(g_live, 0);
        ASSERT_TRUE(holder.create());
    } // the holder's end releases its object
    EXPECT_EQ(g_live, 0);
}

TEST_F(ComObjectTest, ClassesThatAreNotOursFail)
{
    ComObject holder;
    EXPECT_FALSE(holder.create_shell_application());
    EXPECT_EQ(holder.clsid, CLSID_SHELL_APPLICATION);
    EXPECT_EQ(holder.context, 21u);
    EXPECT_EQ(holder.unknown, nullptr);
    String text;
    guid_text(holder.clsid, text);
    EXPECT_EQ(std::string(text.data, 38), "{13709620-C279-11CE-A49E-444553540000}");

    // Our class asked for outside servers only is not found either.
    EXPECT_FALSE(holder.create_in(k_thing, PF_CLSCTX_LOCAL_SERVER));
    EXPECT_TRUE(holder.create_in(k_thing, PF_CLSCTX_ALL));
}

TEST_F(ComObjectTest, CreationGoesOnWhenOleWasInitialisedElsewhere)
{
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK); // ole_initialize will answer false
    ComObject holder;
    EXPECT_TRUE(holder.create_clsid(k_thing));
    holder.release();
    // Pairs with the direct call above; the ole_uninitialize in TearDown undoes only what
    // ole_initialize did.
    pf_ole_uninitialize();
}

} // namespace
