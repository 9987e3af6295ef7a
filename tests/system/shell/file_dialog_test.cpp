// The Open and Save dialogs and the folder browser over a fake picker: where
// the dialog opens, the record it fills, the choice turned back into a path
// (several files joined as asked), the empty file a Save may create, the
// buffer sizes of both widths, and the browser's root, flags, callback and
// relative folders.

#include "system/shell/kx_file_dialog.h"

#include "core/text/kx_codepage.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "platform/win/pf_win.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace std::string_literals;

using test_world::read_all;

namespace {

// Widening copies byte by byte without decoding, so a byte above 0x7F would not become the right
// unit. The Greek name further down is therefore appended as a u"" literal.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); } // ASCII only
std::string u8(const std::u16string& s) { return std::string(s.begin(), s.end()); }     // ASCII only

// set_w takes a count of UTF-16 units, while String::length counts bytes. That is why text_w
// halves the length on the way back.
String wide(const std::string& s)
{
    const std::u16string u = u16(s);
    String w;
    w.set_w(u.data(), static_cast<int>(u.size()));
    return w;
}

// Takes the units as they stand and their count from size(), so zeros inside the text survive. The
// filter lists need this, since a zero separates their parts.
String wide_units(const std::u16string& u)
{
    String w;
    w.set_w(u.data(), static_cast<int>(u.size()));
    return w;
}

// An empty String gives "" without its data being touched. Otherwise length / 2 turns bytes into
// units: "/tmp" has a length of 8 and yields four characters.
std::string text_w(const String& w) { return w.length > 0 ? u8(std::u16string(w.data_w(), w.length / 2)) : ""; }
std::string text8(const String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

// A failing stat of whatever kind counts as absent, and a link is followed to its target.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What the dialog asked, and a scripted answer (none: cancel).
class FakePicker final : public PfShellPicker {
public:
    // Requests are kept as copies, cancelled ones included, so a test can look at them after the
    // dialog call has returned.
    std::vector<PfFilePickRequest> files;
    std::vector<PfFolderPickRequest> folders;
    // Each call takes one answer from the front. An empty queue means cancel, so a test that is
    // only interested in the request scripts nothing.
    std::deque<std::vector<std::u16string>> file_answers;
    std::deque<std::string> folder_answers;
    // The answer to a replace question, while replace_asked counts how often it was put. A test
    // can thus tell "agreed" from "not asked".
    bool replace = true;
    int replace_asked = 0;
    uint32_t browser_ex_style = 0;

    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Recorded before the answer is looked up, so that a cancelled dialog leaves its request
        // behind as well.
        files.push_back(request);
        if (file_answers.empty())
            return false;
        choice.paths = file_answers.front();
        file_answers.pop_front();
        return true;
    }
    bool pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice) override
    {
        folders.push_back(request);
        // The style has to be read here, while the browser is up, because the tests check it after
        // folder_browse has returned.
        browser_ex_style = static_cast<uint32_t>(pf_get_window_long(request.owner, PF_GWL_EXSTYLE));
        if (folder_answers.empty())
            return false;
        choice.path = u16(folder_answers.front());
        folder_answers.pop_front();
        return true;
    }
    // Notices of another kind than replace are answered with false and not counted, so
    // replace_asked stays exact.
    bool notice(PfPickNotice kind, const std::u16string&) override
    {
        if (kind != PfPickNotice::replace)
            return false;
        ++replace_asked;
        return replace;
    }
};

// Installs the fake picker for the length of one test. The picker is a member of the fixture, so
// TearDown must put the former one back before the fixture is destroyed, or the global pointer
// would be left dangling.
class FileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Done before the assertion below: googletest runs TearDown even when SetUp fails, and
        // old_ must hold the real former picker by then.
        old_ = pf_shell_picker_set(&picker_);
        dir_ = test_world::temp_folder("filedlg");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { pf_shell_picker_set(old_); }

    FakePicker picker_;
    PfShellPicker* old_ = nullptr;
    std::string dir_;
};

TEST(FileDialogNoPicker, EveryDialogIsCancelled)
{
    // There is no fixture here, so the former picker is put back by hand at the end. The checks in
    // between are EXPECTs, which do not leave the test early and skip that step.
    PfShellPicker* old = pf_shell_picker_set(nullptr);
    String path = wide("/tmp/x.txt");
    EXPECT_FALSE(file_dialog_w(0, FILE_DIALOG_SAVE, path, String(), String(), String()));
    EXPECT_EQ(text_w(path), "/tmp/x.txt");
    String narrow = String::from_cstr("/tmp/x.txt");
    EXPECT_FALSE(file_dialog(0, 0, narrow, String(), String(), String()));
    EXPECT_EQ(text8(narrow), "/tmp/x.txt");
    FolderBrowseRequest request;
    request.folder = wide("/tmp");
    EXPECT_FALSE(folder_browse(request));
    EXPECT_EQ(text_w(request.folder), "/tmp");
    pf_shell_picker_set(old);
}

TEST_F(FileDialogTest, WhereTheDialogOpens)
{
    // An existing folder: the dialog opens in it with an empty name, for
    // either separator.
    String path = wide(dir_);
    // No answer is scripted in this test, so each of the five calls is a cancel and is judged by
    // the request it recorded.
    EXPECT_FALSE(file_dialog_w(0, FILE_DIALOG_SAVE, path, String(), String(), String()));
    EXPECT_EQ(text_w(path), dir_) << "a cancel leaves the path";
    String with_sep = wide(dir_ + "/");
    EXPECT_FALSE(file_dialog_w(0, 0, with_sep, String(), String(), String()));
    // A file: its folder and its name; a name that is no valid file name is
    // dropped; no path at all leaves both empty.
    String file = wide(dir_ + "/letter.txt");
    EXPECT_FALSE(file_dialog_w(0, 0, file, String(), String(), String()));
    String bad = wide(dir_ + "/a*b?.txt");
    EXPECT_FALSE(file_dialog_w(0, 0, bad, String(), String(), String()));
    String none;
    EXPECT_FALSE(file_dialog_w(0, 0, none, String(), String(), String()));

    // An ASSERT, because the loop below indexes five requests and would read past the end if one
    // were not recorded.
    ASSERT_EQ(picker_.files.size(), 5u);
    // With no path given, the request is expected to carry the process's working directory as its
    // folder, so that is fetched here for the last row.
    const std::string cwd = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : "");
    }();
    // The rows follow the order of the calls above. In the fourth, "a*b?.txt" loses its name but
    // keeps its folder.
    const struct {
        std::string folder;
        std::string name;
    } expected[] = {{dir_, ""}, {dir_, ""}, {dir_, "letter.txt"}, {dir_, ""}, {cwd, ""}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u8(picker_.files[i].folder), expected[i].folder);
        EXPECT_EQ(u8(picker_.files[i].name), expected[i].name);
    }
}

TEST_F(FileDialogTest, TheRecordTheDialogIsGiven)
{
    // The picker flags expected in every row, whatever the caller asked for. Each row adds its own
    // to them.
    const uint32_t base = PF_OFN_EXPLORER | PF_OFN_HIDEREADONLY | PF_OFN_NOCHANGEDIR;
    // Pairs the caller's flags with the request they must give. Save wins over multiple: with both
    // set, multiple is false and PF_OFN_ALLOWMULTISELECT is absent. FILE_DIALOG_CREATE adds
    // nothing to the record, as it concerns what happens after the choice.
    const struct {
        uint32_t flags;
        bool save;
        bool multiple;
        uint32_t ofn;
        const char* title;
    } cases[] = {
        {0, false, false, base, "Open"},
        {FILE_DIALOG_SAVE, true, false, base | PF_OFN_OVERWRITEPROMPT, "Save"},
        {FILE_DIALOG_MULTIPLE, false, true, base | PF_OFN_ALLOWMULTISELECT, "Open"},
        {FILE_DIALOG_SAVE | FILE_DIALOG_MULTIPLE, true, false, base | PF_OFN_OVERWRITEPROMPT, "Save"},
        {FILE_DIALOG_MUST_EXIST | FILE_DIALOG_NOT_RECENT, false, false,
         base | PF_OFN_FILEMUSTEXIST | PF_OFN_DONTADDTORECENT, "Open"},
        {FILE_DIALOG_SAVE | FILE_DIALOG_NOT_RECENT | FILE_DIALOG_CREATE, true, false,
         base | PF_OFN_OVERWRITEPROMPT | PF_OFN_DONTADDTORECENT, "Save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        String path;
        EXPECT_FALSE(file_dialog_w(0, c.flags, path, String(), String(), String()));
        // The reference points into the picker's vector and holds only until the next dialog call
        // records another request, so it is taken anew in each round.
        const PfFilePickRequest& r = picker_.files.back();
        EXPECT_EQ(r.save, c.save);
        EXPECT_EQ(r.multiple, c.multiple);
        EXPECT_EQ(r.flags, c.ofn);
        EXPECT_EQ(u8(r.title), c.title);
        EXPECT_TRUE(r.filters.empty());
        EXPECT_EQ(u8(r.default_extension), "");
    }

    // Filter pairs with or without the list's final zero; the extension
    // loses its point; a title of the caller's; the owner passed on.
    for (const std::u16string& filter : {u"Korvex Skins (*.SKIN)\0*.skin\0All\0*.*\0"s,
                                         u"Korvex Skins (*.SKIN)\0*.skin\0All\0*.*\0\0"s}) {
        // The s suffix on the literals keeps their inner zeros and leaves the closing one out of
        // size(). The first list therefore ends in one zero and the second in two, and both must
        // give the same two pairs.
        String path;
        EXPECT_FALSE(file_dialog_w(42, 8 | 64, path, wide_units(filter), wide(".skin"), wide("Import Skin")));
        const PfFilePickRequest& r = picker_.files.back();
        // Must hold before the two pairs are indexed. An extra empty pair made from the second
        // list's final zero would fail here.
        ASSERT_EQ(r.filters.size(), 2u);
        EXPECT_EQ(u8(r.filters[0].description), "Korvex Skins (*.SKIN)");
        EXPECT_EQ(u8(r.filters[0].patterns), "*.skin");
        EXPECT_EQ(u8(r.filters[1].patterns), "*.*");
        EXPECT_EQ(u8(r.default_extension), "skin");
        EXPECT_EQ(u8(r.title), "Import Skin");
        EXPECT_EQ(r.owner, 42u);
    }
}

TEST_F(FileDialogTest, SeveralFilesAreJoinedAsAsked)
{
    const std::string docs = dir_ + "/Docs";
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    // The picker hands back absolute paths for each file; shortening and joining them is left to
    // the dialog code under test.
    const std::vector<std::u16string> two{u16(docs + "/a.txt"), u16(docs + "/b.txt")};
    // Without FILE_DIALOG_FULL_PATHS the first entry keeps the folder and the later ones are bare
    // names, as in "Docs/a.txt;b.txt". FILE_DIALOG_CRLF changes the separator from ";" to a line
    // break and leaves the paths alone.
    const struct {
        uint32_t flags;
        std::string result;
    } cases[] = {
        {FILE_DIALOG_MULTIPLE, docs + "/a.txt;b.txt"},
        {FILE_DIALOG_MULTIPLE | FILE_DIALOG_FULL_PATHS | FILE_DIALOG_CRLF, docs + "/a.txt\r\n" + docs + "/b.txt"},
        {FILE_DIALOG_MULTIPLE | FILE_DIALOG_FULL_PATHS, docs + "/a.txt;" + docs + "/b.txt"},
        {FILE_DIALOG_MULTIPLE | FILE_DIALOG_CRLF, docs + "/a.txt\r\nb.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Scripted again in each round, since an answer is used up by the call that takes it.
        picker_.file_answers = {two};
        String path = wide(docs);
        ASSERT_TRUE(file_dialog_w(0, c.flags, path, String(), String(), String()));
        EXPECT_EQ(text_w(path), c.result);
    }
    // One file chosen where several may be: its path alone.
    picker_.file_answers = {{u16(docs + "/a.txt")}};
    String path;
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_MULTIPLE | FILE_DIALOG_FULL_PATHS, path, String(), String(), String()));
    // Neither a separator nor a shortened name may appear when the list has a single entry.
    EXPECT_EQ(text_w(path), docs + "/a.txt");

    // The 8-bit form converts each path of the list on its own.
    picker_.file_answers = {{u16(docs + "/a.txt"), u16(docs + "/b.txt")}};
    String narrow = String::from_cstr(docs.c_str());
    ASSERT_TRUE(file_dialog(0, FILE_DIALOG_MULTIPLE | FILE_DIALOG_CRLF, narrow, String(), String(), String()));
    EXPECT_EQ(text8(narrow), docs + "/a.txt\r\nb.txt");
}

TEST_F(FileDialogTest, SaveMayCreateTheFileEmpty)
{
    const std::string fresh = dir_ + "/fresh.dat";
    const std::string kept = dir_ + "/kept.dat";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the dialog looks at the file.
    std::ofstream(kept) << "content";

    picker_.file_answers = {{u16(fresh)}};
    String path;
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_SAVE | FILE_DIALOG_CREATE, path, String(), String(), String()));
    EXPECT_EQ(text_w(path), fresh);
    // An ASSERT, so that the emptiness check below reads a file known to be there.
    ASSERT_TRUE(exists(fresh));
    EXPECT_EQ(read_all(fresh), "");

    // An existing file is only replaced when the user agrees, and keeps
    // what it holds: the dialog creates nothing over it.
    picker_.file_answers = {{u16(kept)}};
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_SAVE | FILE_DIALOG_CREATE, path, String(), String(), String()));
    // The count is one after two saves: the new name raised no question, the existing one did.
    EXPECT_EQ(picker_.replace_asked, 1);
    EXPECT_EQ(read_all(kept), "content");

    // Without flag 4, or from an Open dialog, nothing is created.
    const std::string other = dir_ + "/other.dat";
    // Two answers, one for each of the next two calls. The first call lacks the create flag and
    // the second lacks the save flag, and neither may leave a file.
    picker_.file_answers = {{u16(other)}, {u16(other)}};
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_SAVE, path, String(), String(), String()));
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_CREATE, path, String(), String(), String()));
    EXPECT_FALSE(exists(other));

    // The default extension is added by the dialog.
    picker_.file_answers = {{u16(dir_ + "/noext")}};
    // The extension is given without its point here and with one in the record test; both forms
    // are accepted. The created file must carry the completed name, not the one the picker
    // returned.
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_SAVE | FILE_DIALOG_CREATE, path, String(), wide("csv"), String()));
    EXPECT_EQ(text_w(path), dir_ + "/noext.csv");
    EXPECT_TRUE(exists(dir_ + "/noext.csv"));
}

TEST_F(FileDialogTest, TheBuffersOfBothWidths)
{
    // About 40,000 units of names: more than the 8-bit form's 32,768, less
    // than the UTF-16 form's 65,536.
    std::vector<std::u16string> many;
    // Counting from 1000 keeps the number at four digits, up to 1199, so each name is 4 + 195 =
    // 199 units long and the total can be worked out exactly.
    for (int i = 0; i < 200; ++i)
        many.push_back(u16(dir_ + "/" + std::to_string(1000 + i) + std::string(195, 'n')));
    picker_.file_answers = {many};
    String narrow = String::from_cstr("unchanged");
    EXPECT_FALSE(file_dialog(0, FILE_DIALOG_MULTIPLE, narrow, String(), String(), String()));
    // The failure must be told apart from a cancel, which also returns false. The extended error
    // does that, and the caller's path stays as it was.
    EXPECT_EQ(pf_comm_dlg_extended_error(), PF_FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(text8(narrow), "unchanged");
    picker_.file_answers = {many};
    String path;
    ASSERT_TRUE(file_dialog_w(0, FILE_DIALOG_MULTIPLE, path, String(), String(), String()));
    // The folder and its separator appear once, followed by 200 names of 199 units and the 199
    // semicolons between them: 39,800 + 199 = 39,999 units after the folder.
    EXPECT_EQ(path.length / 2, static_cast<int>(dir_.size() + 1 + 200 * 199 + 199));

    // A name the ANSI code page cannot hold comes back in the marked form.
    const std::u16string greek = u16(dir_) + u"/\u03b1\u03b2.txt";
    picker_.file_answers = {{greek}};
    ASSERT_TRUE(file_dialog(0, 0, narrow, String(), String(), String()));
    String back;
    // Read back through path_to_wide, which understands the marked form, so the test compares the
    // name itself and not its encoded bytes.
    ASSERT_TRUE(path_to_wide(narrow, back, 0));
    EXPECT_EQ(narrow.data[0], PATH_UTF8_MARKER);
    EXPECT_EQ(std::u16string(back.data_w(), back.length / 2), greek);
}

// --- The folder browser ---

class FolderBrowseTest : public FileDialogTest {
protected:
    // The base SetUp comes first because it installs the picker and makes dir_. The inherited
    // TearDown serves both fixtures.
    void SetUp() override
    {
        FileDialogTest::SetUp();
        char buf[4096];
        // Returns the length of the text, which is used below to take exactly that much of the
        // buffer; zero means no folder was found.
        const size_t n = pf_sh_get_special_folder_path(PF_CSIDL_PROGRAMS, true, buf, sizeof buf);
        ASSERT_GT(n, 0u);
        programs_.assign(buf, n);
        // The results are not checked, since the folders may be left from an earlier test and
        // mkdir then fails with EEXIST. Tools must come before Sub, because mkdir does not make
        // parents.
        mkdir((programs_ + "/Tools").c_str(), 0700);
        mkdir((programs_ + "/Tools/Sub").c_str(), 0700);
    }
    std::string programs_;
};

TEST_F(FolderBrowseTest, RootsFlagsAndTheStartFolder)
{
    const uint32_t base = PF_BIF_RETURNONLYFSDIRS | PF_BIF_NEWDIALOGSTYLE;
    // The low 16 bits of the flags choose the root and the bits above them are options.
    // FOLDER_BROWSE_OLD_STYLE takes PF_BIF_SHAREABLE away but leaves the base flags, and the root
    // number 7 gives an empty root.
    const struct {
        uint32_t flags;
        std::string root;
        uint32_t bif;
    } cases[] = {
        {0, "", base | PF_BIF_SHAREABLE},
        {FOLDER_BROWSE_ROOT_COMPUTER, "", base | PF_BIF_SHAREABLE},
        {FOLDER_BROWSE_ROOT_PROGRAMS | FOLDER_BROWSE_OLD_STYLE, programs_, base},
        {FOLDER_BROWSE_ROOT_COMMON_PROGRAMS | FOLDER_BROWSE_EDIT_BOX, "/usr/share/applications",
         base | PF_BIF_SHAREABLE | PF_BIF_EDITBOX},
        {7 | FOLDER_BROWSE_EDIT_BOX | FOLDER_BROWSE_OLD_STYLE, "", base | PF_BIF_EDITBOX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        if ((c.flags & 0xFFFF) == FOLDER_BROWSE_ROOT_COMMON_PROGRAMS && !exists(c.root))
            continue; // the system's menu folder is not on every machine
        FolderBrowseRequest request;
        request.owner = 0;
        request.folder = wide(dir_);
        request.title = wide("Pick one");
        request.flags = c.flags;
        // A cancel in each round, as no folder answer is scripted. The caller's folder must come
        // through untouched.
        EXPECT_FALSE(folder_browse(request));
        EXPECT_EQ(text_w(request.folder), dir_);
        const PfFolderPickRequest& r = picker_.folders.back();
        EXPECT_EQ(u8(r.root), c.root);
        EXPECT_EQ(r.flags, c.bif);
        EXPECT_EQ(u8(r.title), "Pick one");
        EXPECT_EQ(u8(r.selection), dir_) << "selected by the callback";
        EXPECT_FALSE(picker_.browser_ex_style & PF_WS_EX_CONTEXTHELP) << "the help button is gone";
    }
}

TEST_F(FolderBrowseTest, ChoicesAndRelativeFolders)
{
    FolderBrowseRequest request;
    request.title = wide("Folder");
    picker_.folder_answers = {dir_};
    ASSERT_TRUE(folder_browse(request));
    EXPECT_EQ(text_w(request.folder), dir_);
    EXPECT_EQ(u8(picker_.folders.back().selection), "") << "no start folder, nothing selected";

    // Relative to the root: the start folder made absolute, the result made
    // relative again.
    request.folder = wide("Tools");
    // These flags stay in force for the calls below, up to the switch to the computer root near
    // the end.
    request.flags = FOLDER_BROWSE_ROOT_PROGRAMS | FOLDER_BROWSE_RELATIVE;
    picker_.folder_answers = {programs_ + "/Tools/Sub"};
    ASSERT_TRUE(folder_browse(request));
    EXPECT_EQ(u8(picker_.folders.back().selection), programs_ + "/Tools");
    // The root is cut from the front of the result: programs_ + "/Tools/Sub" becomes "Tools/Sub".
    EXPECT_EQ(text_w(request.folder), "Tools/Sub");

    // An absolute start folder stays; a result outside the root stays
    // absolute.
    request.folder = wide(dir_);
    // dir_ does not lie under programs_, so there is no root to cut off although
    // FOLDER_BROWSE_RELATIVE is still set.
    picker_.folder_answers = {dir_};
    ASSERT_TRUE(folder_browse(request));
    EXPECT_EQ(u8(picker_.folders.back().selection), dir_);
    EXPECT_EQ(text_w(request.folder), dir_);

    // A cancel, and My Computer itself (no path), leave the folder.
    request.folder = wide("Tools");
    // The queue is empty again, so this is a cancel. The folder must read "Tools" as the caller
    // wrote it, not the absolute form made for the picker.
    EXPECT_FALSE(folder_browse(request));
    EXPECT_EQ(text_w(request.folder), "Tools");
    request.flags = FOLDER_BROWSE_ROOT_COMPUTER;
    // Here the picker accepts but gives an empty path. folder_browse must treat that as no choice
    // instead of storing an empty folder.
    picker_.folder_answers = {""};
    EXPECT_FALSE(folder_browse(request));
    EXPECT_EQ(text_w(request.folder), "Tools");
}

} // namespace
