// Fuzz target of the tree-data reader, which takes bytes from the clipboard,
// from drags and from stored settings: any bytes pasted into a tree and
// loaded as its saved state. A refused paste leaves the tree exactly as it
// was; an accepted one, written out again and pasted into a fresh tree,
// gives the same bytes.

#include "fuzz/controls_world.h"

#include "controls/tree/kx_tree.h"
#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "window/kx_message_box.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }

std::string state_of(const TreeControl& t)
{
    std::string s;
    t.state_write(s);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    message_box_hook_set(quiet_box);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t choice = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The reader alone, at the start of the bytes.
    {
        std::vector<TreeDataRecord> records;
        size_t pos = 0;
        tree_data_parse(data + 1, size - 1, pos, (choice & 1) != 0, records);
        if (pos > size - 1)
            std::abort();
        for (const TreeDataRecord& r : records)
            if (r.parent >= int(records.size()))
                std::abort();
    }

    // A paste: with choice bit 1 the magic is put in front of the bytes.
    if (choice & 2)
        bytes = std::string("\x81\xc2\x9b\x4f", 4) + bytes;
    TreeControl tree;
    tree.collapsable = (choice & 4) != 0;
    tree.auto_furl = (choice & 8) != 0;
    tree.branch_add_w(u"Inbox", nullptr, 0);
    const std::string before = state_of(tree);
    TreeControlBranch* out = nullptr;
    TreeDataStatus status = TreeDataStatus::ok;
    const bool pasted = tree.data_paste(tree.main.at(0), bytes, (choice & 1) ? TREE_PASTE_NO_DATA : 0, &out, &status);
    if (!pasted) {
        if (state_of(tree) != before || out || status == TreeDataStatus::ok)
            std::abort();
    } else if (out) {
        // Written out again, the pasted branch reads back the same.
        std::string again;
        tree.data_write(out, again);
        TreeControl other;
        other.collapsable = tree.collapsable;
        other.auto_furl = tree.auto_furl;
        TreeControlBranch* back = nullptr;
        if (!other.data_paste(nullptr, again, 0, &back) || !back)
            std::abort();
        std::string third;
        other.data_write(back, third);
        if (third != again)
            std::abort();
    }

    // The same bytes as a saved state.
    TreeControl loaded;
    NameValueList store;
    Var v;
    v.set_string_n(reinterpret_cast<const char*>(data + 1), int(size - 1));
    store.set("Tree", v);
    loaded.settings_key_set("Tree");
    loaded.value_exchange(store);
    return 0;
}
