#pragma once
// The HTML editor's Speak and Insert Symbol: the text read aloud (the
// selection, else the document's text) and the character map that inserts
// into the document, with a "Font:" box whose face the inserted
// characters take.
//
// GUI thread only.

#include "controls/kx_check_box.h"
#include "controls/combo/kx_combobox.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_unicode_charmap_window.h"

#include <cstdint>
#include <string>

namespace ostrel {

class BrowserHost;
class RoveVavaControl;

// ===== Speak =====

// What Speak reads: the selection's text, else the document's HTML as
// plain text; empty when there is nothing.
std::u16string speak_text_get(RoveVavaControl& control);
// 11407: the text handed to the speech window (the dialog kit's
// text_speak); nothing without a parent window, with speech unavailable
// or for an empty text.
void speak_command(RoveVavaControl& control);

// ===== Insert Symbol =====

class InsertSymbolWindow : public kx::UnicodeCharMapWindow, public kx::ComboboxWindowHooks {
public:
    InsertSymbolWindow();
    ~InsertSymbolWindow() override;

    kx::CheckboxControl font_used; // "Font:", settings key "FontUsed"
    kx::FontComboboxControl font_list; // settings key "Font"

    // The face the inserted characters take: empty unless "Font:" is
    // checked and a face that is not blank is chosen.
    std::string chosen_face();
    // The grids show the chosen face, else the map's own.
    void grid_font_apply();

    void on_create() override;
    void on_destroy() override;
    void checkbox_changed(kx::Control* c, bool checked) override;
    void control_change_after(kx::Control* c) override;
    void combobox_changed(kx::ComboboxControl* box, int32_t reason) override;

private:
    void font_settings_exchange(bool saving);
    kx::String map_face_;
};

// The characters in place of the selection in the undo unit "insert
// symbol"; with a face, the last one inserted takes it. The caret after
// them.
int32_t symbol_insert(BrowserHost& host, const std::u16string& text, const std::string& face);
// 11359: the window over the editor, started on the character after the
// caret.
void symbol_insert_command(RoveVavaControl& control);

} // namespace ostrel
