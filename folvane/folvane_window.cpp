// The text editor window: construction, settings, the editboxes of the
// documents, the modified state and the reload.

#include "folvane/folvane_window.h"

#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/paths/kx_drive.h"
#include "folvane/document_text.h"
#include "folvane/folvane_commands.h"
#include "folvane/welcome_panel.h"
#include "folvane/folvane_text.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_framework.h"
#include "window/kx_instance_sync.h"

#include <cctype>
#include <cstring>

namespace kx {

namespace {

// Keeps the editor window's state: its settings, one FolvaneInstance with an editbox per document,
// and the snapshots that tell whether a document is modified. Settings pass through one exchange
// function for loading and saving alike, and loaded values are then pushed into the editboxes. The
// instance list runs parallel to the base class's document list, so an index must mean the same
// document in both. A reload goes through reload_prepare, reopen and reload_finish, which hand the
// caret, scroll position, undo list and code page along in the reload_ fields.
bool folvane_flag(Serializer& s, const char* name, uint8_t& flag)
{
    bool b = flag != 0;
    const bool ok = s.exchange_bool(name, b);
    // The fields are uint8_t while the serializer works on bool, hence the detour. A failed load
    // leaves the flag as it was, so the default set earlier holds.
    if (ok && !s.saving)
        flag = b ? 1 : 0;
    return ok;
}

// Name and pattern alternate, each ended by a zero. The literal's own terminator after the last \0
// gives the double zero that ends such a filter list.
constexpr char16_t k_folvane_filter[] = u"All Files\0*.*\0Text files (*.txt)\0*.TXT\0"
                                        u"Configuration files (*.ini)\0*.INI\0Log files (*.log)\0*.LOG\0"
                                        u"MS-DOS Batch files (*.bat)\0*.bat\0";

// Editbox option bits the editor sets on top of the defaults.
constexpr uint32_t k_folvane_options = 0x428006;
constexpr uint32_t k_folvane_options2 = 0x82 | 0x31820;

} // namespace

// --- The editbox ---

FolvaneEditbox::FolvaneEditbox(FolvaneWindow* w) : owner(w)
{
    multiline_set(true);
    // The bits are added, not assigned, so those set by the base class and by multiline_set stay.
    options |= k_folvane_options;
    options2 |= k_folvane_options2;
}

// The two toggles go to the owner, not to this editbox, because the setting belongs to the window
// and has to reach all its documents. Other ids, and these two when there is no owner, go to the
// base class.
bool FolvaneEditbox::menu_command(int id)
{
    if (owner && id == FOLVANE_WORD_BREAK_TOGGLE) {
        owner->word_break_set(owner->word_break == 0);
        return true;
    }
    if (owner && id == FOLVANE_FIXED_PITCH_TOGGLE) {
        owner->fixed_pitch_set(owner->fixed_pitch == 0);
        return true;
    }
    return Editbox::menu_command(id);
}

// --- The window ---

FolvaneWindow::FolvaneWindow()
{
    // The class the other editor windows find this one by.
    static const bool registered = [] {
        // Held in a function-local static, so the class is registered once however many editor
        // windows are made.
        window_class_register_w("Folvane", 0);
        return true;
    }();
    (void)registered;
    class_name = String::from_cstr("Folvane");
    remembered_code_pages.init(hash_chains_for(FOLVANE_CODE_PAGES_KEPT));
    application_name_set("Folvane");
    help_set("help37126.qdfc", "introduction");
    menus_build();
    menu_bar_set(&menus);
    file_filter = k_folvane_filter;
    default_extension = u"txt";
    usage_mode = 2;
    stores_show_welcome = 1;
    stores_lock_file = 1;
    keep_one_open = 1;
    paste_any_extension = 1;
    // A program run from a stick leaves no copies of documents behind.
    backups_enabled = program_drive_is_removable() ? 0 : 1;
}

FolvaneWindow::~FolvaneWindow()
{
    // The base class was given the address of menus, a member destroyed before the base destructor
    // runs, so it is detached first.
    menu_bar_set(nullptr);
    for (int i = 0; i < instances.count; ++i)
        delete *instances.get(i);
    instances.clear();
}

void FolvaneWindow::on_create()
{
    // Must come before the panel is filled, since the loop below hands out pointers to the buttons
    // made here. They stay owned by welcome_buttons.
    welcome_buttons_build();
    if (WelcomePanel* panel = welcome_panel_create(-1)) {
        for (auto& b : welcome_buttons)
            panel->buttons_add({{b.get(), 0}});
        panel->controls_configure();
    }
    (void)shortcut_add(shortcuts, 'P', KEY_MOD_ALT, FOLVANE_PREFERENCES);
    (void)shortcut_add(shortcuts, 'P', KEY_MOD_CTRL, FOLVANE_PRINT_COMMAND);
    shortcut_add_f1_help(shortcuts);
    if (toolbar.create(this)) {
        toolbar.toolbar.display_value = &toolbar_shown;
        toolbar_build();
    }
    DocumentWindow::on_create();
    // A tab bar is made at this point when tabs are on, none exists yet and no document has been
    // opened.
    if (tdi && !tab_bar && documents.count == 0)
        (void)tabs_create();
    if (toolbar_shown)
        toolbar.open();
    enable_states_update();
    (void)sync_message_register();
    status_bar_apply();
}

// False means that there is no settings file path or that the group could not be opened; no
// setting has been touched then. The second argument is ignored.
bool FolvaneWindow::state_exchange(bool load, uint32_t)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return false;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group("Folvane"))
        return false;
    folvane_settings_exchange(ini, 0);
    return true;
}

// One sequence serves both directions, with s.saving telling which. A new setting therefore needs
// one line here, plus a range check below if a bad stored value could do harm.
void FolvaneWindow::folvane_settings_exchange(Serializer& s, int exchange_flags)
{
    // With this bit set word break belongs to the window alone: it is neither loaded nor saved
    // here, and word_break_set does not broadcast it. Bit 0x80 does the same for fixed pitch.
    if (!(flags & 0x4))
        (void)folvane_flag(s, "EditboxWordBreak", word_break);
    if (!(flags & 0x80))
        (void)folvane_flag(s, "EditboxFixedPitch", fixed_pitch);
    (void)s.exchange_int("Editbox_FS", font_size);
    (void)folvane_flag(s, "FullPath", full_path);
    (void)s.exchange_int("Charset", charset);
    (void)s.exchange_int("NewType", new_type);
    (void)folvane_flag(s, "StatusbarShown", statusbar_shown);
    (void)folvane_flag(s, "OpenWithFolvane", open_with_folvane);
    (void)folvane_flag(s, "DetectChanges", detect_changes);
    (void)folvane_flag(s, "BackupsEnabled", backups_enabled);
    (void)s.exchange_double("LineSpacing", line_spacing);
    (void)folvane_flag(s, "RulesShown", rules_shown);
    if (uint8_t* alphabetize = welcome_alphabetize_flag())
        (void)folvane_flag(s, "SortRecentFiles", *alphabetize);
    (void)folvane_flag(s, "DCOWSTS", double_click_selects_spaces);
    (void)folvane_flag(s, "FontOverridden", font_overridden);
    (void)s.exchange_string("FontFixed", font_fixed);
    (void)s.exchange_string("FontVariable", font_variable);
    if (tdi_stored) {
        // Saving derives the value from what is on screen: with a window it is 1 if the tab bar
        // exists, and without one it is 1. Loading starts from 1, so a missing key leaves tabs on.
        if (s.saving)
            tdi = (!hwnd || tab_bar) ? 1 : 0;
        else
            tdi = 1;
        (void)folvane_flag(s, "TDI", tdi);
    }
    (void)folvane_flag(s, "ToolbarShown", toolbar_shown);
    toolbar.toolbar.settings_exchange(s, "Toolbar");
    if (s.saving) {
        (void)s.exchange_text_int_table("cc", remembered_code_pages, 0);
    } else {
        // The settings file is outside input: only the last entries that
        // can be kept are read, whatever count it claims.
        int count = 0;
        if (s.load_int("ccCount", count)) {
            remembered_code_pages.init(hash_chains_for(FOLVANE_CODE_PAGES_KEPT));
            // A count of 30 starts at 5 and reads entries 5 to 29; a negative count reads none.
            for (int i = count > FOLVANE_CODE_PAGES_KEPT ? count - FOLVANE_CODE_PAGES_KEPT : 0; i < count; ++i) {
                String key;
                int code_page = 0;
                const std::string key_name = "cc_key" + std::to_string(i);
                const std::string data_name = "cc_data" + std::to_string(i);
                if (!s.exchange_string(key_name.c_str(), key) || key.length == 0)
                    continue;
                if (!s.load_int(data_name.c_str(), code_page))
                    continue;
                remembered_code_pages.set(key, code_page);
            }
        }
    }
    if (!s.saving) {
        if (new_type < 0 || new_type > 3)
            new_type = FOLVANE_TYPE_UTF8;
        // Written as a negated range so that a NaN from the file, which fails both comparisons,
        // also falls back to 1.1.
        if (!(line_spacing >= 0.5 && line_spacing <= 9.0))
            line_spacing = 1.1;
    }
    settings_exchange(s, exchange_flags);
    // Applied last, once the ranges above are corrected and the base class has its settings, so
    // the editboxes are not given a raw value from the file.
    if (!s.saving) {
        editbox_settings_apply();
        line_spacing_apply();
    }
}

// Saves before it broadcasts, so that a window which answers by reading globals.ini finds the new
// values. Without a window handle nothing is saved or sent.
void FolvaneWindow::settings_broadcast()
{
    if (!hwnd)
        return;
    (void)state_exchange(false, SYNC_STATE_SAVE);
    sync_message_broadcast();
}

void FolvaneWindow::editbox_settings_apply()
{
    for (int i = 0; i < instances.count; ++i) {
        FolvaneEditbox* box = (*instances.get(i))->editbox.get();
        if (!box)
            continue;
        box->fixed_pitch_set(fixed_pitch != 0);
        box->ruled_lines_set(rules_shown != 0);
        // The interface font unless overridden; an override names the
        // face for the pitch the editbox shows.
        const String& face = font_overridden ? (fixed_pitch ? font_fixed : font_variable) : String();
        // Without an override face is an empty temporary, which the const reference keeps alive to
        // the end of this pass. An override whose name is empty ends up as "" as well.
        box->font_face_set(face.length > 0 ? face.data : "");
        (void)box->charset_override_set(charset);
        box->linked_group_font_size_set(font_size, false);
        box->font_update();
    }
}

void FolvaneWindow::line_spacing_apply()
{
    // Unlike the settings above, the spacing is given to the current document's editbox alone.
    if (FolvaneEditbox* box = current_editbox_get()) {
        box->layout_text.line_spacing_set(line_spacing);
        box->relayout(0);
    }
}

// The editbox offers a toggle and no setter, so each one is compared with the wanted state and
// toggled where it differs. Calling this twice with the same value therefore does not flip
// anything back.
void FolvaneWindow::word_break_set(bool on)
{
    word_break = on ? 1 : 0;
    for (int i = 0; i < instances.count; ++i)
        if (FolvaneEditbox* box = (*instances.get(i))->editbox.get())
            if (((box->options & EDIT_NO_HSCROLL) != 0) != on)
                (void)box->word_wrap_toggle();
    if (!(flags & 0x4))
        settings_broadcast();
}

void FolvaneWindow::fixed_pitch_set(bool on)
{
    fixed_pitch = on ? 1 : 0;
    editbox_settings_apply();
    if (!(flags & 0x80))
        settings_broadcast();
}

// --- Documents ---

FolvaneInstance* FolvaneWindow::instance_get(int i)
{
    // The list gives a pointer to its slot, or null, and both cases are folded into one null test
    // for the callers.
    FolvaneInstance** p = instances.get(i);
    return p ? *p : nullptr;
}

FolvaneInstance* FolvaneWindow::current_instance_get()
{
    // The count is tested first, so the current index is not used while there are no documents.
    return documents.count > 0 ? instance_get(current_index_get()) : nullptr;
}

FolvaneEditbox* FolvaneWindow::current_editbox_get()
{
    FolvaneInstance* in = current_instance_get();
    return in ? in->editbox.get() : nullptr;
}

// Makes the editor side of a document the base class has just added. The instance owns the
// editbox, while the tab or window that shows it merely refers to it, which is why document_remove
// has to detach it.
void FolvaneWindow::document_added(int index, DocumentInstance*, DocumentTabBar* tabs)
{
    auto* in = new FolvaneInstance();
    in->editbox = std::make_unique<FolvaneEditbox>(this);
    FolvaneEditbox* box = in->editbox.get();
    (void)instances.add(in);
    box->fixed_pitch_set(fixed_pitch != 0);
    // A new editbox is taken to start out wrapping, so a single toggle turns it off.
    if (word_break == 0)
        (void)box->word_wrap_toggle();
    if (double_click_selects_spaces)
        box->options2 |= EDIT2_WORD_RULE;
    box->ruled_lines_set(rules_shown != 0);
    if (tabs) {
        (void)tabs->folder_control_add(index, box, LAYOUT_NEW_ROW);
    } else {
        box->parent_set(this);
        box->shown_set(true);
        relayout_post();
    }
}

void FolvaneWindow::document_remove(int index, DocumentInstance* doc)
{
    // Fetched before the base class removes its document, while the index still means the same one
    // in both lists.
    FolvaneInstance* in = instance_get(index);
    DocumentWindow::document_remove(index, doc);
    if (!in)
        return;
    // Hidden and detached before the delete below, so that no parent is left with a child whose
    // object is gone.
    if (in->editbox) {
        in->editbox->shown_set(false);
        in->editbox->parent_set(nullptr);
    }
    (void)instances.remove(index);
    delete in;
    relayout_post();
}

void FolvaneWindow::layout()
{
    // The bars take their strips first: the documents and the welcome
    // panel get what is left.
    if (hwnd) {
        if (toolbar_shown)
            (void)toolbar.fit_to_owner(client_width());
        if (status_bar && status_bar->hwnd)
            (void)status_bar->place(client_width(), client_height());
    }
    DocumentWindow::layout();
    // With tabs the editbox lives in a tab's folder, and with the welcome panel up there is none
    // to show, so neither case is placed here.
    if (tab_bar || welcome_panel_shown())
        return;
    if (FolvaneEditbox* box = current_editbox_get()) {
        box->rect_set(content_rect_get());
        box->relayout(0);
    }
}

// A document without a path and without text can be taken over by the next file opened; one typed
// character is enough to prevent it.
bool FolvaneWindow::document_is_reusable(int index)
{
    FolvaneInstance* in = instance_get(index);
    DocumentInstance* d = document_get(index);
    return in && d && d->path.length == 0 && in->editbox && in->editbox->length() == 0;
}

void FolvaneWindow::after_new()
{
    (void)command_post(11534);
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return;
    in->document_type = new_type;
    // The editbox is emptied in the character width of the new type, so text typed later is stored
    // as the type says.
    if (new_type != FOLVANE_TYPE_ASCII) {
        in->editbox->clear_wide();
        in->prefer_utf8 = new_type == FOLVANE_TYPE_UTF8 ? 1 : 0;
    } else {
        in->editbox->clear();
        // An 8-bit document cannot keep a Unicode code page, so one of these three is reset to 0.
        if (in->code_page == CP_UTF8_CODEPAGE || in->code_page == CP_UTF16LE || in->code_page == CP_UTF16BE)
            in->code_page = 0;
    }
}

void FolvaneWindow::snapshot_write(FolvaneInstance& in)
{
    if (!in.editbox)
        return;
    in.snapshot = in.editbox->layout_text.text;
    // The width is kept because equal bytes can be different text: 41 00 is "A" as UTF-16LE but
    // "A" and a zero character as 8-bit text.
    in.snapshot_char_size = uint8_t(in.editbox->layout_text.char_size);
    in.has_snapshot = 1;
}

// Without a snapshot current_is_modified counts any text at all as a change.
void FolvaneWindow::snapshot_delete(FolvaneInstance& in)
{
    in.snapshot.clear();
    in.has_snapshot = 0;
}

// Compares content instead of keeping a flag, so typing a letter and deleting it again leaves the
// document unmodified. The cheap tests of width and length come before the byte comparison.
bool FolvaneWindow::current_is_modified()
{
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return false;
    const String& text = in->editbox->layout_text.text;
    if (!in->has_snapshot)
        return in->editbox->length() != 0;
    if (in->snapshot_char_size != in->editbox->layout_text.char_size || in->snapshot.length != text.length)
        return true;
    return text.length > 0 && std::memcmp(in->snapshot.data, text.data, size_t(text.length)) != 0;
}

int FolvaneWindow::open_document(const char* path)
{
    const int r = open(path, DOCUMENT_OPEN_ORDINARY);
    if (r == 0)
        if (FolvaneEditbox* box = current_editbox_get())
            (void)box->caret_to_position(0, 0);
    return r;
}

bool FolvaneWindow::editbox_text_replace(const char* text)
{
    FolvaneEditbox* box = current_editbox_get();
    if (!box)
        return false;
    const String now = box->text_get_narrow();
    // Equal text returns early and so adds no undo step. The length test comes first, which keeps
    // memcmp within both buffers, and "" replaces a null data pointer.
    if (now.length == int(std::strlen(text)) && std::memcmp(now.data ? now.data : "", text, size_t(now.length)) == 0)
        return true;
    return box->text_set_undoable(text, true);
}

void FolvaneWindow::status_text_set(const std::string& utf8)
{
    // Kept even while the bar is hidden. For an empty text w stays empty, which clears the field.
    status_text = String::from_cstr(utf8.c_str());
    if (statusbar_shown && status_bar) {
        String w;
        if (!utf8.empty())
            multibyte_to_wide(utf8.c_str(), int(utf8.size()), w, CP_UTF8_CODEPAGE);
        (void)status_part_set(0, u16_of_wide(w));
    }
}

void FolvaneWindow::title_updated()
{
    const std::u16string name = u16_of_wide(current_name_no_extension_get_w());
    std::u16string text = u"Folvane";
    if (!name.empty()) {
        std::u16string titled = name;
        bool start = true;
        // "my NOTES-old" becomes "My Notes-Old". The test for c < 128 keeps isalpha within its
        // valid range and leaves other letters as they are.
        for (char16_t& c : titled) {
            if (c < 128 && std::isalpha(int(c)))
                c = char16_t(start ? std::toupper(int(c)) : std::tolower(int(c)));
            start = c == u' ' || c == u'-' || c == u'_' || c == u'.';
        }
        text = titled + u"-Folvane";
    }
    caption_text_set_w(text.c_str());
}

void FolvaneWindow::tab_switched(Control*, int, int to, uint32_t)
{
    status_text.clear();
    (void)to;
    // The status bar's parts tell of the document now shown.
    status_position_update();
    status_encoding_update();
    if (FolvaneEditbox* box = current_editbox_get())
        (void)box->focus_set(true);
}

int FolvaneWindow::reopen(const char* path)
{
    const int code_page = reload_code_page;
    // Cleared before the file is opened, so a failed open cannot pass this code page on to a
    // later, unrelated one.
    reload_code_page = -1;
    if (code_page <= 0)
        return open(path, DOCUMENT_OPEN_MESSAGE);
    return open_nonstandard(String::from_cstr(path), 4 | DOCUMENT_OPEN_MESSAGE, code_page) ? 0 : 6;
}

// First step of a reload: it takes down what reopen and reload_finish need. The undo list is
// moved, not copied, so reload_finish must follow to give it back.
void FolvaneWindow::reload_prepare()
{
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return;
    FolvaneEditbox& box = *in->editbox;
    reload_first_line = box.layout_text.top_line;
    reload_caret = box.caret;
    reload_code_page = in->code_page;
    (void)box.undo_record();
    reload_undo = std::move(box.undo_list);
    reload_undo_index = box.undo_index;
}

void FolvaneWindow::reload_finish()
{
    FolvaneInstance* in = current_instance_get();
    if (in && in->editbox) {
        FolvaneEditbox& box = *in->editbox;
        box.undo_list = std::move(reload_undo);
        box.undo_index = box.undo_list.count - 1;
        (void)box.caret_to_position(reload_caret < box.length() ? reload_caret : box.length(), 0);
        // Set after the caret, so that the old first line has the last word over any scrolling the
        // caret move causes. The caret itself is held to the new length: 900 in a text now 500
        // long becomes 500.
        box.layout_text.top_line_set(reload_first_line);
        box.refresh();
    }
    // Runs even when no document is current, so nothing of this reload leaks into the next.
    reload_undo.clear();
    reload_undo_index = 0;
    reload_code_page = -1;
}

std::unique_ptr<FolvaneWindow> folvane_message_edit(WindowBase* owner, const char* path)
{
    auto w = std::make_unique<FolvaneWindow>();
    w->application_name_set("Edit Message");
    w->usage_mode = 1;
    w->flags = 0;
    // Takes the TDI key out of the settings exchange, so a later load cannot turn tabs back on
    // over the 0 set next.
    w->tdi_stored = 0;
    w->tdi = 0;
    // Without the class name other editor windows do not find this one as a Folvane window.
    w->class_name.clear();
    if (owner)
        w->parent_hwnd = owner->hwnd;
    if (!w->style_set(owner ? 0x803f : 0x881f))
        return nullptr;
    std::string p = path ? path : "";
    // A path in quotes is stripped of them. The size test keeps a lone quote from counting as both
    // ends.
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"')
        p = p.substr(1, p.size() - 2);
    (void)w->open_document(p.c_str());
    // The result of opening is dropped, so a window returned here does not prove that the file was
    // loaded.
    return w;
}

} // namespace kx
