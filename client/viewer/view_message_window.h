#pragma once
// The View Message window: one message of a folder in a window of its own,
// with a bar of buttons for stepping through the folder and for the common
// message commands, and the "Related" table of the messages of the same
// conversation (Find Related). Reply, forward, redirect and save close the
// window and hand the command back to the pane. Its state (position, its
// options, the view's, the toolbar position) is kept in record 8 of
// client.dat. At most 20 are open at once.
//
// GUI thread only.

#include "client/viewer/client_email_viewer.h"
#include "client/viewer/related_search.h"
#include "controls/kx_button.h"
#include "controls/kx_splitter.h"
#include "controls/table/kx_table.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {
class Serializer;
}

namespace ostrel {

class MailboxControl;

constexpr int VIEW_MESSAGE_RECORD = 8;
constexpr int VIEW_MESSAGE_WINDOWS_MAX = 20;

// Commands of the window.
constexpr int32_t VIEW_MESSAGE_NEXT = 16513;
constexpr int32_t VIEW_MESSAGE_PREVIOUS = 16514;
constexpr int32_t VIEW_MESSAGE_FIND_RELATED = 16522;
constexpr int32_t VIEW_MESSAGE_RELATED_HIDE = 16523;
constexpr int32_t VIEW_MESSAGE_RELATED_VIEW = 16524;
constexpr int32_t VIEW_MESSAGE_ORIGINAL = 16525;
constexpr int32_t VIEW_MESSAGE_TOOLBAR_POSITION = 11517;
constexpr int32_t VIEW_MESSAGE_EXIT = 11140;

// What the window shows and sounds; tests install recorders.
struct ViewMessageUi {
    void (*box)(kx::WindowBase* owner, const char* title, const char* text) = nullptr;
    void (*beep)() = nullptr;
    // Whether "MarkAsReadOnView" is on; marking goes to read_state_set.
    bool (*mark_as_read_on_view)() = nullptr;
};
ViewMessageUi view_message_ui_set(const ViewMessageUi& ui);

class ViewMessageWindow : public kx::WindowBase {
public:
    ViewMessageWindow();
    ~ViewMessageWindow() override;
    ViewMessageWindow(const ViewMessageWindow&) = delete;
    ViewMessageWindow& operator=(const ViewMessageWindow&) = delete;

    MailboxControl* folder = nullptr;
    int index = -1;
    std::vector<std::pair<MailboxControl*, int>> history;
    RelatedIds shown_ids;
    int32_t toolbar_position = 3; // 0 Left, 1 Top, 2 Right, 3 Bottom, 4 Hide
    bool related_shown = false;
    ClientEmailViewer view;
    kx::ButtonControl buttons[10];
    kx::TableControl related;
    // Between the related table and the view ("RelatedSplitter"): the
    // table's share of the room, kept with the window's state.
    kx::SplitterControl related_splitter;
    std::vector<RelatedRow> related_rows;
    int searched = 0, to_search = 0;
    // The window was opened for Find Related: finding nothing closes it.
    bool search_on_open = false;

    // How many are open.
    static int open_count();

    // Builds the window over owner on the folder's message (not shown yet);
    // false when it cannot be made or 20 are open.
    bool prepare(kx::WindowBase* owner, MailboxControl& f, int i);
    // Loads (folder, index) into the view; false when the index is outside
    // the folder or its file cannot be read.
    bool show();
    void step(int delta);
    void history_push();
    void history_back();
    // Find Related; false when there was nothing to search or nothing was
    // found.
    bool find_related();
    // Shows the related row's message.
    bool related_view(int row);
    void related_hide();
    void toolbar_position_set(int32_t position);
    bool state_exchange(kx::Serializer& s);
    using kx::WindowBase::state_exchange;
    // Loads or saves the state in record 8 of client.dat.
    bool state_file_exchange(bool save);

    int run() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void layout() override;
    void on_closing() override;
    void window_menu_extend(kx::Menu* menu) override;

private:
    void read_mark();
    void hand_back(int32_t id);
    static int open_;
    bool counted_ = false;
    uint8_t position_flags_[5] = {};
    bool running_ = false;
};

// Opens a View Message window over owner on the folder's message and runs it; runs
// Find Related first when asked. Answers the command handed back to the
// pane (0: none).
int view_message_window_open(kx::WindowBase* owner, MailboxControl& folder, int index, bool find_related);

} // namespace ostrel
