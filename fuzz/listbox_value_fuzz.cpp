// Fuzz target of the listbox's value exchange, which reads settings files
// and dialog values: any bytes set as the value of a list in mode 4 (lines),
// mode 5 (the quoted list, 8-bit and UTF-16) and mode 6 (the check marks).
// Whatever the list made of them, the value it then gives reloads into the
// same list: the same texts (modes 4 and 5) or the same checks (mode 6).

#include "fuzz/controls_world.h"

#include "controls/list/kx_listbox.h"
#include "core/values/kx_var.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::vector<std::u16string> wide_texts(const Listbox& l)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < l.count(); ++i)
        out.push_back(l.entry_text_get_wide(i));
    return out;
}

std::string checks(const Listbox& l)
{
    std::string out;
    for (const ListboxEntry& e : l.entries)
        out += e.selected() ? '1' : '0';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int choice = data[0] % 4;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    Var v;
    if (choice == 2)
        v.set_wide_string_n(reinterpret_cast<const char16_t*>(bytes), int(n / 2));
    else
        v.set_string_n(bytes, int(n));

    if (choice < 3) {
        // Lines (choice 0) or the quoted list (1 in 8-bit, 2 in UTF-16).
        Listbox a;
        a.value_mode = choice == 0 ? 4 : 5;
        a.value_encoding = choice == 2 ? 2 : 0;
        a.value_set(v);
        Var out;
        a.value_get(out);
        Listbox b;
        b.value_mode = a.value_mode;
        b.value_encoding = a.value_encoding;
        b.value_set(out);
        // Mode 5 leaves empty texts out; mode 4 of one empty entry reads as
        // an empty list.
        std::vector<std::u16string> want;
        for (const std::u16string& t : wide_texts(a))
            if (!t.empty() || choice == 0)
                want.push_back(t);
        if (choice == 0 && want.size() == 1 && want[0].empty())
            want.clear();
        if (wide_texts(b) != want)
            std::abort();
        return 0;
    }

    // Check marks: the entries are the first byte's low bits' worth of
    // fixed names, some of which look like the marks themselves.
    static const char* const names[] = {"*", "!", "a;b", "%", "+", " ", "x", "!y"};
    CheckListControl c;
    const int entries = 1 + (data[0] >> 2) % 8;
    for (int i = 0; i < entries; ++i)
        c.entry_add(names[i], i, nullptr, 0);
    c.value_set(v);
    Var out;
    c.value_get(out);
    CheckListControl d;
    for (int i = 0; i < entries; ++i)
        d.entry_add(names[i], i, nullptr, 0);
    d.value_set(out);
    if (checks(c) != checks(d))
        std::abort();
    // The parser alone: "*" is all and nothing else.
    const ListCheckValue parsed = list_check_value_parse(std::string(bytes, n));
    if (parsed.all && (parsed.inverted || !parsed.items.empty()))
        std::abort();
    return 0;
}
