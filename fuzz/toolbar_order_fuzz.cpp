// Fuzz target of the toolbar's "Custm" order text, which comes from a
// settings file: any text loaded on a toolbar of 0 to 15 items. Loading
// never fails loudly; what it keeps names every item exactly once, and
// saving it and loading that again on a fresh toolbar gives the same
// order and the same flags.

#include "controls/bars/kx_toolbar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

class QuietToolbar final : public ToolbarControl {
public:
    explicit QuietToolbar(int n)
    {
        for (int i = 0; i < n; ++i)
            button_add_ex(1 + i, 100 + i, "", "B", (i % 3 == 0 ? TOOL_LAST_IN_GROUP_DEFAULT : 0u) | (i % 5 == 4 ? TOOL_HIDDEN : 0u));
    }
    void hover_timer_start() override {}
    void hover_timer_stop() override {}
    void repaint_request() override {}
    void command_issue(int32_t) override {}
    WindowBase* command_window() override { return nullptr; }
};

std::vector<uint32_t> flags_of(const ToolbarControl& t)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < t.item_count(); ++i)
        out.push_back(t.item_flags_get(i));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const int n = data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    toolbar_order_parse(text.data(), text.size());

    QuietToolbar tb(n);
    tb.order_text_load(text.data(), text.size());
    if (!tb.order.empty()) {
        if (tb.order.size() != size_t(n))
            std::abort();
        std::vector<bool> seen(size_t(n), false);
        for (int32_t i : tb.order) {
            if (i < 0 || i >= n || seen[size_t(i)])
                std::abort();
            seen[size_t(i)] = true;
        }
    }
    const std::string saved = tb.order_text();
    QuietToolbar again(n);
    again.order_text_load(saved.data(), saved.size());
    if (!tb.order.empty() && (again.order != tb.order || flags_of(again) != flags_of(tb)))
        std::abort();
    return 0;
}
