// The Curses and Trusted Addresses panes.

#include "client/settings_panes.h"

#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/compose/template_help.h"
#include "client/compose/template_insert.h"
#include "client/spam_clauses.h"
#include "client/spam_lists.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

constexpr int32_t k_curses_picture = 3613;  // the toolbar's "Add Curse"
constexpr int32_t k_trusted_picture = 3615; // the toolbar's "Add Trusted Address"

// The setting key of a bound control; null for any other control.
const char* dependent_key(Control* c)
{
    // A dynamic_cast that doesn't fit gives null, so a null control or one of another class falls
    // through to the end. The SettingBound case covers the sound, log file and font pickers, which
    // the pane holds through that base. states_apply() takes a null result to mean that the
    // control has no setting of its own.
    if (auto* e = dynamic_cast<SettingEdit*>(c))
        return e->key;
    if (auto* b = dynamic_cast<SettingCheck*>(c))
        return b->key;
    if (auto* l = dynamic_cast<SettingChoice*>(c))
        return l->key;
    if (auto* k = dynamic_cast<SettingColour*>(c))
        return k->key;
    if (auto* p = dynamic_cast<SettingBound*>(c))
        return p->key;
    return nullptr;
}

// Compares lengths first, then bytes, so the test is exact about case and line breaks. Two empty
// strings are equal without a look at their data, which keeps memcmp away from a pointer that may
// be null and from a negative length cast to size_t.
bool same_text(const String& a, const String& b)
{
    return a.length == b.length && (a.length <= 0 || std::memcmp(a.data, b.data, size_t(a.length)) == 0);
}

// Puts a CR before each LF that lacks one and leaves existing pairs alone: "a\nb\r\nc" becomes
// "a\r\nb\r\nc". A second run over the result changes nothing, so text that already has Windows
// line ends may pass through here again.
String crlf_of(const String& text)
{
    std::string out;
    out.reserve(size_t(text.length) + 16);
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c == '\n' && (i == 0 || text.data[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(c);
    }
    return String::from_cstr(out.c_str());
}

} // namespace

// --- The bound fields ---

void SettingEdit::sync()
{
    // A field without settings, or with a key the settings don't know, is left as it is. The other
    // bound controls treat a missing setting the same way.
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v)
        return;
    // Compared with the text last exchanged, not with what the box shows. A pane-wide sync
    // therefore leaves a box alone while its setting still reads as it did, and doesn't replace
    // the text the user is typing in.
    const String now = v->text();
    if (same_text(now, mirrored))
        return;
    mirrored = now;
    // Setting the value can come back through change_after(). The flag makes that call return
    // early; without it, loading a setting would write it again, set its changed mark and announce
    // a change to the pane.
    syncing_ = true;
    (void)value_set(Var(now));
    syncing_ = false;
    invalidate();
}

void SettingEdit::change_after(Control* changed)
{
    Editbox::change_after(changed);
    // Three cases write nothing: a change reported for another control, one made by sync() itself,
    // and a field that isn't bound to settings.
    if (changed != this || syncing_ || !settings)
        return;
    SettingValue* v = settings->find(key);
    if (!v)
        return;
    Var value;
    value_get(value);
    String text = value.as_string();
    // The editbox breaks lines with LF; the lists keep Windows' CR LF.
    if (multiline())
        text = crlf_of(text);
    {
        // Workers copy the lists under the settings lock.
        CriticalSectionGuard guard(settings->lock);
        // The new text, its mirror and the changed mark are set under one hold of the lock, so a
        // worker that takes the same lock can't find new text with the mark still unset. The
        // mirror takes the text after the CR LF conversion, as that is the form the next sync()
        // compares with the setting.
        v->text_set(text);
        mirrored = text;
        if (changed_mark)
            *changed_mark = true;
    }
    // Told after the guard's scope has ended: changed() recomputes the enabled states and runs the
    // on_change callback, and none of that should happen while the settings lock is held.
    if (pane)
        pane->changed();
}

bool SettingEdit::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // The field's own entries go below those of the base class, behind a separator that is added
    // just when there are entries. The base class's result is passed on unchanged.
    const bool taken = Editbox::context_menu_build(menu, source, at);
    if (!menu_entries.empty()) {
        menu.separator_add();
        for (const PaneMenuEntry& e : menu_entries)
            (void)menu.option_add(e.text, e.command, nullptr, 0);
    }
    return taken;
}

int SettingEdit::natural_width_get()
{
    if (width_chars <= 0)
        return Editbox::natural_width_get();
    // Digits are about half a line wide; a margin of two digits, the label
    // and the two spin buttons (a line square each) come on top.
    const int line = std::max(line_height_get(), 8);
    // Integer arithmetic, multiplied before it is divided. With width_chars 5 and a line height of
    // 20 the digits take (5 + 2) * 20 * 6 / 10 = 84, a label of 10 characters adds 10 * 20 * 55 /
    // 100 = 110, and spin buttons add 40, which makes 234.
    int width = (width_chars + 2) * line * 6 / 10;
    width += label.length * line * 55 / 100;
    if (spin_up)
        width += 2 * line;
    return width;
}

// --- The template field ---

TemplateEditbox::TemplateEditbox()
{
    wide_set();
    multiline_set(true);
    // Select-on-tab is cleared and tab handling switched on in the same step; the other option
    // bits the base class set are kept.
    options = (options & ~EDIT_SELECT_ON_TAB) | EDIT_TABS | EDIT_WORD_WRAP_OFFERED | EDIT_WORD_WRAP_STORED;
}

// Adds the two insert entries ahead of everything the base classes add, and leaves them out while
// the field is disabled. menu_command() tests the disabled flag again, because key_down() reaches
// the same commands without going through the menu.
bool TemplateEditbox::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!flag_test(CONTROL_DISABLED)) {
        menu.separator_add();
        (void)menu.option_add("Insert variable\tShift+Alt+Ins", TEMPLATE_COMMAND_INSERT_VARIABLE,
                              client_template_icon(CLIENT_VARIABLE_PICTURE), 0);
        (void)menu.option_add("Insert function\tCtrl+Alt+Ins", TEMPLATE_COMMAND_INSERT_FUNCTION,
                              client_template_icon(CLIENT_FUNCTION_PICTURE), 0);
        menu.separator_add();
    }
    return SettingEdit::context_menu_build(menu, source, at);
}

// Both the context menu and the shortcuts end up here. The insert commands count as handled even
// if the chooser's result says nothing was inserted. On a disabled field they go on to the base
// class, while loading the default is still claimed and default_load() does the refusing.
bool TemplateEditbox::menu_command(int id)
{
    if (id == TEMPLATE_COMMAND_INSERT_VARIABLE && !flag_test(CONTROL_DISABLED)) {
        (void)template_variable_choose(this, template_index);
        return true;
    }
    if (id == TEMPLATE_COMMAND_INSERT_FUNCTION && !flag_test(CONTROL_DISABLED)) {
        (void)template_function_choose(this, selector);
        return true;
    }
    if (id == TEMPLATE_COMMAND_LOAD_DEFAULT) {
        (void)default_load();
        return true;
    }
    return SettingEdit::menu_command(id);
}

bool TemplateEditbox::key_down(uint32_t key, uint32_t modifiers)
{
    // Modifier bits other than these three are masked off, so they can't spoil the match. The
    // match itself is exact: Insert with Shift, Ctrl and Alt all held is neither shortcut and goes
    // to the base class.
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    if (key == KEY_INSERT && mods == (KEY_MOD_SHIFT | KEY_MOD_ALT))
        return menu_command(TEMPLATE_COMMAND_INSERT_VARIABLE);
    if (key == KEY_INSERT && mods == (KEY_MOD_CTRL | KEY_MOD_ALT))
        return menu_command(TEMPLATE_COMMAND_INSERT_FUNCTION);
    return SettingEdit::key_down(key, modifiers);
}

// Replaces the whole text by selecting it and inserting over the selection. syncing_ stays unset,
// so the change travels through change_after() into the setting. Returns false when there is no
// setting or the field is disabled, else whether the edit succeeded.
bool TemplateEditbox::default_load()
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v || flag_test(CONTROL_DISABLED))
        return false;
    // One edit the user can undo, which writes the setting as typing does.
    const String text = v->default_value.as_string();
    (void)select_all(true);
    bool done = false;
    // An empty default can't be inserted over the selection, so the selection is deleted instead.
    // If the field is already empty there is no selection, and that counts as done.
    if (text.length > 0)
        done = text_insert(text.data, text.length, 0, EDIT_SELECT_NONE);
    else
        done = !has_selection() || selection_delete();
    caret = 0;
    selection_clear();
    invalidate();
    return done;
}

// Trims [start, end) to a stretch of text outside the [[...]] tags and returns whether anything is
// left. In "ab [[x]] cd" the tag fills 3 to 8: the range 0 to 11 becomes 0 to 3, the range 4 to 11
// becomes 8 to 11, and 4 to 6 lies wholly inside the tag, so the result is false.
bool TemplateEditbox::word_range_filter(int32_t& start, int32_t& end) const
{
    const int32_t n = length();
    auto pair_at = [this, n](int32_t i, char16_t c) { return i + 1 < n && unit_at(i) == c && unit_at(i + 1) == c; };
    // The scan begins at 0 and not at start, because a tag that opened earlier may still cover
    // start. Positions count UTF-16 units, as unit_at() does.
    for (int32_t i = 0; i < n && i < end;) {
        if (!pair_at(i, u'[')) {
            ++i;
            continue;
        }
        if (i > start) {
            // A tag begins inside the range: the range ends before it.
            end = i;
            break;
        }
        // Looks for the closing pair after the opening one. If there is none, close stops at n and
        // after is capped at n, so an unclosed tag reaches to the end of the text and leaves
        // nothing of the range.
        int32_t close = i + 2;
        while (close < n && !pair_at(close, u']'))
            ++close;
        const int32_t after = std::min(close + 2, n);
        if (start < after)
            start = after;
        i = after;
    }
    return start < end;
}

// The filter's result isn't needed: a range wholly inside a tag comes back with position at or
// past limit, which is an empty range.
bool TemplateEditbox::spell_check_range_adjust(int32_t& position, int32_t& limit)
{
    (void)word_range_filter(position, limit);
    return false;
}

bool TemplateEditbox::help_topic_fill(String& topic, String& document)
{
    // Only a call inside code names a function: a word of plain text or a
    // variable gets the field's own help.
    const std::u16string wide = template_editbox_function_at(this);
    const std::string name(wide.begin(), wide.end());
    if (name.empty())
        return SettingEdit::help_topic_fill(topic, document);
    topic = String::from_cstr((name + "()").c_str());
    return false;
}

// Makes a template field and enters it in edits, so that edit_of(), sync() and states_apply()
// treat it like a plain edit. It is synced once its settings and key are in place, but isn't put
// into the layout; the caller does that with item_add().
TemplateEditbox* SettingsPane::template_edit_add(ClientSettings& settings, const char* key)
{
    auto* e = new TemplateEditbox();
    owned.emplace_back(e);
    e->settings = &settings;
    e->pane = this;
    e->key = key;
    e->settings_key_set(key);
    edits.push_back(e);
    e->sync();
    return e;
}

// No mirror is kept, as a box has just two states and can be compared with the setting directly.
// The base class's checked_set() is called by its qualified name, which goes past the override
// below and its store.
void SettingCheck::sync()
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v || v->checked() == checked_get())
        return;
    syncing_ = true;
    (void)CheckboxControl::checked_set(v->checked(), CHECKED_SET_QUIET);
    syncing_ = false;
    invalidate();
}

// Changes the box first, then stores what the box really holds, which need not be the requested
// state if the base class didn't take it. The pane hears of it when the stored value has changed,
// so checking a box that is already checked stays silent.
bool SettingCheck::checked_set(bool checked, uint32_t flags)
{
    const bool now = CheckboxControl::checked_set(checked, flags);
    if (!syncing_ && settings)
        if (SettingValue* v = settings->find(key)) {
            const bool was = v->checked();
            v->checked_set(checked_get());
            if (pane && was != v->checked())
                pane->changed();
        }
    return now;
}

// Bound to the main window's toolbar_shown instead of a setting. The window pointer is checked for
// null and for a live window before it is read, because the pane can be synced when there is no
// main window.
void ToolbarCheck::sync()
{
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    if (!w || !WindowBase::is_valid(w) || (w->toolbar_shown != 0) == checked_get())
        return;
    syncing_ = true;
    (void)CheckboxControl::checked_set(w->toolbar_shown != 0, CHECKED_SET_QUIET);
    syncing_ = false;
    invalidate();
}

bool ToolbarCheck::checked_set(bool checked, uint32_t flags)
{
    const bool now = CheckboxControl::checked_set(checked, flags);
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    // The window is told just when its state differs from the box. If toolbar_shown_set() leads
    // back to a sync, the two already agree as soon as the window has stored its new state, and
    // the exchange ends there.
    if (!syncing_ && w && WindowBase::is_valid(w) && (w->toolbar_shown != 0) != checked_get())
        w->toolbar_shown_set(checked_get());
    return now;
}

// Reads the setting as text or as a number by its kind, matching the storage mode that
// choice_add() picked. The mirror must agree in type tag as well as in text: the number 5 and the
// text "5" read alike but are different values.
void SettingChoice::sync()
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v)
        return;
    Var now;
    if (v->kind == SettingKind::text)
        now.set_string(v->text());
    else
        now.set_int(v->number());
    if (mirrored_.tag == now.tag && mirrored_.as_string().equals(now.as_string()))
        return;
    mirrored_ = now;
    syncing_ = true;
    (void)value_set(now);
    syncing_ = false;
    invalidate();
}

// Reached from change_after() and from the pane's combo_changed(), so one choice by the user may
// arrive twice. The comparison with the current setting makes the second call a no-op, and the
// pane is told once.
void SettingChoice::store()
{
    if (syncing_ || !settings)
        return;
    SettingValue* v = settings->find(key);
    if (!v)
        return;
    Var value;
    value_get(value);
    if (v->kind == SettingKind::text) {
        const String text = value.as_string();
        if (text.equals(v->text()))
            return;
        v->text_set(text);
        // The mirror follows the stored value, so the next sync() finds nothing new and leaves the
        // combobox as the user set it.
        mirrored_.set_string(text);
    } else {
        // An id only: a text no entry has leaves the setting as it was.
        if (selected_index() < 0 || value.as_int() == v->number())
            return;
        v->number_set(value.as_int());
        mirrored_.set_int(value.as_int());
    }
    if (pane)
        pane->changed();
}

void SettingChoice::change_after(Control* changed)
{
    ComboboxControl::change_after(changed);
    if (changed == this)
        store();
}

// The setting holds the colour as a signed number and the control as an unsigned one. The casts
// keep all 32 bits, so a colour with the top bit set still compares equal. Loading adds no undo
// step, as the user hasn't edited anything.
void SettingColour::sync()
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v || uint32_t(v->number()) == color)
        return;
    syncing_ = true;
    color_set(uint32_t(v->number()), COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    syncing_ = false;
    invalidate();
}

void SettingColour::changed()
{
    ColorEditControl::changed();
    if (syncing_ || !settings)
        return;
    SettingValue* v = settings->find(key);
    if (!v || uint32_t(v->number()) == color)
        return;
    v->number_set(int32_t(color));
    if (pane)
        pane->changed();
}

// --- The pickers ---

template <class Base> void SettingTextPicker<Base>::sync()
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    if (!v)
        return;
    const String now = v->text();
    if (same_text(now, mirrored_))
        return;
    mirrored_ = now;
    syncing_ = true;
    (void)this->value_set(Var(now));
    syncing_ = false;
    this->invalidate();
}

// Unlike SettingEdit this writes just when the text differs from the setting. A notification that
// carries no new text therefore reaches neither the setting nor the pane.
template <class Base> void SettingTextPicker<Base>::change_after(Control* changed)
{
    Base::change_after(changed);
    if (changed != this || syncing_ || !settings)
        return;
    SettingValue* v = settings->find(key);
    if (!v)
        return;
    Var value;
    this->value_get(value);
    const String text = value.as_string();
    if (same_text(text, v->text()))
        return;
    v->text_set(text);
    mirrored_ = text;
    if (pane)
        pane->changed();
}

// Asks for room for min_chars characters beside the buttons; with min_chars at 0 or below the base
// class's width stands. At a line height of 20, 30 characters add 30 * 20 * 55 / 100 = 330 to the
// larger of the base width and the buttons' sum.
template <class Base> int SettingTextPicker<Base>::natural_width_get()
{
    const int own = Base::natural_width_get();
    if (min_chars <= 0)
        return own;
    // The buttons count as they will show: a drawer lays out its folders
    // while their controls are still hidden. An average character is about
    // half a line wide.
    const int line = std::max(this->line_height_get(), 8);
    int buttons = 0;
    // A button counts for at least its minimum height in width, so one with a small picture or a
    // short text is still taken as square.
    for (int32_t i = 0; i < this->feature_buttons.count; ++i)
        if (ButtonControl* b = this->feature_button_get(i))
            buttons += std::max({1, b->natural_width_get(), b->min_height_get(0)});
    return std::max(own, buttons) + min_chars * line * 55 / 100;
}

// The member functions are defined in this file, not in the header, so each base that is used has
// to be instantiated by name here. Another picker type without its own line would compile but fail
// to link.
template class SettingTextPicker<LogFileEditControl>;
template class SettingTextPicker<FontComboboxControl>;

// Flattens the setting into one list: the check state under the key itself, and each companion
// value under the key with the companion's suffix appended. sync() and store() turn this list into
// text and use that as the mirror, so one comparison covers all parts of the sound.
void SettingSound::setting_to(NameValueList& list) const
{
    const SettingValue* v = settings ? settings->find(key) : nullptr;
    list.table.clear();
    if (!v)
        return;
    Var on;
    on.set_bool(v->checked() ? 1 : 0);
    (void)list.set(key, on);
    for (int i = 0; i < v->companions.count; ++i) {
        String name = String::from_cstr(key);
        name.append_cstr(v->companions.at(i)->suffix);
        (void)list.set(name, v->companions.at(i)->value);
    }
}

void SettingSound::sync()
{
    NameValueList list;
    setting_to(list);
    String now;
    list.to_text(now);
    if (same_text(now, mirrored_))
        return;
    mirrored_ = now;
    syncing_ = true;
    // With saving off, the exchange moves values from the list into the control; store() uses the
    // same two calls with saving on for the other way. The key is set first because the list's
    // entries are named after it.
    list.saving = false;
    settings_key_set(key);
    // The box is the value; the parts are the state.
    (void)value_exchange(list);
    (void)state_exchange(list);
    syncing_ = false;
    invalidate();
}

// Gathers the control's whole state, not just the part that changed, so each of the hooks below
// can call it after its base class has done its work. While sync() is loading, it returns at once;
// a half-loaded state would otherwise overwrite the setting.
void SettingSound::store()
{
    if (syncing_ || !settings)
        return;
    SettingValue* v = settings->find(key);
    if (!v)
        return;
    NameValueList state;
    state.saving = true;
    settings_key_set(key);
    (void)value_exchange(state);
    (void)state_exchange(state);
    v->checked_set(checked_get());
    for (int i = 0; i < v->companions.count; ++i) {
        SettingValue::Companion& c = *v->companions.at(i);
        String name = String::from_cstr(key);
        name.append_cstr(c.suffix);
        // A companion the control didn't write into the list keeps its old value.
        if (const Var* got = state.find(name.data))
            c.value = *got;
    }
    NameValueList list;
    // The list is built afresh from the setting just written and compared with the mirror as text.
    // Several hooks may fire for one user action; the first one that finds a difference tells the
    // pane and the others stop here.
    setting_to(list);
    String now;
    list.to_text(now);
    if (same_text(now, mirrored_))
        return;
    mirrored_ = now;
    if (pane)
        pane->changed();
}

bool SettingSound::checked_set(bool checked, uint32_t flags)
{
    const bool r = SoundSettingControl::checked_set(checked, flags);
    store();
    return r;
}

void SettingSound::subcontrol_checked(Control* c, bool on)
{
    SoundSettingControl::subcontrol_checked(c, on);
    store();
}

void SettingSound::scrollbar_changed(Control* c, int code)
{
    SoundSettingControl::scrollbar_changed(c, code);
    store();
}

void SettingSound::change_after(Control* changed)
{
    SoundSettingControl::change_after(changed);
    // Just the file box is of interest. Changes reported for other controls pass to the base class
    // without a store.
    if (changed == &file)
        store();
}

void SettingSound::combo_changed(ComboboxControl* combo, int32_t reason)
{
    SoundSettingControl::combo_changed(combo, reason);
    if (combo == &device_list)
        store();
}

// --- The pane ---

SettingsPane::SettingsPane()
{
    frame_remove();
    flags_set(CONTROL_MOUSE_PASSIVE);
}

SettingsPane::~SettingsPane()
{
    // The group holds its items without owning them; they go after it
    // has let them go.
    items_remove_all();
    items_forget();
}

// Headings, plain texts and dividers take their own row at once. The bound controls and the
// controls from label_make() and button_make() are created and owned but not placed, so the caller
// decides their order and layout flags.
TextControl* SettingsPane::heading_add(const char* text, Icon* icon)
{
    auto* t = new TextControl();
    owned.emplace_back(t);
    t->title_style_set();
    (void)t->text_set(text);
    t->icon = icon;
    item_add(t, LAYOUT_NEW_ROW);
    return t;
}

TextControl* SettingsPane::text_add(const char* text)
{
    auto* t = new TextControl();
    owned.emplace_back(t);
    (void)t->text_set(text);
    item_add(t, LAYOUT_NEW_ROW);
    return t;
}

// The order matters: settings, pane, key and the multiline mode come before sync(), which looks up
// the key and fills the box. changed_mark may be null; otherwise it must outlive the field, which
// sets it to true on each stored edit and never clears it.
SettingEdit* SettingsPane::edit_add(ClientSettings& settings, const char* key, bool multiline, bool* changed_mark)
{
    auto* e = new SettingEdit();
    owned.emplace_back(e);
    e->settings = &settings;
    e->pane = this;
    e->key = key;
    e->changed_mark = changed_mark;
    e->wide_set();
    if (multiline)
        e->multiline_set(true);
    e->settings_key_set(key);
    edits.push_back(e);
    e->sync();
    return e;
}

SettingCheck* SettingsPane::check_add(ClientSettings& settings, const char* key, const char* text)
{
    auto* c = new SettingCheck();
    owned.emplace_back(c);
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    (void)c->text_set(text);
    c->settings_key_set(key);
    checks.push_back(c);
    c->sync();
    return c;
}

DividerControl* SettingsPane::divider_add()
{
    auto* d = new DividerControl();
    owned.emplace_back(d);
    item_add(d, LAYOUT_NEW_ROW);
    return d;
}

// A linear search by key text; the first match wins, so a key bound twice in one pane gives the
// control added first. The other lookups by key work alike, and callers must expect null for a key
// that has no such control.
SettingEdit* SettingsPane::edit_of(const char* key) const
{
    for (SettingEdit* e : edits)
        if (std::strcmp(e->key, key) == 0)
            return e;
    return nullptr;
}

SettingCheck* SettingsPane::check_of(const char* key) const
{
    for (SettingCheck* c : checks)
        if (std::strcmp(c->key, key) == 0)
            return c;
    return nullptr;
}

// Stores text or an entry's id, depending on the kind of the setting; a key that isn't found is
// treated as an id. No sync is done, since the list has no entries yet to select from. The caller
// adds them first, and the pane's sync() then shows the value.
SettingChoice* SettingsPane::choice_add(ClientSettings& settings, const char* key, bool editable)
{
    auto* c = keep(new SettingChoice());
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    const SettingValue* v = settings.find(key);
    const bool text = v && v->kind == SettingKind::text;
    if (text)
        c->wide_set(true);
    if (!editable)
        c->list_mode_set();
    c->storage_set(text ? COMBO_STORE_TEXT : COMBO_STORE_ID);
    // A list kept at its own width is as wide as its widest entry.
    c->combo_flags |= COMBO_WIDTH_ENTRIES;
    c->settings_key_set(key);
    choices.push_back(c);
    return c;
}

SettingColour* SettingsPane::colour_add(ClientSettings& settings, const char* key)
{
    auto* c = keep(new SettingColour());
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    c->settings_key_set(key);
    colours.push_back(c);
    c->sync();
    return c;
}

// The sound picker, the log file box and the font list are different classes, but all go into
// pickers, through which sync(), states_apply() and picker_of() reach them. No key is passed to
// settings_key_set() here because the control's own sync() does that.
SettingSound* SettingsPane::sound_add(ClientSettings& settings, const char* key, const char* text)
{
    auto* c = keep(new SettingSound());
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    (void)c->text_set(text);
    c->output_set(client_sound_output());
    // The file dialog starts in the program's "Audio" folder.
    const String audio = app_audio_folder();
    if (audio.length > 0)
        c->file.start_path_set(audio.data);
    pickers.push_back(c);
    c->sync();
    return c;
}

SettingLogFile* SettingsPane::log_file_add(ClientSettings& settings, const char* key)
{
    auto* c = keep(new SettingLogFile());
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    c->wide_set(true);
    c->storage_set(COMBO_STORE_TEXT);
    // A relative name is the data folder's, as the log writer takes it.
    const String folder = client_data_folder();
    // Without a data folder the box keeps its own defaults for the base and the start folder.
    if (folder.length > 0) {
        c->base_folder_set(folder.data);
        c->start_path_set(folder.data);
    }
    c->settings_key_set(key);
    pickers.push_back(c);
    c->sync();
    return c;
}

SettingFontList* SettingsPane::font_list_add(ClientSettings& settings, const char* key)
{
    auto* c = keep(new SettingFontList());
    c->settings = &settings;
    c->pane = this;
    c->key = key;
    c->wide_set(true);
    c->storage_set(COMBO_STORE_TEXT);
    c->list_mode_set();
    c->settings_key_set(key);
    pickers.push_back(c);
    c->sync();
    return c;
}

SettingBound* SettingsPane::picker_of(const char* key) const
{
    for (SettingBound* p : pickers)
        if (std::strcmp(p->key, key) == 0)
            return p;
    return nullptr;
}

TextControl* SettingsPane::label_make(const char* text)
{
    auto* t = keep(new TextControl());
    (void)t->text_set(text);
    return t;
}

// The command is what subcontrol_clicked() posts when the button is pressed; a button left at
// COMMAND_NONE does nothing there. A null tip leaves the button without one.
ButtonControl* SettingsPane::button_make(const char* text, int32_t command, const char* tip)
{
    auto* b = keep(new ButtonControl());
    (void)b->text_set(text);
    b->command = command;
    if (tip)
        b->tips_set(nullptr, tip, nullptr, 0);
    return b;
}

SettingChoice* SettingsPane::choice_of(const char* key) const
{
    for (SettingChoice* c : choices)
        if (std::strcmp(c->key, key) == 0)
            return c;
    return nullptr;
}

SettingColour* SettingsPane::colour_of(const char* key) const
{
    for (SettingColour* c : colours)
        if (std::strcmp(c->key, key) == 0)
            return c;
    return nullptr;
}

// Loads each bound control from its setting, then applies the enabled states. That order is
// needed: states_apply() reads whether the boxes are checked, and would judge dependents by old
// values if it ran first. The clause table and the toolbar box exist in some panes only.
void SettingsPane::sync()
{
    for (SettingEdit* e : edits)
        e->sync();
    for (SettingCheck* c : checks)
        c->sync();
    for (SettingChoice* c : choices)
        c->sync();
    for (SettingColour* c : colours)
        c->sync();
    for (SettingBound* p : pickers)
        p->sync();
    if (clauses)
        clauses->sync();
    if (toolbar)
        toolbar->sync();
    states_apply();
}

namespace {

// The flag says disabled while the argument says enabled, so equal values mean the control is in
// the wrong state: flag set and on true calls for enabling, flag clear and on false for disabling.
// A control already in the right state isn't touched.
void enabled_apply(Control* c, bool on)
{
    if (c && c->flag_test(CONTROL_DISABLED) == on)
        c->enabled_set(on);
}

template <typename T> void setting_states_apply(const std::vector<T*>& controls)
{
    // A control whose setting isn't found is skipped and keeps the state it has.
    for (T* c : controls)
        if (const SettingValue* v = c->settings ? c->settings->find(c->key) : nullptr)
            enabled_apply(c, v->enabled);
}

} // namespace

void SettingsPane::states_apply()
{
    setting_states_apply(edits);
    setting_states_apply(checks);
    setting_states_apply(choices);
    setting_states_apply(colours);
    for (SettingBound* p : pickers)
        if (const SettingValue* v = p->settings ? p->settings->find(p->key) : nullptr)
            enabled_apply(p->control(), v->enabled);
    // A dependent follows its box, which may itself depend on another
    // (a penalty field on its rule's box, the box on "Check for spam").
    for (const auto& [box, dependent] : dependents) {
        const char* key = dependent_key(dependent);
        const SettingValue* v = key && box->settings ? box->settings->find(key) : nullptr;
        const bool setting_on = !v || v->enabled;
        enabled_apply(dependent, setting_on && !box->flag_test(CONTROL_DISABLED) && box->checked_get());
    }
}

// Called by the bound controls after a store. The settings work out their enabled flags first,
// since states_apply() copies those flags to the controls; the on_change callback comes last and
// sees the pane already up to date.
void SettingsPane::changed()
{
    // Any bound control leads to the settings object, so the loop stops at the first one that has
    // it. The checks are tried the same way below.
    for (SettingEdit* e : edits)
        if (e->settings) {
            e->settings->enable_states_update();
            break;
        }
    for (SettingCheck* c : checks)
        if (c->settings) {
            c->settings->enable_states_update();
            break;
        }
    states_apply();
    if (on_change)
        on_change();
}

// Posts the command of a button that the pane itself owns or that belongs to the clause table.
// Buttons inside other controls, such as a picker's own, aren't in owned, so the result is false
// and their click is left to others.
bool SettingsPane::subcontrol_clicked(Control* c)
{
    auto* b = dynamic_cast<ButtonControl*>(c);
    if (!b || b->command == COMMAND_NONE)
        return false;
    for (const auto& mine : owned)
        if (mine.get() == c)
            return command_post(b->command, 0);
    // The clause table's Find and Next.
    if (clauses && c->subcontrol_owner_get() == clauses.get())
        return command_post(b->command, 0);
    return false;
}

// Passes an edited cell of the clause table on to the model. Other tables are refused with false.
bool SettingsPane::table_cell_changed(TableControl* table, Control*, int row, int column)
{
    if (!clauses || table != clauses.get())
        return false;
    clauses->cell_store(row, column);
    return true;
}

// --- The clause table ---

namespace {

// These are column positions and must match the order in which ClauseTableControl's constructor
// adds the columns. CLAUSE_COL_COUNT is the "Occurrences" column, position 5, and not the number
// of columns, which is 7.
enum ClauseColumn : int { CLAUSE_COL_WHERE, CLAUSE_COL_HOW, CLAUSE_COL_WHAT, CLAUSE_COL_SCORE, CLAUSE_COL_CS,
                          CLAUSE_COL_COUNT, CLAUSE_COL_LAST };

constexpr int32_t k_find_clause = 16449;
constexpr int32_t k_find_clause_next = 16500;

// Turns a cell's text back into an index of the names array, -1 if no name fits. The lists show
// their entries sorted, so an entry's place in the list says nothing about its index; the text has
// to be matched.
int index_of(const char* const* names, int count, const std::string& text)
{
    for (int i = 0; i < count; ++i)
        if (text == names[i])
            return i;
    return -1;
}

std::u16string wide_of(const String& utf8)
{
    String w;
    if (utf8.length <= 0 || !multibyte_to_wide(utf8.data, utf8.length, w, CP_UTF8_CODEPAGE))
        return {};
    // The converted string's length counts bytes, two for each UTF-16 unit: "ab" gives a length of
    // 4 and so 2 units. Empty input or a failed conversion gives an empty string.
    return std::u16string(w.data_w(), size_t(w.length / 2));
}

String utf8_of(const std::u16string& wide)
{
    String out;
    if (!wide.empty())
        (void)wide_to_multibyte(wide.c_str(), int(wide.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// An index outside the names gives an empty text instead of a read past the array, so a clause
// with an unknown index shows an empty cell.
const char* name_at(const char* const* names, int count, int index)
{
    return index >= 0 && index < count ? names[index] : "";
}

// A list editor of fixed entries sorted by their text; it cannot be typed
// into.
void list_editor(TableColumn* c, const char* const* names, int count)
{
    auto* combo = dynamic_cast<ComboboxControl*>(c ? c->editor.get() : nullptr);
    if (!combo)
        return;
    // A copy is sorted; the names array must keep its order because clauses store indexes into it.
    std::vector<std::string> sorted(names, names + count);
    std::sort(sorted.begin(), sorted.end());
    combo->entries_add(sorted, 0);
    combo->list_mode_set();
}

} // namespace

ClauseTableControl::ClauseTableControl()
{
    struct Column {
        const char* title;
        double width;
        const char* tip;
    };
    static const Column k_columns[] = {
        {"Where", 3.0, "Determines which part of the email the clause applies to."},
        {"How", 2.2, "Determines how the clause is applied to the data."},
        {"What", 2.5, "Determines what the email data is compared to."},
        {"Score", 1.0, "The penalty added to the email's spam score if the clause is true."},
    };
    for (const Column& c : k_columns) {
        (void)column_add(c.title, std::strcmp(c.title, "What") == 0 ? TABLE_COLUMN_WIDE : 0, 0, c.width);
        (void)column_tip_set(column_count() - 1, c.tip);
    }
    list_editor(column_get(CLAUSE_COL_WHERE), CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT);
    list_editor(column_get(CLAUSE_COL_HOW), CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT);
    // The five characters allowed are just enough for both ends of the range, -9999 and 99999.
    if (auto* score = dynamic_cast<Editbox*>(column_get(CLAUSE_COL_SCORE)->editor.get())) {
        score->limit_set(5);
        score->range_set(-9999, 99999);
    }
    columns[size_t(CLAUSE_COL_SCORE)].default_text = "100";
    columns[size_t(CLAUSE_COL_SCORE)].sort_method = TABLE_SORT_NUMERIC;
    (void)check_column_add("CS", 0, 0);
    (void)column_tip_set(CLAUSE_COL_CS, "If checked, the data comparison is case sensitive.");
    TableColumn* count = column_add("Occurrences", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_RIGHT, 0, 1.0);
    count->sort_method = TABLE_SORT_NUMERIC;
    (void)column_tip_set(CLAUSE_COL_COUNT, "The number of times the clause has been true.");
    (void)column_add("Last Occurrence", TABLE_COLUMN_READ_ONLY, 0, 1.0);
    (void)column_tip_set(CLAUSE_COL_LAST, "The date when the clause was last true.");
    // The reset to the shipped clauses is the menu's "Load default value".
    flags_set(CONTROL_HAS_DEFAULT);
    // The shared clause model knows one view at a time, and the table made last becomes it. The
    // destructor therefore lets go of the model only if it still points to this table; otherwise a
    // newer view would be cut off.
    spam_clause_table().view = this;
}

ClauseTableControl::~ClauseTableControl()
{
    SpamClauseTable& model = spam_clause_table();
    // The options are taken while the view pointer is still set. After that it must be cleared, or
    // the model would keep a pointer to a destroyed table.
    if (model.view == this) {
        // The options as the user left them are written with the rows.
        model.view_options_take();
        model.view = nullptr;
    }
}

void ClauseTableControl::default_restore()
{
    if (spam_clause_table_reset(false))
        sync();
}

void ClauseTableControl::sync()
{
    SpamClauseTable& model = spam_clause_table();
    const int n = int(model.rows.size());
    // Compares each cell with the text it would be filled with and stops at the first difference.
    // If all agree, the rows aren't rebuilt, so a sync after an edit that cell_store() has already
    // put into the model doesn't disturb the table.
    bool same = row_count() == n;
    std::string cell;
    std::u16string wide;
    for (int r = 0; same && r < n; ++r) {
        const SpamClauseRow& row = model.rows[size_t(r)];
        same = cell_text_get(cell, r, CLAUSE_COL_WHERE) == name_at(CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT,
                                                                    row.clause.where) &&
               cell_text_get(cell, r, CLAUSE_COL_HOW) == name_at(CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT, row.clause.how) &&
               cell_text_get_wide(wide, r, CLAUSE_COL_WHAT) == wide_of(row.clause.text) &&
               cell_text_get(cell, r, CLAUSE_COL_SCORE) == std::to_string(row.clause.score) &&
               cell_checked_get(r, CLAUSE_COL_CS) == row.clause.case_sensitive &&
               cell_text_get(cell, r, CLAUSE_COL_COUNT) ==
                   (row.occurrences > 0 ? std::to_string(row.occurrences) : std::string()) &&
               cell_text_get(cell, r, CLAUSE_COL_LAST) == row.last_occurrence;
    }
    if (!same) {
        // Filling a cell can be reported as a change and reach cell_store(). While this flag is
        // set such calls are ignored, so a half-filled table can't write empty or old cells back
        // into the model.
        filling_ = true;
        (void)row_count_set(n, 0, 0, 0);
        for (int r = 0; r < n; ++r) {
            const SpamClauseRow& row = model.rows[size_t(r)];
            (void)cell_text_set(r, CLAUSE_COL_WHERE, name_at(CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT, row.clause.where));
            (void)cell_text_set(r, CLAUSE_COL_HOW, name_at(CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT, row.clause.how));
            (void)cell_text_set_w(r, CLAUSE_COL_WHAT, wide_of(row.clause.text).c_str());
            (void)cell_text_set(r, CLAUSE_COL_SCORE, std::to_string(row.clause.score).c_str());
            (void)cell_checked_set(r, CLAUSE_COL_CS, row.clause.case_sensitive);
            (void)cell_text_set(r, CLAUSE_COL_COUNT,
                                row.occurrences > 0 ? std::to_string(row.occurrences).c_str() : "");
            (void)cell_text_set(r, CLAUSE_COL_LAST, row.last_occurrence.c_str());
        }
        filling_ = false;
        // The rows come in the table's order; the view keeps its sort.
        if (sort_column >= 0)
            (void)sort_rows_by_column(0);
        invalidate();
    }
    // A row found by Find is shown current.
    if (model.selected != selected_shown_) {
        selected_shown_ = model.selected;
        if (model.selected >= 0 && model.selected < n)
            (void)cell_show_and_focus(model.selected, CLAUSE_COL_WHAT);
    }
}

// Writes one edited cell into the model's clause. Where and How are stored as indexes, What as
// UTF-8, Score as a clamped number. The two read-only columns fall to the default case and return
// before the model is marked changed.
void ClauseTableControl::cell_store(int row, int column)
{
    SpamClauseTable& model = spam_clause_table();
    if (filling_ || row < 0 || row >= int(model.rows.size()))
        return;
    SpamClause& c = model.rows[size_t(row)].clause;
    std::string cell;
    (void)cell_text_get(cell, row, column);
    switch (column) {
    case CLAUSE_COL_WHERE:
        // A text that is no known name, such as the empty cell of a new row, leaves the clause's
        // index as it was.
        if (const int i = index_of(CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT, cell); i >= 0)
            c.where = i;
        break;
    case CLAUSE_COL_HOW:
        if (const int i = index_of(CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT, cell); i >= 0)
            c.how = i;
        break;
    case CLAUSE_COL_WHAT: {
        std::u16string wide;
        c.text = utf8_of(cell_text_get_wide(wide, row, column));
        break;
    }
    case CLAUSE_COL_SCORE: {
        // A score that is no number counts as 0; the editor's range holds.
        const long n = std::strtol(cell.c_str(), nullptr, 10);
        // strtol reads the leading digits, so "12x" gives 12 and "abc" gives 0. The clamp is done
        // in long before the cast, so a huge number ends at CLAUSE_SCORE_MAX instead of wrapping.
        c.score = int32_t(std::clamp<long>(n, -9999, CLAUSE_SCORE_MAX));
        break;
    }
    case CLAUSE_COL_CS: c.case_sensitive = cell_checked_get(row, column); break;
    default: return;
    }
    model.changed = true;
}

void ClauseTableControl::layout()
{
    TableControl::layout();
    // The fit needs a real width, so it waits for the first layout in which the table is visible
    // and not empty. The flag is set before the widths change, so a layout that follows from that
    // change doesn't start a second fit; later layouts leave the user's widths alone.
    if (!fitted_ && is_visible() && outer_rect().right > outer_rect().left) {
        fitted_ = true;
        // Widths the user gave and record 6 kept stay as they were.
        if (!(table_flags & TABLE_WIDTHS_RESTORED))
            widths_fit();
    }
}

void ClauseTableControl::widths_fit()
{
    (void)columns_fit(1, 0x1);
    // Where the columns' shares come to more than the table's width (a
    // narrow pane, a large text size, a high resolution), each gives up its
    // share in proportion down to its floor: its header, and for the clause
    // itself (place, test, text) its widest text, so the clause stays
    // readable. Only when the floors alone are wider does the table keep
    // the shares and scroll.
    const Rect in = inner_rect();
    // The right edge counts as inside, hence the + 1. Cell padding is taken off once per column
    // because the column widths summed below don't include it.
    const int available = (in.right - in.left + 1) - cell_padding_get() * column_count();
    int total = 0;
    for (int c = 0; c < column_count(); ++c)
        total += columns[size_t(c)].width;
    if (available < 1 || total <= available)
        return;
    std::vector<int> floors(static_cast<size_t>(column_count()));
    int floors_total = 0;
    for (int c = 0; c < column_count(); ++c) {
        int floor = column_content_width(c, 0);
        if (c == CLAUSE_COL_WHERE || c == CLAUSE_COL_HOW || c == CLAUSE_COL_WHAT)
            floor = std::max(floor, column_widest_text(c) + 2 * text_indent_px());
        floors[size_t(c)] = floor;
        floors_total += floor;
    }
    if (floors_total > available)
        return;
    // What lies above the floors is scaled to the space left above them. With 400 available,
    // widths 200, 150, 150 and floors 80, 100, 70, the extras sum to 250 and the spare is 150, so
    // the widths become 80 + 72, 100 + 30 and 70 + 48, together 400.
    int over = 0;
    for (int c = 0; c < column_count(); ++c)
        over += std::max(0, columns[size_t(c)].width - floors[size_t(c)]);
    const int spare = available - floors_total;
    // Keeps the division below defined. The product there is taken in 64 bits so that it can't
    // overflow, and the quotient rounds down, so the new widths together never exceed what is
    // available.
    over = std::max(1, over);
    for (int c = 0; c < column_count(); ++c) {
        const int extra = std::max(0, columns[size_t(c)].width - floors[size_t(c)]);
        (void)column_width_set(c, floors[size_t(c)] + int(int64_t(extra) * spare / over));
    }
}

bool ClauseTableControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool taken = TableControl::context_menu_build(menu, source, at);
    menu.separator_add();
    (void)menu.option_add("Find clause", k_find_clause, nullptr, 0);
    (void)menu.option_add("Find clause/next", k_find_clause_next, nullptr, 0);
    return taken;
}

void SettingsPane::combo_changed(ComboboxControl* combo, int32_t reason)
{
    // Notifications with reason 0 are ignored. For the others the matching choice stores its value
    // at once; store() itself drops a value that hasn't changed.
    if (reason == 0)
        return;
    for (SettingChoice* c : choices)
        if (c == combo)
            c->store();
}

// --- The two panes ---

void ClientSettings::curses_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    Icon* icon = client_toolbar_icon(k_curses_picture);
    if (branch)
        (void)branch->icon_set(icon);
    pane.built = true;
    pane.heading_add("Curses", icon);
    pane.text_add("An incoming email is penalized for each curse that it contains.");
    // Edits of this list set curses_changed under the settings lock. The penalties field passes
    // null for its mark, so a change there is announced through the pane alone.
    SettingEdit* list = pane.edit_add(*this, "Curses", true, &curses_changed);
    list->tips_set("Curses", "A list of phrases (one per line) that, if found, will add to an email's spam score.",
                   nullptr, 0);
    list->help_topic_set("curses");
    (void)list->menu_button_add();
    list->menu_entries = {{"Load default curses", COMMAND_LOAD_DEFAULT_CURSES},
                          {"Troubleshoot curses", COMMAND_TROUBLESHOOT_CURSES}};
    // The list takes the height that is left, while the penalties field below is kept from
    // stretching. An item added without LAYOUT_NEW_ROW would share the row of the one before it.
    pane.item_add(list, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    SettingEdit* penalties = pane.edit_add(*this, "CurseScore", false, nullptr);
    penalties->label.set("Penalties:", 10);
    penalties->tips_set("Curse Penalties",
                        "A list of penalties, separated by commas.  The first curse will receive the first penalty, "
                        "the second curse will receive the second penalty, and so on.",
                        nullptr, 0);
    penalties->help_topic_set("curses");
    pane.item_add(penalties, LAYOUT_NEW_ROW | LAYOUT_NO_STRETCH);
}

// Builds the pane top to bottom, as the order of the item_add() calls is the order on screen. Each
// bound field is already filled from its setting when it is placed, since edit_add() and
// check_add() sync it. The branch is optional; without one just the heading gets the icon.
void ClientSettings::trusted_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    Icon* icon = client_toolbar_icon(k_trusted_picture);
    if (branch)
        (void)branch->icon_set(icon);
    pane.built = true;
    pane.heading_add("Trusted Addresses", icon);
    SettingEdit* friends = pane.edit_add(*this, "Friends", true, &trusted_changed);
    friends->tips_set("Trusted Addresses", "The email addresses listed here will never be treated as a source of spam.",
                      nullptr, 0);
    friends->help_topic_set("trusted addresses");
    pane.item_add(friends, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    SettingCheck* auto_add = pane.check_add(*this, "TrustedAutoAdd", "Auto-add trusted addresses");
    auto_add->tips_set("Auto-add Trusted Addresses",
                       "If checked, when an email is sent, the recipients are automatically added to the Trusted "
                       "Addresses list.",
                       nullptr, 0);
    auto_add->help_topic_set("auto-add trusted addresses");
    pane.item_add(auto_add, LAYOUT_NEW_ROW);
    SettingCheck* media = pane.check_add(*this, "TrustMedia2", "Trust media");
    media->tips_set("Trust Media",
                    "If checked, when an email from a trusted address arrives, all HTML media (images, audio, video) "
                    "are allowed to be downloaded and displayed/played.",
                    nullptr, 0);
    media->help_topic_set("trust media");
    // No LAYOUT_NEW_ROW, so this box stands beside "Auto-add trusted addresses" on the same row.
    pane.item_add(media, 0);
    pane.divider_add();
    pane.heading_add("Trusted Domains", icon);
    // Multiline like the address list, so its lines are stored with CR LF as well, but without a
    // changed mark of its own.
    SettingEdit* domains = pane.edit_add(*this, "TrustedDomains", true, nullptr);
    domains->tips_set("Trusted Domains", "The domains listed here will never be offered for banning.", nullptr, 0);
    domains->help_topic_set("trusted domains");
    pane.item_add(domains, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
}

} // namespace ostrel
