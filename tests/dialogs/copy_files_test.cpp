// The Copy Files tool over temporary trees: the replacement modes and the
// 2-second rule, sameness by device and inode (a link to the source, a name
// in another letter case), a target that cannot be written, an abort, bad
// names kept inside the destination, the report line by line; then the
// tool itself through the dialog kit's slot.

#include "dialogs/kx_copy_files.h"

#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/long_operation_world.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

String wide_path(const std::string& utf8)
{
    const std::u16string u = fs::path(utf8).u16string();
    String out;
    out.set_w(u.data(), int(u.size()));
    return out;
}

std::string utf8(const String& s)
{
    if (s.length == 0)
        return "";
    const std::u16string u(s.data_w(), size_t(s.length / 2));
    return fs::path(u).string();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.push_back(line);
            line.clear();
            ++i;
        } else {
            line += text[i];
        }
    }
    out.push_back(line);
    return out;
}

class CopyFilesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kx_copy_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    std::string at(const std::string& rel) const { return root + "/" + rel; }
    void put(const std::string& rel, const std::string& content, int age_seconds = 100)
    {
        fs::create_directories(fs::path(at(rel)).parent_path());
        std::ofstream(at(rel), std::ios::binary) << content;
        stamp(rel, age_seconds);
    }
    // The file's time: age seconds before a fixed moment.
    void stamp(const std::string& rel, int age_seconds)
    {
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(at(rel), base - std::chrono::seconds(age_seconds));
    }
    std::string read(const std::string& rel) const
    {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    CopyFilesJob job(const std::vector<std::string>& files, const std::string& dest, int32_t mode, bool keep,
                     const std::string& common = "")
    {
        CopyFilesJob j;
        for (const std::string& f : files)
            j.files.insert(j.files.count, wide_path(f.empty() || f[0] == '/' ? f : at(f)));
        j.destination = wide_path(at(dest));
        j.root = wide_path(common.empty() ? root : at(common));
        j.mode = mode;
        j.keep_structure = keep;
        return j;
    }
    std::vector<std::string> run(const CopyFilesJob& j, CopyFilesCounts& counts)
    {
        String report;
        counts = files_copy_execute(j, report);
        return lines_of(utf8(report));
    }
    std::string root;
};

TEST_F(CopyFilesTest, ModesAndTheTwoSecondRule)
{
    struct Row {
        const char* note;
        int32_t mode;
        int source_age, target_age; // seconds; target_age < 0: no target
        const char* line;
        bool copied;
        int32_t counted_unchanged, counted_newer;
    };
    const Row rows[] = {
        {"no target, Never", COPY_MODE_NEVER, 100, -1, "a.txt: ok", true, 0, 0},
        {"target, Never", COPY_MODE_NEVER, 10, 100, "a.txt: already exists", false, 0, 0},
        {"target, Always", COPY_MODE_ALWAYS, 100, 10, "a.txt: ok", true, 0, 0},
        {"target 1 s older, If Newer", COPY_MODE_IF_NEWER, 100, 101, "a.txt: unchanged", false, 1, 0},
        {"target 1 s newer, If Newer", COPY_MODE_IF_NEWER, 100, 99, "a.txt: unchanged", false, 1, 0},
        {"target 2 s older, If Newer", COPY_MODE_IF_NEWER, 100, 102, "a.txt: ok", true, 0, 0},
        {"target newer, If Newer", COPY_MODE_IF_NEWER, 100, 50, "a.txt: source file is older", false, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        fs::remove_all(at("src"));
        fs::remove_all(at("dst"));
        put("src/a.txt", "source", r.source_age);
        fs::create_directories(at("dst"));
        if (r.target_age >= 0)
            put("dst/a.txt", "target", r.target_age);
        CopyFilesCounts c;
        const auto lines = run(job({"src/a.txt"}, "dst", r.mode, false), c);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Folder: " + at("src") + "/");
        EXPECT_EQ(lines[2], r.line);
        EXPECT_EQ(read("dst/a.txt"), r.copied ? "source" : "target");
        EXPECT_EQ(c.copied, r.copied ? 1 : 0);
        EXPECT_EQ(c.unchanged, r.counted_unchanged);
        EXPECT_EQ(c.target_newer, r.counted_newer);
        EXPECT_EQ(c.errors, 0);
        if (r.copied) { // the copy keeps the source's time
            EXPECT_EQ(fs::last_write_time(at("dst/a.txt")), fs::last_write_time(at("src/a.txt")));
        }
    }
}

TEST_F(CopyFilesTest, FlatCopiesOfOneNameFromTwoFolders)
{
    put("src/one/same.txt", "first", 100);
    put("src/two/same.txt", "second", 50);
    fs::create_directories(at("dst"));
    CopyFilesCounts c;
    (void)run(job({"src/one/same.txt", "src/two/same.txt"}, "dst", COPY_MODE_ALWAYS, false), c);
    EXPECT_EQ(read("dst/same.txt"), "second");
    EXPECT_EQ(c.copied, 2);

    // If Newer: the second is compared against the first one's copy.
    fs::remove_all(at("dst"));
    fs::create_directories(at("dst"));
    stamp("src/two/same.txt", 200);
    (void)run(job({"src/one/same.txt", "src/two/same.txt"}, "dst", COPY_MODE_IF_NEWER, false), c);
    EXPECT_EQ(read("dst/same.txt"), "first");
    EXPECT_EQ(c.copied, 1);
    EXPECT_EQ(c.target_newer, 1);
}

TEST_F(CopyFilesTest, SamenessIsTheFileSystemsAnswer)
{
    put("src/a.txt", "the source, whole", 100);
    put("src/b.txt", "b", 100);
    fs::create_directories(at("dst"));
    // A target that is a link to its source, and one that is a hard link.
    fs::create_symlink(at("src/a.txt"), at("dst/a.txt"));
    fs::create_hard_link(at("src/b.txt"), at("dst/b.txt"));
    CopyFilesCounts c;
    const auto lines = run(job({"src/a.txt", "src/b.txt"}, "dst", COPY_MODE_ALWAYS, false), c);
    EXPECT_EQ(lines[2], "a.txt: SAME FILE!");
    EXPECT_EQ(lines[3], "b.txt: SAME FILE!");
    EXPECT_EQ(read("src/a.txt"), "the source, whole");
    EXPECT_EQ(read("src/b.txt"), "b");
    EXPECT_EQ(c.copied, 0);

    // The list's own folder as the destination: each file is itself.
    (void)run(job({"src/a.txt"}, "src", COPY_MODE_ALWAYS, false), c);
    EXPECT_EQ(read("src/a.txt"), "the source, whole");
    EXPECT_EQ(c.copied, 0);

    // A folder whose name differs only in letter case is another folder.
    put("case/f.txt", "lower", 100);
    fs::create_directories(at("CASE"));
    put("CASE/f.txt", "upper", 200);
    (void)run(job({"case/f.txt"}, "CASE", COPY_MODE_ALWAYS, false), c);
    EXPECT_EQ(c.copied, 1);
    EXPECT_EQ(read("CASE/f.txt"), "lower");
    EXPECT_EQ(read("case/f.txt"), "lower");
}

TEST_F(CopyFilesTest, FailuresAbortsAndBadNamesAreReportedInTheirFolders)
{
    put("src/a.txt", "a", 100);
    put("src/b.txt", "b", 100);
    put("src/c.txt", "c", 100);
    // b's target is a folder: the copy cannot replace it; the run goes on.
    fs::create_directories(at("dst/b.txt"));
    CopyFilesCounts c;
    auto lines = run(job({"src/a.txt", "src/b.txt", "src/c.txt", "src/vanished.txt"}, "dst", COPY_MODE_ALWAYS, false),
                     c);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[2], "a.txt: ok");
    EXPECT_EQ(lines[3], "b.txt: COPY FAILED!");
    EXPECT_FALSE(lines[4].empty()); // the system's reason
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "c.txt: ok");
    EXPECT_EQ(lines[7], "vanished.txt: COPY FAILED!");
    EXPECT_EQ(c.copied, 2);
    EXPECT_EQ(c.errors, 2);
    EXPECT_TRUE(fs::is_directory(at("dst/b.txt")));
    // No temporary file stays behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(at("dst")))
        ++entries;
    EXPECT_EQ(entries, 3);

    // An abort after the second file: the report says so, no third copy.
    fs::remove_all(at("dst"));
    fs::create_directories(at("dst"));
    CopyFilesJob j = job({"src/a.txt", "src/b.txt", "src/c.txt"}, "dst", COPY_MODE_ALWAYS, false);
    int asked = 0;
    j.context = &asked;
    j.abort = [](void* context, const String&, double) { return ++*static_cast<int*>(context) == 3; };
    lines = run(j, c);
    EXPECT_TRUE(c.aborted);
    EXPECT_EQ(c.copied, 2);
    EXPECT_FALSE(fs::exists(at("dst/c.txt")));
    EXPECT_EQ(lines[4], "ABORTED BY USER");

    // Names that would lead out of the destination are never written: a
    // ".." below the root, a name holding a backslash.
    put("tree/x/in.txt", "in", 100);
    fs::remove_all(at("dst"));
    fs::create_directories(at("dst"));
    lines = run(job({"tree/x/in.txt", "tree/x/../../escape.txt", "tree/x/odd\\name.txt"}, "dst", COPY_MODE_ALWAYS,
                    true, "tree"),
                c);
    EXPECT_TRUE(fs::exists(at("dst/x/in.txt")));
    EXPECT_FALSE(fs::exists(at("escape.txt")));
    EXPECT_EQ(c.copied, 1);
    EXPECT_EQ(c.errors, 2);
    bool escape_reported = false;
    for (const std::string& l : lines)
        escape_reported |= l == "escape.txt: COPY FAILED!";
    EXPECT_TRUE(escape_reported);
}

TEST_F(CopyFilesTest, KeepingTheStructureIntoAFolderInsideTheSource)
{
    put("src/a.txt", "a", 100);
    put("src/sub/b.txt", "b", 100);
    put("src/sub/deeper/c.txt", "c", 100);
    fs::create_directories(at("src/out"));
    CopyFilesCounts c;
    const auto lines =
        run(job({"src/a.txt", "src/sub/b.txt", "src/sub/deeper/c.txt"}, "src/out", COPY_MODE_IF_NEWER, true, "src"),
            c);
    EXPECT_EQ(read("src/out/a.txt"), "a");
    EXPECT_EQ(read("src/out/sub/b.txt"), "b");
    EXPECT_EQ(read("src/out/sub/deeper/c.txt"), "c");
    const std::vector<std::string> want = {
        "",
        "Folder: " + at("src") + "/",
        "a.txt: ok",
        "",
        "Folder: " + at("src/sub") + "/",
        "b.txt: ok",
        "",
        "Folder: " + at("src/sub/deeper") + "/",
        "c.txt: ok",
        "",
        "",
        "Files copied: 3",
        "",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(c.copied, 3);
}

// --- The tool through the slot ---

using prompt_world::g_on_shown;

class CopyFilesRunTest : public long_operation_test::LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        char tmpl[] = "/tmp/kx_copy_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        previous_shown = prompt_shown_hook_set(prompt_world::on_shown);
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        prompt_shown_hook_set(previous_shown);
        g_on_shown = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
        LongOperationTest::TearDown();
    }
    std::string root;
    PromptShownHook previous_shown = nullptr;
};

TEST_F(CopyFilesRunTest, TheSlotCopiesKeepingTheStructureAndRemembersTheChoices)
{
    ASSERT_NE(dialog_slots().files_copy, nullptr);
    fs::create_directories(root + "/src/sub");
    for (const char* f : {"/src/one.txt", "/src/sub/two.txt", "/src/sub/three.txt"})
        std::ofstream(root + f) << f;
    Vector<String> files;
    for (const char* f : {"/src/sub/two.txt", "/src/one.txt", "/src/sub/three.txt"})
        files.insert(files.count, wide_path(root + f));
    const std::string dest = root + "/new/target";
    int shown = 0;
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<CopyFilesWindow*>(&win);
        if (!d)
            return;
        ++shown;
        EXPECT_TRUE(d->keep_structure->is_checked());
        EXPECT_FALSE(d->keep_structure->flag_test(CONTROL_DISABLED));
        if (shown > 1 && !fs::exists(dest)) {
            // Back after the question was refused: the typed folder kept.
            EXPECT_EQ(utf8(d->destination->folder_get_w()), dest);
            win.command_post(11022);
            return;
        }
        d->destination->folder_text_set_w(wide_path(dest));
        (void)d->mode->value_select(COPY_MODE_ALWAYS);
        win.command_post(11021);
    };
    // The missing destination is offered to be made; the message boxes of
    // the test world answer -1, so the first answer is Cancel: back to the
    // dialog, which is then cancelled.
    EXPECT_EQ(dialog_slots().files_copy(nullptr, files, nullptr, String()), -1);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_EQ(shown, 2);

    fs::create_directories(dest);
    shown = 0;
    EXPECT_EQ(dialog_slots().files_copy(nullptr, files, nullptr, String()), 3);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(fs::exists(dest + "/one.txt"));
    EXPECT_TRUE(fs::exists(dest + "/sub/two.txt"));
    EXPECT_TRUE(fs::exists(dest + "/sub/three.txt"));
    // The list is sorted in place.
    EXPECT_EQ(utf8(*files.at(0)), root + "/src/one.txt");
    // The choices are remembered in "FileCopy".
    String text;
    EXPECT_TRUE(globals_ini_read_string_w("FileCopy", "CopyFilesTo", text));
    EXPECT_EQ(utf8(text), dest);
    EXPECT_EQ(globals_ini_read_int("FileCopy", "ReplacementMode", -1), COPY_MODE_ALWAYS);

    // The next run opens with them.
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<CopyFilesWindow*>(&win);
        if (!d)
            return;
        EXPECT_EQ(utf8(d->destination->folder_get_w()), dest);
        EXPECT_EQ(d->mode->list.selected_value_get(), COPY_MODE_ALWAYS);
        win.command_post(11022);
    };
    EXPECT_EQ(dialog_slots().files_copy(nullptr, files, nullptr, String()), -1);

    // No files: the error box and -1, no dialog.
    Vector<String> none;
    shown = 0;
    g_on_shown = [&](WindowBase&) { ++shown; };
    long_operation_test::g_boxes.clear();
    EXPECT_EQ(dialog_slots().files_copy(nullptr, none, nullptr, String()), -1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(long_operation_test::g_boxes, std::vector<std::string>{"Copy Files|No files have been specified."});

    // Problems met while the list was built: Cancel ends the run before
    // the dialog; without files only OK is offered.
    const String problems = wide_path("/gone.txt: The system cannot find the file specified.");
    long_operation_test::g_boxes.clear();
    long_operation_test::answer_with(1);
    EXPECT_EQ(dialog_slots().files_copy(nullptr, files, &problems, String()), -1);
    EXPECT_EQ(shown, 0);
    long_operation_test::answer_with(0);
    EXPECT_EQ(dialog_slots().files_copy(nullptr, none, &problems, String()), -1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(long_operation_test::g_boxes,
              (std::vector<std::string>{
                  "Copy Files|The following problems occurred in the file specification.  Continue anyway?",
                  "Copy Files|The following problems occurred in the file specification."}));
    // Continue goes on to the dialog.
    EXPECT_EQ(dialog_slots().files_copy(nullptr, files, &problems, String()), -1);
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace kx
