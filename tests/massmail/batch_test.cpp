// The Pre-Send and Post-Send Batches: the operation's paths reach the
// script as environment variables, byte for byte and never as commands;
// the folder rules; the log line; a blank script does nothing.

#include "massmail_test_support.h"

#include "files/paths/kx_drive.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

using namespace massmail_test;

namespace {

// Runs real scripts through batch_run and judges them by the files they leave behind. dump_script
// builds a script that writes the operation's variables out, one file per variable; run_and_read
// runs it in a subfolder named by its tag and returns the contents as a map, which the tests
// compare with the settings they made. The tests share one temporary folder, created on first use,
// so a new test needs a tag and marker names of its own.
std::string batch_folder()
{
    static const std::string f = test_world::temp_folder("mm_batch");
    return f;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A name here serves as shell variable, output file name and map key. One that is expected in a
// test but absent here makes values.at throw.
const char* const variable_names[] = {
    "LogFilepath",     "ProjectFilepath", "ProjectPath",       "ProjectFilename", "ProjectName",
    "SuccessFilepath", "FailureFilepath", "RejectionFilepath", "RemovalFilepath", "ArchiveOutDir",
    "ArchiveInDir",    "EmbeddedDir",     "HostStatsFilepath", "DelayedRetryDir", "HTMLBodyFilepath",
    "HTMLBodyPath",    "AttachmentsDir",  "InstallPath",
};

// A script that writes each variable's value into a file of its name in
// out_folder (printf, so every byte comes back as it is).
kx::String dump_script(const std::string& out_folder)
{
    std::string script;
    for (const char* name : variable_names) {
        // The value is an argument to '%s', not the format, so a percent sign in it stays literal.
        // The double quotes stop the shell from splitting it at blanks or expanding wildcards.
        script += "printf '%s' \"$";
        script += name;
        script += "\" > '";
        script += out_folder;
        script += "/";
        script += name;
        // The shell takes a carriage return as an ordinary character. If batch_run left it in, the
        // file name would end in one and the value would read as "<missing>".
        script += "'\r\n";
    }
    // Widens byte by byte, which is right for ASCII only, so the folder's path must be ASCII.
    std::u16string wide(script.begin(), script.end());
    return mm_wide(wide);
}

std::map<std::string, std::string> run_and_read(CountingOperation& op, const std::string& tag)
{
    std::string out = batch_folder();
    out += "/";
    out += tag;
    ::mkdir(out.c_str(), 0700);
    // The files are read as soon as this returns, so batch_run must have waited for the script to
    // end.
    op.batch_run(dump_script(out), false, "Pre-Send");
    std::map<std::string, std::string> values;
    for (const char* name : variable_names) {
        std::string path = out;
        path += "/";
        path += name;
        // The marker tells a file that was not written from one written empty.
        values[name] = exists(path) ? test_world::read_all(path) : std::string("<missing>");
    }
    return values;
}

TEST(Batch, EveryVariableReachesTheScript)
{
    CountingOperation op;
    op.log.collect();
    op.log.path = mm_string("/var/log/ostrel/mass.log");
    op.project_path = mm_string("/home/u/projects/june.qmp");
    op.project_name_text = mm_string("June");
    op.success_file = mm_string("/home/u/ok.txt");
    op.failure_file = mm_string("/home/u/bad.txt");
    op.rejection_file = mm_string("/home/u/rej.txt");
    op.removal_file = mm_string("/home/u/removed.txt");
    op.archive_dir = mm_string("/home/u/archive-out/");
    op.archive_in_dir = mm_wide(u"/home/u/archive-in\\");
    op.embedded_folder_set(mm_string("  /home/u/images\\  "));
    op.host_stats_path = mm_string("/home/u/hosts.txt");
    op.delayed_retry_dir = mm_string("/home/u/retry\\");
    op.html_body_file = mm_string("/home/u/body/page.html");
    op.attached_files_folder = mm_string("/home/u/files/");

    const auto values = run_and_read(op, "all");
    const std::map<std::string, std::string> want = {
        {"LogFilepath", "/var/log/ostrel/mass.log"},
        {"ProjectFilepath", "/home/u/projects/june.qmp"},
        {"ProjectPath", "/home/u/projects"},
        {"ProjectFilename", "june.qmp"},
        {"ProjectName", "June"},
        {"SuccessFilepath", "/home/u/ok.txt"},
        {"FailureFilepath", "/home/u/bad.txt"},
        {"RejectionFilepath", "/home/u/rej.txt"},
        {"RemovalFilepath", "/home/u/removed.txt"},
        // The folders lose one trailing separator, the attachments' keeps it.
        {"ArchiveOutDir", "/home/u/archive-out"},
        {"ArchiveInDir", "/home/u/archive-in"},
        {"EmbeddedDir", "/home/u/images"},
        {"HostStatsFilepath", "/home/u/hosts.txt"},
        {"DelayedRetryDir", "/home/u/retry"},
        {"HTMLBodyFilepath", "/home/u/body/page.html"},
        {"HTMLBodyPath", "/home/u/body"},
        {"AttachmentsDir", "/home/u/files/"},
        {"InstallPath", mm_text(kx::app_folder())},
    };
    for (const auto& [name, value] : want)
        EXPECT_EQ(values.at(name), value) << name;
    // batch_run trims the operation's own field, not just the copy given to the script.
    EXPECT_EQ(mm_text(op.archive_in_dir), mm_text(mm_wide(u"/home/u/archive-in")))
        << "the setting itself loses its separator";
    EXPECT_EQ(mm_text(op.embedded_files_folder), "/home/u/images");
    EXPECT_EQ(mm_text(op.log.collected), "Running Pre-Send Batch...\r\n");

    // The UTF-16 attachment folder wins over the narrow one.
    op.attached_files_folder_w = mm_wide(u"/home/u/\u00fcbrig/");
    // U+00FC arrives as the UTF-8 bytes C3 BC. The literal is split because the b of "brig" is a
    // hex digit and would be read as part of the escape.
    EXPECT_EQ(run_and_read(op, "wide").at("AttachmentsDir"), "/home/u/\xc3\xbc" "brig/");
}

TEST(Batch, ValuesArriveByteExactAndRunNothing)
{
    const std::string folder = batch_folder();
    std::string witness = folder;
    witness += "/x";
    // Command substitution, backticks, a semicolon and a newline would all take effect if the
    // value were pasted into script text. The three touch commands aim at one witness file, so a
    // single check covers them.
    std::string hostile = "a \"quoted\" 100% & more $(touch ";
    hostile += witness;
    hostile += ") `touch ";
    hostile += witness;
    hostile += "`; touch ";
    hostile += witness;
    hostile += "\nsecond line";

    CountingOperation op;
    op.project_name_text = mm_string(hostile);
    op.success_file = mm_string(hostile);
    const auto values = run_and_read(op, "hostile");
    EXPECT_EQ(values.at("ProjectName"), hostile);
    EXPECT_EQ(values.at("SuccessFilepath"), hostile);
    // failure_file was not set, yet its file exists and is empty.
    EXPECT_EQ(values.at("FailureFilepath"), "") << "an empty value is an empty assignment";
    EXPECT_FALSE(exists(witness)) << "nothing in a value ran";
}

TEST(Batch, BlankScriptsDoNothing)
{
    CountingOperation op;
    op.log.collect();
    op.batch_run(mm_wide(u" \r\n\t "), false, "Post-Send");
    op.batch_run(kx::String(), true, "Post-Send");
    EXPECT_EQ(op.log.collected.length, 0);

    // A hidden batch drops its PAUSE lines and still runs the rest.
    std::string marker = batch_folder();
    marker += "/after_pause";
    std::string script = "PAUSE\r\ntouch '";
    script += marker;
    script += "'\r\n";
    op.batch_run(mm_wide(std::u16string(script.begin(), script.end())), true, "Post-Send");
    EXPECT_TRUE(exists(marker));
    // The whole log is compared, so this also shows that the two blank scripts above added no
    // line.
    EXPECT_EQ(mm_text(op.log.collected), "Running Post-Send Batch...\r\n");
}

} // namespace
