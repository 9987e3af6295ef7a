// RDynamo and the small String helpers kept with the container code.

#include "tests/core/support/container_test_support.h"

#include "core/containers/kx_holders.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

using namespace container_test;

// Every constructor, the copying one included, adds to the shared live count and the destructor
// takes away, so a leak or a double delete shows as a wrong number.
class Widget {
public:
    static inline int live = 0;
    int value = 0;
    Widget() { ++live; }
    explicit Widget(int v) : value(v) { ++live; }
    Widget(const Widget& o) : value(o.value) { ++live; }
    virtual ~Widget() { --live; }
};

TEST(RDynamo, OwningCopiesAreNewObjects)
{
    Widget::live = 0;
    {
        RDynamo<Widget> a;
        // With no object to copy from, create makes a default one.
        a.create(nullptr);
        a.pointer->value = 5;
        RDynamo<Widget> b;
        b.assign(a);
        EXPECT_NE(a.pointer, b.pointer);
        EXPECT_EQ(b.pointer->value, 5);
        EXPECT_TRUE(b.owns);
        EXPECT_EQ(Widget::live, 2);
        RDynamo<Widget> c(b); // the copy constructor keeps the kind too
        EXPECT_NE(c.pointer, b.pointer);
        // The copy has to be made before the old object is deleted, or the 5 would be read from
        // freed memory. The count of three shows that the old one did go.
        a.create(a.pointer); // a copy of its own object
        EXPECT_EQ(a.pointer->value, 5);
        EXPECT_EQ(Widget::live, 3);
    }
    EXPECT_EQ(Widget::live, 0);
}

TEST(RDynamo, BorrowingCopiesShareAndNeverDelete)
{
    Widget::live = 0;
    Widget owned(9);
    {
        RDynamo<Widget> a;
        a.borrow(&owned);
        RDynamo<Widget> b;
        b = a;
        EXPECT_EQ(b.pointer, &owned);
        EXPECT_FALSE(b.owns);
        a.reset();
        EXPECT_EQ(a.pointer, nullptr);
        // A reset holder is empty and back to the owning kind.
        EXPECT_TRUE(a.owns);
        b.assign(a); // an empty holder empties the other
        EXPECT_EQ(b.pointer, nullptr);
        // Borrows again so that the block ends with a holder still pointing at the local object,
        // which it must not delete.
        b.borrow(&owned);
    }
    EXPECT_EQ(Widget::live, 1);
    EXPECT_EQ(owned.value, 9);
}

TEST(StringSmall, IsBlank)
{
    struct Row {
        const char* text;
        int n;
        bool blank;
    };
    // The length is passed separately, so "\0" with 1 is a string of one zero byte and not an
    // empty one. Neither that byte nor a vertical tab counts as blank.
    static const Row rows[] = {
        {" \t\r\n", 4, true}, {" x ", 3, false}, {"", 0, true}, {"\0", 1, false}, {"\x0B", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        String s;
        s.set(row.text, row.n);
        EXPECT_EQ(s.is_blank(), row.blank);
    }
}

TEST(StringSmall, ConcatenationAndAppending)
{
    String b = text("cd");
    String joined("ab", b);
    EXPECT_EQ(str(joined), "abcd");
    EXPECT_EQ(joined.capacity, string_capacity_for(4));
    String empty(nullptr, String());
    // A null pointer joined to an empty string allocates nothing.
    EXPECT_EQ(empty.data, nullptr);
    String only_b(nullptr, b);
    EXPECT_EQ(str(only_b), "cd");
    joined.append_cstr("ef");
    joined.append_cstr(nullptr);
    EXPECT_EQ(str(joined), "abcdef");
}

TEST(StringSmall, Hex32Digits)
{
    struct Row {
        uint32_t value;
        const char* digits;
    };
    static const Row rows[] = {{255, "000000FF"}, {0xDEADBEEF, "DEADBEEF"}, {0, "00000000"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digits);
        // hex32_digits uses up its argument and leaves zero, so it gets a copy of the constant
        // row.
        uint32_t v = row.value;
        // The dashes make a digit that was not written visible, such as a missing leading zero.
        char out[9] = "--------";
        hex32_digits(v, out);
        EXPECT_EQ(std::string(out, 8), row.digits);
        EXPECT_EQ(out[8], 0);
        EXPECT_EQ(v, 0u);
    }
}

} // namespace
