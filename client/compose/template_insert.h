#pragma once
// The "Insert Variable" and "Insert Q-Merge Function" choosers of the
// client's template editors: a list of the predefined variables (or of the
// functions) a template of the given kind can use, in the framework's list
// chooser over the editor's window; the chosen name goes in at the caret,
// replacing a selection. A variable goes in as a Q-Merge field ("[[Name]]",
// or the bare name when the caret already stands inside "[[ ... ]]"); a
// function as "name()", plain text.
//
// The lists are sorted ignoring case (names that differ only in case keep
// their exact order), and a name that the client's tables give twice (a
// compose function that takes a built-in's place) is listed once.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class Control;
class Editbox;
} // namespace kx

namespace ostrel {

// The commands of the template editors' buttons.
inline constexpr int32_t TEMPLATE_COMMAND_INSERT_VARIABLE = 11009;
inline constexpr int32_t TEMPLATE_COMMAND_INSERT_FUNCTION = 16451;
inline constexpr int32_t TEMPLATE_COMMAND_LOAD_DEFAULT = 11154;

// The variable chooser's kind for the incoming script (others are template
// indexes); the function chooser's selectors.
inline constexpr int TEMPLATE_VARIABLES_INCOMING_SCRIPT = -1;
inline constexpr int TEMPLATE_FUNCTIONS_INCOMING_SCRIPT = 44;
inline constexpr int TEMPLATE_FUNCTIONS_COMPOSE = 71;

inline constexpr const char* TEMPLATE_VARIABLE_TITLE = "Insert Variable";
inline constexpr const char* TEMPLATE_VARIABLE_PROMPT = "Choose the variable to insert.";
inline constexpr const char* TEMPLATE_VARIABLE_TOPIC = "template variables";
inline constexpr const char* TEMPLATE_FUNCTION_TITLE = "Insert Q-Merge Function";
inline constexpr const char* TEMPLATE_FUNCTION_PROMPT = "Choose the function to insert.";
inline constexpr const char* TEMPLATE_FUNCTION_TOPIC = "functions";
inline constexpr const char* TEMPLATE_CHOOSER_HELP_FILE = "help37129.qdfc";
// The choosers' requested size in interface units.
inline constexpr double TEMPLATE_CHOOSER_WIDTH = 68;
inline constexpr double TEMPLATE_CHOOSER_HEIGHT = 26.4;

// The variables a template of the index lists (-1: the incoming script's),
// sorted.
std::vector<std::string> template_variable_names(int template_index);
// The functions the selector's interpreter knows (the built-ins less the
// client's removed ones, plus the incoming script's for 44 or the compose
// functions for 71), sorted.
std::vector<std::string> template_function_names(int selector);
// Ignoring case, then exactly; a name given twice is kept once.
void template_names_sort(std::vector<std::string>& names);

// Shows the chooser over the editor's window and inserts the chosen entry;
// false when cancelled, nothing chosen or the editor takes no text.
bool template_variable_choose(kx::Control* editor, int template_index);
bool template_function_choose(kx::Control* editor, int selector);

// The feature buttons "Insert Variable" (11009), "Insert Function" (16451)
// and, when asked, "Load Default" (11154). The window the editor lies on
// hears their commands.
void template_editbox_buttons_add(kx::Editbox* editor, bool with_load_default);

// Whether a position of a template's text lies inside Q-Merge code ("[["
// to "]]"; three or more brackets in a row open nothing; inside code a
// quoted string is passed over whole).
bool qmerge_position_in_code(const std::u16string& text, int32_t position);
// Inserts the name at the editor's caret, replacing its selection: within
// "[[" and "]]" unless the selection starts inside code already. False
// when the editor takes no text.
bool template_field_insert(kx::Control* editor, const std::string& name);
// Inserts text at the caret as it is, replacing the selection.
bool template_text_insert(kx::Control* editor, const std::string& text);

} // namespace ostrel
