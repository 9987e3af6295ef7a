// Finding related messages.

#include "client/viewer/related_search.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"

#include "platform/text/pf_text_string.h"

#include <cstring>

namespace ostrel {

namespace {

// Finds the messages tied to a shown one through their Message-ID, In-Reply-To and References
// headers. The search walks a mailbox's folder tree, reads each message file it can, takes the ids
// from its header block and compares them with the shown message's ids; a match becomes a row. A
// row carries a key made of the message's index and its folder's display path. The last two
// functions take such a key apart and find the folder again from the path.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// For a string of blanks alone a reaches b in the first loop, the second does not run, and the
// result is empty.
std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// The length must match exactly, so "Message-ID-Extra" is not taken for "Message-ID". Case is
// ignored for ASCII letters.
bool name_is(const char* p, size_t n, const char* name)
{
    const size_t len = std::strlen(name);
    if (n != len)
        return false;
    for (size_t i = 0; i < n; i++) {
        char a = p[i], b = name[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// The first header of the name in the message's header block, its folded
// lines joined; empty when there is none.
std::string header_value(const kx::String& raw, const char* name)
{
    const char* t = raw.data;
    // A negative length counts as empty text, since the cast alone would turn it into a huge size.
    const size_t n = raw.length > 0 ? static_cast<size_t>(raw.length) : 0;
    size_t i = 0;
    while (i < n) {
        size_t end = i;
        while (end < n && t[end] != '\n')
            ++end;
        // Accepts both CRLF and bare LF endings. The last line may lack either, in which case end
        // is n and i moves past it, ending the loop.
        size_t line_end = end > i && t[end - 1] == '\r' ? end - 1 : end;
        if (line_end == i)
            return std::string(); // the blank line ends the header
        const char* colon = static_cast<const char*>(std::memchr(t + i, ':', line_end - i));
        // A line that begins with a blank continues the header above it, so a name found there is
        // not a header of its own.
        if (colon && !blank(t[i]) && name_is(t + i, static_cast<size_t>(colon - (t + i)), name)) {
            std::string value(colon + 1, t + line_end);
            i = end + 1;
            while (i < n && (t[i] == ' ' || t[i] == '\t')) {
                end = i;
                while (end < n && t[end] != '\n')
                    ++end;
                line_end = end > i && t[end - 1] == '\r' ? end - 1 : end;
                // The continuation keeps its own leading blanks after this one. That does no harm
                // to the ids, as related_ids_of trims and splits on blanks.
                value += ' ';
                value.append(t + i, t + line_end);
                i = end + 1;
            }
            return value;
        }
        i = end + 1;
    }
    return std::string();
}

void folder_search(const MailboxControl& folder, const Mailbox& mailbox, const RelatedIds& shown, int total,
                   int& done, std::vector<RelatedRow>& rows, const RelatedProgress& progress, bool& stopped)
{
    MessageStore* store = folder.store;
    // A folder not loaded yet is read from its summaries file for the
    // search.
    MessageStore own;
    // The local store lives until this call returns, which covers the use of its summaries below.
    // folder.store stays null, and the later tests of it choose how the path is built.
    if (!store) {
        folder.store_bind(own);
        (void)own.folder_refresh(false);
        store = &own;
    }
    const kx::String display = folder.display_path();
    for (int i = 0; i < store->summaries.count && !stopped; i++) {
        ++done;
        // Asked before the message file is read, so a stop costs no further read. stopped is
        // shared by the whole recursion and ends the callers' loops as well; rows found so far are
        // kept.
        if (progress && !progress(done, total, folder.name)) {
            stopped = true;
            return;
        }
        const EmailSummary* summary = store->summaries.at(i);
        kx::String path = folder.store ? folder.message_path(i) : kx::String();
        if (!folder.store) {
            path = store->folder;
            path.append_cstr("/");
            const kx::String name = summary->file_name_text();
            const std::string utf8 = kx::pf_utf8_string(
                name.length > 1 ? std::u16string(name.data_w(), static_cast<size_t>(name.length / 2)) : std::u16string());
            path.append_cstr(utf8.c_str());
        }
        kx::String text;
        // A message with no path or an unreadable file is passed over, though it has already been
        // counted in done.
        if (path.length == 0 || mailbox.message_file_read(path.data, text) != 0)
            continue;
        const char* relation = related_class(shown, related_ids_of(text));
        if (!relation)
            continue;
        RelatedRow row;
        auto wide = [](const kx::String& w) {
            // Lengths are in bytes, two for each UTF-16 unit, so a length below 2 holds no text.
            return w.length > 1 ? std::u16string(w.data_w(), static_cast<size_t>(w.length / 2)) : std::u16string();
        };
        row.from = wide(summary->from_text());
        row.to = wide(summary->to_text());
        row.subject = wide(summary->subject_text());
        row.sent = summary->sent;
        row.relationship = relation;
        row.folder = folder.name.length > 0 ? std::string(folder.name.data, static_cast<size_t>(folder.name.length)) : "";
        // The index is the position in the store's summaries at the time of the search, so the key
        // fits only while that order holds. Index 3 gives "3," followed by the display path.
        row.key = std::to_string(i) + "," +
                  (display.length > 0 ? std::string(display.data, static_cast<size_t>(display.length)) : "");
        rows.push_back(row);
    }
    for (int s = 0; s < folder.subfolders.count && !stopped; s++)
        folder_search(*folder.subfolders.at(s), mailbox, shown, total, done, rows, progress, stopped);
}

int folder_total(const MailboxControl& folder)
{
    int n = folder.store ? folder.store->summaries.count : 0;
    for (int s = 0; s < folder.subfolders.count; s++)
        n += folder_total(*folder.subfolders.at(s));
    return n;
}

// Looks at the folder itself before its subfolders, depth first, and compares the path byte for
// byte, case included. The first match wins.
MailboxControl* find_in(MailboxControl& folder, const std::string& path)
{
    const kx::String d = folder.display_path();
    if (d.length == static_cast<int>(path.size()) && std::memcmp(d.data, path.data(), path.size()) == 0)
        return &folder;
    for (int s = 0; s < folder.subfolders.count; s++)
        if (MailboxControl* f = find_in(*folder.subfolders.at(s), path))
            return f;
    return nullptr;
}

} // namespace

// Takes what stands between the first "<" and the next ">", so " <a@b> (note)" gives "a@b".
// Without such a pair the whole value is trimmed and used, which lets ids written without brackets
// still compare equal.
std::string message_id_normalise(const std::string& value)
{
    const size_t open = value.find('<');
    if (open != std::string::npos) {
        const size_t close = value.find('>', open + 1);
        if (close != std::string::npos)
            return trimmed(value.substr(open + 1, close - open - 1));
    }
    return trimmed(value);
}

RelatedIds related_ids_of(const kx::String& raw)
{
    RelatedIds ids;
    ids.message_id = message_id_normalise(header_value(raw, "Message-ID"));
    ids.in_reply_to = message_id_normalise(header_value(raw, "In-Reply-To"));
    const std::string refs = header_value(raw, "References");
    size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && blank(refs[i]))
            ++i;
        const size_t a = i;
        while (i < refs.size() && !blank(refs[i]))
            ++i;
        if (i > a) {
            const std::string id = message_id_normalise(refs.substr(a, i - a));
            // Empty ids, as from "<>", are dropped here; the two single ids may be empty, and
            // related_class tests for that.
            if (!id.empty())
                ids.references.push_back(id);
        }
    }
    return ids;
}

// The order decides the label, since a reply often names the same id in both In-Reply-To and
// References: such a candidate is "Reply", not "References". The tests for an empty id keep two
// messages that both lack one from matching. Ids compare with case.
const char* related_class(const RelatedIds& shown, const RelatedIds& candidate)
{
    if (!shown.message_id.empty() && candidate.in_reply_to == shown.message_id)
        return "Reply";
    if (!candidate.message_id.empty() && candidate.message_id == shown.in_reply_to)
        return "Replied To";
    if (!candidate.message_id.empty())
        for (const std::string& r : shown.references)
            if (r == candidate.message_id)
                return "Referenced By";
    if (!shown.message_id.empty())
        for (const std::string& r : candidate.references)
            if (r == shown.message_id)
                return "References";
    return nullptr;
}

bool related_find(const Mailbox& mailbox, const RelatedIds& shown, std::vector<RelatedRow>& rows,
                  const RelatedProgress& progress)
{
    int total = 0;
    for (int f = 0; f < mailbox.folders.count; f++)
        total += folder_total(*mailbox.folders.at(f));
    // done and stopped live outside the loop, so the progress count runs on from one top folder to
    // the next.
    int done = 0;
    bool stopped = false;
    for (int f = 0; f < mailbox.folders.count && !stopped; f++)
        folder_search(*mailbox.folders.at(f), mailbox, shown, total, done, rows, progress, stopped);
    return !stopped;
}

MailboxControl* folder_by_display_path(const std::string& path)
{
    EmailClient& c = email_client();
    for (int m = 0; m < c.mailboxes.count; m++) {
        Mailbox* box = c.mailboxes.at(m);
        for (int f = 0; box && f < box->folders.count; f++)
            if (MailboxControl* found = find_in(*box->folders.at(f), path))
                return found;
    }
    return nullptr;
}

// Splits at the first comma, so the path may hold commas itself: "12,A,B" gives 12 and "A,B". On
// false, index and path are left as they were.
bool related_key_split(const std::string& key, int& index, std::string& path)
{
    const size_t comma = key.find(',');
    if (comma == std::string::npos || comma == 0)
        return false;
    int n = 0;
    for (size_t i = 0; i < comma; i++) {
        // The bound is tested before the next digit is added, so n is at most 100000000 when
        // multiplied and the result, at most 1000000009, fits a 32-bit int.
        if (key[i] < '0' || key[i] > '9' || n > 100000000)
            return false;
        n = n * 10 + (key[i] - '0');
    }
    index = n;
    path = key.substr(comma + 1);
    return true;
}

} // namespace ostrel
