/*
 * Runs folder operations on a small real tree: listing, copying, moving, deleting, finding free
 * names, comparing paths and archiving numbered files. SetUp builds the tree anew for each test of
 * the fixture, with links that lead out to a folder and a file beside it. Operations must handle
 * such a link as an entry of its own, and the text in outside/secret shows whether one went
 * through it. The helpers use stdio, lstat and the shell, so the checks do not depend on the
 * operations under test. One test swaps the sleep hook and must put it back; another forks two
 * writers into one archive folder.
 */
#include "files/ops/kx_folder_tree.h"

#include "core/numbers/kx_numeric.h"
#include "files/ops/kx_file_copy.h"
#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"

#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;

using namespace path_test;

namespace {

// Replaces any content the file had. A failed ASSERT here leaves only this helper, so the calling
// test is marked as failed but still runs on.
void write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Gives the text <missing> when the file cannot be opened, so that a file that is not there never
// looks like an empty one.
std::string read_file(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return "<missing>";
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// lstat does not follow a link, so a link counts as existing even if its target is gone.
bool exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool is_link(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Callers put paths in single quotes for the shell, so a path may hold spaces but no single quote.
void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// A set drops order and duplicates, so order has to be checked separately. Each UTF-16 unit is cut
// to one char, which is correct only for ASCII names.
std::set<std::string> names(const Vector<String>& v)
{
    std::set<std::string> out;
    for (int i = 0; i < v.count; ++i) {
        const std::u16string w = tw(*v.at(i));
        out.insert(std::string(w.begin(), w.end()));
    }
    return out;
}

// A tree "t" (a.txt 3 bytes, sub/b.txt 5 bytes, sub/deep/c.txt 1 byte, an
// empty folder) with links out of it to a folder and a file outside.
class FolderTreeTest : public TempHome {
protected:
    std::string w, tree, outside;
    void SetUp() override
    {
        // This has to come first, because the paths below are built from root.
        TempHome::SetUp();
        w = root + "/w";
        tree = w + "/t";
        outside = w + "/outside";
        sh("mkdir -p '" + tree + "/sub/deep' '" + tree + "/empty' '" + outside + "'");
        write_file(tree + "/a.txt", "aaa");
        write_file(tree + "/sub/b.txt", "bbbbb");
        write_file(tree + "/sub/deep/c.txt", "c");
        write_file(outside + "/secret", "keep me");
        // The link targets are absolute, so the links still lead to the same place after a copy or
        // move has put them in another folder.
        ASSERT_EQ(::symlink(outside.c_str(), (tree + "/sub/out_dir").c_str()), 0);
        ASSERT_EQ(::symlink((outside + "/secret").c_str(), (tree + "/out_file").c_str()), 0);
    }
};

TEST_F(FolderTreeTest, ListsTreeWithoutFollowingLinks)
{
    Vector<String> all;
    // The result is a total of bytes, not of entries: 3 + 5 + 1 = 9 for a.txt, b.txt and c.txt,
    // while eight names are listed. Links add nothing; following out_file would add the 7 bytes of
    // secret.
    EXPECT_EQ(folder_list_tree_w(sw(tree).data_w(), all, TREE_LIST_FOLDERS), 9);
    EXPECT_EQ(names(all), (std::set<std::string>{"a.txt", "out_file", "empty/", "sub/", "sub/b.txt", "sub/out_dir",
                                                  "sub/deep/", "sub/deep/c.txt"}));
    // Each folder's entry comes before its contents.
    std::vector<std::string> order;
    for (int i = 0; i < all.count; ++i) {
        const std::u16string u = tw(*all.at(i));
        order.emplace_back(u.begin(), u.end());
    }
    const auto at = [&](const char* s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
    EXPECT_LT(at("sub/"), at("sub/b.txt"));
    EXPECT_LT(at("sub/deep/"), at("sub/deep/c.txt"));

    Vector<String> files;
    // Leaving out the folder entries does not change the total. A link to a folder is listed as a
    // file, without a closing slash, so it stays in this list.
    EXPECT_EQ(folder_list_tree_w(sw(tree).data_w(), files, 0), 9);
    EXPECT_EQ(names(files), (std::set<std::string>{"a.txt", "out_file", "sub/b.txt", "sub/out_dir", "sub/deep/c.txt"}));

    Vector<String> top;
    // Without going down into sub, only the 3 bytes of a.txt are counted.
    EXPECT_EQ(folder_list_tree_w(sw(tree).data_w(), top, TREE_LIST_TOP_ONLY), 3);
    EXPECT_EQ(names(top), (std::set<std::string>{"a.txt", "out_file"}));

    Vector<String> none;
    EXPECT_EQ(folder_list_tree_w(nullptr, none, 0), -1);
}

TEST_F(FolderTreeTest, CopyKeepsLinksAsLinks)
{
    // Neither copy nor nested exists yet, so the parent has to be created as well.
    const std::string copy = w + "/copy/nested";
    EXPECT_EQ(folder_copy(tree.c_str(), copy.c_str()), TREE_DONE);
    EXPECT_EQ(read_file(copy + "/a.txt"), "aaa");
    EXPECT_EQ(read_file(copy + "/sub/deep/c.txt"), "c");
    EXPECT_TRUE(exists(copy + "/empty"));
    EXPECT_TRUE(is_link(copy + "/sub/out_dir"));
    EXPECT_TRUE(is_link(copy + "/out_file"));
    // The secret can be reached through a copied link too, so its presence alone proves nothing.
    // It is wrong only when out_dir has become a real folder with a copy inside.
    EXPECT_FALSE(exists(copy + "/sub/out_dir/secret") && !is_link(copy + "/sub/out_dir"));
    EXPECT_EQ(read_file(tree + "/a.txt"), "aaa");
}

TEST_F(FolderTreeTest, CopyAndMoveErrors)
{
    write_file(w + "/plain", "x");
    struct Row {
        std::string source, target;
        int result;
    };
    const Row rows[] = {
        {"", w + "/x", TREE_EMPTY_PATH},
        {tree, "", TREE_EMPTY_PATH},
        {w + "/missing", w + "/x", TREE_NO_SOURCE},
        {tree, w + "/plain/under", TREE_NO_TARGET},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source + " -> " + r.target);
        // Both operations can use the same row because both must refuse it, which leaves the tree
        // in place for the next row.
        EXPECT_EQ(folder_copy(r.source.c_str(), r.target.c_str()), r.result);
        EXPECT_EQ(folder_move(r.source.c_str(), r.target.c_str()), r.result);
    }
    EXPECT_EQ(read_file(tree + "/a.txt"), "aaa");
}

TEST_F(FolderTreeTest, MoveRenamesWhole)
{
    EXPECT_EQ(folder_move(tree.c_str(), (w + "/moved").c_str()), TREE_DONE);
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(read_file(w + "/moved/sub/deep/c.txt"), "c");
    EXPECT_TRUE(is_link(w + "/moved/sub/out_dir"));
    EXPECT_EQ(read_file(outside + "/secret"), "keep me");
}

TEST_F(FolderTreeTest, MoveIntoExistingFolderEntryByEntry)
{
    const std::string target = w + "/existing";
    sh("mkdir -p '" + target + "/sub'");
    write_file(target + "/keep.txt", "k");
    write_file(target + "/a.txt", "old");  // a move never replaces
    // One entry that cannot move does not stop the others: a.txt is kept on both sides, while sub
    // is merged into the sub already there. The result reports that something stayed behind.
    EXPECT_EQ(folder_move(tree.c_str(), target.c_str()), TREE_SOME_FAILED);
    EXPECT_EQ(read_file(target + "/keep.txt"), "k");
    EXPECT_EQ(read_file(target + "/a.txt"), "old");
    EXPECT_EQ(read_file(target + "/sub/b.txt"), "bbbbb");
    EXPECT_EQ(read_file(target + "/sub/deep/c.txt"), "c");
    EXPECT_TRUE(is_link(target + "/sub/out_dir"));
    // Emptied folders went, the one still holding a.txt stays.
    EXPECT_FALSE(exists(tree + "/sub"));
    EXPECT_EQ(read_file(tree + "/a.txt"), "aaa");
    EXPECT_EQ(read_file(outside + "/secret"), "keep me");
}

TEST_F(FolderTreeTest, DeleteTreeLeavesLinkTargetsAlone)
{
    // A file without write permission must not stop the deletion, since removing a name depends on
    // the permissions of its folder.
    ASSERT_EQ(::chmod((tree + "/sub/b.txt").c_str(), 0444), 0);
    EXPECT_TRUE(folder_delete_tree(tree.c_str(), 0));
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(read_file(outside + "/secret"), "keep me");
    // A missing folder is already deleted.
    EXPECT_TRUE(folder_delete_tree(tree.c_str(), 0));
}

TEST_F(FolderTreeTest, DeleteTreeReachesNamesLongerThanAPathMayBe)
{
    // Folders nested until their full names pass PATH_MAX: a deletion that
    // named each entry by its path could not reach the deepest ones; one
    // that works through the open folders can.
    const std::string deep = w + "/deep";
    sh("mkdir -p '" + deep + "'");
    int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string part(200, 'd');
    // Each round adds a slash and 200 letters. From a start of 60 bytes and a PATH_MAX of 4096, 23
    // folders are made and the full name ends at 4,683 bytes.
    for (size_t length = deep.size(); length <= PATH_MAX + 400; length += 1 + part.size()) {
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0700), 0);
        const int sub = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(sub, 0);
        ::close(fd);
        // Moving down to the new folder and closing its parent keeps one descriptor open at a
        // time, and each name stays short because it is relative to that descriptor.
        fd = sub;
    }
    const int file = ::openat(fd, "last.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    ::close(fd);
    EXPECT_TRUE(folder_delete_tree(deep.c_str(), 0));
    EXPECT_FALSE(exists(deep));
}

std::atomic<int> g_pauses{0};

// Takes the place of the real sleep: it counts the request and returns at once, so a pause shows
// up as a number instead of lost time.
void count_pause(uint32_t) { ++g_pauses; }

TEST_F(FolderTreeTest, AFolderThatStaysNotEmptyIsNotWaitedFor)
{
    // A removed entry is gone at once here, so a folder that is still not
    // empty will stay so: neither a deletion nor a move pauses for it.
    const pf_sleep_fn saved = pf_sleep_hook_set(count_pause);
    g_pauses = 0;
    // Only empty files may go: a.txt and the other files stay, and so do
    // their folders.
    EXPECT_FALSE(folder_delete_tree(tree.c_str(), REMOVE_ONLY_EMPTY));
    EXPECT_EQ(read_file(tree + "/a.txt"), "aaa");
    EXPECT_EQ(read_file(tree + "/sub/deep/c.txt"), "c");
    // The empty folder does go, so the deletion worked through the tree and did not give up at the
    // first file it had to keep.
    EXPECT_FALSE(exists(tree + "/empty"));
    EXPECT_EQ(g_pauses.load(), 0);

    // A move whose a.txt cannot go leaves the source folder behind.
    const std::string target = w + "/existing";
    sh("mkdir -p '" + target + "'");
    write_file(target + "/a.txt", "old");
    EXPECT_EQ(folder_move(tree.c_str(), target.c_str()), TREE_SOME_FAILED);
    EXPECT_EQ(read_file(tree + "/a.txt"), "aaa");
    EXPECT_EQ(g_pauses.load(), 0);
    // The lines before this use EXPECT, or ASSERT only inside helpers, so the test gets here even
    // after a failure. An ASSERT in the test body would skip this and leave the counting hook in
    // place.
    pf_sleep_hook_set(saved);
}

TEST_F(FolderTreeTest, DeleteTreeRefusesLinkAndProtectedFolders)
{
    const std::string link = w + "/link_to_outside";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_FALSE(folder_delete_tree(link.c_str(), 0));
    EXPECT_EQ(read_file(outside + "/secret"), "keep me");

    const std::string home = root + "/home";
    write_file(home + "/mail.txt", "m");
    ASSERT_EQ(::symlink(home.c_str(), (w + "/home_link").c_str()), 0);
    // The home folder is listed under several spellings: with a closing slash, through .. and
    // through a link. The protection must judge the folder a path leads to, not its text.
    const std::string refused[] = {"/", "/usr", "/etc", "/tmp", "/var/lib", "/a", home, home + "/", root,
                                   w + "/../home", w + "/home_link/"};
    for (const std::string& p : refused) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(folder_is_protected_w(sw(p).data_w()));
        EXPECT_FALSE(folder_delete_tree(p.c_str(), 0));
    }
    EXPECT_EQ(read_file(home + "/mail.txt"), "m");
    // Protection covers the home folder itself but not a folder below it, or nothing of the user's
    // could be deleted.
    EXPECT_FALSE(folder_is_protected_w(sw(home + "/sub").data_w()));
    EXPECT_FALSE(folder_is_protected_w(sw(tree).data_w()));
}

TEST_F(FolderTreeTest, RemoveFolderAndParents)
{
    sh("mkdir -p '" + w + "/p/q/r'");
    // A folder that holds only thumbs.db and desktop.ini counts as empty, and both files go with
    // it.
    write_file(w + "/p/q/r/thumbs.db", "x");
    write_file(w + "/p/q/r/desktop.ini", "x");
    EXPECT_TRUE(folder_remove((w + "/p/q/r/").c_str()));
    EXPECT_FALSE(exists(w + "/p/q/r"));
    // Clearing the error first makes sure that the code read below was set by this call. Unlike
    // folder_delete_tree, folder_remove treats a missing folder as a failure.
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_FALSE(folder_remove((w + "/p/q/r").c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(folder_remove("/a"));
    EXPECT_EQ(pf_last_error(), PF_ERROR_BAD_PATHNAME);

    sh("mkdir -p '" + w + "/p/q/r'");
    write_file(w + "/keep", "k");
    // r, q and p go; w holds other entries and stays.
    EXPECT_EQ(folder_remove_with_parents((w + "/p/q/r").c_str()), 3);
    EXPECT_TRUE(exists(w + "/keep"));
}

TEST_F(FolderTreeTest, UniqueFolders)
{
    // The plain name is tried first and numbers start at 2, so with Backup and Backup2 taken the
    // next free name is Backup3.
    sh("mkdir -p '" + w + "/u/Backup' '" + w + "/u/Backup2'");
    EXPECT_EQ(tw(make_unique_folder_w(u"Backup", sw(w + "/u").data_w())), u16(w + "/u/Backup3"));
    EXPECT_TRUE(exists(w + "/u/Backup3"));
    // A file of the name is taken too.
    write_file(w + "/u/Backup4", "");
    EXPECT_EQ(tw(make_unique_folder_w(u"Backup", sw(w + "/u").data_w())), u16(w + "/u/Backup5"));

    // Choosing a random name must not advance the shared generator, or code that relies on its
    // sequence would get other numbers.
    const uint64_t state = random_state_get();
    const std::string tmp = t8(make_unique_folder((w + "/v").c_str()));
    EXPECT_EQ(random_state_get(), state);
    // The 11 characters after w are /v/, then TMP and five digits. The folder v did not exist
    // before and is created on the way.
    ASSERT_EQ(tmp.size(), w.size() + 11);
    EXPECT_EQ(tmp.substr(0, w.size() + 5), w + "/v/TM");
    const std::string name = tmp.substr(w.size() + 3);
    EXPECT_EQ(name.substr(0, 3), "TMP");
    EXPECT_TRUE(std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) << name;
    struct stat st;
    EXPECT_TRUE(::stat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode));

    const std::string t = t8(make_temp_folder());
    EXPECT_EQ(t.rfind(root + "/tmp/", 0), 0u) << t;
    EXPECT_TRUE(exists(t));
}

TEST(FolderPaths, EqualAndContains)
{
    struct Row {
        const char* folder;
        const char* path;
        bool equal, contains;
    };
    // A folder does not contain itself, so no row has both results true. /m/AB/x shows that a
    // shared beginning is not enough: the match must end at a separator. Outer spaces, a closing
    // slash, backslashes and .. are evened out before comparing.
    static const Row rows[] = {
        {"/m/A", "/m/AB/x", false, false},
        {"/m/A", "/m/A/b", false, true},
        {"/m/A", "/m/A/", true, false},
        {"/m/A", "  /m/A  ", true, false},
        {"/m/A", "/m/a/b", false, false},  // names differ by case here
        {"/m/A", "/m/B/../A/c", false, true},
        {"/m\\A", "/m/A/c", false, true},
        {"/m/A/", "/m/A", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.folder) + " | " + r.path);
        EXPECT_EQ(paths_equal(r.folder, r.path), r.equal);
        EXPECT_EQ(folder_contains(r.folder, r.path), r.contains);
    }
}

TEST_F(FolderTreeTest, ExistingAncestor)
{
    // The path is changed in place: file.txt, such and no are cut off until sub is found. True
    // means that it was shortened; a path that exists already, or a relative one, gives false and
    // stays as it was.
    String p = sw(tree + "/sub/no/such/file.txt");
    EXPECT_TRUE(path_existing_ancestor_w(p));
    EXPECT_EQ(tw(p), u16(tree + "/sub"));
    p = sw(tree);
    EXPECT_FALSE(path_existing_ancestor_w(p));
    EXPECT_EQ(tw(p), u16(tree));
    p = sw("relative/path");
    EXPECT_FALSE(path_existing_ancestor_w(p));
    EXPECT_EQ(tw(p), u"relative/path");
}

TEST_F(FolderTreeTest, ArchiveNumbersAndNeverOverwrites)
{
    const std::string a = w + "/archive";
    String path;
    EXPECT_EQ(file_archive(a.c_str(), s8("one"), "log", "txt", &path), 0);
    EXPECT_EQ(t8(path), a + "/log000001.txt");
    EXPECT_EQ(read_file(a + "/log000001.txt"), "one");

    // The next number follows the highest one found, so 7 leads to 8 and the gap from 2 to 6 stays
    // open. log12.txt does not have six digits; had it counted, the next file would be number 13.
    write_file(a + "/log000007.txt", "seven");
    write_file(a + "/log12.txt", "not counted");
    EXPECT_EQ(file_archive(a.c_str(), s8("eight"), "log", "txt", &path), 0);
    EXPECT_EQ(t8(path), a + "/log000008.txt");
    EXPECT_EQ(read_file(a + "/log000007.txt"), "seven");

    // 999999 is the last number that fits six digits, so the archive is full and the call fails
    // instead of starting over.
    write_file(a + "/log999999.txt", "last");
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_EQ(file_archive(a.c_str(), s8("x"), "log", "txt", nullptr), 11);
    EXPECT_EQ(pf_last_error(), PF_RPC_X_ENUM_VALUE_OUT_OF_RANGE);

    // A plain file stands where a parent folder would have to be, so the archive folder cannot be
    // created, and this has a result code of its own.
    write_file(w + "/file", "");
    EXPECT_EQ(file_archive((w + "/file/sub").c_str(), s8("x"), "log", "txt", nullptr), 18);
}

TEST_F(FolderTreeTest, ArchiveFromTwoProcesses)
{
    const std::string a = w + "/shared";
    constexpr int k_each = 40;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        // The child reports through its exit status, which can hold the at most 40 failures. It
        // leaves with _exit, so it neither goes on with the tests nor cleans up the folder that
        // the parent still needs.
        if (kids[k] == 0) {
            int bad = 0;
            for (int i = 0; i < k_each; ++i) {
                String text;
                // Process and round make each text unique, so two writers that took the same
                // number would show up as a lost text.
                text.append_format("%d-%d", k, i);
                if (file_archive(a.c_str(), text, "m", "eml", nullptr) != 0)
                    ++bad;
            }
            ::_exit(bad);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> contents;
    for (int n = 1; n <= 2 * k_each; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/m%06d.eml", n);
        contents.insert(read_file(a + name));
    }
    // With one file missing, 79 texts and the one <missing> marker would still make 80 entries,
    // which is why the marker is also ruled out on the next line.
    EXPECT_EQ(contents.size(), static_cast<size_t>(2 * k_each));
    EXPECT_EQ(contents.count("<missing>"), 0u);
    // Together with the 80 files found, this shows that no number was skipped when both processes
    // wanted the same one.
    EXPECT_FALSE(exists(a + "/m000081.eml"));
}

} // namespace
