/*
 * Turns the user's typed lists and list files into the word set, domain list and address set of a
 * send operation. Two walkers cut a text into lines and then into trimmed entries for a callback;
 * the word and domain parsers collect entries that way, and the domain parser recurses through the
 * files that quoted entries name. The address load has two stages: files and buffer fill one list,
 * which is then drained into the set. Its AddressSetLoadGuard must be told through busy which
 * container is about to change, because a release pass may empty the other.
 */
#include "massmail/massmail_text_lists.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "massmail/massmail_containers.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"

#include <utility>

namespace ostrel {

using namespace kx;

namespace {

constexpr int progress_step = 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool text_is_blank(const String& text)
{
    for (int i = 0; i < text.length; ++i)
        if (!is_blank(text.data[i]))
            return false;
    return true;
}

// Calls line(begin, end) for every line of the text, empty ones included:
// lines end at a zero byte, CR or LF (CR LF and LF CR are one break).
template <class Fn>
void lines_walk(const String& text, Fn line)
{
    const char* p = text.data;
    const int n = text.length;
    int i = 0;
    // An empty text makes no call, and a break at the very end adds no empty line: "a\n" gives one
    // call, since i then equals n.
    while (i < n) {
        int end = i;
        while (end < n && p[end] != 0 && p[end] != '\r' && p[end] != '\n')
            ++end;
        line(p + i, p + end);
        if (end >= n)
            break;
        int next = end + 1;
        // Only two different break characters pair up, so "\n\n" is two breaks with an empty line
        // between them. A zero byte takes no partner.
        if (p[end] != 0 && next < n && (p[next] == '\r' || p[next] == '\n') && p[next] != p[end])
            ++next;
        i = next;
    }
}

bool is_separator(char c, const char* separators)
{
    for (const char* s = separators; *s; ++s)
        if (c == *s)
            return true;
    return false;
}

// The non-comment lines, trimmed on the left, split at the separators; the
// parts trimmed at both ends and the empty ones dropped.
template <class Fn>
void entries_walk(const String& text, const char* separators, Fn entry)
{
    lines_walk(text, [&](const char* b, const char* e) {
        while (b < e && (*b == ' ' || *b == '\t'))
            ++b;
        // Tested after the left trim, so an indented "//" line is skipped too. Further along a
        // line "//" is ordinary text.
        if (e - b >= 2 && b[0] == '/' && b[1] == '/')
            return;
        const char* part = b;
        // q runs up to and including e, so the end of the line closes the last part just as a
        // separator does. The q < e test comes first because e may lie past the end of the text.
        for (const char* q = b;; ++q) {
            if (q < e && !is_separator(*q, separators))
                continue;
            const char* pb = part;
            const char* pe = q;
            while (pb < pe && (*pb == ' ' || *pb == '\t'))
                ++pb;
            while (pe > pb && (pe[-1] == ' ' || pe[-1] == '\t'))
                --pe;
            if (pe > pb)
                entry(pb, static_cast<int>(pe - pb));
            if (q >= e)
                break;
            part = q + 1;
        }
    });
}

// The length test keeps a lone quote character from counting as both the opening and the closing
// one.
bool is_quoted(const String& s) { return s.length >= 2 && s.data[0] == '"' && s.data[s.length - 1] == '"'; }

bool domain_list_parse_at(const String& text, List<String>& out, String* error, int depth);

// Reads the file a quoted entry names and parses it into `from_files`.
bool domain_file_parse(const String& quoted, List<String>& from_files, String* error, int depth)
{
    String path;
    path.set(quoted.data + 1, quoted.length - 2);
    // Tested before the file is read. The user's own text is depth 0, so with a limit of 16 the
    // names in texts at depths 0 to 15 are followed and a name at depth 16 is refused.
    if (depth >= DOMAIN_LIST_DEPTH_LIMIT) {
        if (error) {
            error->clear();
            error->append_format("Error with file \"%s\": domain list files name each other more than %d levels deep",
                                 path.data ? path.data : "", DOMAIN_LIST_DEPTH_LIMIT);
        }
        return false;
    }
    String content;
    const int code = file_read_string(path.data ? path.data : "", content, 0);
    if (code != 0) {
        if (error) {
            error->clear();
            error->append_format("Error with file \"%s\": %s", path.data ? path.data : "", file_error_text(code));
        }
        return false;
    }
    return domain_list_parse_at(content, from_files, error, depth + 1);
}

bool domain_list_parse_at(const String& text, List<String>& out, String* error, int depth)
{
    // Marks where this text's own entries begin, as out may already hold the caller's entries or,
    // in a nested call, those of an earlier file.
    const int before = out.count;
    entries_walk(text, ",;", [&](const char* p, int n) {
        String* slot = out.append_slot();
        slot->set(p, n);
    });

    // The new entries, last first: each is a domain or a quoted file name.
    ListNode* node = out.tail;
    // All direct entries are checked before a file is opened. With several illegal ones the error
    // names the last in the text.
    for (int k = out.count; k > before && node; --k, node = node->prev) {
        const String& entry = *List<String>::payload_of(node);
        if (is_quoted(entry))
            continue;
        int b = 0;
        int e = entry.length;
        // One dot at each end is left out of the tested copy only; the error text quotes the entry
        // as it was written.
        if (b < e && entry.data[b] == '.')
            ++b;
        if (e > b && entry.data[e - 1] == '.')
            --e;
        String name;
        name.set(entry.data + b, e - b);
        if (!domain_name_is_valid(name, DOMAIN_RELAXED)) {
            if (error) {
                error->clear();
                error->append_cstr("The domain \"");
                error->append(entry);
                error->append_cstr("\" is not legal syntax.");
            }
            return false;
        }
    }

    // Every entry: quoted ones are read as files, the rest cleaned.
    List<String> from_files;
    for (ListNode* n = out.head; n;) {
        // Read before the node may be deleted below.
        ListNode* next = n->next;
        String& entry = *List<String>::payload_of(n);
        if (is_quoted(entry)) {
            // A failing file ends the parse at once, and domains already read from other files are
            // dropped with from_files, since they join out only at the end.
            if (!domain_file_parse(entry, from_files, error, depth))
                return false;
            out.delete_node(n);
        } else {
            String clean;
            for (int i = 0; i < entry.length; ++i)
                if (!is_blank(entry.data[i]))
                    clean.append_bytes(entry.data + i, 1);
            int b = 0;
            int e = clean.length;
            while (b < e && clean.data[b] == '.')
                ++b;
            while (e > b && clean.data[e - 1] == '.')
                --e;
            // An entry that was nothing but dots is removed instead of being kept as an empty
            // domain.
            if (e == b)
                out.delete_node(n);
            else
                entry.set(clean.data + b, e - b);
        }
        n = next;
    }
    for (ListNode* n = from_files.head; n; n = n->next)
        *out.append_slot() = std::move(*List<String>::payload_of(n));
    return true;
}

struct ParseProgress {
    AddressSetProgress* progress;
};

bool parse_progress(int position, int length, void* user)
{
    return address_set_progress(position, length, static_cast<ParseProgress*>(user)->progress);
}

// One source's addresses into the list; false when the user stopped it.
bool addresses_extract(const String& text, List<String>& list, AddressSetProgress* progress, AddressSetLoadGuard& guard)
{
    if (text.length == 0)
        return true;
    ParseProgress p{progress};
    // The parser appends to the list, so a release pass during the parse must not clear it. The
    // flag goes back to none right after, which makes the list releasable again.
    guard.busy = AddressSetLoadGuard::Busy::list;
    const int found = address_list_parse(text, list, ADDRESS_FIND_QUOTES, parse_progress, &p);
    guard.busy = AddressSetLoadGuard::Busy::none;
    // A negative count means the parse was stopped; finding no address at all is still a success.
    return found >= 0;
}

} // namespace

void exclusion_words_parse(const String& text, HashTable<bool, String>& set)
{
    if (text_is_blank(text)) {
        set.clear();
        return;
    }
    List<String> words;
    // Blanks separate here, unlike in a domain list, so "free offer" gives two words.
    entries_walk(text, ", \t;", [&](const char* p, int n) { words.append_slot()->set(p, n); });
    set.init(hash_chains_for(words.count));
    for (ListNode* n = words.head; n; n = n->next) {
        String& word = *List<String>::payload_of(n);
        word.to_lower_ascii();
        set.set(word, true);
    }
}

bool domain_list_parse(const String& text, List<String>& out, String* error)
{
    return domain_list_parse_at(text, out, error, 0);
}

bool address_set_progress(int64_t done, int64_t total, AddressSetProgress* progress)
{
    if (!progress)
        return false;
    progress->progress_set(done, total);
    return progress->abort_poll();
}

AddressSetLoadGuard::AddressSetLoadGuard(List<String>& list, HashTable<bool, String>& set)
    : addresses(&list), set_filled(&set), owner(std::this_thread::get_id())
{
}

AddressSetLoadGuard::~AddressSetLoadGuard()
{
    // Out of the registry before the members go: a pass on another thread
    // must not reach a half-destroyed guard.
    (void)kx::low_memory_unregister(this);
}

bool AddressSetLoadGuard::release()
{
    released_flag.store(true, std::memory_order_release);
    // busy is a plain field without a lock, so only the owner thread may go on to read it and
    // touch the containers.
    if (std::this_thread::get_id() != owner)
        return false;
    bool freed = false;
    if (busy != Busy::list && addresses->count > 0) {
        addresses->clear();
        freed = true;
    }
    if (busy != Busy::set && set_filled->count > 0) {
        set_filled->clear();
        freed = true;
    }
    return freed;
}

// Returns false on a bad file specification, an unreadable or unconvertible file, a user stop or a
// release pass. After a false return the list and the set may be partly filled;
// address_set_load_guarded empties them when memory was the cause.
bool address_set_load(String& buffer, const String& file_spec, HashTable<bool, String>& set, String* error,
                      AddressSetProgress* progress, AddressSetLoadGuard& guard, List<String>& list)
{
    Vector<String> files;
    String failure;
    file_spec_resolve(file_spec.data ? file_spec.data : "", files, app_folder(), &failure, nullptr, 0);
    if (failure.length > 0) {
        if (error)
            *error = failure;
        return false;
    }

    for (int i = 0; i < files.count; ++i) {
        const String& path = *files.at(i);
        String bytes;
        const int code = file_read_string(path.data, bytes, 0);
        if (code != 0) {
            if (error) {
                error->clear();
                error->append_format("Failed to load %s: %s\r\n", path.data, file_error_text(code));
            }
            return false;
        }
        String text;
        if (!bom_text_to_multibyte(bytes, text, ANSI_CODEPAGE)) {
            if (error) {
                error->clear();
                error->append_format("Codepage conversion error in file %s\r\n", path.data);
            }
            return false;
        }
        // The raw bytes are let go before parsing, so they do not take up memory beside the
        // converted text and the growing list.
        bytes.clear();
        if (!addresses_extract(text, list, progress, guard))
            return false;
        if (guard.released())
            return false;
    }
    if (!addresses_extract(buffer, list, progress, guard))
        return false;
    if (guard.released())
        return false;

    // Done before the count is taken, so dropped entries do not inflate the progress total.
    for (ListNode* n = list.head; n;) {
        ListNode* next = n->next;
        const String& entry = *List<String>::payload_of(n);
        if (entry.length > 0 && entry.data[0] == '!')
            list.delete_node(n);
        n = next;
    }

    const int total_count = list.count;
    // A set that already has entries is not set up again, and the new addresses join the old ones.
    if (set.count == 0)
        set.init(hash_chains_for(total_count));
    // The total is put 5% above the count, so the reports stop short of the end while rebalancing
    // is still to come: 2048 addresses report 1024 and 2048 out of 2150.
    const int64_t total = static_cast<int64_t>(static_cast<double>(total_count) * 1.05);
    int64_t done = 0;
    while (list.count > 0) {
        if (guard.released())
            return false;
        // The address leaves the list before it enters the set, so the list shrinks as the set
        // grows.
        String address = std::move(*list.first());
        (void)list.remove_first();
        address.to_lower_ascii();
        guard.busy = AddressSetLoadGuard::Busy::set;
        set.set(address, true);
        guard.busy = AddressSetLoadGuard::Busy::none;
        if (guard.released())
            return false;
        if (++done % progress_step == 0 && address_set_progress(done, total, progress))
            return false;
    }
    (void)rebalance(set, 2.5);
    if (error)
        error->clear();
    return true;
}

bool address_set_load_guarded(String& buffer, const String& file_spec, HashTable<bool, String>& set, String* error,
                              AddressSetProgress* progress)
{
    List<String> list;
    bool ok = false;
    bool short_of_memory = false;
    {
        // The guard lives in an inner block, so it is unregistered before the clean-up below
        // touches the list and the set.
        AddressSetLoadGuard guard(list, set);
        ok = address_set_load(buffer, file_spec, set, error, progress, guard, list);
        short_of_memory = guard.released();
    }
    // The flag decides, not ok: a pass on another thread can mark the load after its last check,
    // when ok is already true.
    if (!short_of_memory)
        return ok;
    list.clear();
    set.clear();
    if (error) {
        if (error->length > 0 && error->data[error->length - 1] != '\n')
            error->append_cstr("\r\n");
        error->append_cstr("Failed to allocate enough memory.");
    }
    return false;
}

} // namespace ostrel
