// The tokenizer's lexical rules, a row per case: the source, the commands
// it compiles to and the warnings it raises.

#include "qdf_listing.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

struct QdfTokenRow {
    const char* source;
    const char* commands;
    const char* warnings; // "" for none
};

const QdfTokenRow qdf_token_rows[] = {
    // Parameters follow the name with no blank.
    {"\\fs12 x", "fs(12) get(\"x\")", ""},
    {"\\fs 12", "fs get(\"12\")", ""},
    {"\\b+ word", "b(+) get(\"word\")", ""},
    {"\\b+x", "", "W3 t0 @4: Comma or whitespace expected after parameter.\n"},
    {"\\setxy10,20", "setxy(10,20)", ""},
    {"\\setxy10, 20",
     "",
     "W6 t0 @10: Illegal character ' ' (ASCII code 32), expecting a whitepsace or command parameter.\n"},
    {"x\\setxy1,2\\b+", "get(\"x\") setxy(1,2) b(+)", ""},
    // A line break after a command is swallowed; after text it is a para.
    {"\\b+\nword\r\nmore\n\rend", "b(+) get(\"word\") para get(\"more\") para get(\"end\")", ""},
    {"a\r\rb\tc", "get(\"a\") para para get(\"b\") tab get(\"c\")", ""},
    // Comments, with and without a closer.
    {"a\\* gone *\\b", "get(\"a\") get(\"b\")", ""},
    {"a\\*b c", "get(\"a\") get(\"b c\")", ""},
    // Escaped backslashes.
    {"a\\\\b", "get(\"a\\\") get(\"b\")", ""},
    {"\\\\\\\\", "get(\"\\\") get(\"\\\")", ""},
    // String literals span lines; a doubled quote is one quote.
    {"\\get\"a\"\"b\r\nc\\d\"", "get(\"a\"b\\r\\nc\\d\")", ""},
    {"\\get\"abc", "", "W5 t0 @8: Unterminated string literal.\n"},
    // Signs and numbers.
    {"\\get-", "get(-)", ""},
    {"\\get+", "get(+)", ""},
    {"\\get-5", "get(-5)", ""},
    {"\\get-.5", "get(r-0.5)", ""},
    {"\\get1.25", "get(r1.25)", ""},
    {"\\get7.", "get(r7)", ""},
    {"\\get4294967297", "get(1)", ""},
    {"\\get2147483648", "get(-2147483648)", ""},
    // Errors of the name.
    {"abc\\", "get(\"abc\")", "W1 t0 @4: Command expected after backslash.\n"},
    {"\\1", "", "W1 t0 @2: Command expected after backslash.\n"},
    {"\\zap2", "", "W2 t0 @5: Unknown command: zap\n"},
    {"\\B+", "", "W2 t0 @3: Unknown command: B\n"},
    // Parameter errors.
    {"\\get@", "", "W4 t0 @5: Symbol name expected after '@' symbol.\n"},
    {"\\get@1x", "", "W4 t0 @5: Symbol name expected after '@' symbol.\n"},
    {"\\get#", "", "W6 t0 @5: Illegal character '#' (ASCII code 35), expecting a whitepsace or command parameter.\n"},
    {"\\get\xE9", "",
     "W6 t0 @5: Illegal character '\xE9' (ASCII code -23), expecting a whitepsace or command parameter.\n"},
    // The signature.
    {"\\adjx", "", "W7 t0 @5: The command \"adjx\" requires 1 parameter.\n"},
    {"\\bitmap1,2", "", "W7 t0 @10: The command \"bitmap\" requires 3 parameters.\n"},
    {"\\b+,-", "", "W7 t0 @5: The command \"b\" received 2 parameters, but only 1 are allowed.\n"},
    {"\\fs\"x\"", "", "W8 t0 @6: Parameter #1 of command \"fs\" must be numeric.\n"},
    {"\\face12", "", "W9 t0 @7: Parameter #1 of command \"face\" must be a string.\n"},
    {"\\b5", "", "W10 t0 @3: Parameter #1 of command \"b\" must be Boolean.\n"},
    {"\\kill5", "", "W12 t0 @6: Parameter #1 of command \"kill\" must be a variable.\n"},
    // A variable reference passes every type letter.
    {"\\fs@size \\kill@v", "fs(@size) kill(@v)", ""},
    {"\\flush", "flush", ""},
    // \@name: parse of a variable, or of a constant's text at compile time.
    {"\\@name", "parse(@name)", ""},
    {"\\@n_1 x", "parse(@n_1) get(\"x\")", ""},
    {"\\const@greet,\"hi \\b+\"\\@greet", "get(\"hi \") b(+)", ""},
    {"\\const@size,24\\fs@size", "fs(24)", ""},
};

} // namespace

TEST(QdfTokenizer, Rows)
{
    for (const QdfTokenRow& row : qdf_token_rows) {
        SCOPED_TRACE(row.source);
        QDFCompiled c(row.source);
        EXPECT_EQ(c.ok, row.warnings[0] == 0);
        EXPECT_EQ(c.stream(), row.commands);
        EXPECT_EQ(qdf_listing_warnings(c.doc), row.warnings);
    }
}

TEST(QdfTokenizer, UnterminatedLiteralMarksItsStart)
{
    QDFCompiled c("ab\\get\"xyz");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.doc.last_error_offset, 7);
}

// A repeating command keeps at most 255 parameters, the most its record
// can count.
TEST(QdfTokenizer, RepeatedParametersStopAt255)
{
    for (int n : {254, 255, 256}) {
        std::string source = "\\fontsel@face";
        for (int i = 1; i < n; ++i)
            source += ",\"f\"";
        QDFCompiled c(source);
        SCOPED_TRACE(n);
        if (n <= 255) {
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(c.doc.warnings.count, 0);
            ASSERT_EQ(c.doc.topics.count, 1);
            EXPECT_EQ(static_cast<uint8_t>(c.doc.topics.at(0)->commands.data.data[1]), n);
        } else {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(qdf_listing_warnings(c.doc),
                      "W7 t0 @" + std::to_string(source.size()) +
                          ": The command \"fontsel\" received 256 parameters, but only 255 are allowed.\n");
        }
    }
}

TEST(QdfTokenizer, CommandTable)
{
    // Ids follow the rows; names look up exactly.
    for (int id = 1; id <= QDF_CMD_COUNT; ++id) {
        const QDFCommandInfo* row = qdf_command_by_id(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, static_cast<uint32_t>(id));
        if (row->name[0]) {
            String name;
            name.set(row->name, static_cast<int>(strlen(row->name)));
            EXPECT_EQ(qdf_command_by_name(name), row);
        }
    }
    EXPECT_EQ(qdf_command_by_id(0), nullptr);
    EXPECT_EQ(qdf_command_by_id(88), nullptr);
    EXPECT_STREQ(qdf_command_by_id(65)->name, "bitmap");
    EXPECT_STREQ(qdf_command_by_id(65)->signature, "rnrnrnrs");
    EXPECT_STREQ(qdf_command_by_id(86)->signature, "vs*");
    EXPECT_STREQ(qdf_command_by_id(85)->name, "");
    EXPECT_EQ(qdf_command_names().count, 86);
    EXPECT_EQ(qdf_topic_property_names().count, 5);
    EXPECT_EQ(qdf_list_property_names().count, 2);
}
