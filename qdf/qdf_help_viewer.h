#pragma once
// The program as a stand-alone help viewer: started with the switch
// "/help", a document, "/c" with the window's caption and "/k" with an
// index keyword, it shows the document in a help window. A help window of
// the same caption already open in another copy of the program is brought
// to the front and shown the keyword instead, and this copy ends. "/t"
// with a file of index keywords checks them against the document and says
// which are missing.
//
// The caption, keyword and test switches are read in two forms: "/cText"
// (one argument, as the framework's help launcher passes them) and
// /c"Text". A keyword and a test file are separate values.
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

namespace kx {

class QDFViewer;

// What the command line asks of the viewer.
struct QDFViewerCommandLine {
    String document;  // 8-bit path form, absolute; empty: none
    String caption;   // system code page ("QHelp" when none was given)
    String keyword;   // system code page
    String test_file; // UTF-16
    bool test_mode = false;
    // 1: an unknown or repeated switch, 2: a second document; the token
    // (UTF-16) that was refused.
    int error = 0;
    String error_token;
};

// The command line (UTF-16, without the program's own path) read as the
// viewer reads it.
QDFViewerCommandLine help_viewer_command_line(const String& line_w);

// Some token is the switch "help", in any case.
bool help_switch_present();
bool help_switch_present_in(const String& line_w);
// False without the switch; else runs the viewer to its end and answers
// true: the program then ends.
bool help_viewer_mode_run();
// The viewer over this process's command line.
void help_viewer_main();

// Test mode's check: every non-blank line of the text (trimmed) is a
// keyword; those the document's index lacks, each on a line of its own,
// in the report "Invalid keywords:\r\n...", or "%d keywords are all
// valid".
String help_keywords_report(QDFViewer& viewer, const String& list);

// The arguments that start this program as the help viewer ({the
// program's path, "/help"}), for the framework's help launcher.
bool help_viewer_arguments(Vector<String>& argv);

} // namespace kx
