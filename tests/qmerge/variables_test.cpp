// What hosts do with the variables: a fresh job, the recipient's
// variables, reading variables back after a run, the variable report, and
// the database sources that stay off without a connection.

#include "qmerge_test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmerge_test;

namespace {

std::vector<std::string> variable_names(const QMergeInterpreter& interp)
{
    std::vector<std::string> names;
    for (int i = 0; i < interp.scopes.count; ++i)
        for (auto* b = interp.scopes.at(i)->oldest; b; b = b->next)
            names.push_back(text(b->key));
    return names;
}

TEST(QMergeVariables, AFreshJobHoldsOnlyTheConstants)
{
    TestHost host;
    EXPECT_EQ(merge(host, "[[var a = 1]][[function Void f()]][[var inner = 2]][[endf]][[f()]]").status, QM_OK);
    host.scope_push();
    host.variable_define("local", num(1));
    host.constants_define();
    EXPECT_EQ(variable_names(host), (std::vector<std::string>{"CR", "TRUE", "FALSE", "NULL"}));
    EXPECT_EQ(host.scopes.count, 1);
    EXPECT_EQ(merge(host, "[[CR]][[TRUE]][[FALSE]][[NULL]]").text, "\r\n10");
}

TEST(QMergeVariables, FunctionScopes)
{
    const std::vector<Case> cases = {
        {"a variable defined inside a function vanishes with the call",
         "[[function Void f()]][[var inner = 1]][[endf]][[f()]][[inner]]", "",
         "Invalid variable in the Text Body: inner\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 60},
        {"let inside a function changes the global variable",
         "[[var g = 1]][[function Void f()]][[let g = g + 1]][[endf]][[f()]][[f()]][[g]]", "3"},
        {"var inside a function hides the global one for the call",
         "[[var g = 1]][[function Number f()]][[var g = 5]][[g]][[endf]][[f()]]:[[g]]", "5:1"},
        {"parameters are local", "[[var n = 1]][[function Number f(Number n)]][[n]][[endf]][[f(7)]][[n]]", "71"},
        {"let cannot make a variable", "[[let fresh = 1]]", "",
         "Invalid variable in the Text Body: fresh\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 15},
    };
    run_cases(cases);
}

TEST(QMergeVariables, TheInvalidVariableReport)
{
    TestHost host;
    host.bind({{"Name", txt("Ann")}, {"Count", num(2)}});
    Merged m = merge(host, "Dear [[x]]", QM_PART_TEXT_BODY);
    EXPECT_EQ(m.message, "Invalid variable in the Text Body: x\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL, Name, "
                         "Count\r\n");
    EXPECT_EQ(m.position, 8);
    // Database columns are named in the report once the interpreter may
    // use them; without a connection no row is isolated.
    host.database_used = true;
    m = merge(host, "[[x]]", QM_PART_HTML_BODY);
    EXPECT_EQ(m.message, "Invalid variable or database column in the HTML Body: x\r\n\r\nCurrent variables: CR, TRUE, "
                         "FALSE, NULL, Name, Count\r\n\r\nYou cannot reference a database column in the HTML Body if "
                         "there is no Primary Key specified.\r\n");
    host.primary_key = string_of("id");
    m = merge(host, "[[x]]", QM_PART_HTML_BODY);
    EXPECT_EQ(m.message, "Invalid variable or database column in the HTML Body: x\r\n\r\nCurrent variables: CR, TRUE, "
                         "FALSE, NULL, Name, Count\r\n\r\nNo database row is isolated.  You may need to call the "
                         "db_acquire_row() function.");
    // With no connection, let of an unknown name is the same report.
    m = merge(host, "[[let {Last Name} = \"x\"]]", 99);
    EXPECT_EQ(m.message.substr(0, 46), "Invalid variable or database column: Last Name");
}

TEST(QMergeVariables, RecipientVariables)
{
    TestHost host;
    host.recipient_variables_set("\"Smith, Ann\" <ann.smith@example.com> (Example Corp)");
    const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"To", "\"Smith, Ann\" <ann.smith@example.com> (Example Corp)"},
        {"ToName", "Smith, Ann"},
        {"ToEmail", "ann.smith@example.com"},
        {"ToUser", "ann.smith"},
        {"ToDomain", "example.com"},
        {"ToCompany", "Example Corp"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(host.variable_exists(e.name));
        EXPECT_EQ(text(host.variable_string(e.name)), e.value);
    }
    EXPECT_TRUE(host.variable_exists("ToFirstName"));
    EXPECT_TRUE(host.variable_exists("ToLastName"));

    host.recipient_variables_set("Bob Jones <bob@example.org>");
    EXPECT_EQ(merge(host, "[[ToFirstName]]/[[ToLastName]]/[[ToEmail]]/[[ToCompany]]").text,
              "Bob/Jones/bob@example.org/");

    // A bare address has no name; a text that is no address still sets
    // every variable, so templates can test them.
    host.recipient_variables_set("carol@example.net");
    EXPECT_EQ(merge(host, "[[ToName]]|[[ToEmail]]|[[ToDomain]]").text, "|carol@example.net|example.net");
    host.recipient_variables_set("not an address");
    EXPECT_EQ(merge(host, "[[To]]|[[ToEmail]]").status, QM_OK);
}

TEST(QMergeVariables, RecipientWideText)
{
    TestHost host;
    host.recipient_wide_set("=?UTF-8?B?w4lsaWU=?= <e@example.com>", String());
    EXPECT_EQ(text(host.recipient_wide), std::string("\xC9\0l\0i\0e\0 \0<\0e\0@\0", 16) +
                                             std::string("e\0x\0a\0m\0p\0l\0e\0.\0c\0o\0m\0>\0", 24));
    host.recipient_wide_set("Caf\xE9 <c@example.com>", String());
    EXPECT_EQ(text(host.recipient_wide).substr(0, 8), std::string("C\0a\0f\0\xE9\0", 8))
        << "without encoded words, from the code page";
    String wide;
    wide.set_w(u"Zo\u00EB", 3);
    host.recipient_wide_set("ignored@example.com", wide);
    EXPECT_EQ(text(host.recipient_wide), text(wide)) << "a given wide text wins";
}

TEST(QMergeVariables, ReadingBack)
{
    TestHost host;
    EXPECT_EQ(merge(host, "[[var Flag = TRUE, Count = 41.7, Folder = \"Inbox\", Message = \"Subject: x\r\n\"]]"
                          "[[let Count += 1]]")
                  .status,
              QM_OK);
    EXPECT_TRUE(host.variable_exists("Flag"));
    EXPECT_FALSE(host.variable_exists("flag")) << "names match case";
    EXPECT_TRUE(host.variable_bool("Flag"));
    EXPECT_FALSE(host.variable_bool("Missing"));
    EXPECT_EQ(host.variable_int("Count"), 42);
    EXPECT_EQ(host.variable_int("Missing"), 0);
    EXPECT_EQ(text(host.variable_string("Folder")), "Inbox");
    EXPECT_EQ(text(host.variable_string("Count")), "42.7");
    EXPECT_EQ(text(host.variable_string("Missing")), "");

    String message;
    ASSERT_TRUE(host.message_take(message));
    EXPECT_EQ(text(message), "Subject: x\r\n");
    EXPECT_TRUE(host.variable_exists("Message"));
    EXPECT_EQ(text(host.variable_string("Message")), "") << "the text is moved out";

    TestHost none;
    message = string_of("kept");
    EXPECT_FALSE(none.message_take(message));
    EXPECT_EQ(text(message), "kept");
}

TEST(QMergeVariables, TheVariableReport)
{
    QMergeInterpreter fresh;
    EXPECT_EQ(text(fresh.variables_report()), "");

    TestHost host;
    host.bind({{"Name", txt("Ann  ")}, {"When", date(2020, 1, 31)}});
    host.scope_push();
    host.variable_define("n", num(2.5));
    EXPECT_EQ(text(host.variables_report()),
              "VARIABLE: CR\r\nTYPE: string\r\nVALUE: \r\n\r\n\r\n"
              "VARIABLE: TRUE\r\nTYPE: boolean\r\nVALUE: 1\r\n\r\n"
              "VARIABLE: FALSE\r\nTYPE: boolean\r\nVALUE: 0\r\n\r\n"
              "VARIABLE: NULL\r\nTYPE: null\r\nVALUE: \r\n\r\n"
              "VARIABLE: Name\r\nTYPE: string\r\nVALUE: Ann  \r\n\r\n"
              "VARIABLE: When\r\nTYPE: date\r\nVALUE: 1/31/2020\r\n\r\n"
              "VARIABLE: n\r\nTYPE: rational\r\nVALUE: 2.5");
}

TEST(QMergeVariables, DatabaseFlagsStartOff)
{
    QMergeInterpreter interp;
    EXPECT_FALSE(interp.database_source);
    EXPECT_FALSE(interp.database_used);
    EXPECT_FALSE(interp.trim_fields);
    EXPECT_FALSE(interp.html_code);
    EXPECT_FALSE(interp.html_output);
    EXPECT_FALSE(interp.stopped);
    EXPECT_EQ(interp.host, nullptr);
    EXPECT_EQ(interp.policy.allowed, static_cast<uint32_t>(QM_REACH_ALL));
    EXPECT_FALSE(interp.policy.paths_confined);
}

} // namespace
