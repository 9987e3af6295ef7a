#include "window/kx_menu.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "window/kx_icon.h"
#include "window/kx_live_objects.h"
#include "window/kx_stock_images.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr int k_menu_code_page = 1252;

int wide_units(const String& s) { return s.length / 2; }

const char16_t* wide_data(const String& s) { return s.length > 0 ? s.data_w() : u""; }

// The ordinal order of two options' UTF-16 texts (a missing text is empty).
int option_compare(const MenuOption& a, const MenuOption& b)
{
    return wcstr_compare(wide_data(a.text_w), wide_data(b.text_w));
}

int option_compare_i(const MenuOption& a, const MenuOption& b)
{
    return wcstr_compare_i(wide_data(a.text_w), wide_data(b.text_w));
}

// Enables or disables an option (false when there is none).
bool enabled_set(MenuOption* o, bool enabled)
{
    if (!o)
        return false;
    o->flags = enabled ? (o->flags & ~MENU_DISABLED) : (o->flags | MENU_DISABLED);
    return true;
}

} // namespace

// --- MenuOption ---

MenuOption::~MenuOption() { delete submenu; }

void MenuOption::assign(const MenuOption& other)
{
    flags = other.flags;
    action = other.action;
    command_id = other.command_id;
    command_param = other.command_param;
    group = other.group;
    value = other.value;
    key_modifiers = other.key_modifiers;
    text = other.text;
    text_w = other.text_w;
    bound_flag = other.bound_flag;
    glyph = other.glyph;
    icon = other.icon;
    swatch = other.swatch;
    extra_text = other.extra_text;
    extra_value = other.extra_value;
    Menu* copy = other.submenu ? new Menu(*other.submenu) : nullptr;
    delete submenu;
    submenu = copy;
}

void MenuOption::clear()
{
    delete submenu;
    submenu = nullptr;
    icon = nullptr;
}

void MenuOption::swap(MenuOption& other)
{
    MenuOption keep;
    keep.assign(*this);
    assign(other);
    other.assign(keep);
}

void MenuOption::text_set(const char* t)
{
    text.set(t ? t : "", t ? int(std::strlen(t)) : 0);
    if (!multibyte_to_wide(text.data ? text.data : "", text.length, text_w, k_menu_code_page))
        text_w.clear();
}

void MenuOption::text_set_w(const char16_t* t)
{
    int n = 0;
    while (t && t[n])
        ++n;
    text_w.set_w(t ? t : u"", n);
    if (!wide_to_multibyte(t ? t : u"", n, text, k_menu_code_page, nullptr, 0))
        text.clear();
}

bool MenuOption::checked_get() const
{
    const bool stored = bound_flag ? *bound_flag != 0 : (flags & MENU_CHECKED) != 0;
    return (flags & MENU_INVERTED) ? !stored : stored;
}

void MenuOption::checked_set(bool checked)
{
    const bool stored = (flags & MENU_INVERTED) ? !checked : checked;
    if (bound_flag)
        *bound_flag = stored ? 1 : 0;
    else if (stored)
        flags |= MENU_CHECKED;
    else
        flags &= ~MENU_CHECKED;
}

void MenuOption::command_set(int id)
{
    command_id = id;
    action = id > 0 ? MENU_ACTION_COMMAND : MENU_ACTION_NONE;
}

void MenuOption::keystroke_set(int key, uint32_t modifiers)
{
    action = MENU_ACTION_KEYSTROKE;
    command_id = key;
    key_modifiers = modifiers;
}

Menu* MenuOption::submenu_new()
{
    delete submenu;
    submenu = new Menu();
    return submenu;
}

int MenuOption::layout(MenuTextMeasure measure, void* context)
{
    // Trailing blanks, tabs and line ends are not drawn.
    std::u16string d(wide_data(text_w), size_t(wide_units(text_w)));
    while (!d.empty() && (d.back() == u' ' || d.back() == u'\t' || d.back() == u'\r' || d.back() == u'\n'))
        d.pop_back();
    // "&&" shows one "&"; the first "&" followed by anything else marks the
    // key and stays in the text (drawing skips it).
    int amp = -1;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] != u'&')
            continue;
        if (i + 1 < d.size() && d[i + 1] == u'&') {
            d.erase(i, 1);
            continue;
        }
        amp = int(i);
        break;
    }
    const int n = int(d.size());
    const size_t tab = d.find(u'\t');
    const int end = tab == std::u16string::npos ? n : int(tab);
    auto width = [&](int from, int to, bool italic) {
        return measure && to > from ? measure(d.data() + from, to - from, italic, context) : 0;
    };
    if (tab != std::u16string::npos) {
        shortcut_pos = int(tab) + 1;
        shortcut_width = width(shortcut_pos, n, true);
    } else {
        shortcut_pos = -1;
        shortcut_width = 0;
    }
    key_width = 0;
    width_after = 0;
    access_key = 0;
    if (amp < 0 || amp >= end) {
        width_before = width(0, end, (flags & MENU_ITALIC) != 0);
        key_pos = -1;
    } else {
        width_before = width(0, amp, false);
        key_pos = amp + 1;
        const char16_t c = key_pos < n ? d[size_t(key_pos)] : 0;
        if (c >= 0x21 && c <= 0x7E && key_pos < end) {
            access_key = uint8_t(c);
            key_width = width(key_pos, key_pos + 1, false);
            width_after = width(key_pos + 1, end, false);
        }
    }
    display_text_w_.set_w(d.data(), n);
    if (!wide_to_multibyte(d.data(), n, display_text_, k_menu_code_page, nullptr, 0))
        display_text_.clear();
    return width_before + key_width + width_after;
}

// --- Menu ---

uint8_t menu_title_access_key(const char* title)
{
    if (!title)
        return 0;
    for (const char* p = title; *p; ++p) {
        if (*p != '&')
            continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(p[1]);
        if (c < 0x21 || c > 0x7E)
            return 0;
        return uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return 0;
}

String menu_text_drawn(const char* text)
{
    String out;
    if (!text)
        return out;
    bool key_seen = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '&' && p[1] == '&') {
            out.append_bytes(p, 1);
            ++p;
            continue;
        }
        if (*p == '&' && !key_seen) {
            key_seen = true;
            continue;
        }
        out.append_bytes(p, 1);
    }
    return out;
}

Menu::Menu()
{
    live_object_add(this, LIVE_MENU);
    reset();
}

Menu::Menu(const Menu& other)
{
    live_object_add(this, LIVE_MENU);
    reset();
    copy_from(other);
}

Menu& Menu::operator=(const Menu& other)
{
    if (this != &other) {
        options_clear();
        copy_from(other);
    }
    return *this;
}

Menu::~Menu()
{
    options_clear();
    stamp = 0;
    live_object_remove(this, LIVE_MENU);
}

void Menu::copy_from(const Menu& other)
{
    command_id = other.command_id;
    title = other.title;
    owner_control = other.owner_control;
    submenu_handler = other.submenu_handler;
    access_key = other.access_key;
    edit_limit = other.edit_limit;
    bound_variable = other.bound_variable;
    bar_rect = other.bar_rect;
    font_scale = other.font_scale;
    for (int i = 0; i < other.options.count; ++i)
        option_copy_add(*other.options.get(i));
}

bool Menu::is_valid(const Menu* menu) { return menu && live_object_is(menu, LIVE_MENU); }

void Menu::reset()
{
    stamp = MENU_STAMP;
    command_id = 0;
    owner_control = nullptr;
    submenu_handler = nullptr;
    access_key = 0;
    bound_variable = nullptr;
    edit_limit = 80;
    font_scale = 1.0;
}

MenuOption* Menu::option_add(const void* text, int command_id_, Icon* icon, uint32_t flags)
{
    auto* o = new MenuOption();
    if (flags & MENU_WIDE)
        o->text_set_w(static_cast<const char16_t*>(text));
    else
        o->text_set(static_cast<const char*>(text));
    if (command_id_ > 0)
        o->command_set(command_id_);
    o->flags |= flags;
    if (icon && !icon->is_empty())
        o->icon = icon;
    return options.add_owned(o);
}

MenuOption* Menu::option_add_w(const char16_t* text, int id, Icon* icon, uint32_t flags)
{
    return option_add(text, id, icon, flags | MENU_WIDE);
}

MenuOption* Menu::glyph_option_add(const char* text, int id, int glyph)
{
    MenuOption* o = option_add(text, id, nullptr, 0);
    o->glyph = glyph;
    return o;
}

MenuOption* Menu::keystroke_option_add(const char* text, const int key[2], Icon* icon)
{
    MenuOption* o = option_add(text, 0, nullptr, 0);
    o->keystroke_set(key[0], uint32_t(key[1]));
    o->icon = icon;
    return o;
}

MenuOption* Menu::option_copy_add(const MenuOption& option) { return options.add_owned(new MenuOption(option)); }

MenuOption* Menu::option_add_ex(const void* text, int value, int group, uint32_t flags)
{
    MenuOption* o = option_add(text, (flags & MENU_VALUE_IS_COMMAND) ? value : 0, nullptr, flags);
    o->value = value;
    o->group = uint32_t(group);
    return o;
}

MenuOption* Menu::check_option_add(const void* text, int id, uint8_t* bound_flag, uint32_t flags)
{
    MenuOption* o = option_add(text, id, nullptr, flags | MENU_CHECKABLE);
    o->bound_flag = bound_flag;
    return o;
}

MenuOption* Menu::check_option_add_simple(const char* text, int id)
{
    return option_add(text, id, nullptr, MENU_CHECKABLE);
}

MenuOption* Menu::command_option_add(const char* text, int id, uint32_t param)
{
    MenuOption* o = option_add(text, id, nullptr, 0);
    o->command_param = param;
    return o;
}

Menu* Menu::submenu_add(const char* text, Icon* icon, int id)
{
    MenuOption* o = option_add(text, id, icon, 0);
    Menu* sub = o->submenu_new();
    sub->command_id = uint32_t(id);
    return sub;
}

Menu* Menu::choice_submenu_add(const char* title_text, int* variable, int id, Icon* icon, const ChoiceItem* items)
{
    Menu* sub = submenu_add(title_text, icon, id);
    for (const ChoiceItem* it = items; it && it->text; ++it) {
        MenuOption* o = sub->option_add_ex(it->text, it->value, 0, 0);
        o->command_set(id);
    }
    if (variable)
        sub->choice_select(*variable, 0);
    sub->bound_variable = variable;
    return sub;
}

void Menu::separator_add()
{
    if (options.count > 0 && options.get(options.count - 1)->is_separator())
        return;
    option_add("", 0, nullptr, 0);
}

MenuOption* Menu::option_find(int id, Menu** holder, int* index)
{
    for (int i = 0; i < options.count; ++i) {
        MenuOption* o = options.get(i);
        if (o->command_id == id && !o->is_separator()) {
            if (holder)
                *holder = this;
            if (index)
                *index = i;
            return o;
        }
        if (o->submenu)
            if (MenuOption* found = o->submenu->option_find(id, holder, index))
                return found;
    }
    return nullptr;
}

int Menu::option_index(int id) const
{
    for (int i = 0; i < options.count; ++i) {
        const MenuOption* o = options.get(i);
        if (o->command_id == id && !o->is_separator())
            return i;
    }
    return -1;
}

MenuOption* Menu::option_get(int id) const { return at(option_index(id)); }

MenuOption* Menu::submenu_option_find(int menu_id)
{
    for (int i = 0; i < options.count; ++i) {
        MenuOption* o = options.get(i);
        if (!o->submenu)
            continue;
        if (int(o->submenu->command_id) == menu_id)
            return o;
        if (MenuOption* found = o->submenu->submenu_option_find(menu_id))
            return found;
    }
    return nullptr;
}

bool Menu::option_enabled_set(int id, bool enabled) { return enabled_set(option_find(id), enabled); }

bool Menu::submenu_enabled_set(int menu_id, bool enabled) { return enabled_set(submenu_option_find(menu_id), enabled); }

void Menu::option_checked_set(int id, bool checked)
{
    if (MenuOption* o = option_find(id))
        o->checked_set(checked);
}

bool Menu::option_value_set(int id, int value_)
{
    MenuOption* o = option_find(id);
    if (!o)
        return false;
    o->value = value_;
    return true;
}

bool Menu::option_text_set(MenuOption* option, const char* text_)
{
    if (!option || !text_)
        return false;
    if (option->text.length == int(std::strlen(text_)) &&
        (option->text.length == 0 || std::memcmp(option->text.data, text_, size_t(option->text.length)) == 0))
        return false;
    option->text_set(text_);
    return true;
}

void Menu::exit_without_saving_set() { option_text_set(option_get(COMMAND_EXIT), "E&xit without saving"); }

bool Menu::option_remove_at(int index)
{
    if (index < 0 || index >= options.count)
        return false;
    const bool numbered = (options.get(index)->flags & MENU_NUMBERED) != 0;
    options.remove(index);
    if (numbered)
        for (int i = index; i < options.count; ++i) {
            MenuOption* o = options.get(i);
            if (o->is_separator())
                break;
            o->command_id -= 1;
        }
    return true;
}

bool Menu::option_remove(int id) { return option_remove_at(option_index(id)); }

void Menu::trailing_separator_remove()
{
    if (options.count > 0 && options.get(options.count - 1)->is_separator())
        options.remove(options.count - 1);
}

void Menu::options_clear() { options.clear(); }

void Menu::options_truncate(int n)
{
    while (options.count > (n < 0 ? 0 : n))
        options.remove(options.count - 1);
}

bool Menu::is_empty() const
{
    for (int i = 0; i < options.count; ++i)
        if (!options.get(i)->is_separator())
            return false;
    return true;
}

bool Menu::is_separator_at(int index) const
{
    const MenuOption* o = at(index);
    return !o || o->is_separator();
}

bool Menu::is_unselectable_at(int index) const
{
    const MenuOption* o = at(index);
    return !o || o->is_separator() || (o->flags & MENU_DISABLED) != 0;
}

int Menu::last_separator_index() const
{
    for (int i = options.count - 1; i >= 0; --i)
        if (options.get(i)->is_separator())
            return i;
    return -1;
}

bool Menu::has_decorations() const
{
    for (int i = 0; i < options.count; ++i) {
        const MenuOption* o = options.get(i);
        if ((o->flags & MENU_CHECKABLE) || o->value != MENU_NO_VALUE || o->icon || o->glyph != 0 ||
            (o->swatch >> 24) == 0)
            return true;
    }
    return false;
}

void Menu::icons_release()
{
    for (int i = 0; i < options.count; ++i) {
        MenuOption* o = options.get(i);
        if (o->icon)
            (void)o->icon->release_renditions();
        if (o->submenu)
            o->submenu->icons_release();
    }
}

void Menu::sort() { sort_range(0, 0x7FFFFFFF); }

void Menu::sort_range(int first, int last)
{
    if (first < 0)
        first = 0;
    if (last > options.count - 1)
        last = options.count - 1;
    if (first >= last)
        return;
    // A selection of the least text for each place: the menus are short
    // (a skins list is at most a thousand), and the order of equal texts
    // is no promise.
    for (int i = first; i < last; ++i) {
        int least = i;
        for (int j = i + 1; j <= last; ++j)
            if (option_compare(*options.get(j), *options.get(least)) < 0)
                least = j;
        if (least != i)
            options.swap(i, least);
    }
}

void Menu::sort_last_section() { sort_range(last_separator_index() + 1, options.count - 1); }

void Menu::sort_by_text_i()
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < options.count; ++i)
            if (option_compare_i(*options.get(i), *options.get(i + 1)) > 0) {
                options.swap(i, i + 1);
                swapped = true;
            }
    }
}

bool Menu::choice_select(int value, int group)
{
    bool matched = false;
    for (int i = 0; i < options.count; ++i) {
        MenuOption* o = options.get(i);
        if (o->value == MENU_NO_VALUE || o->group != uint32_t(group))
            continue;
        const bool hit = o->value == value;
        o->checked_set(hit);
        matched = matched || hit;
    }
    if (matched && bound_variable)
        *bound_variable = value;
    return matched;
}

void Menu::title_set(const char* t, Control* owner)
{
    title.set(t ? t : "", t ? int(std::strlen(t)) : 0);
    access_key = menu_title_access_key(t);
    owner_control = owner;
}

// --- MenuBar ---

MenuBar::~MenuBar()
{
    for (int i = 0; i < menus.count; ++i)
        delete *menus.get(i);
    menus.clear();
}

Menu* MenuBar::menu_append(const char* t, Control* owner)
{
    auto* m = new Menu();
    m->title_set(t, owner);
    menus.add(m);
    return m;
}

MenuOption* MenuBar::option_find(int id) const
{
    for (int i = 0; i < menus.count; ++i)
        if (MenuOption* o = at(i)->option_find(id))
            return o;
    return nullptr;
}

bool MenuBar::option_enabled_set(int id, bool enabled)
{
    for (int i = 0; i < menus.count; ++i)
        if (at(i)->option_enabled_set(id, enabled))
            return true;
    return false;
}

int MenuBar::menu_index_by_key(char key) const
{
    const uint8_t k = uint8_t(key >= 'a' && key <= 'z' ? key - 32 : key);
    if (!k)
        return -1;
    for (int i = 0; i < menus.count; ++i)
        if (at(i)->access_key == k)
            return i;
    return -1;
}

int MenuBar::item_spacing()
{
    const int n = measure_dc_get().line_size_x();
    return n < 3 ? 3 : n;
}

int MenuBar::width() const
{
    DeviceContext& dc = measure_dc_get();
    const bool pushed = dc.font_push_menubar() != nullptr;
    const int spacing = item_spacing();
    int total = 0;
    for (int i = 0; i < menus.count; ++i) {
        const String drawn = menu_text_drawn(at(i)->title.data);
        total += dc.text_width_a(drawn.data ? drawn.data : "", drawn.length) + 2 * spacing;
    }
    if (pushed)
        dc.font_pop();
    return total;
}

// --- The standard options ---

MenuOption* menu_about_add(Menu* m) { return m ? m->option_add("&About", COMMAND_ABOUT, nullptr, 0) : nullptr; }

MenuOption* menu_exit_add(Menu* m) { return m ? m->option_add("E&xit\tCtrl+F4", COMMAND_EXIT, nullptr, 0) : nullptr; }

MenuOption* menu_contact_add(Menu* m) { return m ? m->option_add("Contact us", COMMAND_CONTACT, nullptr, 0) : nullptr; }

MenuOption* menu_help_add(Menu* m) { return m ? m->option_add("&Help\tF1", COMMAND_HELP, nullptr, 0) : nullptr; }

MenuOption* menu_website_add(Menu* m, const char* application_name)
{
    if (!m)
        return nullptr;
    const String t = String::from_format("%s website", application_name ? application_name : "");
    return m->option_add(t.data ? t.data : "", COMMAND_WEBSITE, nullptr, 0);
}

MenuOption* menu_print_add(Menu* m) { return m ? m->option_add("&Print", COMMAND_PRINT, nullptr, 0) : nullptr; }

MenuOption* menu_revision_history_add(Menu* m)
{
    return m ? m->option_add("View revision history", COMMAND_REVISION_HISTORY, nullptr, 0) : nullptr;
}

MenuOption* menu_update_check_add(Menu* m)
{
    return m ? m->option_add("&Check for update", COMMAND_UPDATE_CHECK, nullptr, 0) : nullptr;
}

} // namespace kx
