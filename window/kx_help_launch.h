#pragma once
// Opening help: a window names a help document and a topic; F1 or the Help
// command opens the document in the help viewer, or a web or mail address
// in the desktop's handler.
//
// Nothing goes through a shell. The viewer is started from an argument
// array ({viewer..., document, "/c" caption, "/k" keyword}, each one
// argument whatever characters it holds); only http, https and mailto
// addresses without control characters go to the desktop's opener, as one
// argument; a document is taken only from inside the program's folder.
// WinHelp documents (".hlp") have no viewer on this system: false.
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// The framework's own help document, its caption and default topic.
extern const char FRAMEWORK_HELP_DOCUMENT[];
extern const char FRAMEWORK_HELP_CAPTION[];
extern const char FRAMEWORK_HELP_TOPIC[];

// The help viewer: its program and the arguments before the document
// (e.g. the program's own path and "/help"). False: there is no viewer,
// and help_open answers false without starting anything. The default
// answers false until the help viewer is installed.
using HelpViewerFn = bool (*)(Vector<String>& argv);
// Installs the viewer (null: the default); answers the one it replaces.
HelpViewerFn help_viewer_set(HelpViewerFn fn);
bool help_viewer_command(Vector<String>& argv);

// Opens help at the keyword: an address keyword in the desktop's handler
// (the document is then not looked at), else the document in the viewer
// under the caption. False for a blank document, an address that is not
// http, https or mailto or holds a control character, a document outside
// the program's folder or of another type than ".qdfc", no viewer, or a
// failed start (which shows the failure box).
bool help_open(HWND owner, const char* keyword, const String& document, const char* caption);
// The help viewer on a window's document with its keyword test: the
// viewer's arguments, the document (only from inside the help folder) and
// "/t" followed by the file of keywords. False, starting nothing, for a
// blank document, one outside the folder, or no viewer.
bool help_keywords_open(const String& document, const String& keywords_file);
// The framework's own help at the keyword (null or empty: "introduction").
bool framework_help_show(const char* keyword);

// The folder help documents are taken from (null or empty restores the
// default: the installation's data folder, <prefix>/share/korvex, for a
// document found there, else the program's own folder). Tests point it at
// a folder of their own.
void help_folder_set(const char* folder);
String help_folder_get();

// Whether the text may go to the desktop's opener: an http, https or
// mailto address without control characters.
bool help_address_allowed(const char* address);

} // namespace kx
