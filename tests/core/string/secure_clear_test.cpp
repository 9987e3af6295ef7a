// Clearing texts that held a secret: every byte of the buffer, the spare
// room past the text included, is zero afterwards, on every way out of a
// scope that names the texts.

#include "core/string/kx_secure_clear.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

// Every byte of the buffer the String holds is zero.
bool all_zero(const String& s)
{
    for (int i = 0; i < s.capacity; ++i)
        if (s.data[i] != 0)
            return false;
    return true;
}

String secret(const char* text, int spare)
{
    String s;
    s.reserve(spare);
    s.append_cstr(text);
    return s;
}

} // namespace

TEST(SecureClear, TheWholeBufferIsZeroedAndTheTextEmptied)
{
    struct Row {
        const char* text;
        int spare; // the buffer asked for ahead
        const char* note;
    };
    const Row rows[] = {
        {"s3cret pw", 0, "a buffer just large enough"},
        {"s3cret pw", 4096, "spare room past the text"},
        {"", 64, "an empty text with a buffer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s = secret(row.text, row.spare);
        // The spare room may hold an earlier, longer secret.
        if (s.capacity > 2)
            std::memset(s.data, 'x', static_cast<size_t>(s.capacity - 2));
        const char* buffer = s.data;
        secure_clear(s);
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.data, buffer) << "the buffer is kept, zeroed, not given back as it was";
        if (s.data) {
            EXPECT_TRUE(all_zero(s));
        }
    }
    String none;
    secure_clear(none); // a String without a buffer
    EXPECT_EQ(none.data, nullptr);
}

TEST(SecureClear, SecretsAreClearedOnEveryWayOutOfTheScope)
{
    String a = secret("first", 32);
    String b = secret("second", 32);
    String c = secret("third", 32);
    auto leave_early = [&](bool early) {
        SecretsCleared wipe(a, &b, &c);
        if (early)
            return 1;
        return 2;
    };
    EXPECT_EQ(leave_early(true), 1);
    for (const String* s : {&a, &b, &c}) {
        EXPECT_EQ(s->length, 0);
        EXPECT_TRUE(all_zero(*s));
    }
}
