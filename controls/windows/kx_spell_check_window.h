#pragma once
// SpellCheckWindow: the small modal window a spell check shows for one
// misspelled word: the word in an editable field, the speller's
// suggestions in a list, and Change, Ignore, Ignore All, Add and Stop.
//
// The window knows nothing of the text being checked. Its caller builds a
// fresh window for every misspelling, gives it the word and the
// suggestions, runs it and acts on the button that ended it (the window's
// result). A window closed any other way answers Stop.
//
// The window keeps its size, its "Auto-position" choice, its saved
// position and the framework's per-window options in the speller's
// settings file, "speller.ini" in the speller's folder, section "Window".
// With "Auto-position" on and a rectangle requested (the caller's word on
// the screen) it is placed clear of that rectangle at its stored size.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_static.h"
#include "controls/list/kx_listbox.h"
#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

class Icon;

// The window's results (its buttons' commands).
constexpr int32_t SPELL_RESULT_ADD = 12910;
constexpr int32_t SPELL_RESULT_IGNORE_ALL = 12911;
constexpr int32_t SPELL_RESULT_IGNORE = 12912;
constexpr int32_t SPELL_RESULT_CHANGE = 12913;
constexpr int32_t SPELL_RESULT_STOP = 12914;
// The "Auto-position" entry of the window menu.
constexpr int32_t SPELL_COMMAND_AUTO_POSITION = 11000;
// The stored size is used only above these (outer pixels).
constexpr int32_t SPELL_WINDOW_MIN_STORED_WIDTH = 50;
constexpr int32_t SPELL_WINDOW_MIN_STORED_HEIGHT = 40;

// The picture of every spell-check box (and of the editbox menu's entry).
Icon* spell_check_icon();

class SpellCheckWindow : public WindowBase, public ListboxWindowHooks {
public:
    SpellCheckWindow();
    ~SpellCheckWindow() override;
    SpellCheckWindow(const SpellCheckWindow&) = delete;
    SpellCheckWindow& operator=(const SpellCheckWindow&) = delete;

    // ===== Members =====
    String word;          // UTF-16: the misspelled word as the caller set it
    String settings_file; // "speller.ini" in the speller's folder
    String section;       // "Window"
    String width_key;     // "Width"
    String height_key;    // "Height"
    uint8_t auto_position = 0;
    Editbox word_field;
    Listbox suggestions;
    ButtonControl change_button;
    DividerControl divider;
    ButtonControl add_button;
    ButtonControl ignore_button;
    ButtonControl ignore_all_button;
    ButtonControl stop_button;

    // ===== The word and the suggestions =====
    void word_set_w(const String& text);
    // 8-bit text in the system's ANSI code page.
    void word_set(const char* text, int32_t length);
    // A block of zero-terminated 8-bit words ended by an empty one (null:
    // none); the list keeps the speller's order and offers "Alphabetize
    // list".
    void suggestions_set(const char* block);
    void change_enable();

    // ===== Running =====
    using WindowBase::run;
    // Prepares the window over the owner when it has no native window yet,
    // drops the input queued so far and runs it: the result.
    int32_t run(WindowBase* owner);
    // Parent, "AutoPos", the native window (controls built, placed), the
    // window brought up with the word field focused.
    void prepare(WindowBase* owner);
    // The window's loop; then "AutoPos" and, without auto-position, the
    // window's position under "Position". The result.
    int32_t run_modal();
    // Loads (load true) or saves the per-window options in the settings
    // file's section; always true.
    bool settings_exchange(bool load);

    // Tests and programs that answer the window without a user: called
    // once the window is on the screen, before its loop runs; null: none.
    // Answers the previous hook.
    using ShownHook = void (*)(SpellCheckWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);
    // Benchmarks and tests that time the search alone: answers each
    // misspelling in place of the window (no window, no suggestions); the
    // word field's text for Add and Change goes to field. Null: the window.
    using Runner = int32_t (*)(const String& word, String& field);
    static Runner runner_set(Runner runner);
    static Runner runner_get();

    // ===== Window operations =====
    void on_create() override;
    bool position_restore() override;
    void enable_states_update() override;
    bool may_close(uint32_t reason) override;
    void command(int32_t id) override;
    // The word field's Enter (its default command) reaches the window here.
    bool control_command_hook(Control* c, int32_t id) override;
    void layout() override;
    void window_menu_extend(Menu* menu) override;
    void control_change_after(Control* c) override;
    bool list_changed(Listbox* list, int32_t code) override;

protected:
    // The controls' texts, commands and pictures; the settings loaded.
    void controls_build();
    // The rules of the first placement (position_restore).
    void placement_restore();
};

} // namespace kx
