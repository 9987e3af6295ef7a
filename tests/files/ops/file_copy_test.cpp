#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_pending.h"
#include "platform/fs/pf_trash.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/write_fault_support.h"
#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

using namespace path_test;
using namespace file_test;

namespace {

class FileCopy : public TempWork {
protected:
    String w(const std::string& name) const { return sw(at(name)); }
};

// --- Copying ---

TEST_F(FileCopy, CopyFlags)
{
    put(at("src.txt"), "source");
    ASSERT_EQ(chmod(at("src.txt").c_str(), 0640), 0);
    ASSERT_TRUE(copy_file_w(w("src.txt").data_w(), 0, w("copy.txt")));
    EXPECT_EQ(get(at("copy.txt")), "source");
    EXPECT_EQ(mode_of(at("copy.txt")), 0640u);

    // 1: the target must not exist.
    put(at("taken.txt"), "taken");
    EXPECT_FALSE(copy_file_w(w("src.txt").data_w(), COPY_FAIL_IF_EXISTS, w("taken.txt")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_EXISTS);
    EXPECT_EQ(get(at("taken.txt")), "taken");
    // Without it the target is replaced.
    EXPECT_TRUE(copy_file(at("src.txt").c_str(), at("taken.txt").c_str(), 0));
    EXPECT_EQ(get(at("taken.txt")), "source");

    // 0x100: onto an empty or missing target only.
    put(at("empty.txt"), "");
    EXPECT_TRUE(copy_file_w(w("src.txt").data_w(), COPY_ONLY_ONTO_EMPTY, w("empty.txt")));
    EXPECT_EQ(get(at("empty.txt")), "source");
    put(at("full.txt"), "full");
    EXPECT_FALSE(copy_file_w(w("src.txt").data_w(), COPY_ONLY_ONTO_EMPTY, w("full.txt")));
    EXPECT_EQ(get(at("full.txt")), "full");

    // 2 creates the parents; 0x20 copies into a folder; 0x40 makes a
    // unique name (starting at 2).
    EXPECT_TRUE(copy_file_w(w("src.txt").data_w(), COPY_CREATE_FOLDERS, w("a/b/c.txt")));
    EXPECT_EQ(get(at("a/b/c.txt")), "source");
    EXPECT_TRUE(copy_file_w(w("src.txt").data_w(), COPY_INTO_FOLDER, w("a")));
    EXPECT_EQ(get(at("a/src.txt")), "source");
    EXPECT_TRUE(copy_file_w(w("src.txt").data_w(), COPY_INTO_FOLDER | COPY_UNIQUE_TARGET, w("a")));
    EXPECT_EQ(get(at("a/src2.txt")), "source");

    // Missing arguments and sources.
    EXPECT_FALSE(copy_file_w(u"", 0, w("x")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(copy_file_w(w("src.txt").data_w(), 0, sw("   ")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(copy_file_w(w("missing").data_w(), 0, w("x")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    // Nothing half-written stays beside the targets.
    EXPECT_EQ(listing(dir), "a\ncopy.txt\nempty.txt\nfull.txt\nsrc.txt\ntaken.txt\n");
}

TEST_F(FileCopy, CopyRetriesALockedSource)
{
    put(at("locked"), "x");
    File holder;
    // Held without sharing: nobody else may read it meanwhile.
    ASSERT_EQ(holder.open(at("locked").c_str(), FILE_OPEN_EXISTING), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(copy_file_w(w("locked").data_w(), COPY_RETRY, w("copy")));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(pf_last_error(), PF_ERROR_SHARING_VIOLATION);
    // Ten attempts, 100 ms apart.
    EXPECT_GE(elapsed, std::chrono::milliseconds(850));
    EXPECT_FALSE(there(at("copy")));
    EXPECT_TRUE(holder.close());
    EXPECT_TRUE(copy_file_w(w("locked").data_w(), COPY_RETRY, w("copy")));
}

TEST_F(FileCopy, CopyToTemp)
{
    put(at("src.eml"), "message");
    String folder;
    ASSERT_TRUE(copy_file_to_temp_w(w("src.eml").data_w(), folder));
    String narrow;
    path_to_narrow(folder, narrow, 0);
    EXPECT_EQ(t8(narrow).rfind(dir + "/KXT", 0), 0u) << t8(narrow);
    EXPECT_EQ(get(t8(narrow)), "message");

    String elsewhere = sw(root + "/tmp");
    ASSERT_TRUE(copy_file_to_temp_w(w("src.eml").data_w(), elsewhere));
    path_to_narrow(elsewhere, narrow, 0);
    EXPECT_EQ(t8(narrow).rfind(root + "/tmp/KXT", 0), 0u);

    String none;
    EXPECT_FALSE(copy_file_to_temp_w(w("missing").data_w(), none));
    EXPECT_EQ(none.length, 0);
}

// --- Moving ---

TEST_F(FileCopy, MoveBasics)
{
    put(at("a"), "A");
    // The target is the source: nothing happens.
    EXPECT_TRUE(move_file_w(w("a").data_w(), 0, w("a")));
    EXPECT_EQ(get(at("a")), "A");

    // An existing target, even a read-only one, is replaced.
    put(at("b"), "B");
    ASSERT_EQ(chmod(at("b").c_str(), 0444), 0);
    const ino_t inode = [&] {
        struct stat st;
        stat(at("a").c_str(), &st);
        return st.st_ino;
    }();
    EXPECT_TRUE(move_file_w(w("a").data_w(), 0, w("b")));
    EXPECT_FALSE(there(at("a")));
    EXPECT_EQ(get(at("b")), "A");
    struct stat st;
    ASSERT_EQ(stat(at("b").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode); // one rename, no copy

    static const struct {
        int flags;
        bool target_exists;
        uint32_t error;
    } k_refusals[] = {
        {MOVE_TARGET_MUST_EXIST, false, PF_ERROR_FILE_NOT_FOUND},
        {MOVE_TARGET_MUST_NOT_EXIST, true, PF_ERROR_FILE_EXISTS},
        {MOVE_REFUSE_READ_ONLY, true, PF_ERROR_ACCESS_DENIED},
    };
    for (const auto& row : k_refusals) {
        SCOPED_TRACE(row.flags);
        put(at("s"), "S");
        std::remove(at("t").c_str());
        if (row.target_exists) {
            put(at("t"), "T");
            chmod(at("t").c_str(), 0444);
        }
        EXPECT_FALSE(move_file_w(w("s").data_w(), row.flags, w("t")));
        EXPECT_EQ(pf_last_error(), row.error);
        EXPECT_EQ(get(at("s")), "S");
    }

    EXPECT_FALSE(move_file_w(w("missing").data_w(), 0, w("t")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(move_file_w(w("s").data_w(), 0, sw(" ")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST_F(FileCopy, MoveTargetForms)
{
    make_folder(at("box"));
    put(at("m1"), "1");
    EXPECT_TRUE(move_file_w(w("m1").data_w(), MOVE_INTO_FOLDER, w("box")));
    EXPECT_EQ(get(at("box/m1")), "1");
    EXPECT_TRUE(move_file_w(w("box/m1").data_w(), MOVE_RELATIVE_TO_SOURCE, sw("renamed")));
    EXPECT_EQ(get(at("box/renamed")), "1");
    EXPECT_TRUE(move_file_w(w("box/renamed").data_w(), MOVE_CREATE_FOLDERS, w("deep/er/m")));
    EXPECT_EQ(get(at("deep/er/m")), "1");
    // The 8-bit twin with a marked UTF-8 target.
    EXPECT_TRUE(move_file(at("deep/er/m").c_str(), 0, s8("|" + at("\xe2\x82\xac\xe2\x98\x83"))));
    EXPECT_EQ(get(at("\xe2\x82\xac\xe2\x98\x83")), "1");
}

// Between two file systems a file is copied and the source removed; a
// folder cannot be carried over.
TEST_F(FileCopy, MoveAcrossFileSystems)
{
    // The world may live on the disk or in memory: the other place is
    // whichever of these is on another file system.
    struct stat here;
    std::string far;
    for (const char* place : {"/dev/shm", "/tmp", "/var/tmp"}) {
        struct stat there_st;
        std::string other = std::string(place) + "/ostrel-move-XXXXXX";
        if (stat(dir.c_str(), &here) == 0 && stat(place, &there_st) == 0 && here.st_dev != there_st.st_dev &&
            mkdtemp(other.data())) {
            far = other;
            break;
        }
    }
    if (far.empty())
        GTEST_SKIP() << "no second file system";
    put(far + "/f", "far");
    chmod((far + "/f").c_str(), 0640);
    put(at("f"), "near");
    EXPECT_TRUE(move_file_w(sw(far + "/f").data_w(), MOVE_TARGET_MUST_NOT_EXIST, w("g")));
    EXPECT_EQ(get(at("g")), "far");
    EXPECT_EQ(mode_of(at("g")), 0640u);
    EXPECT_FALSE(there(far + "/f"));
    put(far + "/f", "far again");
    EXPECT_TRUE(move_file(((far + "/f")).c_str(), 0, s8(at("f"))));
    EXPECT_EQ(get(at("f")), "far again");
    make_folder(far + "/sub");
    EXPECT_FALSE(move_file_w(sw(far + "/sub").data_w(), 0, w("sub")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(listing(dir), "f\ng\n");
    std::system(("rm -rf '" + far + "'").c_str());
}

// Linux tells Report.txt and report.txt apart: a move between them is a
// plain rename that never deletes the other file.
TEST_F(FileCopy, MoveThatChangesOnlyLetterCase)
{
    put(at("Report.txt"), "upper");
    EXPECT_TRUE(move_file_w(w("Report.txt").data_w(), 0, w("REPORT.TXT")));
    EXPECT_EQ(listing(dir), "REPORT.TXT\n");

    put(at("report.txt"), "lower");
    EXPECT_FALSE(move_file_w(w("REPORT.TXT").data_w(), 0, w("report.txt")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(get(at("REPORT.TXT")), "upper");
    EXPECT_EQ(get(at("report.txt")), "lower");

    // Another link to the same file is not the file's own name either.
    ASSERT_EQ(link(at("report.txt").c_str(), at("hard").c_str()), 0);
    EXPECT_FALSE(move_file_w(w("report.txt").data_w(), 0, w("hard")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(there(at("report.txt")));
    // The same name written with the other separator: nothing to do.
    EXPECT_TRUE(move_file_w(w("hard").data_w(), 0, sw(dir + "\\hard")));
    EXPECT_EQ(get(at("hard")), "lower");
}

TEST_F(FileCopy, LinksAreMovedAndDeletedAsLinks)
{
    make_folder(at("outside"));
    put(at("outside/keep"), "keep");
    ASSERT_EQ(symlink((dir + "/outside/keep").c_str(), at("link").c_str()), 0);
    ASSERT_TRUE(move_file_w(w("link").data_w(), 0, w("moved")));
    struct stat st;
    ASSERT_EQ(lstat(at("moved").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(chmod(at("outside/keep").c_str(), 0444), 0);
    EXPECT_TRUE(file_remove_w(w("moved").data_w(), 0));
    EXPECT_FALSE(there(at("moved")));
    EXPECT_EQ(get(at("outside/keep")), "keep");
    EXPECT_EQ(mode_of(at("outside/keep")), 0444u); // the target's attributes stay
}

TEST_F(FileCopy, MoveToFreeName)
{
    put(at("report.txt"), "taken");
    put(at("report1.txt"), "taken");
    put(at("new"), "n");
    String file = s8(at("new"));
    ASSERT_TRUE(move_file_to_free_name(file, at("report.txt").c_str()));
    EXPECT_EQ(t8(file), at("report2.txt"));
    EXPECT_EQ(get(at("report2.txt")), "n");

    // A '-' before the digits is a minus sign: report-1 is followed by report0.
    put(at("report-1.txt"), "taken");
    put(at("new"), "m");
    file = s8(at("new"));
    ASSERT_TRUE(move_file_to_free_name(file, at("report-1.txt").c_str()));
    EXPECT_EQ(t8(file), at("report0.txt"));
}

// --- Deleting ---

TEST_F(FileCopy, RemoveFlags)
{
    EXPECT_TRUE(file_remove_w(w("missing").data_w(), REMOVE_MISSING_IS_DONE));
    EXPECT_FALSE(file_remove_w(w("missing").data_w(), 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(file_remove_w(u"", 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);

    put(at("full"), "x");
    put(at("empty"), "");
    EXPECT_FALSE(file_remove_w(w("full").data_w(), REMOVE_ONLY_EMPTY));
    EXPECT_TRUE(there(at("full")));
    EXPECT_TRUE(file_remove_w(w("empty").data_w(), REMOVE_ONLY_EMPTY));
    EXPECT_FALSE(there(at("empty")));

    ASSERT_EQ(chmod(at("full").c_str(), 0444), 0);
    EXPECT_TRUE(file_remove(at("full").c_str(), 0));
    EXPECT_FALSE(there(at("full")));

    // A folder is not a file.
    make_folder(at("folder"));
    EXPECT_FALSE(file_remove_w(w("folder").data_w(), 0));
    EXPECT_TRUE(there(at("folder")));
}

// Operations for the next start are recorded in the data folder and done by
// the replay that the start-up calls.
TEST_F(FileCopy, OperationsAtTheNextStart)
{
    put(at("old"), "o");
    put(at("gone"), "g");
    put(at("target"), "t");
    EXPECT_TRUE(move_file_w(w("old").data_w(), MOVE_AT_RESTART, w("target")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_BUSY);
    EXPECT_TRUE(file_remove_w(w("gone").data_w(), REMOVE_AT_RESTART));
    // Nothing happened yet.
    EXPECT_EQ(get(at("target")), "t");
    EXPECT_TRUE(there(at("gone")));
    char list[PATH_MAX];
    ASSERT_TRUE(pf_pending_file(list, sizeof list));
    EXPECT_EQ(std::string(list), root + "/data/korvex/pending-operations");
    EXPECT_EQ(get(list), "move " + at("old") + " " + at("target") + "\ndelete " + at("gone") + "\n");

    EXPECT_EQ(file_operations_replay_pending(), 2);
    EXPECT_FALSE(there(at("old")));
    EXPECT_EQ(get(at("target")), "o");
    EXPECT_FALSE(there(at("gone")));
    EXPECT_FALSE(there(list));
    EXPECT_EQ(file_operations_replay_pending(), 0);

    // Names with blanks and line breaks travel escaped.
    put(at("a b\nc"), "x");
    EXPECT_TRUE(file_remove_w(w("a b\nc").data_w(), REMOVE_AT_RESTART));
    EXPECT_EQ(get(list), "delete " + dir + "/a%20b%0Ac\n");
    EXPECT_EQ(file_operations_replay_pending(), 1);
    EXPECT_FALSE(there(at("a b\nc")));
}

// Windows' restart-file entries go to the same escaped list as every other
// operation for the next start; no second list is kept.
TEST_F(FileCopy, RestartFileEntries)
{
    char list[PATH_MAX];
    ASSERT_TRUE(pf_pending_file(list, sizeof list));
    ASSERT_TRUE(rename_at_restart_ini(at("t 1").c_str(), at("s=1").c_str()));
    ASSERT_TRUE(rename_at_restart_ini("nul", at("s2").c_str()));
    EXPECT_EQ(get(list), "move " + dir + "/s=1 " + dir + "/t%201\ndelete " + at("s2") + "\n");
    EXPECT_FALSE(rename_at_restart_ini(" ", at("s").c_str()));
    EXPECT_FALSE(rename_at_restart_ini(at("t").c_str(), ""));
    EXPECT_FALSE(there(root + "/data/korvex/wininit.ini"));

    put(at("s=1"), "one");
    put(at("s2"), "two");
    EXPECT_EQ(file_operations_replay_pending(), 2);
    EXPECT_EQ(get(at("t 1")), "one");
    EXPECT_FALSE(there(at("s=1")));
    EXPECT_FALSE(there(at("s2")));
    EXPECT_FALSE(there(list));
}

// The recycle bin is the freedesktop.org Trash.
TEST_F(FileCopy, RecycleBin)
{
    put(at("doc one.txt"), "1");
    put(at("doc one.txt.x"), "");
    ASSERT_TRUE(file_remove_w(w("doc one.txt").data_w(), REMOVE_TO_RECYCLE_BIN));
    EXPECT_FALSE(there(at("doc one.txt")));
    const std::string trash = root + "/data/Trash";
    EXPECT_EQ(get(trash + "/files/doc one.txt"), "1");
    const std::string info = get(trash + "/info/doc one.txt.trashinfo");
    const std::string head = "[Trash Info]\nPath=" + dir + "/doc%20one.txt\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    const std::string date = info.substr(head.size());
    // YYYY-MM-DDThh:mm:ss and a line break.
    ASSERT_EQ(date.size(), 20u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], 'T');
    EXPECT_EQ(date[19], '\n');

    // A second item of the same name gets a name of its own.
    put(at("doc one.txt"), "2");
    ASSERT_TRUE(file_remove(at("doc one.txt").c_str(), REMOVE_TO_RECYCLE_BIN));
    EXPECT_EQ(get(trash + "/files/doc one.1.txt"), "2");
    EXPECT_TRUE(there(trash + "/info/doc one.1.txt.trashinfo"));
    EXPECT_EQ(mode_of(trash), 0700u);

    // Read back by the Trash's own tool where one is installed.
    if (std::system("command -v trash-list >/dev/null 2>&1") == 0) {
        FILE* p = popen("trash-list 2>/dev/null", "r");
        std::string out;
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        if (p)
            pclose(p);
        EXPECT_NE(out.find(dir + "/doc one.txt"), std::string::npos) << out;
    }

    // The home folder and the system folders never go there.
    EXPECT_FALSE(file_remove_w(sw(root + "/home").data_w(), REMOVE_TO_RECYCLE_BIN));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(there(root + "/home"));
    EXPECT_FALSE(pf_trash_put("/usr"));
    EXPECT_FALSE(pf_trash_put("/"));
    EXPECT_FALSE(file_remove_w(w("missing").data_w(), REMOVE_TO_RECYCLE_BIN));
}

// --- Safe replacement ---

TEST_F(FileCopy, ReplaceKeepsNoBackupBehind)
{
    put(at("settings.dat"), "old");
    put(at("new.dat"), "new");
    String failure;
    ASSERT_TRUE(file_replace(at("settings.dat").c_str(), at("new.dat").c_str(), &failure));
    EXPECT_EQ(get(at("settings.dat")), "new");
    EXPECT_EQ(failure.length, 0);
    EXPECT_EQ(listing(dir), "settings.dat\n");

    // Without an old file the new one is simply moved into place.
    put(at("n2"), "fresh");
    ASSERT_TRUE(file_replace_w(w("absent").data_w(), w("n2").data_w(), nullptr));
    EXPECT_EQ(get(at("absent")), "fresh");
    EXPECT_EQ(listing(dir), "absent\nsettings.dat\n");
}

TEST_F(FileCopy, ReplaceFailureKeepsTheOldContent)
{
    put(at("settings.dat"), "old");
    String failure;
    EXPECT_FALSE(file_replace(at("settings.dat").c_str(), at("missing.dat").c_str(), &failure));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(get(at("settings.dat")), "old");
    EXPECT_EQ(t8(failure), "Failed to replace file \"" + at("settings.dat") + "\", code 2: The file cannot be found.\r\n");
    EXPECT_EQ(listing(dir), "settings.dat\n");

    // An old "file" that cannot be backed up (a folder): nothing moves.
    make_folder(at("box"));
    put(at("new"), "n");
    String wide_failure;
    EXPECT_FALSE(file_replace_w(w("box").data_w(), w("new").data_w(), &wide_failure));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(tw(wide_failure).rfind(u"Failed to backup the original file \"" + u16(at("box")) + u"\" to \"", 0), 0u);
    EXPECT_TRUE(there(at("new")));
    EXPECT_EQ(listing(dir), "box\nnew\nsettings.dat\n");

    // A new "file" that cannot be moved into place (a folder): the backup
    // is moved back over the old file.
    make_folder(at("newbox"));
    put(at("newbox/inner"), "i");
    failure.clear();
    EXPECT_FALSE(file_replace(at("settings.dat").c_str(), at("newbox").c_str(), &failure));
    EXPECT_EQ(get(at("settings.dat")), "old");
    EXPECT_EQ(t8(failure).rfind("Failed to replace file \"" + at("settings.dat") + "\", code ", 0), 0u) << t8(failure);
    EXPECT_EQ(listing(dir), "box\nnew\nnewbox\nsettings.dat\n");

    String texts;
    EXPECT_FALSE(file_replace("", "x", &texts));
    EXPECT_FALSE(file_replace("x", "", &texts));
    EXPECT_EQ(t8(texts), "No old file was specified.No new file was specified.");
}

TEST_F(FileCopy, WriteStringSafe)
{
    put(at("conf.ini"), "before");
    String failure;
    ASSERT_TRUE(file_write_string_safe(at("conf.ini").c_str(), s8("after"), &failure));
    EXPECT_EQ(get(at("conf.ini")), "after");
    EXPECT_EQ(listing(dir), "conf.ini\n");
    ASSERT_TRUE(file_write_string_safe(at("new.ini").c_str(), s8("made"), nullptr));
    EXPECT_EQ(get(at("new.ini")), "made");
    // A folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(file_write_string_safe(at("no/such.ini").c_str(), s8("x"), nullptr));
    EXPECT_EQ(listing(dir), "conf.ini\nnew.ini\n");
    EXPECT_EQ(listing(root + "/tmp/korvex-" + std::to_string(geteuid()) + "/temp"), "");

    // A file that may not be written is left as it was: never written in
    // place instead, and the failure says why.
    put(at("locked.ini"), "keep");
    ASSERT_EQ(chmod(at("locked.ini").c_str(), 0444), 0);
    failure.clear();
    EXPECT_FALSE(file_write_string_safe(at("locked.ini").c_str(), s8("x"), &failure));
    EXPECT_EQ(get(at("locked.ini")), "keep");
    EXPECT_EQ(t8(failure), "Failed to replace file \"" + at("locked.ini") + "\", code 5: the read-only attribute is set.\r\n");
}

// Whichever write-side operation fails, the file holds the old content or
// the new, and nothing stays beside it.
TEST_F(FileCopy, SafeWriteUnderFailingWrites)
{
    write_fault::Disarm disarm;
    const std::string path = at("conf.ini");
    write_fault::each_failure([&] { put(path, "[old]\r\nkey=1\r\n"); },
                              [&] { (void)file_write_string_safe(path.c_str(), s8("[new]\r\nkey=22\r\n"), nullptr); },
                              [&](const std::string&) {
                                  const std::string now = get(path);
                                  EXPECT_TRUE(now == "[old]\r\nkey=1\r\n" || now == "[new]\r\nkey=22\r\n") << now;
                                  EXPECT_EQ(listing(dir), "conf.ini\n");
                              });
}

TEST_F(FileCopy, Wipe)
{
    put(at("secret"), std::string(10000, 's'));
    EXPECT_EQ(file_wipe_w(w("secret").data_w()), 0);
    EXPECT_FALSE(there(at("secret")));
    put(at("empty"), "");
    EXPECT_EQ(file_wipe(at("empty").c_str()), 0);
    EXPECT_FALSE(there(at("empty")));
    EXPECT_EQ(file_wipe(at("missing").c_str()), FILE_ERROR_NOT_FOUND);
}

// --- Lists of names ---

TEST_F(FileCopy, ListsOfNames)
{
    put(at("a.txt"), "a");
    put(at("b.txt"), "b");
    make_folder(at("out"));
    Vector<String> names;
    names.add(s8("  \"" + at("a.txt") + "\" "));
    names.add(s8(at("missing.txt")));
    names.add(s8(at("b.txt")));
    String failure;
    EXPECT_FALSE(copy_files_to_folder(names, at("out").c_str(), 0, &failure));
    EXPECT_EQ(get(at("out/a.txt")), "a");
    EXPECT_EQ(get(at("out/b.txt")), "b");
    EXPECT_EQ(t8(failure), "Failed to copy \"" + at("missing.txt") + "\": \r\nThe file cannot be found.\r\n");

    // Flag 16 stops at the first failure; flag 2 creates the folder.
    names.add_front(s8(at("missing0.txt")));
    failure.clear();
    EXPECT_FALSE(copy_files_to_folder(names, at("out2").c_str(), COPY_STOP_AT_FAILURE | COPY_CREATE_FOLDERS, &failure));
    EXPECT_EQ(t8(failure), "Failed to copy \"" + at("missing0.txt") + "\": \r\nThe file cannot be found.\r\n");
    EXPECT_EQ(listing(at("out2")), "");

    // The targets are already inside the folder: "into the folder" adds
    // no second level.
    Vector<String> one;
    one.add(s8(at("a.txt")));
    EXPECT_TRUE(copy_files_to_folder(one, at("out3").c_str(), COPY_INTO_FOLDER | COPY_CREATE_FOLDERS, nullptr));
    EXPECT_EQ(listing(at("out3")), "a.txt\n");
    EXPECT_EQ(get(at("out3/a.txt")), "a");

    Vector<String> moved;
    moved.add(s8(at("out/a.txt")));
    moved.add(s8(at("out/b.txt")));
    EXPECT_TRUE(move_files_to_folder(moved, at("out2").c_str()));
    EXPECT_EQ(listing(at("out2")), "a.txt\nb.txt\n");
    EXPECT_TRUE(move_files_to_folder(Vector<String>(), at("out2").c_str()));

    Vector<String> removed;
    removed.add(s8(at("missing.txt")));
    removed.add(s8(at("out2/a.txt")));
    EXPECT_FALSE(remove_files(removed));
    EXPECT_FALSE(there(at("out2/a.txt"))); // tried despite the failure before it

    Vector<String> entries;
    entries.add(s8(at("a.txt")));
    entries.add(s8(at("out2")));
    entries.add(s8(at("b.txt")));
    expand_folder_entries(entries, 0);
    ASSERT_EQ(entries.count, 3);
    EXPECT_EQ(t8(*entries.at(0)), at("a.txt"));
    EXPECT_EQ(t8(*entries.at(1)), at("b.txt"));
    EXPECT_EQ(t8(*entries.at(2)), at("out2/b.txt"));
    Vector<String> entries_w;
    entries_w.add(w("out2"));
    expand_folder_entries_w(entries_w, 0);
    ASSERT_EQ(entries_w.count, 1);
    EXPECT_EQ(tw(*entries_w.at(0)), u16(at("out2/b.txt")));
}

} // namespace
