#pragma once
// The Incoming Script tester's commands: the incoming script run on the
// test e-mail with the variables a received message gives it (its result
// shown as a table of those variables, or its error with the caret put at
// the error in the script), the test e-mail previewed, composed in the
// saving compose window, and spam-checked.
//
// The test runs the receive worker's interpreter, but changes nothing:
// autorespond and trust_address write to the run's log what they would do
// and act on nothing, and no mail-server session is given, so imap_move
// does nothing.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <string>
#include <utility>
#include <vector>

namespace ostrel {

inline constexpr int32_t COMMAND_TEST_INCOMING_SCRIPT = 16568;
inline constexpr int32_t COMMAND_PREVIEW_TEST_EMAIL = 16574;
inline constexpr int32_t COMMAND_COMPOSE_TEST_EMAIL = 16577;
inline constexpr int32_t COMMAND_SPAM_CHECK_TEST_EMAIL = 16578;

// What a test run of the script found.
struct ScriptTestResult {
    int status = 0; // the merge's: 0 and 2 are success
    std::string error;  // the error text (UTF-8)
    std::string detail; // the failed statement
    int error_position = -1; // in bytes of the script; -1 none
    // The variables, in the table's order, with their value texts.
    std::vector<std::pair<std::string, std::string>> rows;
    // What autorespond and trust_address would have done.
    std::vector<std::string> actions;
    bool ok() const { return status == 0 || status == 2; }
};

// Runs the script on the message as the receive worker would, with the
// default mailbox's name as "Mailbox".
ScriptTestResult incoming_script_test_run(const kx::String& script, const kx::String& message,
                                          const kx::String& default_inbox);

// Whether a text is a message of headers and a body: at least one header
// line ("Name: value") before an empty line or the end.
bool test_email_is_mime(const kx::String& text);

// The windows the commands show, replaceable by a test: the result table,
// and the error window.
using ScriptTestShowFn = void (*)(const ScriptTestResult& result);
ScriptTestShowFn script_test_show_set(ScriptTestShowFn fn);

// The preview window as it is about to run (modal), replaceable by a test:
// true, and it is closed without running. Null: it runs.
class ViewEmailWindow;
using TestEmailPreviewFn = bool (*)(ViewEmailWindow& window);
TestEmailPreviewFn test_email_preview_hook_set(TestEmailPreviewFn fn);

// The Compose Test Email window as it is about to run, replaceable by a
// test: the function runs it (as the user would) and answers what run
// would. Null: it runs.
class TemplateComposeWindow;
using TestEmailComposeFn = int (*)(TemplateComposeWindow& window);
TestEmailComposeFn test_email_compose_hook_set(TestEmailComposeFn fn);

// A UTF-8 byte position as the position of the same character in a
// multi-line field: UTF-16 units, a CR LF counted as the field's one LF.
int32_t utf16_position_of(const kx::String& utf8, int byte_position);

// Installs the commands 16568, 16574, 16577 and 16578.
void script_test_install();

} // namespace ostrel
