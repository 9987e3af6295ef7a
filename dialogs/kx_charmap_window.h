#pragma once
// The character map of one 8-bit code page: 224 cells (bytes 32 to 255)
// drawn in a chosen face, rows for the face, code page and character set
// by the open flags, a copy text the clicked characters collect in, Copy,
// and Insert into the editbox it was opened for.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_desk_engines.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

struct DialogSlots;

constexpr int32_t CHARMAP_COMMAND_COPY = 11219;
constexpr int32_t CHARMAP_COMMAND_INSERT = 11386;
// Commands of the cells: the byte plus this.
constexpr int32_t CHARMAP_CELL_COMMAND = 20000;

class CharMapWindow : public WindowBase, public ComboboxWindowHooks {
public:
    CharMapWindow();
    ~CharMapWindow() override;
    CharMapWindow(const CharMapWindow&) = delete;
    CharMapWindow& operator=(const CharMapWindow&) = delete;

    uint32_t open_flags = 0;
    int32_t chosen = 0;
    int32_t stored_codepage = 0;
    TextControl face_label, codepage_label, charset_label, copy_label;
    ComboboxControl face_list;
    ComboboxControl codepage_list;
    CharsetComboboxControl charset_list;
    Editbox copy_box;
    ButtonControl copy_button;
    ButtonControl insert_button;
    ButtonControl cells[224];
    // Insert's target: the editbox's text goes through insert (8-bit, in
    // the code page shown); null: none attached.
    void* target = nullptr;
    bool (*insert)(void* target, const char* text, int32_t n) = nullptr;
    // The same for a target that takes UTF-16.
    bool (*insert_wide)(void* target, const char16_t* text, int32_t n) = nullptr;

    // Flags, parent, the face (null: the control font's), the character
    // set; made, raised; a starting byte 32-255 takes the focus.
    bool open(WindowBase* parent, uint32_t flags, int32_t start, const char* face, int32_t charset);
    int32_t run_modal();
    // The first show's size: the client "ClientWidth" pixels wide (over
    // 50), else half the primary monitor's width; 11 text rows high.
    void default_size_request();
    bool charset_set(int32_t charset);
    bool codepage_set(int32_t codepage);
    int32_t codepage_effective() const;
    // Each cell's character, tip and face from the code page and face.
    void cells_rebuild();
    void cell_click(int32_t byte);
    void enable_states_update() override;

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    bool key_down(int32_t key, uint32_t modifiers) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;
};

// The interface menu's character map: flags 0x16, the chosen byte (only
// meaningful in pick mode, so 0).
int32_t character_map_run(WindowBase* parent);

void charmap_windows_install(DialogSlots& slots);
void charmap_windows_uninstall(DialogSlots& slots);

} // namespace kx
