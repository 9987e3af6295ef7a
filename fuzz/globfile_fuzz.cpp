// Fuzz target for the record store: the bytes become a store file, which
// is opened and whose records are loaded and walked as an owner would, and
// then saved into: a record replaced and one added. Every input must fail
// or load and save cleanly, and a save that succeeds must load back.

#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

void walk(GlobFile& g, const GlobRecord* table, int depth)
{
    if (!table || depth > 8)
        return;
    for (const auto* b = table->first_bucket(); b; b = b->next) {
        Var v;
        glob_bucket_value_get(v, &b->value, 0);
        if (b->value.type == GLOB_TYPE_GROUP && b->value.data)
            for (int i = 0; i < b->value.count && i < 4; ++i)
                walk(g, b->value.group()->data + i, depth + 1);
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
