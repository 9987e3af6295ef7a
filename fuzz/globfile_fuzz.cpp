// Fuzz target for the record store: the bytes become a store file, which
// is opened and whose records are loaded and walked as an owner would, and
// then saved into: a record replaced and one added. Every input must fail
// or load and save cleanly, a save that succeeds must load back, and a
// group entered while loading (read in place) must give the values that
// its cell's tables give.

#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

const std::string& scratch_path()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/globfile-fuzz-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(tmpl);
    }();
    static const bool cleanup = std::atexit([] { unlink(scratch_path().c_str()); }) == 0;
    (void)cleanup;
    return path;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool same_value(Var& a, Var& b)
{
    if (a.tag != b.tag)
        return false;
    if (a.tag == VAR_STRING) {
        const String& x = a.string_ref();
        const String& y = b.string_ref();
        return x.length == y.length && (x.length == 0 || std::memcmp(x.data, y.data, static_cast<size_t>(x.length)) == 0);
    }
    return a.as_int64() == b.as_int64();
}

// A name as the serializer asks for it: none with a zero byte inside.
bool plain_name(const String& name) { return name.length > 0 && std::memchr(name.data, 0, static_cast<size_t>(name.length)) == nullptr; }

// The table walked as an owner would; inside (depth 1 and more) the store
// stands in the group whose first sub-record is table, entered in place,
// and each value it gives is the table's.
void walk(GlobFile& g, const GlobRecord* table, int depth)
{
    if (!table || depth > 8)
        return;
    for (const auto* b = table->first_bucket(); b; b = b->next) {
        Var v;
        glob_bucket_value_get(v, &b->value, 0);
        if (depth > 0 && plain_name(b->key) && b->value.type != GLOB_TYPE_GROUP) {
            Var w;
            check(g.value(b->key.data, w));
            check(same_value(v, w));
        }
        if (b->value.type == GLOB_TYPE_GROUP && b->value.count >= 1 && b->value.group()) {
            if (plain_name(b->key) && g.begin_group(b->key.data)) {
                walk(g, b->value.group()->data, depth + 1);
                check(g.end_group());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratch_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        return 0;
    }
    std::fclose(f);

    GlobFile g;
    if (g.open(path.c_str(), true)) {
        for (int i = 0; i < g.slots && i < 16; ++i) {
            if (!g.record_select(i))
                continue;
            walk(g, &g.record, 0);
            if (g.begin_group("g")) {
                Var v;
                g.value("x", v);
                (void)g.end_group(); // loading: leaving a group cannot fail
            }
        }
        (void)g.close(); // only read
    }

    // Saving into whatever the file holds: the chain walks must end and
    // nothing may be written outside the blocks. What a save commits must
    // load back.
    const int slot = size > 0 ? data[0] % 8 : 0;
    bool saved = false;
    {
        GlobFile s;
        if (s.open(path.c_str(), false) && s.record_select(slot)) {
            Var number(static_cast<int>(size));
            Var text("fuzz");
            (void)s.value("n", number);
            if (s.begin_group("g")) {
                (void)s.value("t", text);
                (void)s.end_group();
            }
            saved = s.commit();
        }
        if (!s.close())
            saved = false;
    }
    if (saved) {
        GlobFile back;
        Var n;
        if (!back.open(path.c_str(), true) || !back.record_select(slot) || !back.value("n", n) ||
            n.as_int() != static_cast<int>(size))
            std::abort();
        (void)back.close(); // only read
    }
    return 0;
}
