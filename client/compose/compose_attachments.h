#pragma once
// The compose window's attachment table: one row for each attachment, kept
// at the same index as its element of the window's attachments vector.
// The Filename, Content-Type and Encoding cells are the user's to change;
// the bytes stay with the element. Files come from the Add dialog (F2),
// from files dropped on the table, and from a file specification; Delete
// removes the selected rows and their elements together.
//
// GUI thread only.

#include "controls/table/kx_table.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class ComposeWindow;

// The table's columns.
enum : int {
    ATTACHMENT_COLUMN_FILENAME = 0,
    ATTACHMENT_COLUMN_SIZE,
    ATTACHMENT_COLUMN_CONTENT_TYPE,
    ATTACHMENT_COLUMN_ENCODING,
    ATTACHMENT_COLUMN_EMBEDDED,
};

// attachment_add_w flags.
enum : uint32_t {
    ATTACHMENT_ADD_EMBEDDED = 0x1,
    ATTACHMENT_ADD_SELECT = 0x2,
};

// The media types the Content-Type cell offers, sorted.
const std::vector<std::string>& compose_content_types();

class ComposeAttachmentTable : public kx::TableControl {
public:
    ComposeWindow* window = nullptr;
    // Columns, buttons and keys; embedded adds the Embedded column.
    void make(bool embedded);
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool files_dropped_w(const kx::DropDescription& drop, const kx::Vector<kx::String>& paths) override;
    bool files_dropped(const kx::DropDescription& drop, const kx::Vector<kx::String>& paths) override;
    // The columns share the table's width by their factors whenever the
    // width changes.
    void layout() override;

private:
    int fitted_width_ = 0;
    bool fitting_ = false;
};

// The Add dialog: the chosen files (UTF-16 paths), or none when the user
// cancelled. Replaceable so that a scripted run answers for the user;
// null puts the system's Open dialog back. Answers the one it replaces.
using ComposeAttachmentDialog = bool (*)(ComposeWindow& window, const std::u16string& folder,
                                         std::vector<std::u16string>& paths);
ComposeAttachmentDialog compose_attachment_dialog_set(ComposeAttachmentDialog dialog);

} // namespace ostrel
