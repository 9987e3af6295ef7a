#include "files/ops/kx_batch.h"

#include "tests/files/support/file_test_support.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kx;

using namespace file_test;

namespace {

String narrow(const char* s)
{
    String out;
    out.append_cstr(s);
    return out;
}

String wide(const char16_t* s)
{
    String out;
    out.append_cstr_w(s);
    return out;
}

std::string bytes(const String& s)
{
    return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
}

// The batch files left in the temporary folder.
std::string leftover_batch_files()
{
    const String folder = temp_folder();
    std::string out;
    FILE* p = popen(("ls -A '" + bytes(folder) + "' 2>/dev/null | grep -i '\\.bat$'").c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

std::string last_message;
void capture(const char* text, const char* caption)
{
    last_message = std::string(caption) + "|" + text;
}

class Batch : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("batch_test_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string at(const char* name) const { return dir + "/" + name; }
};

} // namespace

TEST(BatchStripPause, Lines)
{
    static const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"dir\n  @ pause \r\necho done", "dir\r\necho done\r\n"},
        {"PAUSE", ""},
        {"@Pause\rpause\n\rx", "x\r\n"},
        {"pause now\r\n@@pause", "pause now\r\n@@pause\r\n"},
        {"  keep  \n\npause", "  keep  \r\n\r\n"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        String s = narrow(row.in);
        batch_strip_pause(s);
        EXPECT_EQ(bytes(s), row.out);

        // The UTF-16 form gives the same lines.
        String w;
        for (const char* p = row.in; *p; ++p) {
            const char16_t u = static_cast<unsigned char>(*p);
            w.append_bytes(&u, 2);
        }
        batch_strip_pause_w(w);
        std::string back;
        for (int i = 0; i < w.length / 2; ++i)
            back += static_cast<char>(w.data_w()[i]);
        EXPECT_EQ(back, row.out);
    }
}

TEST(BatchInterpreter, IsTheShell)
{
    EXPECT_TRUE(command_interpreter_path() == wide(u"/bin/sh"));
}

// The only test that makes temporary batch files, so that the folder
// listing it compares is not changed by another test running beside it.
TEST_F(Batch, ScriptsRunAndDeleteThemselves)
{
    {
        const std::string before = leftover_batch_files();
        // The script copies itself first, so the text written is seen as it ran.
        const String script = narrow("cp \"$0\" copy.txt\n  @ pause \r\necho done > done.txt");
        ASSERT_TRUE(batch_run(dir.c_str(), BATCH_WAIT | BATCH_HIDDEN, script));
        EXPECT_EQ(get(at("copy.txt")), "cp \"$0\" copy.txt\necho done > done.txt\nrm -f \"$0\"\n");
        EXPECT_EQ(get(at("done.txt")), "done\n");
        EXPECT_EQ(leftover_batch_files(), before);

        // Without flag 16 the pause line stays (sh has no pause: it just fails);
        // flag 0x400 begins with the echo-off line.
        ASSERT_TRUE(batch_run(dir.c_str(), BATCH_WAIT | BATCH_ECHO_OFF, narrow("cp \"$0\" copy2.txt\r\npause")));
        EXPECT_EQ(get(at("copy2.txt")), "set +x\ncp \"$0\" copy2.txt\npause\nrm -f \"$0\"\n");
        EXPECT_EQ(leftover_batch_files(), before);
    }
    {
        const std::string before = leftover_batch_files();
        const std::string cd = "cd '" + dir + "'\n";

        // Non-ASCII: UTF-8 with the code-page line first, before the echo-off line.
        String script = wide(u"");
        for (char c : cd) {
            const char16_t u = static_cast<unsigned char>(c);
            script.append_bytes(&u, 2);
        }
        script.append(wide(u"cp \"$0\" copy.txt\npause\nprintf '%s' "
                           u"'\u00e9\u20ac\u4e2d' > out.txt"));
        ASSERT_TRUE(batch_run_w(BATCH_WAIT | BATCH_HIDDEN | BATCH_ECHO_OFF, script));
        EXPECT_EQ(get(at("out.txt")), "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad");
        EXPECT_EQ(get(at("copy.txt")), "# chcp 65001\nset +x\n" + cd +
                                           "cp \"$0\" copy.txt\nprintf '%s' "
                                           "'\xc3\xa9\xe2\x82\xac\xe4\xb8\xad' > out.txt\n"
                                           "rm -f \"$0\"\n");

        // Plain ASCII: no code-page line.
        String ascii;
        for (char c : cd + "cp \"$0\" copy2.txt") {
            const char16_t u = static_cast<unsigned char>(c);
            ascii.append_bytes(&u, 2);
        }
        ASSERT_TRUE(batch_run_w(BATCH_WAIT, ascii));
        EXPECT_EQ(get(at("copy2.txt")), cd + "cp \"$0\" copy2.txt\nrm -f \"$0\"\n");
        EXPECT_EQ(leftover_batch_files(), before);
    }
    {
        const std::string before = leftover_batch_files();
        EXPECT_TRUE(batch_run(dir.c_str(), BATCH_WAIT, String()));
        EXPECT_TRUE(batch_run_w(BATCH_WAIT, String()));
        EXPECT_EQ(leftover_batch_files(), before);
    }
}

TEST_F(Batch, ScriptsFindTheGivenEnvironment)
{
    // Values given as variables are data to the script: quotes, '%', '&',
    // a command substitution and a line break come back byte for byte and
    // run nothing. A given name replaces the process's own; the others stay.
    const std::string witness = at("ran");
    std::string value = "a \"b\" 50% & $(touch ";
    value += witness;
    value += ")\nline two";
    std::string entry = "OSTREL_BATCH_VALUE=";
    entry += value;
    const char* environment[] = {entry.c_str(), "HOME=/batch/home", nullptr};
    std::string script = "printf '%s' \"$OSTREL_BATCH_VALUE\" > value.txt\nprintf '%s' \"$HOME|${PATH:+path}\" > "
                         "home.txt";
    ASSERT_TRUE(batch_run(dir.c_str(), BATCH_WAIT, narrow(script.c_str()), environment));
    EXPECT_EQ(get(at("value.txt")), value);
    EXPECT_EQ(get(at("home.txt")), "/batch/home|path");
    EXPECT_FALSE(there(witness));

    // The UTF-16 form carries them too.
    String script_w = wide(u"cd '");
    for (char c : dir) {
        const char16_t u = static_cast<unsigned char>(c);
        script_w.append_bytes(&u, 2);
    }
    script_w.append(wide(u"'\nprintf '%s' \"$OSTREL_BATCH_VALUE\" > value_w.txt"));
    ASSERT_TRUE(batch_run_w(BATCH_WAIT, script_w, environment));
    EXPECT_EQ(get(at("value_w.txt")), value);
}

TEST_F(Batch, FileRunFolderAndMissingFile)
{
    // A path with a blank, quotes and $ stays one argument.
    const std::string sub = at("a b\"$x");
    make_folder(sub);
    put(sub + "/run.bat", "pwd > where.txt\n");
    ASSERT_TRUE(batch_file_run((sub + "/run.bat").c_str(), "", BATCH_WAIT | BATCH_OWN_FOLDER));
    EXPECT_EQ(get(sub + "/where.txt"), sub + "\n");
    // A folder given wins.
    ASSERT_TRUE(batch_file_run((sub + "/run.bat").c_str(), dir.c_str(), BATCH_WAIT | BATCH_OWN_FOLDER));
    EXPECT_EQ(get(at("where.txt")), dir + "\n");

    batch_message_hook_set(capture);
    last_message.clear();
    const std::string missing = at("missing.bat");
    EXPECT_FALSE(batch_file_run(missing.c_str(), nullptr, BATCH_WAIT));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(last_message, "");
    EXPECT_FALSE(batch_file_run(missing.c_str(), nullptr, BATCH_WAIT | BATCH_SHOW_ERRORS));
    EXPECT_EQ(last_message, "Error|Batch file doesn't exist:\r\n" + missing);
    batch_message_hook_set(nullptr);
}

TEST_F(Batch, Commands)
{
    EXPECT_EQ(command_run("exit 5"), 5);
    EXPECT_EQ(command_run(("echo hi > '" + at("c.txt") + "'").c_str()), 0);
    EXPECT_EQ(get(at("c.txt")), "hi\n");

    // An argument array is never read by a shell.
    const std::string target = at("x; touch injected");
    const char* argv[] = {"touch", target.c_str(), nullptr};
    EXPECT_EQ(command_run_argv(argv), 0);
    EXPECT_TRUE(there(target));
    EXPECT_FALSE(there("injected"));
    EXPECT_FALSE(there(at("injected")));
    const char* missing[] = {"/nonexistent/tool", nullptr};
    EXPECT_EQ(command_run_argv(missing), -1);
}
