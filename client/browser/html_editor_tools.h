#pragma once
// The HTML editor's small tools on its document: search and
// search-and-replace of the document text, the font face, the foreground,
// background and document colours (html_editor_tools.cpp).
//
// The search runs over the document's UTF-16 text as it is: the search and
// replacement texts are never narrowed to a code page, so text of any
// script is found and written.
//
// GUI thread only.

#include <cstdint>

namespace kx {
class Icon;
class WindowBase;
struct SearchOptions;
}

namespace ostrel {

class RoveVavaControl;

// The editor's search: mode 0 find (the Search and Replace window first),
// 2 find next, 3 find previous; E_INVALIDARG for any other mode. "No
// occurrences were found." only when nothing was found since the last
// Find (the control's search_hits). 0 when
// the window was cancelled or the user stopped a replace, else the result
// of the last find.
int32_t html_search_run(RoveVavaControl& control, int32_t mode, kx::SearchOptions& options);

// The colour picker over owner with the initial colour (0x00BBGGRR) and
// the title; the chosen colour, or 0xFFFFFFFF when cancelled.
uint32_t color_choose(kx::WindowBase* owner, uint32_t initial, const char* title, kx::Icon* icon);

// The tools of the Font and Tools submenus; each does nothing on a
// document that is not editable.
void font_face_choose(RoveVavaControl& control);
void back_color_choose(RoveVavaControl& control);
void fore_color_choose(RoveVavaControl& control);
void document_color_choose(RoveVavaControl& control);

// The editor's dialog commands (these tools, Image Properties, the table
// and list dialogs and CSV as table): false for an id that is none of
// them; result then holds the command's answer.
bool html_editor_tool_run(RoveVavaControl& control, int32_t id, int32_t& result);

} // namespace ostrel
