// The common dialogs around a fake picker: what the picker is asked, the
// checks between the user's answer and the caller (folders opened, files
// that must exist, replacing, the default extension), the buffer layouts
// and a buffer too small, the current folder, the item ids and the folder
// browser's window and callback.

#include "platform/shell/pf_shell_dialogs.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"
#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_items.h"
#include "platform/win/pf_win.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kx;
using namespace std::string_literals;

namespace {

// Each byte becomes one unit by itself, so a UTF-8 sequence of two bytes would come out as two
// units rather than one character. Names used in these tests have to stay ASCII.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); } // ASCII only

// Narrowing keeps the low byte of each unit: U+0141 would come back as 'A' (0x41) and could make a
// wrong path compare equal.
std::string u8(const std::u16string& s) { return std::string(s.begin(), s.end()); } // ASCII only

// The stream is a temporary, so the file is written and closed when the statement ends and the
// next call already finds it. A failure to create it is not reported here.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Gives an empty string if the folder cannot be read; chdir to an empty path fails, so TearDown
// would then report it.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Records every request and answers from scripts; an empty script cancels.
class FakePicker final : public PfShellPicker {
public:
    // One entry for each time the user is asked, so the size also tells how often a choice was
    // sent back.
    std::vector<PfFilePickRequest> file_requests;
    std::vector<PfFolderPickRequest> folder_requests;
    std::vector<std::pair<PfPickNotice, std::string>> notices;
    // One inner list for each time the dialog is shown. An inner list that is empty is still an
    // answer, accepted with no paths, while an empty deque is a cancel.
    std::deque<std::vector<std::string>> file_answers;
    // 0 leaves the index in the choice as the dialog code set it. Unlike the answers it is not
    // used up, so it holds for later picks until changed.
    uint32_t filter_answer = 0;
    std::deque<std::string> folder_answers;
    bool replace_answer = false;
    // Run inside pick_folder, while the browser's window lives.
    std::function<void(const PfFolderPickRequest&)> during_folder;
    // Applies to each file pick until cleared, cancelled picks included.
    std::string chdir_during_pick;

    // The request is recorded and the current folder moved before the script is looked at, so a
    // cancelled pick does both as well.
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        file_requests.push_back(request);
        if (!chdir_during_pick.empty()) {
            EXPECT_EQ(chdir(chdir_during_pick.c_str()), 0);
        }
        if (file_answers.empty())
            return false;
        for (const std::string& p : file_answers.front())
            choice.paths.push_back(u16(p));
        file_answers.pop_front();
        if (filter_answer)
            choice.filter_index = filter_answer;
        return true;
    }
    // The hook runs before the script is looked at, so it also runs for a pick that ends in a
    // cancel. An empty string in the script is an answer with an empty path, not a cancel.
    bool pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice) override
    {
        folder_requests.push_back(request);
        if (during_folder)
            during_folder(request);
        if (folder_answers.empty())
            return false;
        choice.path = u16(folder_answers.front());
        folder_answers.pop_front();
        return true;
    }
    // Consent can be given to a replace question alone; any other notice returns false whatever
    // replace_answer says.
    bool notice(PfPickNotice kind, const std::u16string& path) override
    {
        notices.emplace_back(kind, u8(path));
        return kind == PfPickNotice::replace && replace_answer;
    }
};

// Installs a picker for one scope and puts back the one before it, so a failed ASSERT that leaves
// the test early still restores it. The guard does not own the picker, which has to outlive it: a
// local picker is declared first, and the fixture's is a member.
class PickerInstalled {
public:
    explicit PickerInstalled(PfShellPicker* picker) : old_(pf_shell_picker_set(picker)) {}
    ~PickerInstalled() { pf_shell_picker_set(old_); }

private:
    PfShellPicker* old_;
};

// An OPENFILENAME over a buffer of its own.
struct Dialog {
    // ofn.file points into this storage, so the vector must not be resized or reallocated once the
    // constructor has run.
    std::vector<char16_t> buffer;
    PfOpenFileNameW ofn;
    // The zero fill ends the starting name, so the name has to be shorter than units; the copy
    // does not check this. The same number goes into max_file, which lets a test set the exact
    // room the dialog has.
    explicit Dialog(uint32_t units = 4096, const std::u16string& name = u"") : buffer(units, u'\0')
    {
        std::copy(name.begin(), name.end(), buffer.begin());
        ofn.struct_size = PF_OPENFILENAME_SIZE_VERSION_400;
        ofn.file = buffer.data();
        ofn.max_file = units;
    }
    // The buffer's strings up to the double zero.
    std::vector<std::string> strings() const
    {
        std::vector<std::string> out;
        size_t i = 0;
        // An empty string ends the list: "/d", "a" and "b", each with its zero, then one more zero
        // give three entries. The inner loop looks only for a zero, so the last string has to be
        // terminated inside the buffer. A single path gives one entry because the rest of a fresh
        // buffer is zero.
        while (i < buffer.size() && buffer[i]) {
            std::u16string s;
            while (buffer[i])
                s += buffer[i++];
            out.push_back(u8(s));
            ++i;
        }
        return out;
    }
};

// Gives each test a temporary folder and a fresh fake, and remembers the current folder, which
// belongs to the whole process and which a successful dialog may move.
class FileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test_world::temp_folder("dialogs");
        ASSERT_FALSE(dir_.empty());
        old_cwd_ = cwd();
    }
    // Without this the next test would start in whatever folder the last dialog or chdir left
    // behind.
    void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

    std::string dir_;
    std::string old_cwd_;
    FakePicker picker_;
};

TEST(ShellDialogs, WithoutAPickerEveryDialogIsCancelledAtOnce)
{
    // Takes out whatever picker was installed before, for this test only.
    PickerInstalled none(nullptr);
    Dialog d;
    EXPECT_FALSE(pf_get_open_file_name_w(&d.ofn));
    EXPECT_EQ(pf_comm_dlg_extended_error(), 0u);
    EXPECT_FALSE(pf_get_save_file_name_w(&d.ofn));
    EXPECT_EQ(pf_comm_dlg_extended_error(), 0u);
    PfBrowseInfoW info;
    int calls = 0;
    // The lambda captures nothing so that it converts to a plain function pointer; the counter
    // reaches it through info.data instead.
    info.callback = [](HWND, uint32_t, LPARAM, LPARAM data) {
        ++*reinterpret_cast<int*>(data);
        return 0;
    };
    info.data = reinterpret_cast<LPARAM>(&calls);
    EXPECT_EQ(pf_sh_browse_for_folder_w(&info), nullptr);
    EXPECT_EQ(calls, 0) << "no window was made";

    // A record of the wrong size is refused before anything is asked.
    d.ofn.struct_size = 88;
    EXPECT_FALSE(pf_get_open_file_name_w(&d.ofn));
    // A cancel returns false too but leaves the error at 0, so the code is what tells a refused
    // record from a cancelled dialog.
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_CDERR_STRUCTSIZE);
    EXPECT_FALSE(pf_get_open_file_name_w(nullptr));
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_CDERR_INITIALIZATION);
}

TEST_F(FileDialogTest, ThePickerIsAskedWhatTheRecordHolds)
{
    PickerInstalled installed(&picker_);
    // The s suffix keeps the zeros inside the literal; built from a plain pointer, the string
    // would stop after "Text files". The strings go in pairs of description and patterns, and
    // "Dangling" is followed by an empty one.
    const std::u16string filter = u"Text files\0*.txt;*.log\0All files\0*.*\0Dangling\0\0"s;
    Dialog d(4096, u"notes.txt");
    d.ofn.owner = 77;
    d.ofn.filter = filter.c_str();
    d.ofn.initial_dir = nullptr;
    // Mixes the separators of both systems on purpose. The record holds only a pointer, so this
    // string has to live through the call.
    const std::u16string initial = u16(dir_) + u"\\sub\\";
    d.ofn.initial_dir = initial.c_str();
    d.ofn.title = u"Import Skin";
    d.ofn.default_extension = u"skin";
    // Of these flags, ALLOWMULTISELECT is also turned into the request's multiple field; all of
    // them must reach the picker unchanged.
    d.ofn.flags = PF_OFN_EXPLORER | PF_OFN_FILEMUSTEXIST | PF_OFN_ALLOWMULTISELECT;
    EXPECT_FALSE(pf_get_open_file_name_w(&d.ofn)) << "the fake cancels";
    EXPECT_EQ(pf_comm_dlg_extended_error(), 0u);
    ASSERT_EQ(picker_.file_requests.size(), 1u);
    const PfFilePickRequest& r = picker_.file_requests[0];
    EXPECT_EQ(r.owner, 77u);
    EXPECT_FALSE(r.save);
    EXPECT_TRUE(r.multiple);
    EXPECT_EQ(u8(r.folder), dir_ + "/sub") << "backslashes separate, no trailing separator";
    EXPECT_EQ(u8(r.name), "notes.txt");
    ASSERT_EQ(r.filters.size(), 2u) << "a description without patterns ends the list";
    EXPECT_EQ(u8(r.filters[0].description), "Text files");
    EXPECT_EQ(u8(r.filters[0].patterns), "*.txt;*.log");
    EXPECT_EQ(u8(r.filters[1].patterns), "*.*");
    EXPECT_EQ(r.filter_index, 1u) << "0 shows the first filter";
    EXPECT_EQ(u8(r.title), "Import Skin");
    EXPECT_EQ(u8(r.default_extension), "skin");
    EXPECT_EQ(r.flags, d.ofn.flags);
    EXPECT_EQ(d.strings(), std::vector<std::string>{"notes.txt"}) << "a cancel leaves the buffer";

    // A Save dialog never takes several files; a path in the name field
    // names the folder to open in; no initial folder means the current one.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    Dialog s(4096, u"/srv/x/report.txt");
    s.ofn.flags = PF_OFN_ALLOWMULTISELECT;
    EXPECT_FALSE(pf_get_save_file_name_w(&s.ofn));
    Dialog c(4096, u"plain.txt");
    EXPECT_FALSE(pf_get_open_file_name_w(&c.ofn));
    ASSERT_EQ(picker_.file_requests.size(), 3u);
    EXPECT_TRUE(picker_.file_requests[1].save);
    EXPECT_FALSE(picker_.file_requests[1].multiple);
    EXPECT_EQ(u8(picker_.file_requests[1].folder), "/srv/x");
    EXPECT_EQ(u8(picker_.file_requests[1].name), "report.txt");
    // The third record has neither an initial folder nor a folder in its name, so the request
    // falls back to the current folder set above.
    EXPECT_EQ(u8(picker_.file_requests[2].folder), dir_);
    EXPECT_EQ(u8(picker_.file_requests[2].title), "");
}

TEST_F(FileDialogTest, OneChosenFileComesAsItsFullPath)
{
    PickerInstalled installed(&picker_);
    const std::u16string filter = u"A\0*.a\0B\0*.b\0"s;
    const std::u16string folder = u16(dir_);
    // No such file is created: the record does not set FILEMUSTEXIST, so a missing name is
    // accepted.
    picker_.file_answers = {{"chosen.b"}};
    picker_.filter_answer = 2;
    Dialog d;
    d.ofn.filter = filter.c_str();
    d.ofn.initial_dir = folder.c_str();
    ASSERT_TRUE(pf_get_open_file_name_w(&d.ofn));
    EXPECT_EQ(pf_comm_dlg_extended_error(), 0u);
    const std::string path = dir_ + "/chosen.b";
    EXPECT_EQ(d.strings(), std::vector<std::string>{path}) << "a relative answer is taken in the folder";
    // Offsets count units from the start of the buffer. With "/t/d" as the folder the result is
    // "/t/d/chosen.b", 13 units long: the name starts at 4 + 1 = 5, and the extension, after its
    // dot, at 12.
    EXPECT_EQ(d.ofn.file_offset, dir_.size() + 1);
    EXPECT_EQ(d.ofn.file_extension, path.size() - 1);
    EXPECT_EQ(d.ofn.filter_index, 2u);

    // With several allowed, one file is still one path, followed by two
    // zeros; a name without an extension has its extension offset at the end.
    picker_.file_answers = {{dir_ + "/README"}};
    Dialog m;
    // The filler shows that both zeros checked below were written by the dialog and not left from
    // the zero fill. The first unit is cleared so that the name field starts empty.
    std::fill(m.buffer.begin(), m.buffer.end(), u'#');
    m.buffer[0] = 0;
    m.ofn.flags = PF_OFN_ALLOWMULTISELECT;
    ASSERT_TRUE(pf_get_open_file_name_w(&m.ofn));
    // "/README" is 7 units, so n is the index of the first zero after the path.
    const size_t n = dir_.size() + 7;
    EXPECT_EQ(int(m.buffer[n]), 0);
    EXPECT_EQ(int(m.buffer[n + 1]), 0);
    EXPECT_EQ(m.ofn.file_extension, n);
}

TEST_F(FileDialogTest, SeveralFilesComeAsFolderAndNames)
{
    PickerInstalled installed(&picker_);
    touch(dir_ + "/a.txt");
    touch(dir_ + "/b.txt");
    picker_.file_answers = {{dir_ + "/a.txt", dir_ + "/b.txt"}};
    Dialog d;
    d.ofn.flags = PF_OFN_ALLOWMULTISELECT | PF_OFN_FILEMUSTEXIST;
    ASSERT_TRUE(pf_get_open_file_name_w(&d.ofn));
    EXPECT_EQ(d.strings(), (std::vector<std::string>{dir_, "a.txt", "b.txt"}));
    // Here the folder ends with a zero instead of a separator, so the first name still starts one
    // unit after it.
    EXPECT_EQ(d.ofn.file_offset, dir_.size() + 1);
    // With several names there is no single extension to point at, so the offset is 0.
    EXPECT_EQ(d.ofn.file_extension, 0);

    // At the root the folder keeps its separator, as a drive root does.
    picker_.file_answers = {{"/x", "/y"}};
    Dialog r;
    r.ofn.flags = PF_OFN_ALLOWMULTISELECT;
    ASSERT_TRUE(pf_get_open_file_name_w(&r.ofn));
    EXPECT_EQ(r.strings(), (std::vector<std::string>{"/", "x", "y"}));

    // Files from two folders cannot be one answer: the user is told.
    picker_.file_answers = {{dir_ + "/a.txt", "/tmp/b.txt"}};
    Dialog t;
    t.ofn.flags = PF_OFN_ALLOWMULTISELECT;
    // The script held one answer, so asking the user again after the notice can only end in a
    // cancel.
    EXPECT_FALSE(pf_get_open_file_name_w(&t.ofn));
    ASSERT_EQ(picker_.notices.size(), 1u);
    EXPECT_EQ(picker_.notices[0].first, PfPickNotice::invalid_name);
}

// Each refused case scripts a single answer. The check turns it down with a notice, the picker is
// asked a second time, and the empty script then cancels, which is why a refusal shows up as false
// with two requests.
TEST_F(FileDialogTest, ChecksSendTheUserBack)
{
    PickerInstalled installed(&picker_);
    touch(dir_ + "/there.txt");
    const std::string missing_folder = dir_ + "/no/such.txt";
    // One row is one dialog: first is the path the user picks, and notices is what the user must
    // be told about it. An empty list means the pick is accepted the first time.
    struct Case {
        const char* what;
        bool save;
        uint32_t flags;
        std::string first;
        std::vector<PfPickNotice> notices;
    };
    // The kind of notice depends on what is missing: gone.txt lies in a folder that exists and
    // gives file_not_found, while no/such.txt lacks its folder and gives path_not_found even under
    // FILEMUSTEXIST.
    const Case cases[] = {
        {"file must exist", false, PF_OFN_FILEMUSTEXIST, dir_ + "/gone.txt", {PfPickNotice::file_not_found}},
        {"its folder too", false, PF_OFN_FILEMUSTEXIST, missing_folder, {PfPickNotice::path_not_found}},
        {"path must exist", true, PF_OFN_PATHMUSTEXIST, missing_folder, {PfPickNotice::path_not_found}},
        {"replace refused", true, PF_OFN_OVERWRITEPROMPT, dir_ + "/there.txt", {PfPickNotice::replace}},
        {"no check asked", false, 0, missing_folder, {}},
        {"open never asks to replace", false, PF_OFN_OVERWRITEPROMPT, dir_ + "/there.txt", {}},
        {"a new file is not replaced", true, PF_OFN_OVERWRITEPROMPT, dir_ + "/new.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning a fresh fake clears the records and scripts but keeps the object's address, so
        // the installed pointer stays valid.
        picker_ = FakePicker();
        picker_.file_answers = {{c.first}};
        Dialog d;
        d.ofn.flags = c.flags;
        const bool ok = c.save ? pf_get_save_file_name_w(&d.ofn) : pf_get_open_file_name_w(&d.ofn);
        std::vector<PfPickNotice> told;
        for (const auto& n : picker_.notices)
            told.push_back(n.first);
        EXPECT_EQ(told, c.notices);
        if (c.notices.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(d.strings(), std::vector<std::string>{c.first});
            EXPECT_EQ(picker_.file_requests.size(), 1u);
        } else {
            // Back to the user, with the name of the refused choice.
            EXPECT_FALSE(ok);
            ASSERT_EQ(picker_.file_requests.size(), 2u);
            // The name field gets the last part only, "such.txt" for a path ending in
            // "/no/such.txt", while the notice carries the full path.
            EXPECT_EQ(u8(picker_.file_requests[1].name), c.first.substr(c.first.rfind('/') + 1));
            EXPECT_EQ(picker_.notices[0].second, c.first);
        }
    }

    // Replacing with the user's consent.
    picker_ = FakePicker();
    picker_.file_answers = {{dir_ + "/there.txt"}};
    // The same pick as the refused row above; only the answer to the question differs, and it
    // alone decides whether the path is returned.
    picker_.replace_answer = true;
    Dialog d;
    d.ofn.flags = PF_OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(pf_get_save_file_name_w(&d.ofn));
    EXPECT_EQ(d.strings(), std::vector<std::string>{dir_ + "/there.txt"});
}

TEST_F(FileDialogTest, FoldersOpenAndNamesGetTheDefaultExtension)
{
    PickerInstalled installed(&picker_);
    ASSERT_EQ(mkdir((dir_ + "/inner").c_str(), 0700), 0);
    touch(dir_ + "/Makefile");
    touch(dir_ + "/notes.txt");
    // The answer is typed without a folder and is taken in initial_dir; result is the name
    // expected there once the extension rule has been applied.
    struct Case {
        bool save;
        std::string answer;
        std::string result;
    };
    const Case cases[] = {
        {true, "report", "report.txt"},      // Save adds it to a name without one
        {true, "Makefile", "Makefile.txt"},  // even when the bare name exists
        {true, "report.log", "report.log"},  // a name with one keeps it
        {false, "Makefile", "Makefile"},     // Open keeps an existing name
        {false, "notes", "notes.txt"},       // and adds it to a missing one
    };
    const std::u16string folder = u16(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        picker_ = FakePicker();
        picker_.file_answers = {{c.answer}};
        picker_.replace_answer = true;
        Dialog d;
        d.ofn.initial_dir = folder.c_str();
        d.ofn.default_extension = u"txt";
        ASSERT_TRUE(c.save ? pf_get_save_file_name_w(&d.ofn) : pf_get_open_file_name_w(&d.ofn));
        EXPECT_EQ(d.strings(), std::vector<std::string>{dir_ + "/" + c.result});
    }

    // A folder typed as the answer opens it, with an empty name.
    picker_ = FakePicker();
    picker_.file_answers = {{"inner"}, {"file.txt"}};
    Dialog d(4096, u"first.txt");
    d.ofn.initial_dir = folder.c_str();
    ASSERT_TRUE(pf_get_open_file_name_w(&d.ofn));
    ASSERT_EQ(picker_.file_requests.size(), 2u);
    EXPECT_EQ(u8(picker_.file_requests[1].folder), dir_ + "/inner");
    // The record started with first.txt in its name field; opening a folder must not carry that
    // name along.
    EXPECT_EQ(u8(picker_.file_requests[1].name), "");
    // The second answer is taken in the folder just opened, not in initial_dir.
    EXPECT_EQ(d.strings(), std::vector<std::string>{dir_ + "/inner/file.txt"});
}

TEST_F(FileDialogTest, ABufferTooSmallSaysHowMuchItNeeds)
{
    PickerInstalled installed(&picker_);
    const std::string path = dir_ + "/long-name.txt";
    picker_.file_answers = {{path}};
    // One unit short: the path itself would fit, but not its closing zero.
    Dialog d(static_cast<uint32_t>(path.size()), u"keep");
    EXPECT_FALSE(pf_get_open_file_name_w(&d.ofn));
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_FNERR_BUFFERTOOSMALL);
    // On failure the first unit of the buffer holds the size needed instead of text, so the 'k' of
    // "keep" is overwritten. A path of 20 units gives 21.
    EXPECT_EQ(size_t(d.buffer[0]), path.size() + 1) << "the path and its zero";

    // Exactly enough fits.
    picker_.file_answers = {{path}};
    // One closing zero is enough when a single file is asked for; the second zero belongs to the
    // multiple selection form.
    Dialog fits(static_cast<uint32_t>(path.size() + 1));
    EXPECT_TRUE(pf_get_open_file_name_w(&fits.ofn));

    // Several: the folder, each name, their zeros and the final one.
    picker_.file_answers = {{dir_ + "/a", dir_ + "/bb"}};
    Dialog m(8);
    m.ofn.flags = PF_OFN_ALLOWMULTISELECT;
    EXPECT_FALSE(pf_get_open_file_name_w(&m.ofn));
    // The folder and its zero, "a" and its zero (2), "bb" and its zero (3), then the final zero. A
    // folder of 10 units needs 10 + 1 + 2 + 3 + 1 = 17.
    EXPECT_EQ(size_t(m.buffer[0]), dir_.size() + 1 + 2 + 3 + 1);

    // A picker that answers nothing has failed.
    picker_.file_answers = {{}};
    Dialog e;
    // The script holds one answer without paths, so the fake returns true with an empty choice.
    // That must not pass for a cancel, which would leave the error at 0.
    EXPECT_FALSE(pf_get_open_file_name_w(&e.ofn));
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_CDERR_DIALOGFAILURE);
    picker_.file_answers = {{"a", "b"}};
    EXPECT_FALSE(pf_get_open_file_name_w(&e.ofn)) << "two files where one was asked for";
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_CDERR_DIALOGFAILURE);
}

TEST_F(FileDialogTest, TheCurrentFolderIsKeptOnlyWhenAsked)
{
    PickerInstalled installed(&picker_);
    const std::string inner = dir_ + "/inner";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The fake moves the current folder while it runs, as browsing may.
    picker_.chdir_during_pick = "/";
    picker_.file_answers = {{inner + "/a.txt"}};
    Dialog keep;
    keep.ofn.flags = PF_OFN_NOCHANGEDIR;
    ASSERT_TRUE(pf_get_open_file_name_w(&keep.ofn));
    // getcwd gives a path without symbolic links, so this comparison needs the temporary folder's
    // path to be free of them too.
    EXPECT_EQ(cwd(), dir_);
    // The script is used up, so this call is cancelled, but the fake has already moved to "/" by
    // then. The folder has to be put back on this way out as well.
    EXPECT_FALSE(pf_get_open_file_name_w(&keep.ofn));
    EXPECT_EQ(cwd(), dir_) << "after a cancel too";

    picker_.file_answers = {{inner + "/a.txt"}};
    Dialog move;
    ASSERT_TRUE(pf_get_open_file_name_w(&move.ofn));
    // Neither "/", where the fake went, nor the folder the dialog started in: a successful pick
    // without NOCHANGEDIR sets the folder itself.
    EXPECT_EQ(cwd(), inner) << "the chosen file's folder";
}

// --- Item ids ---

TEST(ShellItems, SpecialFolderLocationsAndTheirPaths)
{
    char desktop[4096];
    ASSERT_GT(pf_sh_get_special_folder_path(PF_CSIDL_DESKTOP, false, desktop, sizeof desktop), 0u);
    char16_t path[PF_MAX_PATH];

    PfItemIdList* item = nullptr;
    ASSERT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_DESKTOP, &item), PF_S_OK);
    // Two bytes are just the zero that ends a list, with no item before it.
    EXPECT_EQ(pf_il_get_size(item), 2u) << "the desktop is the empty list";
    ASSERT_TRUE(pf_sh_get_path_from_id_list_w(item, path));
    EXPECT_EQ(u8(path), desktop);
    pf_il_free(item);

    ASSERT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_DRIVES, &item), PF_S_OK);
    // Planted so that the zero checked below can only come from the failing call, which empties
    // the buffer rather than leaving old text.
    path[0] = u'x';
    EXPECT_FALSE(pf_sh_get_path_from_id_list_w(item, path)) << "My Computer has no path";
    EXPECT_EQ(int(path[0]), 0);
    // The clone is a separate block: it is freed on its own, and the original stays usable.
    PfItemIdList* copy = pf_il_clone(item);
    EXPECT_EQ(pf_il_get_size(copy), pf_il_get_size(item));
    pf_il_free(copy);
    pf_il_free(item);

    char programs[4096];
    ASSERT_GT(pf_sh_get_special_folder_path(PF_CSIDL_PROGRAMS, false, programs, sizeof programs), 0u);
    // Makes sure the folder is missing for the next call. The result is ignored because it may not
    // exist in the first place; rmdir takes only an empty folder, so one with contents would fail
    // the expectation below.
    rmdir(programs);
    EXPECT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_PROGRAMS, &item), PF_HRESULT_FILE_NOT_FOUND);
    // The variable still held the address freed above, so null here shows that a failing call
    // clears the caller's pointer, which guards against a second free.
    EXPECT_EQ(item, nullptr);
    // Passing true creates the folder, after which the same location call succeeds.
    ASSERT_EQ(pf_sh_get_special_folder_path(PF_CSIDL_PROGRAMS, true, programs, sizeof programs) > 0, true);
    ASSERT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_PROGRAMS, &item), PF_S_OK);
    ASSERT_TRUE(pf_sh_get_path_from_id_list_w(item, path));
    EXPECT_EQ(u8(path), programs);
    // The shell's allocator frees what these calls hand out.
    PfMalloc* shell_malloc = nullptr;
    ASSERT_EQ(pf_sh_get_malloc(&shell_malloc), PF_S_OK);
    shell_malloc->free(item);
    // pf_sh_get_malloc hands out a reference, which the caller gives back after the last use.
    shell_malloc->release();

    EXPECT_EQ(pf_sh_get_special_folder_location(0, 0x3F, &item), PF_E_INVALIDARG);
    EXPECT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_DESKTOP, nullptr), PF_E_POINTER);
    EXPECT_FALSE(pf_sh_get_path_from_id_list_w(nullptr, path));
}

TEST(ShellItems, ItemsFromPaths)
{
    const std::string dir = test_world::temp_folder("items");
    ASSERT_FALSE(dir.empty());
    // The trailing separator is there to be dropped: the path read back below has none.
    PfItemIdList* item = pf_il_create_from_path_w(u16(dir + "/").c_str());
    ASSERT_NE(item, nullptr);
    char16_t path[PF_MAX_PATH];
    ASSERT_TRUE(pf_sh_get_path_from_id_list_w(item, path));
    EXPECT_EQ(u8(path), dir);
    pf_il_free(item);

    EXPECT_EQ(pf_il_create_from_path_w(u16(dir + "/missing").c_str()), nullptr);
    // Read straight after the failing call, since a later call may replace the last error.
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_il_create_from_path_w(u""), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);

    // A path longer than MAX_PATH comes only through the form with a size.
    std::string deep = dir;
    // Each round adds 41 characters in a component short enough for the file system, so only the
    // whole path gets too long. With a PF_MAX_PATH of 260 and a folder of 30 characters, seven
    // rounds give 317.
    while (deep.size() < PF_MAX_PATH + 20) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    item = pf_il_create_from_path_w(u16(deep).c_str());
    ASSERT_NE(item, nullptr);
    // The call fails as a whole for a path that does not fit; it does not hand out a shortened
    // one.
    EXPECT_FALSE(pf_sh_get_path_from_id_list_w(item, path));
    std::vector<char16_t> big(1024);
    // The size counts UTF-16 units, not bytes, and must match the vector.
    ASSERT_TRUE(pf_sh_get_path_from_id_list_ex(item, big.data(), 1024, 0));
    EXPECT_EQ(u8(big.data()), deep);
    // An item may go back through the task allocator as well as through pf_il_free.
    pf_co_task_mem_free(item);
}

// --- The folder browser ---

struct CallbackLog {
    // Filled by logging_callback while the browser's window exists. The style has to be saved
    // there, because the window is gone once the browse call returns. select and select_item are
    // set by the test to make the callback send a selection; left empty and null they send
    // nothing.
    std::vector<uint32_t> messages;
    HWND window = 0;
    uint32_t ex_style = 0;
    std::u16string select;
    // Borrowed: the test frees the item, and only after the last browse that uses this log.
    const PfItemIdList* select_item = nullptr;
};

// Answers whatever message arrives by sending the selection, as a program does to choose the
// starting folder. data is the info.data pointer, so the log must outlive the browse call.
int32_t logging_callback(HWND hwnd, uint32_t message, LPARAM, LPARAM data)
{
    auto* log = reinterpret_cast<CallbackLog*>(data);
    log->messages.push_back(message);
    log->window = hwnd;
    log->ex_style = static_cast<uint32_t>(pf_get_window_long(hwnd, PF_GWL_EXSTYLE));
    // The third argument says what the pointer is: 1 for a path string, 0 for an item list as in
    // the call below. Mixing them up would have the window read one as the other.
    if (!log->select.empty())
        pf_send_message(hwnd, PF_BFFM_SETSELECTIONW, 1, reinterpret_cast<LPARAM>(log->select.c_str()));
    if (log->select_item)
        pf_send_message(hwnd, PF_BFFM_SETSELECTIONW, 0, reinterpret_cast<LPARAM>(log->select_item));
    return 0;
}

TEST(FolderBrowser, TheCallbackSelectsAndThePickerChooses)
{
    FakePicker picker;
    PickerInstalled installed(&picker);
    const std::string dir = test_world::temp_folder("browse");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/one").c_str(), 0700), 0);

    PfWndClassW wc;
    wc.proc = pf_def_window_proc_w;
    wc.class_name = u"Browse Owner";
    // The owner must be a real window for the parent check below, and creating one needs a
    // registered class first.
    ASSERT_NE(pf_register_class_w(wc), 0);
    const HWND owner = pf_create_window_ex_w(0, u"Browse Owner", u"", PF_WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0,
                                             nullptr);
    ASSERT_NE(owner, 0u);

    CallbackLog log;
    // Backslashes and a trailing separator again, to show that the selection reaches the picker in
    // its plain form.
    log.select = u16(dir) + u"\\one\\";
    PfItemIdList* root = nullptr;
    ASSERT_EQ(pf_sh_get_special_folder_location(0, PF_CSIDL_DRIVES, &root), PF_S_OK);
    intptr_t owner_seen = 0;
    // The parent is read here because the window no longer exists after the call. The hook stays
    // set for the later browses too, so its references must stay valid until the end of the test.
    picker.during_folder = [&](const PfFolderPickRequest& r) {
        EXPECT_TRUE(pf_is_window(r.owner)) << "the browser's window lives while the user picks";
        owner_seen = pf_get_window_long_ptr_w(r.owner, PF_GWLP_HWNDPARENT);
    };
    picker.folder_answers = {dir + "/one"};
    // Filled beforehand so that the display name checked later must have been written by the call.
    char16_t name[PF_MAX_PATH] = u"unset";
    PfBrowseInfoW info;
    info.owner = owner;
    info.root = root;
    info.display_name = name;
    info.title = u"Choose a folder";
    info.flags = PF_BIF_RETURNONLYFSDIRS | PF_BIF_EDITBOX;
    info.callback = logging_callback;
    info.data = reinterpret_cast<LPARAM>(&log);
    PfItemIdList* chosen = pf_sh_browse_for_folder_w(&info);
    ASSERT_NE(chosen, nullptr);

    EXPECT_EQ(log.messages, std::vector<uint32_t>{PF_BFFM_INITIALIZED});
    EXPECT_TRUE(log.ex_style & PF_WS_EX_CONTEXTHELP) << "Windows' browser offers context help";
    EXPECT_FALSE(pf_is_window(log.window)) << "gone afterwards";
    EXPECT_EQ(owner_seen, static_cast<intptr_t>(owner));
    ASSERT_EQ(picker.folder_requests.size(), 1u);
    const PfFolderPickRequest& r = picker.folder_requests[0];
    // The picker's owner is the browser's own window, the same one the callback saw, and not the
    // caller's; the caller's window is its parent.
    EXPECT_EQ(r.owner, log.window);
    EXPECT_EQ(u8(r.root), "") << "My Computer holds every folder";
    EXPECT_EQ(u8(r.selection), dir + "/one");
    EXPECT_EQ(u8(r.title), "Choose a folder");
    EXPECT_EQ(r.flags, PF_BIF_RETURNONLYFSDIRS | PF_BIF_EDITBOX);
    char16_t path[PF_MAX_PATH];
    ASSERT_TRUE(pf_sh_get_path_from_id_list_w(chosen, path));
    EXPECT_EQ(u8(path), dir + "/one");
    // The display name is the last part of the path alone.
    EXPECT_EQ(u8(name), "one");
    pf_il_free(chosen);

    // The selection as an item; the root item itself, which has no path;
    // a cancel.
    log = CallbackLog();
    PfItemIdList* start = pf_il_create_from_path_w(u16(dir).c_str());
    // info.data still points at the same log, which was reset in place. Its select is empty now,
    // so the callback sends just the item.
    log.select_item = start;
    // An empty answer stands for the root itself. The browse succeeds with an item that has no
    // path, which a caller must tell apart from the null of a cancel.
    picker.folder_answers = {""};
    chosen = pf_sh_browse_for_folder_w(&info);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(u8(picker.folder_requests.back().selection), dir);
    EXPECT_FALSE(pf_sh_get_path_from_id_list_w(chosen, path));
    // The buffer held "one" from the browse before, so this shows it was cleared.
    EXPECT_EQ(int(name[0]), 0);
    pf_il_free(chosen);
    EXPECT_EQ(pf_sh_browse_for_folder_w(&info), nullptr);
    // Both items are only lent, this one through the log and root through info, and the cancelled
    // browse above still used them. They can be freed only now.
    pf_il_free(start);
    pf_il_free(root);

    // Under a folder root, a relative answer is taken in the selection; a
    // path that is no folder goes back to the user.
    root = pf_il_create_from_path_w(u16(dir).c_str());
    touch(dir + "/file");
    log = CallbackLog();
    // Replaces the pointer to the root freed above before info is used again.
    info.root = root;
    info.owner = 0;
    // No callback means no selection is sent, so the browse starts at the root and "one" is taken
    // there.
    info.callback = nullptr;
    picker.notices.clear();
    // The first answer exists but is a plain file, so it draws a notice and a second request; the
    // second answer is then accepted.
    picker.folder_answers = {"file", "one"};
    // The requests of the earlier browses are still in the list, so the two new ones are counted
    // from here.
    const size_t asked = picker.folder_requests.size();
    chosen = pf_sh_browse_for_folder_w(&info);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(picker.folder_requests.size(), asked + 2);
    EXPECT_EQ(u8(picker.folder_requests.back().root), dir);
    ASSERT_EQ(picker.notices.size(), 1u);
    EXPECT_EQ(picker.notices[0].first, PfPickNotice::path_not_found);
    EXPECT_EQ(picker.notices[0].second, dir + "/file");
    ASSERT_TRUE(pf_sh_get_path_from_id_list_w(chosen, path));
    EXPECT_EQ(u8(path), dir + "/one");
    pf_il_free(chosen);
    pf_il_free(root);

    // The window goes before its class, since Windows does not unregister a class that still has
    // windows.
    pf_destroy_window(owner);
    pf_unregister_class_w(u"Browse Owner", 0);
}

} // namespace
