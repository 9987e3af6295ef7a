// The Incoming Script tester's commands.

#include "client/script_test.h"

#include "client/data_folder.h"

#include "client/client_commands.h"
#include "client/compose/email_build.h"
#include "client/compose/template_compose_window.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/script/incoming_script.h"
#include "client/settings_panes.h"
#include "client/spam_check.h"
#include "client/viewer/view_email_window.h"

#include "controls/table/kx_table.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_table_window.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"
#include "window/kx_message_box.h"

#include <memory>

namespace ostrel {

using namespace kx;

namespace {

std::string utf8(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

bool blank(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] != ' ' && s.data[i] != '\t' && s.data[i] != '\r' && s.data[i] != '\n')
            return false;
    return true;
}

MainWindow* main_window() { return static_cast<MainWindow*>(email_client().main_window); }

// The field of a key on the pane of a branch, the branch selected (its pane
// built and shown) first.
SettingEdit* pane_field(const char* path, const char* key)
{
    MainWindow* w = main_window();
    if (!w || !WindowBase::is_valid(w))
        return nullptr;
    (void)w->tree.path_select(path, 0);
    SettingsPane* pane = w->settings_pane_shown;
    return pane ? pane->edit_of(key) : nullptr;
}

void balloon(const char* path, const char* key, const char* text)
{
    MainWindow* w = main_window();
    SettingEdit* field = pane_field(path, key);
    if (w && field)
        w->control_message_at_a(field, text, nullptr, nullptr);
    else {
        MessageBoxRequest r;
        r.title = "Error";
        r.text = text;
        r.flags = MESSAGE_BOX_ERROR;
        (void)message_box_show(r);
    }
}

constexpr const char* k_tester_path = "Settings\\Incoming Script\\Test";
constexpr const char* k_script_path = "Settings\\Incoming Script";

// The test e-mail, or a balloon at its field saying what is wrong.
bool test_email_get(String& out)
{
    ClientSettings* s = email_client().settings;
    out = s ? s->text("ScriptTest") : String();
    if (blank(out)) {
        balloon(k_tester_path, "ScriptTest", "You must first specify a test email.");
        return false;
    }
    if (!test_email_is_mime(out)) {
        balloon(k_tester_path, "ScriptTest", "The test email is not in valid MIME format.");
        return false;
    }
    return true;
}

void show_default(const ScriptTestResult& result)
{
    MainWindow* owner = main_window();
    if (!result.ok()) {
        MessageBoxRequest r;
        r.parent = owner;
        r.title = "Incoming Script Error";
        r.text = result.error.c_str();
        r.detail = result.detail.empty() ? nullptr : result.detail.c_str();
        r.detail_lines = 6;
        r.flags = MESSAGE_BOX_ERROR;
        (void)message_box_show(r);
        return;
    }
    TableWindow w;
    w.caption_set("The Incoming Script executed successfully.");
    TableControl& t = w.table;
    t.column_add("Variable", 0x100, 0, 1.5);
    t.column_add("Value", 0x100, 0, 3.0);
    t.menu_button_set(true);
    t.row_count_set(int(result.rows.size()), 0, 0, 0);
    for (size_t i = 0; i < result.rows.size(); ++i) {
        t.cell_text_set(int(i), 0, result.rows[i].first.c_str());
        t.cell_text_set(int(i), 1, result.rows[i].second.c_str());
    }
    (void)w.ok_button_add();
    if (!w.show(owner, "Test Incoming Script"))
        return;
    (void)w.run(1);
}

ScriptTestShowFn g_show = show_default;

void incoming_script_test(int32_t, int32_t)
{
    ClientSettings* s = email_client().settings;
    if (!s)
        return;
    const String script = s->text("IncomingScript");
    if (blank(script)) {
        balloon(k_script_path, "IncomingScript", "There is no Incoming Script.");
        return;
    }
    String message;
    if (!test_email_get(message))
        return;
    const ScriptTestResult result = incoming_script_test_run(script, message, s->text("DefaultInbox"));
    if (!result.ok()) {
        // The script's branch shown, the error reported, and the caret put
        // where the error is.
        SettingEdit* field = pane_field(k_script_path, "IncomingScript");
        g_show(result);
        if (field) {
            if (MainWindow* w = main_window())
                (void)w->control_focus(field, true);
            if (result.error_position >= 0)
                (void)field->caret_to_position(utf16_position_of(script, result.error_position), 0);
        }
        return;
    }
    g_show(result);
}

TestEmailPreviewFn g_preview_hook = nullptr;

void test_email_preview(int32_t, int32_t)
{
    String message;
    if (!test_email_get(message))
        return;
    auto window = std::make_unique<ViewEmailWindow>();
    // What the user opens from the preview goes to the client's own
    // temporary folder.
    const String temp = client_temp_folder();
    if (temp.length > 0)
        window->view.temp_folder.assign(temp.data, size_t(temp.length));
    if (!window->prepare(main_window()))
        return;
    window->view.message_set(message);
    if (g_preview_hook && g_preview_hook(*window))
        return;
    (void)window->run();
}

TestEmailComposeFn g_compose_hook = nullptr;

// The test e-mail in the saving compose window; saved, the message as
// built becomes the test e-mail. Nothing is sent.
void test_email_compose(int32_t, int32_t)
{
    String message;
    if (!test_email_get(message))
        return;
    TemplateComposeWindow window;
    window.settings_path_set(compose_test_path().data);
    window.help_topic = String::from_cstr("compose");
    window.help_set("help37129.qdfc", "compose");
    if (!window.window_setup(main_window(), "Compose Test Email"))
        return;
    window.load(message);
    const int ran = g_compose_hook ? g_compose_hook(window) : window.run();
    if (ran != 1 && window.result != 1)
        return;
    if (window.sent_mime.length <= 0)
        return;
    if (ClientSettings* s = email_client().settings)
        if (SettingValue* v = s->find("ScriptTest"))
            v->text_set(window.sent_mime);
    // The tester's field, when it is shown, shows the new text.
    MainWindow* w = main_window();
    if (w && WindowBase::is_valid(w) && w->settings_pane_shown)
        if (SettingEdit* field = w->settings_pane_shown->edit_of("ScriptTest"))
            field->sync();
}

void test_email_spam_check(int32_t, int32_t)
{
    ClientSettings* s = email_client().settings;
    const String text = s ? s->text("ScriptTest") : String();
    if (blank(text)) {
        balloon(k_tester_path, "ScriptTest", "You must first specify a test email.");
        return;
    }
    CrackedEmail parsed;
    if (!test_email_is_mime(text) || !parsed.crack(text) || parsed.crack_failed) {
        balloon(k_tester_path, "ScriptTest", "The test email is not in valid MIME format.");
        return;
    }
    spam_check_run(main_window(), parsed, text, nullptr);
}

// An incoming-script interpreter that acts on nothing: what would leave the
// program is written to the run's log and kept.
class TestInterpreter : public IncomingScriptInterpreter {
public:
    std::vector<std::string>* actions = nullptr;
    void host_functions_add() override;
};

TestInterpreter* test_of(QMergeInterpreter& interp) { return dynamic_cast<TestInterpreter*>(&interp); }

void action_log(QMergeInterpreter& interp, const std::string& line)
{
    if (TestInterpreter* t = test_of(interp); t && t->actions)
        t->actions->push_back(line);
    interp.log.write_string(String::from_cstr((line + "\r\n").c_str()));
}

int f_test_autorespond(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    std::string line = "autorespond: an answer would be sent";
    if (args.count > 1) {
        line += " with the subject \"";
        line += utf8(args.at(1)->as_string());
        line += '"';
    }
    action_log(interp, line);
    return 0;
}

int f_test_trust_address(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    std::string line = "trust_address: ";
    line += args.count > 0 ? utf8(args.at(0)->as_string()) : std::string();
    line += " would be added to the trusted addresses";
    action_log(interp, line);
    return 0;
}

const QMergeFunctionEntry k_test_functions[] = {
    {"autorespond", "sss", f_test_autorespond, QM_REACH_PURE},
    {"trust_address", "s", f_test_trust_address, QM_REACH_PURE},
    {nullptr, nullptr, nullptr, 0},
};

void TestInterpreter::host_functions_add()
{
    IncomingScriptInterpreter::host_functions_add();
    // Added last: they take the places of the receive's own.
    functions_add(k_test_functions);
}

} // namespace

bool test_email_is_mime(const String& text)
{
    // The first line must be a header: a name of printable characters
    // other than ':' and blanks, then ':'.
    int i = 0;
    const int n = text.length;
    bool header = false;
    while (i < n) {
        int end = i;
        while (end < n && text.data[end] != '\n')
            ++end;
        int line_end = end > i && text.data[end - 1] == '\r' ? end - 1 : end;
        if (line_end == i)
            return header; // the empty line that ends the headers
        const char first = text.data[i];
        if (first == ' ' || first == '\t') {
            if (!header)
                return false; // a folded line before any header
        } else {
            int colon = i;
            while (colon < line_end && text.data[colon] != ':') {
                const unsigned char c = static_cast<unsigned char>(text.data[colon]);
                if (c <= 32 || c >= 127)
                    return false;
                ++colon;
            }
            if (colon == i || colon == line_end)
                return false;
            header = true;
        }
        i = end + 1;
    }
    return header;
}

int32_t utf16_position_of(const String& utf8_text, int byte_position)
{
    int32_t units = 0;
    const int end = byte_position < utf8_text.length ? byte_position : utf8_text.length;
    for (int i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8_text.data[i]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte
        if (c == '\r' && i + 1 < utf8_text.length && utf8_text.data[i + 1] == '\n')
            continue; // the field holds a line break as one LF
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

ScriptTestResult incoming_script_test_run(const String& script, const String& message, const String& default_inbox)
{
    ScriptTestResult out;
    TestInterpreter interp;
    interp.actions = &out.actions;
    interp.message = message;
    interp.session = nullptr;
    interp.number = 1;
    interp.bounds_set(message.length);
    interp.constants_define();
    const String from = raw_header_value(message, "From");
    interp.variable_set("Message", Var(message));
    interp.variable_set("IncomingDelete", Var(true));
    interp.variable_set("IncomingSave", Var(true));
    interp.variable_set("Mailbox", Var(default_inbox));
    interp.variable_set("Read", Var(false));
    interp.variable_set("SpamCheck", Var(true));
    interp.variable_set("Color", Var(0));
    interp.variable_set("SpamScore", Var(0));
    interp.variable_set("From", Var(from));
    interp.recipient_parts_set(from.data ? from.data : "");
    static const char* const parts[][2] = {{"ToFirstName", "FirstName"}, {"ToLastName", "LastName"},
                                           {"ToName", "FullName"},        {"ToCompany", "Company"},
                                           {"ToEmail", "Address"},        {"ToDomain", "Domain"},
                                           {"ToUser", "User"}};
    for (const auto& p : parts)
        interp.variable_set(p[1], Var(from.length > 0 ? interp.variable_string(p[0]) : String()));
    String text = script;
    out.status = interp.merge_part(44, text, 0, 0);
    if (!out.ok()) {
        out.error = utf8(interp.last_error_message);
        out.detail = utf8(interp.last_error_statement);
        out.error_position = interp.error_position;
        return out;
    }
    for (const char* name : {"IncomingDelete", "IncomingSave", "SpamCheck", "Read", "Mailbox", "Color", "SpamScore",
                             "From", "Address", "User", "Domain", "FullName", "FirstName", "LastName", "Company"})
        out.rows.emplace_back(name, utf8(interp.variable_string(name)));
    return out;
}

ScriptTestShowFn script_test_show_set(ScriptTestShowFn fn)
{
    const ScriptTestShowFn old = g_show;
    g_show = fn ? fn : show_default;
    return old == show_default ? nullptr : old;
}

TestEmailComposeFn test_email_compose_hook_set(TestEmailComposeFn fn)
{
    const TestEmailComposeFn old = g_compose_hook;
    g_compose_hook = fn;
    return old;
}

TestEmailPreviewFn test_email_preview_hook_set(TestEmailPreviewFn fn)
{
    const TestEmailPreviewFn old = g_preview_hook;
    g_preview_hook = fn;
    return old;
}

void script_test_install()
{
    (void)command_handler_set(COMMAND_TEST_INCOMING_SCRIPT, incoming_script_test);
    (void)command_handler_set(COMMAND_PREVIEW_TEST_EMAIL, test_email_preview);
    (void)command_handler_set(COMMAND_COMPOSE_TEST_EMAIL, test_email_compose);
    (void)command_handler_set(COMMAND_SPAM_CHECK_TEST_EMAIL, test_email_spam_check);
}

} // namespace ostrel
