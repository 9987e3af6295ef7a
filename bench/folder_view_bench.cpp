// The folder viewers' engine against the bare work it cannot avoid, timed
// in alternating rounds (bench/paired_rounds.h); ratio ours / reference:
// - Re-sort: the list of a 50,000-message folder rebuilt in sort order 0
//   (received, newest first: the index list sorted, the row map filled)
//   against std::sort of the bare received-date keys of the same messages.
//   Goal: at most 3x. Order 3 (subject, ignoring case) is reported beside
//   it against std::sort of the bare subjects.
// - Opening: the folder's summaries loaded from "email summaries.dat" and
//   its rows built, against reading the same file alone into a buffer.
//   Goal: at most 2x.
// - One new message: the list of the same folder given one more message
//   (its row found among the others, the row map updated) against the
//   whole list re-sorted; reported as a ratio, far below 1.

#include "bench/paired_rounds.h"

#include "client/folder_view/folder_sort.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_dates.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 50000;
int64_t g_sink = 0;

Vector<EmailSummary> make_summaries()
{
    std::mt19937 rng(98);
    Vector<EmailSummary> v;
    v.resize(k_messages);
    for (int i = 0; i < k_messages; ++i) {
        EmailSummary& s = *v.at(i);
        s.received.date.year = static_cast<int16_t>(2015 + rng() % 12);
        s.received.date.month = static_cast<uint8_t>(1 + rng() % 12);
        s.received.date.day = static_cast<uint8_t>(1 + rng() % 28);
        s.received.time.hour = static_cast<uint8_t>(rng() % 24);
        s.received.time.minute = static_cast<uint8_t>(rng() % 60);
        s.received.time.second = static_cast<uint8_t>(rng() % 60);
        s.flags = rng() % 3 ? SUMMARY_READ : 0;
        const std::string subject = "Re: order " + std::to_string(rng() % 100000) + " shipped";
        for (size_t k = 0; k < subject.size() && k < SUMMARY_SUBJECT_UNITS - 1; ++k)
            s.subject[k] = static_cast<char16_t>(k == 4 && rng() % 2 ? subject[k] - 32 : subject[k]);
        const std::string from = "Sender " + std::to_string(rng() % 5000);
        for (size_t k = 0; k < from.size(); ++k)
            s.from[k] = static_cast<char16_t>(from[k]);
        std::snprintf(s.file_name, sizeof s.file_name, "EM%06d.eml", i);
    }
    return v;
}

double resort_ours(const Vector<EmailSummary>& s, int32_t order)
{
    FolderRows rows;
    const double t = time_of([&] { folder_rows_build(s, order, false, false, rows); });
    g_sink += *rows.rows.at(0);
    return t;
}

double resort_dates_reference(const Vector<EmailSummary>& s)
{
    std::vector<uint32_t> keys(static_cast<size_t>(s.count));
    for (int i = 0; i < s.count; ++i)
        keys[static_cast<size_t>(i)] = packed_date_sort_key(s.at(i)->received);
    const double t = time_of([&] { std::sort(keys.begin(), keys.end(), std::greater<uint32_t>()); });
    g_sink += keys[0];
    return t;
}

double resort_subjects_reference(const Vector<EmailSummary>& s)
{
    std::vector<std::u16string> keys;
    keys.reserve(static_cast<size_t>(s.count));
    for (int i = 0; i < s.count; ++i)
        keys.emplace_back(s.at(i)->subject);
    const double t = time_of([&] { std::sort(keys.begin(), keys.end()); });
    g_sink += static_cast<int64_t>(keys[0].size());
    return t;
}

double append_ours(const Vector<EmailSummary>& s)
{
    Vector<EmailSummary> more = s;
    FolderRows rows;
    folder_rows_build(s, FOLDER_SORT_NEWEST_FIRST, false, false, rows);
    *more.add_new() = *s.at(s.count / 2);
    const double t = time_of([&] {
        (void)folder_rows_insert(more, FOLDER_SORT_NEWEST_FIRST, false, false, more.count - 1, rows);
    });
    g_sink += rows.rows.count;
    return t;
}

double append_reference(const Vector<EmailSummary>& s)
{
    Vector<EmailSummary> more = s;
    *more.add_new() = *s.at(s.count / 2);
    return resort_ours(more, FOLDER_SORT_NEWEST_FIRST);
}

struct Folder {
    std::string dir;
    Mailbox mailbox;
};

double open_ours(Folder& f)
{
    MailboxControl folder;
    folder.folder_set(String::from_cstr(f.dir.c_str()));
    MessageStore store;
    folder.store_bind(store);
    store.mailbox = &f.mailbox;
    const double t = time_of([&] {
        (void)store.folder_refresh(false);
        folder.list_update(store.summaries);
    });
    g_sink += folder.rows.rows.count;
    return t;
}

double open_reference(const Folder& f)
{
    const std::string path = f.dir + "/" + SUMMARIES_FILE_NAME;
    return time_of([&] {
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto n = static_cast<size_t>(in.tellg());
        in.seekg(0);
        std::vector<char> bytes(n);
        in.read(bytes.data(), static_cast<std::streamsize>(n));
        g_sink += bytes[n / 2];
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static const Vector<EmailSummary> summaries = make_summaries();

    static Folder folder;
    folder.dir = (std::filesystem::temp_directory_path() / ("ostrel-folder-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder.dir);
    {
        std::ofstream out(folder.dir + "/" + SUMMARIES_FILE_NAME, std::ios::binary);
        const uint8_t version[2] = {static_cast<uint8_t>(SUMMARIES_VERSION), 0};
        out.write(reinterpret_cast<const char*>(version), 2);
        uint8_t record[SUMMARY_BYTES];
        for (int i = 0; i < summaries.count; ++i) {
            summaries.at(i)->to_bytes(record);
            out.write(reinterpret_cast<const char*>(record), SUMMARY_BYTES);
        }
    }
    (void)folder.mailbox.mailbox_state_set(MAILBOX_IDLE);

    register_pair("50,000 messages re-sorted, order 0 vs std::sort of the date keys",
                  [] { return resort_ours(summaries, FOLDER_SORT_NEWEST_FIRST); },
                  [] { return resort_dates_reference(summaries); }, 9);
    register_pair("50,000 messages re-sorted, order 3 vs std::sort of the subjects",
                  [] { return resort_ours(summaries, FOLDER_SORT_SUBJECT); },
                  [] { return resort_subjects_reference(summaries); }, 7);
    register_pair("50,000-message folder opened (summaries loaded, rows built) vs the file read alone",
                  [] { return open_ours(folder); }, [] { return open_reference(folder); }, 9);
    register_pair("one new message in a 50,000-message list vs the whole list re-sorted",
                  [] { return append_ours(summaries); }, [] { return append_reference(summaries); }, 7);
    const int code = run_pairs(argc, argv, "Folder viewers");
    std::printf("(checksum %lld)\n", static_cast<long long>(g_sink));
    std::filesystem::remove_all(folder.dir);
    return code;
}
