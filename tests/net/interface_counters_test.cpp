// The machine's network counters as MIB-II objects: from fixture files of
// real /proc/net/snmp and /proc/net/dev text, and live against what nstat
// and `ip -s link` read from the same kernel.
#include "net/kx_interface_counters.h"

#include "core/string/kx_string.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

using namespace kx;

namespace {

// The result ends in a slash, so callers append a bare file name such as "proc_net_snmp".
std::string data_dir()
{
    return std::string(OSTREL_SOURCE_DIR) + "/tests/net/data/";
}

// Puts the MIB-II prefix 1.3.6.1.2.1 before the tail, so mib2({6, 10, 0}) is 1.3.6.1.2.1.6.10.0.
// Without the last 0 the identifier names the object and not its instance, which matters to the
// GET-NEXT tests below.
SnmpOid mib2(std::initializer_list<uint32_t> tail)
{
    SnmpOid oid = {1, 3, 6, 1, 2, 1};
    oid.insert(oid.end(), tail);
    return oid;
}

// Dotted text serves as map key and in failure messages. It does not sort like the identifier
// itself: as text "10" comes before "9", so order has to be checked on the SnmpOid.
std::string text_of(const SnmpOid& oid)
{
    std::string s;
    for (uint32_t n : oid)
        s += (s.empty() ? "" : ".") + std::to_string(n);
    return s;
}

// Every test leaves the process's extension reading the kernel's files.
class InterfaceCounters : public ::testing::Test {
protected:
    // The paths outlive a single test, because snmp_extension() hands out the same state
    // throughout the process. GoogleTest runs TearDown after a failed ASSERT as well, so the live
    // tests cannot be left reading fixture text.
    void TearDown() override { snmp_extension().set_paths("/proc/net/snmp", "/proc/net/dev"); }

    // Sets the paths without loading. Tests that go straight from here to snmp_walk() or
    // snmp_query_next() rely on the first query after set_paths() loading the new files by itself.
    static void use_fixture()
    {
        snmp_extension().set_paths(data_dir() + "proc_net_snmp", data_dir() + "proc_net_dev");
    }
};

TEST_F(InterfaceCounters, ObjectsOfTheFixtureTextsInIdentifierOrder)
{
    // by_name below keeps pointers into this vector, so it must stay alive and unchanged while the
    // map is in use.
    const std::vector<SnmpVarBind> objects = mib2_objects(test_world::read_all(data_dir() + "proc_net_snmp"),
                                                          test_world::read_all(data_dir() + "proc_net_dev"));
    std::map<std::string, const SnmpVarBind*> by_name;
    for (size_t i = 0; i < objects.size(); ++i) {
        by_name[text_of(objects[i].name)] = &objects[i];
        if (i > 0) {
            // The comparison is strict, so a repeated identifier fails here just as a misplaced
            // one does. GET-NEXT depends on this order to find the successor of a name.
            EXPECT_LT(objects[i - 1].name, objects[i].name) << text_of(objects[i].name);
        }
    }
    struct Case {
        SnmpOid oid;
        uint8_t type;
        // Signed 64 bits hold both the -1 of an INTEGER and the full range of a Counter32 up to
        // 4294967295.
        int64_t number;
    } const cases[] = {
        {mib2({2, 1, 0}), ASN_INTEGER, 3},               // ifNumber
        {mib2({2, 2, 1, 1, 3}), ASN_INTEGER, 3},         // ifIndex of eth0
        {mib2({2, 2, 1, 10, 3}), ASN_COUNTER32, 57412963}, // ifInOctets 4352380259 mod 2^32
        {mib2({2, 2, 1, 11, 3}), ASN_COUNTER32, 3000},   // ifInUcastPkts: 3061 less 61 multicast
        {mib2({2, 2, 1, 12, 3}), ASN_COUNTER32, 61},     // ifInNUcastPkts
        {mib2({2, 2, 1, 13, 3}), ASN_COUNTER32, 2},      // ifInDiscards
        {mib2({2, 2, 1, 14, 3}), ASN_COUNTER32, 3},      // ifInErrors
        {mib2({2, 2, 1, 16, 3}), ASN_COUNTER32, 228013}, // ifOutOctets
        {mib2({2, 2, 1, 17, 3}), ASN_COUNTER32, 2992},   // ifOutUcastPkts
        {mib2({2, 2, 1, 19, 3}), ASN_COUNTER32, 1},      // ifOutDiscards
        {mib2({2, 2, 1, 20, 3}), ASN_COUNTER32, 4},      // ifOutErrors
        {mib2({2, 2, 1, 10, 1}), ASN_COUNTER32, 242005}, // lo
        {mib2({4, 1, 0}), ASN_INTEGER, 2},               // ipForwarding
        {mib2({4, 2, 0}), ASN_INTEGER, 64},              // ipDefaultTTL
        {mib2({4, 3, 0}), ASN_COUNTER32, 100},           // ipInReceives 4294967396 mod 2^32
        {mib2({4, 12, 0}), ASN_COUNTER32, 6},            // ipOutNoRoutes
        {mib2({5, 1, 0}), ASN_COUNTER32, 6},             // icmpInMsgs
        {mib2({5, 2, 0}), ASN_COUNTER32, 1},             // icmpInErrors, not InCsumErrors
        {mib2({5, 3, 0}), ASN_COUNTER32, 5},             // icmpInDestUnreachs
        {mib2({5, 14, 0}), ASN_COUNTER32, 8},            // icmpOutMsgs
        {mib2({5, 16, 0}), ASN_COUNTER32, 7},            // icmpOutDestUnreachs past the rate-limit columns
        {mib2({5, 21, 0}), ASN_COUNTER32, 1},            // icmpOutEchos
        {mib2({6, 4, 0}), ASN_INTEGER, -1},              // tcpMaxConn
        {mib2({6, 9, 0}), ASN_GAUGE32, 7},               // tcpCurrEstab
        {mib2({6, 10, 0}), ASN_COUNTER32, 3798},         // tcpInSegs
        {mib2({6, 14, 0}), ASN_COUNTER32, 5},            // tcpInErrs
        {mib2({6, 15, 0}), ASN_COUNTER32, 39},           // tcpOutRsts
        {mib2({7, 2, 0}), ASN_COUNTER32, 11},            // udpNoPorts, not UdpLite's
        {mib2({7, 4, 0}), ASN_COUNTER32, 139},           // udpOutDatagrams
    };
    for (const Case& c : cases) {
        const auto it = by_name.find(text_of(c.oid));
        // ASSERT and not EXPECT, because the next checks dereference the iterator.
        ASSERT_NE(it, by_name.end()) << text_of(c.oid);
        EXPECT_EQ(it->second->type, c.type) << text_of(c.oid);
        EXPECT_EQ(it->second->number, c.number) << text_of(c.oid);
    }
    // Column 2 of the row with index 2. Text objects carry their value in bytes, not in number.
    const auto descr = by_name.find(text_of(mib2({2, 2, 1, 2, 2})));
    ASSERT_NE(descr, by_name.end());
    EXPECT_EQ(descr->second->type, ASN_OCTETSTRING);
    EXPECT_EQ(descr->second->bytes, "ifb0");
    // 19 ip, 26 icmp, 14 tcp, 4 udp; ifNumber and 11 columns of 3 interfaces.
    EXPECT_EQ(objects.size(), 19u + 26u + 14u + 4u + 1u + 33u);
    EXPECT_FALSE(by_name.count(text_of(mib2({6, 13, 0})))); // the connection table is no scalar
}

TEST_F(InterfaceCounters, ColumnsAreFoundByTheirNames)
{
    struct Case {
        const char* what;
        const char* snmp;
        // -2 can stand for absence because a counter is reduced to 0..4294967295 before it is
        // stored: even the text "-3" comes out as 4294967293.
        int64_t in_segs; // -2: absent
        int64_t in_errs;
    } const cases[] = {
        {"older kernel, columns moved", "Tcp: InErrs InSegs\nTcp: 4 9\n", 9, 4},
        {"column missing", "Tcp: InSegs OutSegs\nTcp: 9 10\n", 9, -2},
        {"values without header", "Tcp: 1 2 3\n", -2, -2},
        {"short values line", "Tcp: InSegs InErrs\nTcp: 9\n", 9, -2},
        {"header of another group", "Udp: InSegs InErrs\nTcp: 9 4\n", -2, -2},
        {"value no number", "Tcp: InSegs InErrs\nTcp: x9 4\n", -2, 4},
        {"negative counter", "Tcp: InSegs InErrs\nTcp: -3 4\n", 4294967293, 4},
        {"64-bit counter", "Tcp: InSegs InErrs\nTcp: 18446744073709551615 4294967296\n", 4294967295, 0},
        {"CRLF lines", "Tcp: InSegs InErrs\r\nTcp: 9 4\r\n", 9, 4},
    };
    // The dev text is empty in each case, which must not keep the Tcp group from being parsed.
    // Header and values are paired by position within one group: in "InErrs InSegs" over "4 9",
    // InSegs is the second name and gets 9. A bad or missing value drops its own object and leaves
    // its neighbours alone.
    for (const Case& c : cases) {
        std::map<std::string, int64_t> got;
        for (const SnmpVarBind& b : mib2_objects(c.snmp, ""))
            got[text_of(b.name)] = b.number;
        // Looks a number up without inserting, and turns a missing object into the -2 the table
        // uses.
        const auto value = [&](const SnmpOid& oid) {
            auto it = got.find(text_of(oid));
            return it == got.end() ? int64_t(-2) : it->second;
        };
        EXPECT_EQ(value(mib2({6, 10, 0})), c.in_segs) << c.what;
        EXPECT_EQ(value(mib2({6, 14, 0})), c.in_errs) << c.what;
    }
}

TEST_F(InterfaceCounters, DevLinesThatAreNoInterfaceAreSkipped)
{
    // The sixteen values of eth1 equal their own positions, so an expected number tells which
    // column was read. The other lines fail in three ways: too few values, a last value that is no
    // number, and a name with a space in it. The two heading lines have no colon.
    const std::string dev = "Inter-|   Receive |  Transmit\n"
                            " face |bytes packets|bytes\n"
                            "  eth1:1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n" // old kernels: no space
                            "  short: 1 2 3\n"
                            "  bad: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 x\n"
                            "  two words: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    std::map<std::string, const SnmpVarBind*> by_name;
    const std::vector<SnmpVarBind> objects = mib2_objects("", dev);
    for (const SnmpVarBind& b : objects)
        by_name[text_of(b.name)] = &b;
    // operator[] on a missing name would insert a null pointer, so the ASSERT has to come before
    // the lookup that dereferences it.
    ASSERT_TRUE(by_name.count(text_of(mib2({2, 1, 0}))));
    // ifNumber counts the accepted interfaces, here eth1 alone, not the lines of the text.
    EXPECT_EQ(by_name[text_of(mib2({2, 1, 0}))]->number, 1);
    ASSERT_TRUE(by_name.count(text_of(mib2({2, 2, 1, 2, 1}))));
    EXPECT_EQ(by_name[text_of(mib2({2, 2, 1, 2, 1}))]->bytes, "eth1");
    EXPECT_EQ(by_name[text_of(mib2({2, 2, 1, 11, 1}))]->number, 0); // 2 packets, 8 multicast: none unicast
    // The non-unicast count is capped at the packets received, min(8, 2) = 2, so that unicast and
    // non-unicast still add up to the packet total.
    EXPECT_EQ(by_name[text_of(mib2({2, 2, 1, 12, 1}))]->number, 2);
    // The eleventh value is the transmit errors column: eight receive columns, then bytes, packets
    // and errors.
    EXPECT_EQ(by_name[text_of(mib2({2, 2, 1, 20, 1}))]->number, 11);
}

TEST_F(InterfaceCounters, TheEightCountersFromTheFixture)
{
    use_fixture();
    EXPECT_TRUE(snmp_extension().load());
    struct Case {
        const char* name;
        // The table holds the functions and not their results, so each counter is read inside the
        // loop and a failure is reported under its name.
        uint32_t (*read)();
        uint32_t value;
    } const cases[] = {
        {"tcpInErrs", mib_tcp_in_errs, 5},
        {"tcpInSegs", mib_tcp_in_segs, 3798},
        {"tcpRetransSegs", mib_tcp_retrans_segs, 2},
        {"tcpOutSegs", mib_tcp_out_segs, 3723},
        {"udpInDatagrams", mib_udp_in_datagrams, 133},
        {"udpOutDatagrams", mib_udp_out_datagrams, 139},
        {"udpNoPorts", mib_udp_no_ports, 11},
        {"udpInErrors", mib_udp_in_errors, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.value) << c.name;
}

TEST_F(InterfaceCounters, WithoutTheStatisticsEveryCounterIsNotAvailable)
{
    // With an empty folder name the file below would be written to "/empty" in the root directory,
    // hence the ASSERT.
    const std::string folder = test_world::temp_folder("counters-");
    ASSERT_FALSE(folder.empty());
    test_world::write_file(folder + "/empty", "");
    // Three ways to have no statistics: a path that does not exist, a file without content, and a
    // directory in place of a file. The dev path stays valid throughout, so the failure comes from
    // the snmp text alone.
    for (const std::string& snmp : {folder + "/none", folder + "/empty", folder})
    {
        snmp_extension().set_paths(snmp, data_dir() + "proc_net_dev");
        EXPECT_FALSE(snmp_extension().load()) << snmp;
        EXPECT_FALSE(snmp_extension().loaded());
        for (uint32_t (*read)() : {mib_tcp_in_errs, mib_tcp_in_segs, mib_tcp_retrans_segs, mib_tcp_out_segs,
                                   mib_udp_in_datagrams, mib_udp_out_datagrams, mib_udp_no_ports, mib_udp_in_errors})
            EXPECT_EQ(read(), 0xFFFFFFFFu) << snmp;
        // The start value is neither a real reading nor the mark for "not available", which proves
        // that a failed read still writes 0xFFFFFFFF to its output.
        uint32_t value = 7;
        EXPECT_FALSE(snmp_counter_read(value, mib2({6, 10})));
        EXPECT_EQ(value, 0xFFFFFFFFu);
        SnmpVarBindList list(1);
        // Both start at 9 to show that they are reset to 0 even when the query returns false.
        // Callers must therefore look at the return value: status 0 alone does not mean success.
        int32_t status = 9, index = 9;
        EXPECT_FALSE(snmp_query_next(list, status, index));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(index, 0);
    }
    // Without the interface statistics the other groups are still there.
    snmp_extension().set_paths(data_dir() + "proc_net_snmp", folder + "/none");
    EXPECT_EQ(mib_tcp_in_segs(), 3798u);
    Vector<Var> values;
    // With no interface objects, the successor of 2 lies in the ip group, outside the subtree. The
    // walk then stores nothing and returns false.
    EXPECT_FALSE(snmp_walk(values, mib2({2})));
    EXPECT_EQ(values.count, 0);
}

TEST_F(InterfaceCounters, WalksStayInsideTheirSubtree)
{
    use_fixture();
    Vector<Var> tcp;
    EXPECT_TRUE(snmp_walk(tcp, mib2({6})));
    ASSERT_EQ(tcp.count, 14);
    // A walk yields values without names, so position is the only key. Columns 1 to 12 come first,
    // then 14 and 15, as 13 is the connection table: expected[9] is column 10 (3798) and
    // expected[12] is column 14 (5).
    const int64_t expected[] = {1, 200, 120000, -1, 144, 63, 23, 19, 7, 3798, 3723, 2, 5, 39};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(tcp.at(i)->tag, VAR_INT64) << i;
        EXPECT_EQ(tcp.at(i)->as_int64(), expected[i]) << i;
    }

    Vector<Var> names;
    // The rows of a column come in index order, lo, ifb0, eth0, and the loopback test below builds
    // on the same property.
    EXPECT_TRUE(snmp_walk(names, mib2({2, 2, 1, 2})));
    ASSERT_EQ(names.count, 3);
    EXPECT_EQ(names.at(0)->tag, VAR_STRING);
    EXPECT_EQ(test_world::str(names.at(0)->as_string()), "lo");
    EXPECT_EQ(test_world::str(names.at(2)->as_string()), "eth0");

    struct Case {
        const char* what;
        SnmpOid root;
    } const empty[] = {
        {"first answer outside: no tcpConnTable", mib2({6, 13})},
        {"the instance itself: GET-NEXT goes past it", mib2({6, 10, 0})},
        {"past the last object", mib2({8})},
        {"past everything", {2}},
    };
    // snmp_counter_read() must refuse the same roots as the walk. If it took whatever GET-NEXT
    // returned, asking for 6.10.0 would give the value of 6.11.0.
    for (const Case& c : empty) {
        Vector<Var> values;
        EXPECT_FALSE(snmp_walk(values, c.root)) << c.what;
        EXPECT_EQ(values.count, 0) << c.what;
        uint32_t value = 0;
        EXPECT_FALSE(snmp_counter_read(value, c.root)) << c.what;
        EXPECT_EQ(value, 0xFFFFFFFFu) << c.what;
    }
    // A walk from the root of everything reads every object.
    Vector<Var> all;
    EXPECT_TRUE(snmp_walk(all, {1}));
    // The same 97 objects that mib2_objects() makes from these texts, so the walk neither skips
    // nor repeats one.
    EXPECT_EQ(all.count, 19 + 26 + 14 + 4 + 1 + 33);
}

TEST_F(InterfaceCounters, QueryNextAnswersEachBindingAndStopsAtTheEnd)
{
    use_fixture();
    SnmpVarBindList list(3);
    list[0].name = mib2({6, 10});     // before tcpInSegs.0
    list[1].name = mib2({7, 4, 0});   // udpOutDatagrams.0: nothing follows
    list[2].name = mib2({2, 1, 0});   // never reached
    int32_t status = 9, index = 9;
    // True means that the query was answered, not that each binding succeeded; the outcome of the
    // bindings is in status and index.
    EXPECT_TRUE(snmp_query_next(list, status, index));
    EXPECT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME);
    // The index counts bindings from 1, so 2 means list[1].
    EXPECT_EQ(index, 2);
    // The answer found before the failing binding is kept, while the failing one and those after
    // it keep the names they were sent with.
    EXPECT_EQ(list[0].name, mib2({6, 10, 0}));
    EXPECT_EQ(list[0].type, ASN_COUNTER32);
    EXPECT_EQ(list[0].number, 3798);
    EXPECT_EQ(list[1].name, mib2({7, 4, 0}));
    EXPECT_EQ(list[2].name, mib2({2, 1, 0}));

    SnmpVarBindList one(1);
    one[0].name = mib2({6, 9, 0});
    // status and index still hold the error of the first query, so this also checks that a good
    // answer clears them. The successor of 6.9.0 is 6.10.0 because the parts compare as numbers.
    EXPECT_TRUE(snmp_query_next(one, status, index));
    EXPECT_EQ(status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(one[0].name, mib2({6, 10, 0}));
}

TEST_F(InterfaceCounters, ValuesBecomeVarsByTheirType)
{
    struct Case {
        uint8_t type;
        int64_t number;
        std::string bytes;
        // What snmp_value_to_var() returns. When it is false the Var must remain VAR_NULL.
        bool stored;
        int tag;
        std::string text; // the string, or the number's text
    } const cases[] = {
        {ASN_INTEGER, -1, "", true, VAR_INT64, "-1"},
        {ASN_COUNTER32, 4294967295, "", true, VAR_INT64, "4294967295"},
        {ASN_GAUGE32, 7, "", true, VAR_INT64, "7"},
        {ASN_TIMETICKS, 100, "", true, VAR_INT64, "100"},
        {ASN_UNSIGNED32, 5, "", true, VAR_INT64, "5"},
        {ASN_OCTETSTRING, 0, std::string("eth0\0", 5), true, VAR_STRING, "eth0"},
        {ASN_OCTETSTRING, 0, std::string("a\0\0", 3), true, VAR_STRING, std::string("a\0", 2)},
        {ASN_BITS, 0, std::string("b\0", 2), true, VAR_STRING, std::string("b\0", 2)},
        {ASN_OPAQUE, 0, "xy", true, VAR_STRING, "xy"},
        {ASN_SEQUENCE, 0, "", true, VAR_STRING, ""},
        {ASN_NULL, 0, "", false, VAR_NULL, ""},
        {0x40, 0, "\x7f\0\0\x01", false, VAR_NULL, ""}, // IpAddress
        {0x06, 0, "", false, VAR_NULL, ""},             // OBJECT IDENTIFIER
    };
    // An OCTET STRING loses exactly one trailing NUL: the three bytes of "a\0\0" become two. BITS
    // keeps its NUL. Such strings are built with an explicit length, since a plain literal would
    // end at its first NUL. The counter 4294967295 must stay positive, which a 32-bit signed value
    // could not do.
    for (const Case& c : cases) {
        SnmpVarBind b;
        b.type = c.type;
        b.number = c.number;
        b.bytes = c.bytes;
        Var v;
        EXPECT_EQ(snmp_value_to_var(b, v), c.stored) << int(c.type);
        EXPECT_EQ(v.tag, c.tag) << int(c.type);
        if (c.tag == VAR_STRING) {
            EXPECT_EQ(test_world::str(v.as_string()), c.text) << int(c.type);
        } else if (c.tag == VAR_INT64) {
            EXPECT_EQ(std::to_string(v.as_int64()), c.text) << int(c.type);
        }
    }
}

// ---- live: the kernel's counters against nstat and ip -------------------

std::string run(const std::string& command)
{
    std::string out;
    // popen() runs the command through the shell, which is what makes a leading VAR='...'
    // assignment and 2>&1 work in the callers. If it cannot start, the result is an empty string.
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    // The pipe is read to its end before pclose(), so the command is not cut off while it is still
    // writing.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    // The exit status is dropped. A command that fails shows up through its output, which callers
    // print when an expected number is missing.
    pclose(p);
    return out;
}

// The counter as nstat reads it (absolute, from boot), -1 when absent.
int64_t nstat_value(const std::string& table, const std::string& name)
{
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        unsigned long long value = 0;
        // A line whose second word is no number, such as a heading or an error message, fails the
        // extraction and is passed over. Columns after the value are ignored, and the name must
        // match in full.
        if (words >> key >> value && key == name)
            return static_cast<int64_t>(value);
    }
    return -1;
}

// Counters only grow: the outside reading lies between ours before and
// after, counting modulo 2^32 as Counter32 does.
void expect_between(uint32_t before, uint64_t outside, uint32_t after, const std::string& what)
{
    // Unsigned subtraction keeps the check right across a wrap. With before 4294967290, outside 4
    // and after 10, seen is 10 and span is 16, which passes. An outside value just below before
    // gives a seen close to 2^32 and fails.
    const uint32_t seen = static_cast<uint32_t>(outside) - before;
    const uint32_t span = after - before;
    EXPECT_LE(seen, span) << what << ": ours " << before << " .. " << after << ", outside " << outside;
}

TEST_F(InterfaceCounters, TheKernelsCountersAgreeWithNstat)
{
    ASSERT_TRUE(snmp_extension().load()) << "cannot read /proc/net/snmp";
    struct Case {
        const char* nstat;
        uint32_t (*read)();
    } const cases[] = {
        {"TcpInErrs", mib_tcp_in_errs},
        {"TcpInSegs", mib_tcp_in_segs},
        {"TcpRetransSegs", mib_tcp_retrans_segs},
        {"TcpOutSegs", mib_tcp_out_segs},
        {"UdpInDatagrams", mib_udp_in_datagrams},
        {"UdpOutDatagrams", mib_udp_out_datagrams},
        {"UdpNoPorts", mib_udp_no_ports},
        {"UdpInErrors", mib_udp_in_errors},
    };
    // Our readings enclose a single nstat run: all eight before it, all eight again after it. The
    // order matters, because expect_between() needs an interval that contains the moment of the
    // outside reading.
    uint32_t before[8], after[8];
    for (int i = 0; i < 8; ++i)
        before[i] = cases[i].read();
    // The history file is moved to the test's own folder, and -s keeps nstat from updating it. -a
    // asks for absolute values and not differences, and -z includes counters that are zero, which
    // would otherwise look absent.
    const std::string table =
        run("NSTAT_HISTORY='" + test_world::temp_root() + "/nstat.history' nstat -asz 2>&1");
    for (int i = 0; i < 8; ++i)
        after[i] = cases[i].read();
    for (int i = 0; i < 8; ++i) {
        const int64_t outside = nstat_value(table, cases[i].nstat);
        // Must precede the cast below, where -1 would turn into a huge unsigned number.
        ASSERT_GE(outside, 0) << cases[i].nstat << " missing in:\n" << table;
        EXPECT_NE(before[i], 0xFFFFFFFFu) << cases[i].nstat;
        expect_between(before[i], static_cast<uint64_t>(outside), after[i], cases[i].nstat);
    }
}

// ip -s -o link show dev lo: "RX: bytes packets errors dropped missed mcast
// \ n n n n n n \ TX: bytes packets errors dropped carrier collsns \ n ...".
std::vector<uint64_t> ip_numbers_after(const std::string& text, const std::string& mark)
{
    std::vector<uint64_t> numbers;
    // When the mark is missing, find() returns npos and substr() would throw. Limiting the
    // position to the text's size gives an empty rest and so an empty result.
    std::istringstream in(text.substr(std::min(text.find(mark), text.size())));
    std::string word;
    in >> word; // the mark
    while (in >> word) {
        if (word == "\\")
            continue;
        if (word.find_first_not_of("0123456789") != std::string::npos) {
            if (!numbers.empty())
                break;
            continue;
        }
        numbers.push_back(std::stoull(word));
    }
    return numbers;
}

TEST_F(InterfaceCounters, TheLoopbackCountersAgreeWithIp)
{
    Vector<Var> names;
    ASSERT_TRUE(snmp_walk(names, mib2({2, 2, 1, 2})));
    // One-based position of lo in the walk of interface names, with 0 for not found. Because the
    // columns list their rows in the same order, this position finds lo in the others too.
    uint32_t lo = 0;
    for (int i = 0; i < names.count; ++i)
        if (test_world::str(names.at(i)->as_string()) == "lo")
            lo = static_cast<uint32_t>(i + 1);
    ASSERT_NE(lo, 0u);
    // Pairs a column of our interface table with a position in ip's output. Received packets have
    // no row: column 11 leaves out multicast, so it is not the number ip prints.
    struct Column {
        const char* what;
        uint32_t id;
        const char* mark;
        size_t at; // in ip's numbers after the mark
    } const columns[] = {
        {"rx bytes", 10, "RX:", 0},  {"rx errors", 14, "RX:", 2}, {"rx dropped", 13, "RX:", 3},
        {"tx bytes", 16, "TX:", 0},  {"tx packets", 17, "TX:", 1}, {"tx errors", 20, "TX:", 2},
    };
    // A table cell is read as the lo-th value of its column's walk.
    const auto cell = [lo](uint32_t column) {
        Vector<Var> values;
        // EXPECT, since ASSERT cannot be used in a function that returns a value. A walk that is
        // too short gives 0 and does not read past the end.
        EXPECT_TRUE(snmp_walk(values, mib2({2, 2, 1, column})));
        return values.count >= static_cast<int>(lo) ? values.at(static_cast<int>(lo) - 1)->as_unsigned() : 0u;
    };
    uint32_t before[6], after[6];
    for (int i = 0; i < 6; ++i)
        before[i] = cell(columns[i].id);
    const std::string text = run("ip -s -o link show dev lo 2>&1");
    for (int i = 0; i < 6; ++i)
        after[i] = cell(columns[i].id);
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint64_t> numbers = ip_numbers_after(text, columns[i].mark);
        // Guards the index in the next statement. If ip is not installed or prints another layout,
        // the test fails here and shows the text it got.
        ASSERT_GT(numbers.size(), columns[i].at) << text;
        expect_between(before[i], numbers[columns[i].at], after[i], columns[i].what);
    }
}

} // namespace
