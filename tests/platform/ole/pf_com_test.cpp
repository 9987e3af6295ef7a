#include "platform/ole/pf_com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

using namespace kx;

namespace {

std::u16string guid_text(const PfGuid& g)
{
    char16_t buf[39];
    EXPECT_EQ(pf_string_from_guid2(g, buf, 39), 39);
    return buf;
}

TEST(PfGuid, ParsesIntoWindowsByteLayout)
{
    PfGuid g;
    ASSERT_EQ(pf_clsid_from_string(u"{00112233-4455-6677-8899-AABBCCDDEEFF}", &g), PF_S_OK);
    // data1 to data3 little-endian, then the last eight bytes in the order of the text.
    const unsigned char want[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(&g, want, 16), 0);
    EXPECT_EQ(guid_text(g), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(guid_text(PF_IID_IUNKNOWN), u"{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(guid_text(PF_IID_ISEQUENTIALSTREAM), u"{0C733A30-2A1C-11CE-ADE5-00AA0044773A}");
}

TEST(PfGuid, TextNeedsRoomForThirtyNineUnits)
{
    char16_t buf[39];
    EXPECT_EQ(pf_string_from_guid2(PF_IID_ISTREAM, buf, 38), 0);
    EXPECT_EQ(pf_string_from_guid2(PF_IID_ISTREAM, nullptr, 39), 0);
}

TEST(PfGuid, LowerCaseDigitsParse)
{
    PfGuid g;
    ASSERT_EQ(pf_clsid_from_string(u"{0c733a30-2a1c-11ce-ade5-00aa0044773a}", &g), PF_S_OK);
    EXPECT_EQ(g, PF_IID_ISEQUENTIALSTREAM);
}

TEST(PfGuid, MalformedTextsFailAndGiveTheNullGuid)
{
    const char16_t* cases[] = {
        u"",
        u"00112233-4455-6677-8899-AABBCCDDEEFF",    // no braces
        u"{00112233-4455-6677-8899-AABBCCDDEEF}",   // a digit short
        u"{00112233-4455-6677-8899-AABBCCDDEEFF}x", // text after the brace
        u"{00112233-4455-6677-8899-AABBCCDDEEFF",   // no closing brace
        u"{001122334-455-6677-8899-AABBCCDDEEFF}",  // hyphen moved
        u"{0011223G-4455-6677-8899-AABBCCDDEEFF}",  // not a digit
        u"{00112233-4455-6677-88-99AABBCCDDEEFF}",  // hyphen inside the bytes
        u"{+0112233-4455-6677-8899-AABBCCDDEEFF}",  // a sign is no digit
        u"Shell.Application",                       // a program id: no registry here
    };
    for (const char16_t* text : cases) {
        PfGuid g = PF_IID_ISTREAM;
        EXPECT_EQ(pf_clsid_from_string(text, &g), PF_CO_E_CLASSSTRING);
        EXPECT_EQ(g, PF_GUID_NULL);
    }
    PfGuid g = PF_IID_ISTREAM;
    EXPECT_EQ(pf_clsid_from_string(nullptr, &g), PF_S_OK);
    EXPECT_EQ(g, PF_GUID_NULL);
}

TEST(PfGuid, NewGuidsAreRandomVersionFour)
{
    PfGuid a, b;
    ASSERT_EQ(pf_co_create_guid(&a), PF_S_OK);
    ASSERT_EQ(pf_co_create_guid(&b), PF_S_OK);
    EXPECT_NE(a, b);
    for (const PfGuid& g : {a, b}) {
        EXPECT_EQ(g.data3 >> 12, 4);
        EXPECT_EQ(g.data4[0] >> 6, 2);
    }
    EXPECT_EQ(pf_co_create_guid(nullptr), PF_E_POINTER);
}

TEST(PfOle, InitialisationIsCountedPerThread)
{
    ASSERT_EQ(pf_ole_thread_count(), 0);
    EXPECT_EQ(pf_ole_initialize(), PF_S_OK);
    EXPECT_EQ(pf_ole_initialize(), PF_S_FALSE);
    EXPECT_EQ(pf_ole_thread_count(), 2);
    std::thread other([] {
        EXPECT_EQ(pf_ole_thread_count(), 0);
        EXPECT_EQ(pf_ole_initialize(), PF_S_OK);
        pf_ole_uninitialize();
    });
    other.join();
    pf_ole_uninitialize();
    EXPECT_EQ(pf_ole_thread_count(), 1);
    pf_ole_uninitialize();
    pf_ole_uninitialize(); // one too many: nothing happens
    EXPECT_EQ(pf_ole_thread_count(), 0);
    EXPECT_EQ(pf_ole_initialize(), PF_S_OK);
    pf_ole_uninitialize();
}

TEST(PfCom, TaskMemory)
{
    void* p = pf_co_task_mem_alloc(0);
    EXPECT_NE(p, nullptr);
    pf_co_task_mem_free(p);
    auto* q = static_cast<char*>(pf_co_task_mem_alloc(100));
    ASSERT_NE(q, nullptr);
    std::memset(q, 'x', 100);
    pf_co_task_mem_free(q);
    pf_co_task_mem_free(nullptr);
}

// A class of ours for the table: counts the live objects.
int g_live = 0;

class Probe final : public PfObject<PfUnknown> {
public:
    Probe() { ++g_live; }

private:
    ~Probe() override { --g_live; }
};

uint32_t make_probe(const PfGuid& iid, void** out)
{
    auto* p = new Probe;
    const uint32_t hr = p->query(iid, out);
    p->release();
    return hr;
}
uint32_t make_out_of_memory(const PfGuid&, void**) { throw std::bad_alloc(); }
uint32_t make_fault(const PfGuid&, void**) { throw std::runtime_error("fault"); }

constexpr PfGuid k_probe{0x5EC0A001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr PfGuid k_oom{0x5EC0A002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr PfGuid k_fault{0x5EC0A003, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class PfComCreate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pf_com_class_register(k_probe, make_probe));
        ASSERT_TRUE(pf_com_class_register(k_oom, make_out_of_memory));
        ASSERT_TRUE(pf_com_class_register(k_fault, make_fault));
        ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
    }
    void TearDown() override
    {
        pf_ole_uninitialize();
        pf_com_class_unregister(k_probe);
        pf_com_class_unregister(k_oom);
        pf_com_class_unregister(k_fault);
        EXPECT_EQ(g_live, 0);
    }
};

TEST_F(PfComCreate, CreatesOurClassesOnly)
{
    void* out = &out;
    ASSERT_EQ(pf_co_create_instance(k_probe, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, &out), PF_S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(g_live, 1);
    auto* object = static_cast<PfUnknown*>(out);
    EXPECT_EQ(object->release(), 0u);

    struct Case {
        PfGuid clsid;
        PfUnknown* outer;
        uint32_t context;
        PfGuid iid;
        uint32_t hr;
    };
    const Case cases[] = {
        {PF_IID_ISTREAM, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, PF_REGDB_E_CLASSNOTREG},
        {k_probe, nullptr, PF_CLSCTX_LOCAL_SERVER, PF_IID_IUNKNOWN, PF_REGDB_E_CLASSNOTREG},
        {k_probe, object, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, PF_CLASS_E_NOAGGREGATION},
        {k_probe, nullptr, PF_CLSCTX_ALL, PF_IID_ISTREAM, PF_E_NOINTERFACE},
        {k_oom, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, PF_E_OUTOFMEMORY},
        {k_fault, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, PF_E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        out = &out;
        EXPECT_EQ(pf_co_create_instance(c.clsid, c.outer, c.context, c.iid, &out), c.hr);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(pf_co_create_instance(k_probe, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, nullptr),
              PF_E_POINTER);
}

TEST_F(PfComCreate, NeedsTheThreadInitialised)
{
    pf_ole_uninitialize();
    void* out = &out;
    EXPECT_EQ(pf_co_create_instance(k_probe, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, &out),
              PF_CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
}

TEST_F(PfComCreate, TableKeepsOneEntryPerClass)
{
    EXPECT_FALSE(pf_com_class_register(k_probe, make_fault));
    EXPECT_FALSE(pf_com_class_register(PF_IID_ISTREAM, nullptr));
    pf_com_class_unregister(k_oom);
    void* out = nullptr;
    EXPECT_EQ(pf_co_create_instance(k_oom, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, &out),
              PF_REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(pf_com_class_register(k_oom, make_out_of_memory));
}

TEST(PfObject, QueryCountsAndTheLastReleaseEnds)
{
    auto* p = new Probe;
    EXPECT_EQ(g_live, 1);
    void* out = nullptr;
    ASSERT_EQ(p->query(PF_IID_IUNKNOWN, &out), PF_S_OK);
    EXPECT_EQ(out, static_cast<PfUnknown*>(p));
    out = &out;
    EXPECT_EQ(p->query(PF_IID_ISTREAM, &out), PF_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->query(PF_IID_IUNKNOWN, nullptr), PF_E_POINTER);
    EXPECT_EQ(p->add_ref(), 3u);
    EXPECT_EQ(p->release(), 2u);
    EXPECT_EQ(p->release(), 1u);
    EXPECT_EQ(g_live, 1);
    EXPECT_EQ(p->release(), 0u);
    EXPECT_EQ(g_live, 0);
}

} // namespace
