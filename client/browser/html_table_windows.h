#pragma once
// Table Properties and List Properties: the HTML editor's dialogs for one
// TABLE, OL or UL element of the edited document. Each reads what the
// element holds, shows it, and on OK writes the attributes and inline
// style back as one undo step. Values reach the document only as attribute
// and style values; a style value that could end its declaration is not
// written.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {
class CheckboxControl;
class ColorEditControl;
class ComboboxControl;
class Editbox;
class FileEditControl;
class WindowBase;
}

namespace ostrel {

class BrowserHost;
class RoveVavaControl;

// The windows' settings: rovevava.ini, these sections.
extern const char* const TABLE_PROPERTIES_SECTION;
extern const char* const LIST_PROPERTIES_SECTION;

// ===== Table Properties =====

// What the dialog shows of a table. Lists are held by their entry text
// (align, caption_align) or stored value (the rest); empty for "Default".
struct TablePropertiesValues {
    std::string align;
    std::string width;
    std::string height;
    std::string border;
    bool border_color_on = false;
    uint32_t border_colour = 0; // 0x00BBGGRR
    std::string border_style;
    std::string frame;
    std::string rules;
    std::string cellpadding;
    std::string cellspacing;
    bool background_color_on = false;
    uint32_t background_colour = 0xFFFFFF;
    // The background picture as the table holds it; OK writes the path the
    // picker shows, made absolute, only when the user changed it.
    std::u16string background;
    std::u16string caption;
    std::string caption_align;
    std::string caption_location;
};

TablePropertiesValues table_properties_read(BrowserHost& host, int32_t table);
// OK's writing, in its order, as the undo unit "Table Properties": only
// what differs from before (what the dialog showed), so that OK without a
// change leaves the table as it was. A caption text made empty deletes the
// caption; one typed into a table without one creates it. A new
// background picture goes to the host's image-inserted notification.
int32_t table_properties_apply(BrowserHost& host, int32_t table, const TablePropertiesValues& before,
                               const TablePropertiesValues& after);

class TablePropertiesWindow : public kx::DialogWindow {
public:
    TablePropertiesWindow();
    ~TablePropertiesWindow() override;
    kx::String state_file;
    kx::ComboboxControl* align = nullptr;
    kx::ComboboxControl* width = nullptr;
    kx::Editbox* height = nullptr;
    kx::Editbox* border = nullptr;
    kx::CheckboxControl* border_color_on = nullptr;
    kx::ColorEditControl* border_color = nullptr;
    kx::ComboboxControl* border_style = nullptr;
    kx::ComboboxControl* frame = nullptr;
    kx::ComboboxControl* rules = nullptr;
    kx::Editbox* cellpadding = nullptr;
    kx::Editbox* cellspacing = nullptr;
    kx::CheckboxControl* background_color_on = nullptr;
    kx::ColorEditControl* background_color = nullptr;
    kx::FileEditControl* background = nullptr;
    kx::Editbox* caption = nullptr;
    kx::ComboboxControl* caption_align = nullptr;
    kx::ComboboxControl* caption_location = nullptr;

    void values_set(const TablePropertiesValues& v);
    // The fields; background, once edited, is the picker's full path.
    TablePropertiesValues values_get() const;
    void settings_exchange(bool load) override;

private:
    std::u16string background_shown_;
};

// The dialog over a table element (one that is no TABLE, or a host that is
// not ready, does nothing): E_FAIL then, E_ABORT when cancelled.
int32_t table_properties_dialog(BrowserHost& host, kx::WindowBase* owner, int32_t table);

// ===== List Properties =====

struct ListPropertiesValues {
    // The stored value of the type entry ("(default)" for none).
    std::string type = "(default)";
    std::string start = "1";
    std::string position = "outside";
    std::u16string image;
};

// The values shown at opening: the type, the "start" attribute, the
// position, the picture with "url(", ")" and one pair of quotes stripped.
ListPropertiesValues list_properties_read(BrowserHost& host, int32_t list);
// OK's writing, as the undo unit "List Properties"; before is what the
// dialog showed (position and picture are written only when changed).
int32_t list_properties_apply(BrowserHost& host, int32_t list, const ListPropertiesValues& before,
                              const ListPropertiesValues& after);

class ListPropertiesWindow : public kx::DialogWindow {
public:
    ListPropertiesWindow();
    ~ListPropertiesWindow() override;
    kx::String state_file;
    kx::ComboboxControl* type = nullptr;
    kx::Editbox* start = nullptr;
    kx::ComboboxControl* position = nullptr;
    kx::Editbox* image = nullptr;

    void values_set(const ListPropertiesValues& v);
    ListPropertiesValues values_get() const;
    void settings_exchange(bool load) override;
};

int32_t list_properties_dialog(BrowserHost& host, kx::WindowBase* owner, int32_t list);

// The editor's commands: the table or list the context menu was opened on
// (the held reference dropped afterwards), else the one enclosing the
// caret.
void table_properties_command(RoveVavaControl& control);
void list_properties_command(RoveVavaControl& control);

} // namespace ostrel
