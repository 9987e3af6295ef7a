// Fuzz target of pasting clipboard text into a list: any bytes, split at
// separators the input picks, pasted into a sorted list or at the selected
// entry of an unsorted one. What the list held before stays, in its order
// (an unsorted list), and a refused paste changes nothing.

#include "fuzz/controls_world.h"

#include "controls/list/kx_listbox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    // The fonts and the text tables load on first use: once here, so that
    // no input is blamed for what they keep.
    for (int sorted = 0; sorted < 2; ++sorted) {
        Listbox l;
        l.list_flags |= LIST_PASTE;
        l.sorted_set(sorted != 0);
        l.paste_separators.set(";,", 2);
        for (const char* t : {"alpha", "beta", "gamma"})
            l.entry_add(t, 0, nullptr, 0);
        l.select(1, LIST_EVENT_PROGRAM);
        l.text_paste("x;y,\x01z\r\nw");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    // First byte: mode bits and how many of the next bytes are separators.
    const uint8_t mode = data[0];
    const size_t seps = std::min<size_t>(mode >> 4, size - 1);
    std::string separators;
    for (size_t i = 1; i <= seps; ++i)
        if (data[i] != 0)
            separators.push_back(char(data[i]));
    const std::string text(reinterpret_cast<const char*>(data + 1 + seps), size - 1 - seps);

    Listbox l;
    l.list_flags |= LIST_PASTE;
    if (mode & 0x1)
        l.sorted_set(true);
    l.text_rule = (mode >> 1) & 0x3;
    l.paste_separators.set(separators.data(), int(separators.size()));
    for (const char* t : {"alpha", "beta", "gamma"})
        l.entry_add(t, 0, nullptr, 0);
    if (mode & 0x8)
        l.select(1, LIST_EVENT_PROGRAM);
    const std::vector<std::string> before = l.entry_texts_get();
    const bool pasted = l.text_paste(text);
    const std::vector<std::string> after = l.entry_texts_get();
    if (!pasted && after != before)
        std::abort();
    if (after.size() < before.size())
        std::abort();
    if (!(mode & 0x1)) {
        // The old entries in their order, with the new ones between.
        size_t k = 0;
        for (const std::string& t : after)
            if (k < before.size() && t == before[k])
                ++k;
        if (k != before.size())
            std::abort();
        if (l.selected >= 0 && l.entry_text_get(l.selected) != "beta")
            std::abort();
    }
    return 0;
}
