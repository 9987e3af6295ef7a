// Fuzz target for the summary of a message and for the summaries file.
// With the first byte even, the rest is a message text: EmailSummary::fill
// must give a record whose texts end inside their fields, whose size is the
// text's length, whose only flag is the attachment bit, and which survives
// its file form unchanged. With it odd, the rest is a folder's summaries
// file: a load reads whole records only, each naming a message file of the
// folder itself, and anything else (short, foreign version, garbage, a name
// that reaches outside the folder) rebuilds from the folder's message
// files, which here are none.

#include "client/mailbox.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool ends_in_field(const char16_t* field, int units)
{
    for (int i = 0; i < units; ++i)
        if (field[i] == 0)
            return true;
    return false;
}

std::string folder()
{
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/ostrel-summary-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        check(made != nullptr);
        path = made;
    }
    return path;
}

void fill_case(const uint8_t* data, size_t size)
{
    String text;
    text.set(data, static_cast<int>(size));
    EmailSummary s;
    s.fill(text);
    check(s.size == size);
    check((s.flags & ~SUMMARY_ATTACHMENT) == 0);
    check(ends_in_field(s.from, SUMMARY_FROM_UNITS));
    check(ends_in_field(s.to, SUMMARY_TO_UNITS));
    check(ends_in_field(s.subject, SUMMARY_SUBJECT_UNITS));
    check(s.file_name[0] == 0);
    uint8_t bytes[SUMMARY_BYTES];
    s.to_bytes(bytes);
    const EmailSummary back = EmailSummary::from_bytes(bytes);
    uint8_t again[SUMMARY_BYTES];
    back.to_bytes(again);
    check(std::memcmp(bytes, again, SUMMARY_BYTES) == 0);
}

void file_case(const uint8_t* data, size_t size)
{
    static Mailbox box;
    const std::string path = folder() + "/email summaries.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    MessageStore store;
    store.folder = String::from_cstr(folder().c_str());
    store.mailbox = &box;
    check(!store.folder_refresh(false));
    bool loads = size >= 2 && data[0] == 7 && data[1] == 0;
    for (size_t at = 2; loads && at + SUMMARY_BYTES <= size; at += SUMMARY_BYTES)
        loads = summary_file_name_valid(EmailSummary::from_bytes(data + at));
    check(store.summaries.count == (loads ? static_cast<int>((size - 2) / SUMMARY_BYTES) : 0));
    for (int i = 0; i < store.summaries.count; ++i) {
        uint8_t bytes[SUMMARY_BYTES];
        store.summaries.at(i)->to_bytes(bytes);
        // Everything but the three spare bytes reads back as it stood.
        check(std::memcmp(bytes, data + 2 + size_t{SUMMARY_BYTES} * i, 429) == 0);
    }
    // Every loaded name joins to a file of the folder.
    for (int i = 0; i < store.summaries.count; ++i) {
        const String path = summary_file_path(store.folder, *store.summaries.at(i));
        check(path.length > store.folder.length && std::memcmp(path.data, store.folder.data, store.folder.length) == 0);
        for (int k = store.folder.length + 1; k < path.length; ++k)
            check(path.data[k] != '/' && path.data[k] != '\\');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    if ((data[0] & 1) == 0)
        fill_case(data + 1, size - 1);
    else
        file_case(data + 1, size - 1);
    return 0;
}
