// The built-in function table: its rows, their order and signatures, the
// registration order of built-ins, host tables and user functions, the
// rows whose families this build does not have, and what a host allows
// (reach classes and the folders paths must lead into).

#include "qmerge_test_host.h"

#include "qmerge/qmerge_builtins.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qmerge_test;

namespace {

std::vector<const QMergeFunctionEntry*> walk_all()
{
    std::vector<const QMergeFunctionEntry*> rows;
    QMergeBuiltinWalk walk;
    while (const QMergeFunctionEntry* row = walk.next())
        rows.push_back(row);
    return rows;
}

TEST(QMergeBuiltins, AWalkYieldsEveryRowInItsOrderThenNothing)
{
    const std::vector<const QMergeFunctionEntry*> rows = walk_all();
    ASSERT_EQ(rows.size(), 292u);
    EXPECT_STREQ(rows[0]->name, "abs");
    EXPECT_STREQ(rows[1]->name, "adapter_ip_get");
    EXPECT_STREQ(rows[289]->name, "date_weekdays_between");
    EXPECT_STREQ(rows[290]->name, "write_filepath");
    EXPECT_STREQ(rows[291]->name, "xor");
    // The table ends with a row whose name is null, and a walk that ended
    // stays ended.
    EXPECT_EQ(qmerge_builtin_table()[292].name, nullptr);
    QMergeBuiltinWalk walk;
    for (int i = 0; i < 292; ++i)
        ASSERT_NE(walk.next(), nullptr);
    EXPECT_EQ(walk.next(), nullptr);
    EXPECT_EQ(walk.next(), nullptr);

    // Names are unique, and the order is not sorted (rows stand beside
    // their neighbours out of alphabetical order).
    std::set<std::string> names;
    bool sorted = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        names.insert(rows[i]->name);
        if (i > 0 && std::strcmp(rows[i - 1]->name, rows[i]->name) > 0)
            sorted = false;
    }
    EXPECT_EQ(names.size(), 292u);
    EXPECT_FALSE(sorted);
}

// Every signature is made of the signature letters; "*" never stands
// first, "v" is always followed by a type letter.
TEST(QMergeBuiltins, SignaturesUseTheSignatureLetters)
{
    for (const QMergeFunctionEntry* row : walk_all()) {
        SCOPED_TRACE(row->name);
        const std::string sig = row->signature;
        EXPECT_EQ(sig.find_first_not_of("nsdb?vo*"), std::string::npos);
        if (!sig.empty()) {
            EXPECT_NE(sig[0], '*');
        }
        for (size_t i = 0; i < sig.size(); ++i) {
            if (sig[i] == 'v') {
                EXPECT_TRUE(i + 1 < sig.size() && std::string("nsdb?").find(sig[i + 1]) != std::string::npos);
            }
        }
        EXPECT_NE(row->handler, nullptr);
        EXPECT_NE(row->reach, static_cast<uint32_t>(QM_REACH_UNCLASSIFIED));
    }
    // A few rows whose signatures the arity messages below rely on.
    const std::map<std::string, std::string> some = {
        {"str_put", "vssnon"}, {"csv_append", "s?*"},      {"switch", "???*"},  {"regex_find", "ssonnvn"},
        {"date_format_regional", "donosos"}, {"convert_to_date", "sob"}, {"xor", "bb"}, {"date_current_utc", ""},
    };
    for (const QMergeFunctionEntry* row : walk_all()) {
        const auto it = some.find(row->name);
        if (it != some.end()) {
            EXPECT_EQ(row->signature, it->second) << row->name;
        }
    }
}

// Rows of families this build lacks are registered all the same, so that
// calls are checked against their signatures before they answer.
TEST(QMergeBuiltins, RowsWithoutTheirFamilyCheckArityThenAnswerNotAvailable)
{
    const std::vector<Case> cases = {
        {"str_put counts its three required parameters, not the variable mark or the optional one",
         "[[var s = \"ab\"]][[str_put(s, \"x\")]]", "", "The str_put() function expects 3 parameters.", 32},
        {"csv_append needs a value behind its path", "[[csv_append(\"a.csv\")]]", "",
         "The csv_append() function expects 2 parameters.", 20},
        {"switch needs three values", "[[switch(1, 2)]]", "", "The switch() function expects 3 parameters.", 13},
        {"a call that fits its signature is answered", "[[abs(-2)]]", "2"},
        {"a variable parameter is checked first", "[[str_put(nothing, \"x\", 1)]]", "",
         "Unknown variable 'nothing' used in parameter #1 to function str_put().", 17},
        {"no arguments for a row that takes none", "[[date_current_utc(1)]]", "",
         "Closing parenthesis ')' expected at end of function date_current_utc().  This function expects 0 "
         "parameters.",
         19},
        {"names are matched exactly", "[[Abs(1)]]", "", "Unknown function: Abs", 6},
        {"the type test comes before the answer", "[[xor(1, TRUE)]]", "",
         "Parameter #1 of the function xor() must be a boolean.", 7},
    };
    run_cases(cases);
}

// The rows of the families built beside the conversions.
const std::set<std::string>& built_families()
{
    static const std::set<std::string> names = {
        // dates
        "date_build", "datetime_build", "day_of_month", "date_current", "date_current_utc", "date_add_days",
        "date_add_months", "date_add_years", "date_add_hours", "date_add_minutes", "date_add_seconds",
        "date_seconds_between", "date_minutes_between", "date_hours_between", "date_days_between",
        "date_weeks_between", "date_months_between", "date_years_between", "date_weekdays_between",
        "date_day_of_year", "date_valid", "datetime_valid", "date_format", "date_format_regional",
        // numbers, random values and times of day
        "round", "round_down", "round_up", "round_to", "sqrt", "largest", "smallest", "xor", "number_format",
        "random", "random_digits", "random_string", "random_switch", "random_order", "extract_date",
        "extract_time", "extract_year", "extract_month", "extract_day", "extract_day_of_week",
        "extract_week_of_month", "extract_week_of_year", "extract_hours", "extract_minutes", "extract_seconds",
        "time_build", "time_valid", "time_compare", "time_zone_bias_minutes", "time_zone_bias_text",
        // header texts, MIME messages, addresses and the recipient
        "decode_header", "encode_header", "header_from_unicode", "header_to_html", "unicode_to_header",
        "mime_get_header", "mime_get_html_body", "mime_get_text_body", "mime_get_text_body_utf8", "mime_content",
        "mime_change_header", "mime_delete_header", "mime_delete_headers", "mime_text_set", "mime_text_append",
        "mime_text_prepend", "mime_html_set", "mime_html_append", "mime_html_prepend", "mime_convert_to_html",
        "mime_convert_to_text", "mime_strip_attachments", "extract_simple", "extract_domain", "is_address_valid",
        "extract_first_name", "extract_last_name", "extract_city", "extract_state", "extract_zip",
        "extract_url_field", "extract_filename", "build_email_list", "is_aol", "recipient", "field_exists",
        "get_recipient_list", "get_recipient_filename",
        // the mailing's log
        "log_banner",
        // numbers, characters, colours, Blowfish, system actions and CSV rows
        "abs", "char", "charw", "compare", "color_scale", "color_saturation_scale", "build_email_address",
        "blowfish_encrypt", "blowfish_decrypt", "batch_run", "cs_enter", "cs_leave", "adapter_ip_get",
        "blacklist_check", "csv_append", "csv_append2",
        // strings
        "str_length", "str_find", "str_find_i", "str_find_last", "str_find_last_i", "str_find_any", "str_find_member",
        "str_find_ws", "str_contains", "str_contains_i", "str_contains_any", "str_contains_any_i", "str_prefix",
        "str_prefix_i", "str_suffix", "str_suffix_i", "str_contains_lower_case", "str_contains_upper_case",
        "str_case_homogenous", "str_compare", "str_compare_i", "str_first_filled", "equals_any", "equals_any_i",
        "str_left", "str_right", "str_substring", "str_chop_at", "str_chop_after", "str_trim", "str_trim_front",
        "str_trim_end", "str_discard_ws", "str_reduce", "str_pad", "str_pad_r", "str_replace", "str_replace_i",
        "str_line_break", "str_censor", "latch", "latch_i", "latch_n", "latch_ni", "latch_until", "latch_until_i",
        "promptify", "sqlize", "sqlize_date", "enbox", "str_discard_prefix", "str_discard_prefix_i",
        "str_discard_suffix", "str_discard_suffix_i", "str_put", "str_remove", "str_remove_find", "str_remove_line",
        "str_remove_line_last", "switch", "switchi", "switchr", "regex_find",
        // files, command lines, INI values, the log, templates and the project
        "file_fetch", "file_fetch_line", "file_save", "file_append", "file_save_temp", "file_exists", "file_contains",
        "file_contains_i", "file_date_get", "file_copy", "file_move", "file_delete", "file_copy_m", "file_move_m",
        "file_delete_m", "file_find_first", "file_find_next", "file_archive", "file_run", "file_start", "ini_get",
        "ini_get_number", "ini_get_date", "ini_set", "ini_increment", "ini_decrement", "log", "log_open", "log_close",
        "log_banner", "envvar", "include", "qmerge", "project_name", "project_filepath", "write_filepath",
        // code pages, UTF-8, UTF-16, HTML and digests
        "convert_from_unicode", "convert_to_unicode", "utf8_from_unicode", "utf8_to_unicode", "unicode_to_utf8",
        "unicode_to_html", "html_from_unicode", "html_from_text", "hash_md5", "hash_sha1", "hash_sha256",
        "texture_file_to_url", "texture_stock_to_url",
        // the prompt dialog, the message windows and the pause
        "prompt", "mw_ok", "mw_ok_cancel", "mw_ok_long", "mw_retry_cancel", "report_variables", "sleep", "mime_print", "sound_play", "sound_loop", "sound_stop",
        // sending and the network
        "email_send", "smtp_select", "send_delay_local", "send_delay_utc", "mailbox_count", "http_fetch", "http_post",
    };
    return names;
}

bool built_family(const char* name) { return built_families().count(name) > 0; }

// Every row outside the built families is called with arguments that fit
// its signature's required part, and answers that it is not available; the
// built ones answer with a value.
TEST(QMergeBuiltins, EveryRowOfAMissingFamilyAnswersNotAvailable)
{
    int missing = 0, database_rows = 0;
    for (const QMergeFunctionEntry* row : walk_all()) {
        SCOPED_TRACE(row->name);
        std::string args;
        bool by_name = false;
        for (const char* c = row->signature; *c && *c != 'o' && *c != '*'; ++c) {
            if (*c == 'v') {
                by_name = true;
                continue;
            }
            if (!args.empty())
                args += ", ";
            if (by_name)
                args += *c == 'n' ? "number" : "text";
            else
                args += *c == 'n' ? "1" : *c == 's' ? "\"a\"" : *c == 'd' ? "#1/1/2020#" : *c == 'b' ? "TRUE" : "1";
            by_name = false;
        }
        // Built rows that reach files, processes, the network or the mailing
        // have cases of their own, with paths and names of their own.
        if (built_family(row->name) &&
            (row->reach & (QM_REACH_FILES_WRITE | QM_REACH_PROCESSES | QM_REACH_NETWORK | QM_REACH_MASS_MAILING)) != 0) {
            continue;
        }
        // The variable report opens a window of its own (QMergeInteraction).
        if (std::strcmp(row->name, "report_variables") == 0) {
            continue;
        }
        TestHost host;
        host.bind({{"number", num(1)}, {"text", txt("a")}});
        const Merged m = merge(host, std::string("[[") + row->name + "(" + args + ")]]");
        const bool conversion = std::strncmp(row->name, "convert_", 8) == 0 &&
                                std::strcmp(row->name, "convert_from_unicode") != 0 &&
                                std::strcmp(row->name, "convert_to_unicode") != 0;
        if (std::strcmp(row->name, "unicode_to_header") == 0) {
            EXPECT_EQ(m.message, "Cannot fetch unicode without a database or Vavezi-Dizez mailing list.");
        } else if (std::strcmp(row->name, "prompt") == 0) {
            EXPECT_EQ(m.message.rfind("Error in prompt() function's control list:\r\nInvalid type: a", 0), 0u) << m.message;
        } else if (std::strcmp(row->name, "switchr") == 0) {
            EXPECT_EQ(m.message, "switchr(): invalid equality operator \"a\"");
        } else if (conversion || built_family(row->name)) {
            EXPECT_EQ(m.status, QM_OK) << m.message;
        } else if (std::strncmp(row->name, "db", 2) == 0) {
            // Without a database the db_ rows that need one stop the run;
            // the others reach a database of their own, or none.
            ++database_rows;
            if (std::strcmp(row->name, "db_used") == 0 || std::strncmp(row->name, "db2_", 4) == 0 ||
                std::strcmp(row->name, "dbe_execute") == 0 || std::strcmp(row->name, "dbe_add_row") == 0)
                EXPECT_EQ(m.status, QM_OK) << m.message;
            else if (std::strncmp(row->name, "dbe_call_", 9) == 0)
                EXPECT_EQ(m.message.substr(0, 25), "Failed to open database.\r") << m.message;
            else if (std::strcmp(row->name, "db_set_unicode") == 0)
                EXPECT_EQ(m.message, "\r\nYou cannot alter a database column in the Text Body if there is no Table "
                                     "Name specified.\r\n");
            else
                EXPECT_EQ(m.message, std::string("Function ") + row->name + "() requires a database.\r\n");
        } else {
            ++missing;
            EXPECT_EQ(m.status, QM_ERROR);
            EXPECT_EQ(m.message, std::string(row->name) + "() is not available in this build.");
        }
    }
    EXPECT_EQ(database_rows, 31);
    EXPECT_EQ(missing, 292 - 23 - 31 - static_cast<int>(built_families().size()));
}

// A bare interpreter with a host table that counts how it is registered.
class TableHost : public QMergeInterpreter {
public:
    void host_functions_add() override;
};

int host_abs(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_cstring("host abs");
    return 0;
}

const QMergeFunctionEntry k_host_table[] = {
    {"abs", "n", host_abs, QM_REACH_PURE},
    {nullptr, nullptr, nullptr},
};

void TableHost::host_functions_add() { functions_add(k_host_table); }

std::string merge_text(QMergeInterpreter& interp, const std::string& tmpl)
{
    String t = string_of(tmpl);
    const int status = interp.merge_part(QM_PART_TEXT_BODY, t, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    return status == QM_OK ? text(t) : "error: " + text(interp.last_error_message);
}

TEST(QMergeBuiltins, BuiltinsComeFirstThenTheHostTableThenUserFunctions)
{
    // No host table: the built-ins are found on the first lookup.
    QMergeInterpreter plain;
    EXPECT_EQ(merge_text(plain, "[[convert_to_hex(\"AB\")]]"), "4142");
    EXPECT_EQ(plain.functions.count, 292);

    // A host row replaces the built-in of its name; the others stay.
    TableHost host;
    EXPECT_EQ(merge_text(host, "[[abs(1)]]"), "host abs");
    EXPECT_EQ(merge_text(host, "[[convert_to_hex(\"AB\")]]"), "4142");
    EXPECT_EQ(host.functions.count, 292);

    // A user function replaces either.
    EXPECT_EQ(merge_text(host, "[[function String abs(Number n)]]mine[[endf]][[abs(1)]]"), "mine");
    EXPECT_EQ(merge_text(host, "[[function String convert_to_hex(String s)]]hex[[endf]][[convert_to_hex(\"AB\")]]"),
              "hex");
    EXPECT_EQ(host.functions.count, 292);
}

TEST(QMergeBuiltins, HostsRemoveRowsByName)
{
    QMergeInterpreter interp;
    EXPECT_TRUE(interp.function_remove("abs"));
    EXPECT_FALSE(interp.function_remove("abs"));
    EXPECT_FALSE(interp.function_remove("Abs"));
    EXPECT_EQ(merge_text(interp, "[[abs(1)]]"), "error: Unknown function: abs");
    EXPECT_EQ(interp.functions.count, 291);

    // The hosts that serve no mailing remove its 66 rows; every name is a
    // row of the table.
    QMergeInterpreter host;
    EXPECT_EQ(host.mass_mail_builtins_remove(), QM_MASS_MAIL_BUILTIN_COUNT);
    EXPECT_EQ(host.functions.count, 292 - 66);
    EXPECT_EQ(host.function_find("db_get"), nullptr);
    EXPECT_EQ(host.function_find("regex_find"), nullptr);
    EXPECT_NE(host.function_find("str_find"), nullptr);
    EXPECT_EQ(host.mass_mail_builtins_remove(), 0);
}

// The classes of a sample of rows, one or more per family.
TEST(QMergeBuiltins, RowsNameWhatTheyReach)
{
    const std::map<std::string, uint32_t> expected = {
        {"convert_to_base64", QM_REACH_PURE},
        {"str_find", QM_REACH_PURE},
        {"date_add_days", QM_REACH_PURE},
        {"regex_find", QM_REACH_PURE},
        {"file_fetch", QM_REACH_FILES_READ},
        {"include", QM_REACH_FILES_READ},
        {"envvar", QM_REACH_FILES_READ},
        {"file_save", QM_REACH_FILES_WRITE},
        {"file_copy", QM_REACH_FILES_READ | QM_REACH_FILES_WRITE},
        {"ini_increment", QM_REACH_FILES_READ | QM_REACH_FILES_WRITE},
        {"file_run", QM_REACH_PROCESSES},
        {"file_start", QM_REACH_PROCESSES},
        {"batch_run", QM_REACH_PROCESSES},
        {"http_fetch", QM_REACH_NETWORK},
        {"blacklist_check", QM_REACH_NETWORK},
        {"email_send", QM_REACH_NETWORK | QM_REACH_MASS_MAILING},
        {"mw_ok", QM_REACH_WINDOWS},
        {"prompt", QM_REACH_WINDOWS},
        {"sound_play", QM_REACH_SOUND},
        {"db_get", QM_REACH_DATABASE},
        {"db2_execute", QM_REACH_DATABASE},
        {"sqlize", QM_REACH_DATABASE},
        {"db_embed", QM_REACH_DATABASE | QM_REACH_MASS_MAILING},
        {"project_name", QM_REACH_MASS_MAILING},
        {"log_open", QM_REACH_FILES_WRITE | QM_REACH_MASS_MAILING},
    };
    std::map<uint32_t, int> per_class;
    for (const QMergeFunctionEntry* row : walk_all()) {
        ++per_class[row->reach];
        const auto it = expected.find(row->name);
        if (it != expected.end()) {
            EXPECT_EQ(row->reach, it->second) << row->name;
        }
    }
    EXPECT_EQ(per_class[QM_REACH_PURE], 192);
    EXPECT_EQ(per_class[QM_REACH_DATABASE], 32);
}

// A host that allows pure functions only.
class PureHost : public TestHost {
public:
    PureHost() { policy.allowed = QM_REACH_PURE; }
};

TEST(QMergeBuiltins, AHostRefusesRowsOutsideItsClasses)
{
    const struct {
        const char* note;
        const char* tmpl;
        int part;
        const char* message;
    } cases[] = {
        {"a file row in the incoming script", "[[file_fetch(\"/etc/hostname\")]]", 44,
         "file_fetch() is not allowed in the Incoming Script."},
        {"a network row in the text body", "[[http_fetch(\"http://localhost/\")]]", 1,
         "http_fetch() is not allowed in the Text Body."},
        {"a row that needs two classes", "[[email_send(\"a@b\", \"c@d\", \"x\")]]", 44,
         "email_send() is not allowed in the Incoming Script."},
        {"a part without a name", "[[sound_stop()]]", 99, "sound_stop() is not allowed."},
        {"the arity is still checked first", "[[file_fetch()]]", 44,
         "The file_fetch() function expects 1 parameters."},
        {"a host row that names no class needs every class", "[[echo(1)]]", 44,
         "echo() is not allowed in the Incoming Script."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        PureHost host;
        const Merged m = merge(host, c.tmpl, c.part);
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.text, c.tmpl);
    }
    // Pure rows and user functions run.
    PureHost host;
    EXPECT_EQ(merge(host, "[[convert_to_url(\"a b\")]]", 44).text, "a%20b");
    EXPECT_EQ(merge(host, "[[function Number twice(Number n)]][[n * 2]][[endf]][[twice(4)]]", 44).text, "8");
    // The default policy lets everything through to the row itself.
    TestHost open;
    EXPECT_EQ(merge(open, "[[sound_stop()]]", 44).status, QM_OK);
    EXPECT_EQ(merge(open, "[[echo(1)]]", 44).text, "1");
}

// [[inject]] reads files: the host's classes and folders hold for it too,
// whatever reads the file for the host.
class ConfinedHost : public TestHost {
public:
    explicit ConfinedHost(const std::string& folder)
    {
        policy.paths_confined = true;
        policy.read_folders.add(string_of(folder));
    }
};

TEST(QMergeBuiltins, PathsMustLeadIntoTheAllowedFolders)
{
    const std::string root = test_world::temp_folder("qm_reach");
    ASSERT_FALSE(root.empty());
    const std::string allowed = root + "/allowed";
    const std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(allowed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    test_world::write_file(allowed + "/in.txt", "inside");
    test_world::write_file(outside + "/secret.txt", "secret");
    test_world::write_file(root + "/x", "beside");
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (allowed + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (allowed + "/door").c_str()), 0);
    ASSERT_EQ(symlink((allowed + "/in.txt").c_str(), (root + "/to_inside").c_str()), 0);
    // A folder named like the allowed one with more letters is not inside it.
    ASSERT_EQ(mkdir((allowed + "ish").c_str(), 0700), 0);
    test_world::write_file(allowed + "ish/y.txt", "next door");

    const struct {
        const char* note;
        std::string path;
        const char* output; // null: refused
    } cases[] = {
        {"a file in the folder", allowed + "/in.txt", "inside"},
        {"a step out and back in", allowed + "/../allowed/in.txt", "inside"},
        {"a link from outside that leads in", root + "/to_inside", "inside"},
        {"../x out of the folder", allowed + "/../x", nullptr},
        {"a link in the folder that leads out", allowed + "/link.txt", nullptr},
        {"a linked folder that leads out", allowed + "/door/secret.txt", nullptr},
        {"a folder whose name only begins like it", allowed + "ish/y.txt", nullptr},
        {"a missing file below a step out", allowed + "/nothing/../../x", nullptr},
        {"the root", "/etc/hostname", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ConfinedHost host(allowed);
        host.bind({{"path", txt(c.path.c_str())}});
        const Merged m = merge(host, "[[inject path]]", 44);
        if (c.output) {
            EXPECT_EQ(m.status, QM_OK) << m.message;
            EXPECT_EQ(m.text, c.output);
        } else {
            EXPECT_EQ(m.status, QM_ERROR);
            EXPECT_EQ(m.message, "[[INJECT]] is not allowed to reach \"" + c.path + "\" in the Incoming Script.");
            EXPECT_EQ(m.position, 13);
        }
    }

    // A relative path is read against the current folder, as the system
    // reads it.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(allowed.c_str()), 0);
    {
        ConfinedHost host(allowed);
        EXPECT_EQ(merge(host, "[[inject \"in.txt\"]]", 44).text, "inside");
        EXPECT_EQ(merge(host, "[[inject \"../x\"]]", 44).message,
                  "[[INJECT]] is not allowed to reach \"../x\" in the Incoming Script.");
    }
    ASSERT_EQ(chdir(here), 0);

    // Without the class, inject is refused whatever the path; without
    // confined paths any path is read.
    PureHost pure;
    pure.bind({{"path", txt((allowed + "/in.txt").c_str())}});
    EXPECT_EQ(merge(pure, "[[inject path]]", 44).message, "[[INJECT]] is not allowed in the Incoming Script.");
    TestHost open;
    open.bind({{"path", txt((outside + "/secret.txt").c_str())}});
    EXPECT_EQ(merge(open, "[[inject path]]", 44).text, "secret");

    // The check itself, as the file rows will call it: a path that moves
    // both needs the read and the write folders.
    ConfinedHost both(allowed);
    both.policy.write_folders.add(string_of(outside));
    EXPECT_EQ(both.path_check("file_copy()", string_of(allowed + "/in.txt"), QM_REACH_FILES_READ, 0), QM_OK);
    EXPECT_EQ(both.path_check("file_copy()", string_of(allowed + "/in.txt"),
                              QM_REACH_FILES_READ | QM_REACH_FILES_WRITE, 0),
              QM_ERROR);
    EXPECT_EQ(both.path_check("file_save()", string_of(outside + "/new.txt"), QM_REACH_FILES_WRITE, 0), QM_OK);
    EXPECT_EQ(both.path_check("file_save()", String(), QM_REACH_FILES_WRITE, 0), QM_ERROR)
        << "an empty path leads nowhere allowed";
}

} // namespace
