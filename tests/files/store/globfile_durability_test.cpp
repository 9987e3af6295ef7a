// Saves of the record store that stop at every point: each write-side
// operation of a save is made to fail in turn (the process dies there, the
// disk is full, one write fails), and then everything committed before
// must load, the record being saved must load as it was or as it was
// saved, and the store must still take further saves.

#include "files/store/kx_globfile.h"

#include "core/values/kx_var.h"
#include "tests/files/support/file_test_support.h"
#include "tests/files/support/write_fault_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

// A record as its owner sees it: names and texts, and one group.
struct Rec {
    std::map<std::string, std::string> values;
    std::map<std::string, int> group; // saved inside the group "g" when not empty
};

std::string text_of(const String& s) { return s.data ? std::string(s.data, s.length) : std::string(); }

Rec make_rec(const std::string& tag, int size)
{
    Rec r;
    for (int k = 0; k < size; ++k)
        r.values["v" + std::to_string(k)] = tag + "-" + std::to_string(k) + std::string(static_cast<size_t>(k * 7), 'x');
    r.group["a"] = size;
    r.group["b"] = -size;
    return r;
}

// The serializer calls of an owner that saves r; their results are left to
// the commit, as owners do.
void write_rec(GlobFile& g, const Rec& r)
{
    for (const auto& [name, text] : r.values) {
        Var v(text.c_str());
        (void)g.value(name.c_str(), v);
    }
    if (!r.group.empty() && g.begin_group("g")) {
        for (const auto& [name, n] : r.group) {
            Var v(n);
            (void)g.value(name.c_str(), v);
        }
        (void)g.end_group();
    }
}

// Whether record i of the loaded store g holds exactly r.
bool holds(GlobFile& g, int i, const Rec& r)
{
    if (!g.record_load(i))
        return false;
    size_t count = r.values.size() + (r.group.empty() ? 0 : 1);
    if (static_cast<size_t>(g.record.count) != count)
        return false;
    for (const auto& [name, text] : r.values) {
        Var v;
        if (!g.value(name.c_str(), v) || text_of(v.string_ref()) != text)
            return false;
    }
    if (r.group.empty())
        return true;
    if (!g.begin_group("g"))
        return false;
    bool ok = true;
    for (const auto& [name, n] : r.group) {
        Var v;
        ok = ok && g.value(name.c_str(), v) && v.as_int() == n;
    }
    (void)g.end_group();
    return ok;
}

class GlobDurability : public ::testing::Test {
protected:
    std::string root;
    std::string file;

    void SetUp() override
    {
        char tmpl[] = "/tmp/ostrel-globsave-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        file = root + "/client.dat";
    }
    void TearDown() override
    {
        pf_write_fault_clear();
        ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }

    // Saves record i as an owner does: open for saving, select, values,
    // commit, close.
    void save(int i, const Rec& r)
    {
        GlobFile g;
        if (!g.open(file.c_str(), false))
            return;
        if (g.record_select(i))
            write_rec(g, r);
        (void)g.commit();
        (void)g.close();
    }
    void remove_record(int i)
    {
        GlobFile g;
        if (g.open(file.c_str(), false))
            (void)g.record_free(i);
        (void)g.close();
    }

    // Runs the save once per write-side operation, failing that one, each
    // time from the file as it is now; check judges the file.
    void each_failure(const std::function<void()>& run, const std::function<void(const std::string&)>& check)
    {
        const std::string start = file_test::get(file);
        write_fault::each_failure([&] { file_test::put(file, start); }, run, check);
    }

    // The records of a store that must load as given; the one at `saved`
    // may load as either of two.
    void expect_store(const std::map<int, Rec>& kept, int saved, const Rec* before, const Rec* after)
    {
        GlobFile g;
        ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
        for (const auto& [i, r] : kept) {
            if (i == saved)
                continue;
            EXPECT_TRUE(holds(g, i, r)) << "record " << i << " was not touched";
        }
        if (saved >= 0) {
            const bool old_one = before ? holds(g, saved, *before) : !g.record_load(saved);
            const bool new_one = after ? holds(g, saved, *after) : !g.record_load(saved);
            EXPECT_TRUE(old_one || new_one) << "record " << saved << " is neither as it was nor as saved";
        }
    }

    // After a failed save the store still takes a save, and loses nothing
    // by it.
    void expect_still_saves(std::map<int, Rec> kept, int saved, const Rec* before, const Rec* after)
    {
        {
            GlobFile g;
            ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
            if (saved >= 0) {
                const Rec* now = nullptr;
                if (before && holds(g, saved, *before))
                    now = before;
                else if (after && holds(g, saved, *after))
                    now = after;
                if (now)
                    kept[saved] = *now;
                else
                    kept.erase(saved);
            }
        }
        const Rec extra = make_rec("extra", 3);
        save(9, extra);
        kept[9] = extra;
        expect_store(kept, -1, nullptr, nullptr);
    }
};

// A store of three records, each with a group.
std::map<int, Rec> three_records()
{
    return {{0, make_rec("zero", 2)}, {1, make_rec("one", 4)}, {2, make_rec("two", 3)}};
}

TEST_F(GlobDurability, NewRecordIntoAStoreOfThree)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const Rec added = make_rec("three", 5);
    each_failure([&] { save(3, added); },
                 [&](const std::string&) {
                     expect_store(kept, 3, nullptr, &added);
                     expect_still_saves(kept, 3, nullptr, &added);
                 });
}

TEST_F(GlobDurability, ResavedRecordBetweenTwoOthers)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const std::string start = file_test::get(file);
    // Larger than before, so that it cannot stay where it was; then smaller.
    for (const Rec& again : {make_rec("one again", 9), make_rec("one short", 1)}) {
        file_test::put(file, start);
        const Rec before = kept.at(1);
        each_failure([&] { save(1, again); },
                     [&](const std::string&) {
                         expect_store(kept, 1, &before, &again);
                         expect_still_saves(kept, 1, &before, &again);
                     });
    }
}

TEST_F(GlobDurability, ResavedRecordIntoAHole)
{
    // A hole in the middle of the file that the new block moves into.
    auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    save(4, make_rec("gone", 8));
    save(5, make_rec("five", 2));
    kept[5] = make_rec("five", 2);
    remove_record(4);
    const Rec before = kept.at(0);
    const Rec again = make_rec("zero again", 3);
    each_failure([&] { save(0, again); },
                 [&](const std::string&) {
                     expect_store(kept, 0, &before, &again);
                     expect_still_saves(kept, 0, &before, &again);
                 });
}

TEST_F(GlobDurability, IndexThatHasToMove)
{
    // The index sits between records, so growing it moves it.
    auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const Rec far = make_rec("far", 2);
    each_failure([&] { save(40, far); },
                 [&](const std::string&) {
                     expect_store(kept, 40, nullptr, &far);
                     expect_still_saves(kept, 40, nullptr, &far);
                 });
}

// Records added one after another in one session: the index moves once
// (to a block with room), and the next slots are taken in that room, each
// record's block written whole after the last one and linked at its
// commit. Failing at any point keeps every record committed before it.
TEST_F(GlobDurability, NewSlotsInTheIndexRoom)
{
    std::map<int, Rec> kept;
    {
        GlobFile g;
        ASSERT_TRUE(g.open(file.c_str(), false));
        for (int i = 0; i < 64; ++i) {
            kept[i] = make_rec("r" + std::to_string(i), 1 + i % 3);
            ASSERT_TRUE(g.record_select(i));
            write_rec(g, kept[i]);
            ASSERT_TRUE(g.commit());
        }
        ASSERT_TRUE(g.close());
    }
    std::map<int, Rec> added;
    for (int i = 64; i < 68; ++i)
        added[i] = make_rec("new" + std::to_string(i), 2);
    each_failure(
        [&] {
            GlobFile g;
            if (!g.open(file.c_str(), false))
                return;
            for (const auto& [i, r] : added) {
                if (g.record_select(i))
                    write_rec(g, r);
                if (!g.commit())
                    break; // as an owner stops at a failed save
            }
            (void)g.close();
        },
        [&](const std::string&) {
            GlobFile g;
            ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
            for (const auto& [i, r] : kept)
                EXPECT_TRUE(holds(g, i, r)) << "record " << i << " was not touched";
            bool gap = false;
            for (const auto& [i, r] : added) {
                const bool there = holds(g, i, r);
                EXPECT_TRUE(there || !g.record_load(i)) << "record " << i << " is neither absent nor as saved";
                EXPECT_FALSE(there && gap) << "record " << i << " committed after one that was not";
                gap = gap || !there;
            }
            (void)g.close();
            // The store still takes a save.
            const Rec extra = make_rec("extra", 3);
            save(70, extra);
            GlobFile back;
            ASSERT_EQ(back.open_existing(file.c_str()), GLOB_STORE_OPENED);
            EXPECT_TRUE(holds(back, 70, extra));
            for (const auto& [i, r] : kept)
                EXPECT_TRUE(holds(back, i, r)) << "record " << i << " after the next save";
        });
}

TEST_F(GlobDurability, DeletedRecord)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const Rec before = kept.at(1);
    each_failure([&] { remove_record(1); },
                 [&](const std::string&) {
                     expect_store(kept, 1, &before, nullptr);
                     expect_still_saves(kept, 1, &before, nullptr);
                 });
}

// A store made new replaces the file whole: the old file or the new one.
TEST_F(GlobDurability, StoreMadeNew)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const std::string old_bytes = file_test::get(file);
    const Rec state = make_rec("window", 3);
    auto make_new = [&] {
        GlobFile g;
        if (!g.create(file.c_str()))
            return;
        g.saving = 1;
        if (g.record_select(0))
            write_rec(g, state);
        (void)g.commit();
        (void)g.close();
    };
    make_new();
    const std::string new_bytes = file_test::get(file);
    file_test::put(file, old_bytes);
    each_failure(make_new, [&](const std::string&) {
        const std::string now = file_test::get(file);
        EXPECT_TRUE(now == old_bytes || now == new_bytes);
        EXPECT_EQ(file_test::listing(root), "client.dat\n");
    });
}

// A store made new is put in place whole at its first commit and saved
// into on disk after that: the records committed later in the same session
// give the same bytes as saves into the store opened again, and a save
// that stops there loses nothing committed before.
TEST_F(GlobDurability, StoreMadeNewTakesMoreCommits)
{
    const auto recs = three_records();
    auto save_all_new = [&](int stop_after) {
        GlobFile g;
        if (!g.create(file.c_str()))
            return;
        g.saving = 1;
        for (const auto& [i, r] : recs) {
            if (i > stop_after)
                break;
            if (g.record_select(i))
                write_rec(g, r);
            (void)g.commit();
        }
        (void)g.close();
    };
    save_all_new(2);
    const std::string in_one_session = file_test::get(file);
    save_all_new(0);
    for (const auto& [i, r] : recs)
        if (i > 0)
            save(i, r);
    EXPECT_EQ(file_test::get(file), in_one_session);
    expect_store(recs, -1, nullptr, nullptr);

    // Every failure after the first commit: record 0 stays, and each later
    // record loads whole or not at all.
    std::remove(file.c_str());
    int64_t first_commit_ops = 0;
    {
        pf_write_fault_set(-1, 0, PF_FAULT_STOP);
        save_all_new(0);
        first_commit_ops = pf_write_fault_count();
        std::remove(file.c_str());
    }
    for (int64_t allowed = first_commit_ops;; ++allowed) {
        std::remove(file.c_str());
        pf_write_fault_set(allowed, EIO, PF_FAULT_STOP);
        save_all_new(2);
        const int64_t used = pf_write_fault_count();
        pf_write_fault_clear();
        GlobFile g;
        ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED) << allowed;
        EXPECT_TRUE(holds(g, 0, recs.at(0))) << allowed;
        for (int i : {1, 2})
            EXPECT_TRUE(holds(g, i, recs.at(i)) || !g.record_load(i)) << allowed << " record " << i;
        if (used <= allowed)
            break; // nothing failed: the whole session went through
    }
}

TEST_F(GlobDurability, WriteThatFailsIsNeverCommitted)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    // The record's values are held until its commit and written there in
    // one piece: when that write fails, the record would have a hole, so
    // nothing more is written and the old one stays.
    GlobFile g;
    ASSERT_TRUE(g.open(file.c_str(), false));
    ASSERT_TRUE(g.record_select(2));
    for (const char* name : {"a", "b", "c"}) {
        Var v(name);
        EXPECT_TRUE(g.value(name, v));
    }
    pf_write_fault_set(0, EIO, PF_FAULT_ONCE);
    EXPECT_FALSE(g.commit());
    pf_write_fault_clear();
    Var late("late");
    EXPECT_FALSE(g.value("d", late));
    EXPECT_FALSE(g.commit());
    EXPECT_TRUE(g.close());
    expect_store(kept, -1, nullptr, nullptr);
    expect_still_saves(kept, 2, &kept.at(2), &kept.at(2));
}

TEST_F(GlobDurability, OpenGroupIsNeverCommitted)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    GlobFile g;
    ASSERT_TRUE(g.open(file.c_str(), false));
    ASSERT_TRUE(g.record_select(0));
    ASSERT_TRUE(g.begin_group("left open"));
    Var v(1);
    EXPECT_TRUE(g.value("x", v));
    EXPECT_FALSE(g.commit());
    EXPECT_TRUE(g.close());
    expect_store(kept, -1, nullptr, nullptr);
}

// A store whose blocks are not where its chain says (damaged outside the
// program) is not saved into: a new block could overlap a record that
// still reads. Values given after the refused select land nowhere.
TEST_F(GlobDurability, DamagedStoreIsNotSavedInto)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    std::string bytes = file_test::get(file);
    // The first block claims the whole file and ends the chain.
    const uint32_t capacity = static_cast<uint32_t>(bytes.size() - 27);
    for (int k = 0; k < 4; ++k) {
        bytes[15 + k] = static_cast<char>(capacity >> (8 * k));
        bytes[19 + k] = 0;
    }
    file_test::put(file, bytes);
    expect_store(kept, -1, nullptr, nullptr);
    for (int i : {1, 7}) {
        GlobFile g;
        ASSERT_TRUE(g.open(file.c_str(), false));
        EXPECT_FALSE(g.record_select(i));
        Var v("lost");
        EXPECT_FALSE(g.value("v0", v));
        EXPECT_FALSE(g.begin_group("g"));
        EXPECT_FALSE(g.commit());
        EXPECT_TRUE(g.close());
        EXPECT_FALSE(g.open(file.c_str(), false) && g.record_free(0));
        EXPECT_TRUE(g.close());
        EXPECT_EQ(file_test::get(file), bytes);
    }
}

// A store made new whose record cannot be committed is never put in place.
TEST_F(GlobDurability, StoreMadeNewWithAFailedRecordKeepsTheOldFile)
{
    save(0, make_rec("zero", 2));
    const std::string old_bytes = file_test::get(file);
    GlobFile g;
    ASSERT_TRUE(g.create(file.c_str()));
    g.saving = 1;
    ASSERT_TRUE(g.record_select(0));
    ASSERT_TRUE(g.begin_group("left open"));
    EXPECT_FALSE(g.commit());
    EXPECT_TRUE(g.close());
    EXPECT_EQ(file_test::get(file), old_bytes);
    EXPECT_EQ(file_test::listing(root), "client.dat\n");
    // Nothing committed and nothing begun: the new, empty store is put in
    // place at close.
    ASSERT_TRUE(g.create(file.c_str()));
    EXPECT_EQ(file_test::get(file), old_bytes);
    EXPECT_TRUE(g.close());
    GlobFile empty;
    ASSERT_EQ(empty.open_existing(file.c_str()), GLOB_STORE_OPENED);
    EXPECT_EQ(empty.slots, 0);
}

// A store saved whole (open_replacing): the records saved together reach
// the file together. Whatever write fails, or wherever the process stops,
// the file is byte for byte the old one or the new one, nothing is left
// beside it, and the new one holds what the same saves give in place.
TEST_F(GlobDurability, StoreSavedWholeReplacesTheFileAtOnce)
{
    const auto kept = three_records();
    for (const auto& [i, r] : kept)
        save(i, r);
    const std::string old_bytes = file_test::get(file);
    const Rec again = make_rec("one again", 6);
    const Rec added = make_rec("three", 2);
    auto save_whole = [&] {
        GlobFile g;
        if (!g.open_replacing(file.c_str()))
            return;
        if (g.record_select(1))
            write_rec(g, again);
        (void)g.commit();
        if (g.record_select(3))
            write_rec(g, added);
        (void)g.commit();
        (void)g.close();
    };
    save_whole();
    const std::string new_bytes = file_test::get(file);
    EXPECT_NE(new_bytes, old_bytes);
    std::map<int, Rec> now = kept;
    now[1] = again;
    now[3] = added;
    expect_store(now, -1, nullptr, nullptr);
    // The same two saves in place give the same records.
    file_test::put(file, old_bytes);
    save(1, again);
    save(3, added);
    expect_store(now, -1, nullptr, nullptr);

    file_test::put(file, old_bytes);
    each_failure(save_whole, [&](const std::string&) {
        const std::string bytes = file_test::get(file);
        EXPECT_TRUE(bytes == old_bytes || bytes == new_bytes) << "a half-saved file";
        EXPECT_EQ(file_test::listing(root), "client.dat\n");
    });
}

// A store saved whole is put in place only as committed: a record left
// open, a save given up, or no commit at all leave the file as it was; a
// missing file is made new at close.
TEST_F(GlobDurability, StoreSavedWholeKeepsTheFileUnlessCommitted)
{
    save(0, make_rec("zero", 2));
    const std::string old_bytes = file_test::get(file);
    {
        GlobFile g;
        ASSERT_TRUE(g.open_replacing(file.c_str()));
        ASSERT_TRUE(g.record_select(0));
        ASSERT_TRUE(g.begin_group("left open"));
        EXPECT_FALSE(g.commit());
        EXPECT_TRUE(g.close());
        EXPECT_EQ(file_test::get(file), old_bytes);
    }
    {
        GlobFile g;
        ASSERT_TRUE(g.open_replacing(file.c_str()));
        ASSERT_TRUE(g.record_select(1));
        write_rec(g, make_rec("dropped", 2));
        ASSERT_TRUE(g.commit());
        g.replacing_drop();
        EXPECT_TRUE(g.close());
        EXPECT_EQ(file_test::get(file), old_bytes);
    }
    {
        GlobFile g;
        ASSERT_TRUE(g.open_replacing(file.c_str()));
        EXPECT_TRUE(g.close());
        EXPECT_EQ(file_test::get(file), old_bytes);
    }
    EXPECT_EQ(file_test::listing(root), "client.dat\n");
    std::remove(file.c_str());
    {
        GlobFile g;
        ASSERT_TRUE(g.open_replacing(file.c_str()));
        EXPECT_TRUE(g.close());
        GlobFile empty;
        ASSERT_EQ(empty.open_existing(file.c_str()), GLOB_STORE_OPENED);
        EXPECT_EQ(empty.slots, 0);
    }
}

} // namespace
