#pragma once
// TreePageControl (type 16): a tree of topics on the left and, on the
// right, the page of controls that belongs to the selected topic, with a
// splitter between them. Each branch carries its own list of controls;
// selecting a branch hides the old page's controls and lays the new
// branch's out in the page panel, sliding it in when the slide animation
// is on. An optional header and second tree sit above and below the
// tree, with a row of extra controls under them.
//
// The page lists are kept here, by branch, not in the branch's data: the
// tree saves its branches' data with its state, and a saved pointer would
// outlive its control.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_group_box.h"
#include "controls/kx_splitter.h"
#include "controls/tree/kx_tree.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace kx {

class TreePageControl;

constexpr uint32_t CONTROL_TYPE_TREE_PAGE = 16;
constexpr int32_t TREE_PAGE_COMMAND_MINIMIZE_SPLITTER = 11508;
// A selection notice with this flag changes the page without sliding.
constexpr uint32_t TREE_PAGE_NO_ANIMATION = 0x8000;

// What a window hears of its tree pages: a window class that wants it
// derives from this beside WindowBase.
class TreePageWindowHooks {
public:
    virtual ~TreePageWindowHooks() = default;
    // Before the page changes: false refuses (the old page stays).
    virtual bool tree_page_changing(TreePageControl*, TreeControl*, int /*event_code*/) { return true; }
    virtual void tree_page_changed(TreePageControl*, Control*, int /*event_code*/) {}
};

// The embedded tree: its diagnostic text starts with the page control's.
class TreePageTree : public TreeControl {
public:
    TreePageControl* page_control = nullptr;
    void diagnostic_text_append(String& out) override;
};

// The splitter between tree and page, with "Minimize splitter" in its menu.
class TreePageSplitter : public SplitterControl {
public:
    TreePageControl* page_control = nullptr;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
};

class TreePageControl : public Control, public TreeOwnerHooks {
public:
    TreePageControl();
    ~TreePageControl() override;
    TreePageControl(const TreePageControl&) = delete;
    TreePageControl& operator=(const TreePageControl&) = delete;

    // ===== Members =====
    int32_t min_height = 0;
    uint32_t tree_panel_layout = 0;
    uint32_t splitter_layout = 0;
    uint32_t page_layout = LAYOUT_NO_VGAP;
    bool no_outer_margins = false;
    bool branch_margins = false;
    double default_page_margin = -1.7e308;
    // 0 never slides, 1 with the slide animation setting, 2 always.
    int32_t animation = 1;
    TreePageTree tree;
    GroupboxControl tree_panel;
    Control* header = nullptr;
    TreeControl* second_tree = nullptr;
    std::vector<Control*> extra_controls;
    TreePageSplitter splitter;
    GroupboxControl page_panel;

    // ===== Branches and pages =====
    TreeControlBranch* branch_add(TreeControlBranch* parent, const char* name, const char* help_topic,
                                  Control* focus_control);
    TreeControlBranch* skin_branch_add();
    // Splits the path at '\' and adds each missing level; the last branch.
    TreeControlBranch* branch_path_add(const char* path);
    bool path_select(const char* path, uint32_t flags);
    // Appends controls to a branch's page, attached to the window and
    // hidden until the branch shows.
    void control_row_append(TreeControlBranch* branch, Control* control, uint32_t layout_flags);
    void control_row_append(TreeControlBranch* branch, std::initializer_list<ControlPosition> entries);
    void page_clear(TreeControlBranch* branch);
    // The controls of a branch's page, in display order.
    std::vector<ControlPosition> page_get(const TreeControlBranch* branch) const;
    Control* page_focus_get(const TreeControlBranch* branch) const;
    void tree_collapsable_set();
    void splitter_minimize();
    // The page of the selected branch of the tree (or of the second tree
    // when that has one) shown in the page panel.
    void page_show();
    // Selects the branch whose page holds the control (at any depth).
    bool reveal(Control* c);
    // The branch whose page is shown.
    TreeControlBranch* shown_branch() const;

    // ===== Added operations =====
    // True: a derived control shows the page itself.
    virtual bool page_show_hook(TreeControl*, bool /*show*/) { return false; }
    // The page panel's slide: direction 1 or 3, closing or opening.
    virtual void page_animate(int direction, bool opening);

    // ===== Control slots =====
    void settings_key_set(const char* key) override;
    int min_height_get(int width) override;
    bool focus_set(bool on) override;
    void shown_changed(bool shown) override;
    void layout() override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    void subcontrols_hidden_set(bool hide) override;
    void hidden_changed(bool hidden) override;
    void window_attaching() override;
    bool hit_test(int x, int y) override;
    bool splitter_double_click(Control* c, int x, int y, uint32_t flags) override;
    void subcontrols_register() override;
    // A setting that changes fonts or layouts: "Minimize splitter" is
    // posted to the window, to run once the window has laid out again.
    void framework_setting_changed(uint32_t code, int value) override;
    bool tree_selection_changing(TreeControl* t, int code, TreeControlBranch* next, uint32_t flags) override;
    void tree_selection_changed(TreeControl* t, int code, TreeControlBranch* old, uint32_t flags) override;

    // The diagnostic lines of the page control alone.
    void page_diagnostic_append(String& out);

private:
    struct Page {
        std::vector<ControlPosition> rows;
        Control* focus = nullptr;
    };
    Page* page_of(const TreeControlBranch* b);
    const Page* page_of(const TreeControlBranch* b) const;
    void tree_panel_fill();
    void branch_shown_set(TreeControlBranch* b, bool show);
    void page_remove_from_screen();
    bool slide_allowed() const;
    // The splitter's place as "Minimize splitter" computes it; -1 when it
    // cannot be computed (no window, minimized, no room).
    double splitter_fit_get();
    bool panel_filled_ = false;
    bool minimize_posted_ = false;
    // The splitter follows the tree's width until anyone else moves it.
    bool splitter_auto_ = true;
    double splitter_auto_position_ = 0.5;
    std::unordered_map<const TreeControlBranch*, Page> pages_;
};

} // namespace kx
