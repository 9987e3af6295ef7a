// DocumentWindow and the other document windows: the questions they ask
// each other (string messages 16026 to 16031), the open-elsewhere check
// before a file is read, the last document reopened at start, and the
// check for changes other programs made to an open file.
//
// The other windows are this process's top-level windows of the class and
// the user's other instances, reached through the platform's per-user
// socket folder (mode 0700, same-user senders only).

#include "folvane/document_window.h"

#include "controls/windows/kx_message_window.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_string_message.h"

#include <string>

namespace kx {

namespace {

// What other_instance_find answers for a window of another instance: its
// handle is that process's own, so it is reached through the instances.
constexpr HWND k_instances_other = HWND(0xFFFFFFFFu);
// How long the outside-change question's aftermath is pumped (ms).
constexpr uint32_t k_instances_pump_ms = 50;

bool instances_same_w(const String& a, const char16_t* b)
{
    const std::u16string x = u16_of_wide(a);
    return b && x == std::u16string(b);
}

} // namespace

HWND other_instance_find_w(const String& window_class, const String& path_w, HWND excluded)
{
    if (path_w.length == 0)
        return 0;
    const std::u16string cls = u16_of_wide(window_class);
    const char16_t* cls_p = cls.empty() ? nullptr : cls.c_str();
    HWND h = 0;
    for (int asked = 0; asked < DOCUMENT_INSTANCES_MOST;) {
        h = pf_find_window_ex_w(0, h, cls_p, nullptr);
        if (!h)
            break;
        if (h == excluded)
            continue;
        ++asked;
        if (hwnd_message_send_string_w(h, path_w.data_w()) != 0)
            return h;
    }
    // The user's other instances: a silent one counts as not having it.
    if (instance_message_send_string_w(cls_p, nullptr, path_w.data_w()) != 0)
        return k_instances_other;
    return 0;
}

HWND other_instance_find(const String& window_class, const String& path, HWND excluded)
{
    return other_instance_find_w(window_class, path_wide_get(path), excluded);
}

// --- Answers to the other windows ---

LRESULT DocumentWindow::on_string_message_w(uint32_t code, const char16_t* text)
{
    const bool empty = !text || !*text;
    const bool tabbed = tab_bar != nullptr;
    const auto current_is = [&] {
        const DocumentInstance* d = current_get();
        return documents.count > 0 && d && instances_same_w(path_wide_get(d->path), text);
    };
    switch (code) {
    case DOCUMENT_ASK_HAS:
    case DOCUMENT_ASK_SELECT:
        if (empty) {
            if (!tabbed)
                return documents.count > 0 && document_is_reusable(current_index_get()) ? 1 : 0;
            for (int i = 0; i < documents.count; ++i) {
                if (document_is_reusable(i)) {
                    tab_select(i);
                    return 1;
                }
            }
            (void)command_post(DOCUMENT_NEW);
            return 1;
        }
        if (!tabbed)
            return current_is() ? 1 : 0;
        for (int i = 0; i < documents.count; ++i) {
            if (instances_same_w(document_path_get_w(i), text)) {
                if (code == DOCUMENT_ASK_SELECT)
                    tab_select(i);
                return 1;
            }
        }
        if (code == DOCUMENT_ASK_HAS)
            return 0;
        (void)hwnd_message_post_string_w(hwnd, DOCUMENT_ASK_OPEN, text);
        return 1;
    case DOCUMENT_ASK_OPEN:
        open_from_message(text);
        return 0;
    case DOCUMENT_ASK_OPEN_IF_EMPTY:
        if (documents.count > 0)
            return 0;
        (void)open_path_w(text ? text : u"", DOCUMENT_OPEN_ORDINARY);
        return 1;
    case DOCUMENT_ASK_EMPTY:
        return documents.count == 0 ? 1 : 0;
    case DOCUMENT_ASK_REUSABLE:
        if (documents.count == 0)
            return 1;
        if (!tabbed)
            return document_is_reusable(0) ? 1 : 0;
        for (int i = documents.count - 1; i >= 0; --i) {
            if (document_is_reusable(i)) {
                tab_select(i);
                return 1;
            }
        }
        return 0;
    default:
        return 0;
    }
}

// --- Before a file is opened ---

bool DocumentWindow::open_elsewhere_check(const char* path)
{
    const String p = String::from_cstr(path);
    const int here = document_find(p);
    if (here >= 0) {
        tab_select(here);
        return false;
    }
    const String cls = String::from_cstr(class_name_get());
    const HWND other = other_instance_find(path_wide_get(cls), p, hwnd);
    if (!other)
        return true;
    MessageWindow box;
    (void)box.button_add("Switch to document",
                         "Instead of reopening the document in this instance, switch to the other instance that "
                         "already has the document open.",
                         nullptr, nullptr);
    (void)box.button_add("Reopen document", "Open a second copy of the document in this instance.", nullptr, nullptr);
    (void)box.cancel_button_add();
    const std::u16string text = u"The " + u16_of_wide(document_noun) + u" is already open in another instance.";
    const int answer = box.run_w(this, u"Warning", text.c_str(), MESSAGE_BOX_WARNING | MESSAGE_BOX_CANCELLABLE);
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    if (other == k_instances_other) {
        // That instance brings the document's tab forward and its window
        // to the foreground itself.
        const String wide = path_wide_get(p);
        (void)instance_message_post_string_foreground_w(u16_of_wide(path_wide_get(cls)).c_str(), nullptr,
                                                        DOCUMENT_ASK_SELECT, wide.data_w());
        return false;
    }
    if (pf_is_iconic(other))
        (void)pf_show_window(other, PF_SW_RESTORE);
    (void)pf_set_foreground_window(other);
    return false;
}

bool DocumentWindow::last_document_reopen()
{
    if (last_document.length == 0)
        return false;
    const DocumentInstance* d = current_get();
    if (d && path_equals(d->path, last_document))
        return false;
    const String cls = path_wide_get(String::from_cstr(class_name_get()));
    if (other_instance_find(cls, last_document, 0))
        return false;
    const String path = last_document;
    return open(path.data, DOCUMENT_OPEN_RECENT) == 0;
}

// --- Outside changes ---

void DocumentWindow::current_change_check() { outside_change_check(current_index_get()); }

void DocumentWindow::outside_change_check(int index)
{
    if (change_question_open || !detect_changes)
        return;
    const DocumentInstance* d = documents.get(index);
    if (!d || d->file_time.is_invalid())
        return;
    if (modal_topmost_get() != this || popup_open)
        return;
    const String path = d->path;
    const DateTime now_time = file_time_of(path);
    if (now_time.is_invalid())
        return;
    int64_t diff = now_time.to_seconds() - d->file_time.to_seconds();
    if (diff < 0)
        diff = -diff;
    if (diff <= DOCUMENT_CHANGE_TOLERANCE)
        return;
    change_question_open = 1;
    const WindowRef self(this);
    tab_select(index);
    if (minimized_get())
        (void)minimized_set(false, 0);
    const std::u16string title = u16_of_wide(noun_title_get()) + u" Changed";
    const std::u16string text = u"Another program has modified the " + u16_of_wide(document_noun) + u" \"" +
                                u16_of_wide(path_filename_w(path_wide_get(path))) + u"\".  Do you want to reload it?";
    MessageBoxRequest request;
    request.parent = this;
    request.title_w = title.c_str();
    request.text_w = text.c_str();
    request.wide = true;
    request.buttons = MessageBoxButtons::YES_NO;
    request.flags = MESSAGE_BOX_DEFAULT_FIRST | MESSAGE_BOX_CANCELLABLE;
    request.icon = icon;
    const int answer = message_box_show(request);
    if (!self.alive())
        return;
    if (answer == 0) {
        current_reload();
    } else {
        // The same change is not reported again.
        const int at = document_find(path);
        if (DocumentInstance* kept = documents.get(at >= 0 ? at : index))
            if (path_equals(kept->path, path))
                kept->file_time = now_time;
    }
    (void)messages_pump_for(k_instances_pump_ms);
    if (self.alive())
        change_question_open = 0;
}

void DocumentWindow::current_reload()
{
    if (documents.count == 0)
        return;
    reload_prepare();
    const String path = current_path_get();
    document_close_current();
    (void)reopen(path.data ? path.data : "");
    reload_finish();
}

} // namespace kx
