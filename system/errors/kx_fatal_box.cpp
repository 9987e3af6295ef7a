#include "system/errors/kx_fatal_box.h"

#include "core/containers/kx_list.h"
#include "core/runtime/kx_product.h"
#include "platform/text/pf_text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace kx {

namespace {

constexpr int k_max_callbacks_per_run = 100;

struct CallbackList {
    std::mutex lock;
    List<fatal_handler_fn> items;
};

CallbackList& callbacks()
{
    alignas(CallbackList) static unsigned char storage[sizeof(CallbackList)];
    static CallbackList* list = new (storage) CallbackList;
    return *list;
}

// Takes the first callback off the list; false when there is none.
bool callback_take_first(fatal_handler_fn& out)
{
    CallbackList& list = callbacks();
    std::lock_guard guard(list.lock);
    if (list.items.count == 0)
        return false;
    out = *list.items.first();
    list.items.remove_first();
    return true;
}

void write_box(const char* title, const char* text_utf8)
{
    std::fprintf(stderr, "%s\n%s\n", title, text_utf8);
    std::fflush(stderr);
}

} // namespace

void fatal_box_show(const char* message)
{
    // No cursor to reset yet: the box is written to standard error.
    char title[512];
    std::snprintf(title, sizeof title, "FATAL ERROR - %s", product_info.product_name ? product_info.product_name : "");
    static char text[4096 * 3];
    pf_cp1252_to_utf8(message, std::strlen(message), text, sizeof text);
    write_box(title, text);
}

void fatal_box_show_w(const char16_t* message)
{
    size_t len = 0;
    while (message[len])
        ++len;
    static char text[4096 * 3];
    pf_utf16_to_utf8(message, len, text, sizeof text);
    write_box("FATAL ERROR", text);
}

void fatal_box_install() { pf_fatal_handler_set(fatal_box_show); }

void fatal_box_install_w() { pf_fatal_handler_w_set(fatal_box_show_w); }

void fatal_callback_add(fatal_handler_fn callback)
{
    CallbackList& list = callbacks();
    {
        std::lock_guard guard(list.lock);
        list.items.add(callback);
    }
    pf_fatal_callbacks_runner_set(fatal_callbacks_run);
}

void fatal_callbacks_run(const char* message)
{
    // Each entry leaves the list before it is called, so a callback runs at
    // most once even when the list is run again from inside it.
    fatal_handler_fn callback;
    for (int i = 0; i < k_max_callbacks_per_run && callback_take_first(callback); ++i) {
        if (!callback)
            continue;
        try {
            callback(message);
        } catch (...) {
        }
    }
}

void trap() { std::raise(SIGTRAP); }

} // namespace kx
