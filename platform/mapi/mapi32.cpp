// Our "mapi32.dll": the MAPI-shaped provider over local mail stores.
//
// A profile names message stores (each a Maildir++ tree) and an address
// book (vCard files). Profiles come from "mapi profiles.ini" in the folder
// the program gives (kx_mapi_folders_set):
//
//   [Local Mail]
//   Store=Personal Folders|/home/kim/Maildir
//   Store=Archive|/home/kim/Archive
//   AddressBook=/home/kim/contacts
//
// The first store is the default one; an address book is a .vcf file or a
// folder of them. Without the file there is one profile, "Local Mail", over
// ~/Maildir when that is a Maildir, with the vCard files of
// ~/.local/share/contacts as its address book. Profile passwords are not
// checked: the stores are the user's own files.
//
// A store's root folder holds "Inbox" (the Maildir's own cur and new) and
// the top-level Maildir++ folders; ".A.B" is the folder B inside A. A
// message is one file of a folder's cur or new. Nothing is followed through
// a link, nothing but regular files is read, and names from entry IDs are
// checked before they are used, so nothing outside a store's root is read
// or written. Submitting puts the message into the store's "Outbox" folder
// (made when missing): nothing is transmitted.

#include "platform/mapi/pf_mapi.h"
#include "platform/mapi/pf_vcard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Serves MAPI-shaped objects straight from files. MAPILogonEx turns a profile into a Session,
// which opens a Store with its Folders and Messages, or an AddrBook with its containers and cards.
// Entry IDs are byte strings that spell out where an object lives, so opening one means checking
// and reading the ID again. Properties travel as Prop lists through value_for and pack into one
// block the caller frees, and tables hold rows of such lists. Message text moves only through
// Converter, and reaches disk on SaveChanges or SubmitMessage.
#define KX_EXPORT extern "C" __attribute__((visibility("default")))

namespace kx {

namespace {

constexpr size_t k_message_limit = 256u << 20; // larger files are skipped
constexpr size_t k_vcard_limit = 64u << 20;

std::mutex g_lock; // the folders and the chooser
std::string g_config_folder;
std::string g_home_folder;
PfMapiProfileChooser g_chooser = nullptr;
// Counts MAPIInitialize calls not yet matched by MAPIUninitialize; MAPILogonEx refuses while it is
// 0. It is atomic because g_lock does not cover it.
std::atomic<int> g_initialised{0};

// ---- texts ----

std::u16string utf8_to_utf16(const std::string& s)
{
    std::u16string out;
    out.reserve(s.size());
    // Takes one sequence per round. The defaults below, U+FFFD and one byte, are what a bad byte
    // gets, so decoding picks up again at the very next byte.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (s[i + 1] & 0xC0) == 0x80) {
            // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9. The checks on cp refuse forms longer
            // than needed: C0 80 would give 0, so C0 becomes U+FFFD and 80 is then looked at by
            // itself and becomes another.
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = cp >= 0x80 ? 2 : 1;
            if (n == 1)
                cp = 0xFFFD;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size() && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            // Besides overlong forms this refuses the surrogate range, such as ED A0 80 for D800,
            // which would put half a pair into the UTF-16 result.
            n = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 1;
            if (n == 1)
                cp = 0xFFFD;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size() && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80 && (s[i + 3] & 0xC0) == 0x80) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            // Four-byte forms count only from 0x10000 to 0x10FFFF, the range a surrogate pair can
            // express.
            n = cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 1;
            if (n == 1)
                cp = 0xFFFD;
        }
        i += n;
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600; its upper part 0x3D gives D83D and its
            // lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The ANSI form of a text: Windows-1252, '?' for what it cannot hold.
std::string utf16_to_ansi(const std::u16string& s)
{
    // Index k stands for byte 0x80 + k, so 0x2018 at index 17 becomes byte 0x91. A zero marks a
    // byte that has no character.
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // In these two ranges the byte and the UTF-16 unit have the same number.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char c = '?';
        for (int k = 0; k < 32; ++k)
            if (high[k] == u && u != 0)
                c = static_cast<char>(0x80 + k);
        // A high surrogate takes the unit after it along, so a character written as a pair gives
        // one '?' and not two.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size())
            ++i;
        out += c;
    }
    return out;
}

// ---- properties ----

struct Prop {
    // The type part of the tag tells which member below holds the value; the others stay empty or
    // 0.
    uint32_t tag;
    std::string bytes;       // PT_BINARY, or UTF-8 for PT_UNICODE
    int64_t number = 0;      // PT_LONG, PT_BOOLEAN
    std::vector<std::u16string> many; // PT_MV_UNICODE
};

// Takes a property id, not a full tag: texts are kept as UTF-8 under PT_UNICODE, and value_for
// makes the 8-bit form when it is asked for. prop_bin and prop_num take the full tag.
Prop prop_text(uint32_t id, const std::string& utf8) { return Prop{pf_prop_tag(id, PF_PT_UNICODE), utf8, 0, {}}; }
Prop prop_bin(uint32_t tag, const std::string& bytes) { return Prop{tag, bytes, 0, {}}; }
Prop prop_num(uint32_t tag, int64_t n) { return Prop{tag, {}, n, {}}; }

// One value as asked: a text is given in the asked form (8-bit or UTF-16).
struct Value {
    // May differ in type from the tag asked for. pack goes by this tag when it chooses the member
    // to copy: a for 8-bit texts and bytes, w for UTF-16, many for text lists, number for the
    // rest.
    uint32_t tag;
    std::string a;
    std::u16string w;
    std::vector<std::u16string> many;
    int64_t number = 0;
};

// Finds the property by id alone and then fits its type to the one asked. It answers in every
// case: what is absent or cannot be converted becomes a PT_ERROR value, so a list of results keeps
// its places in step with the list of tags.
Value value_for(const std::vector<Prop>& props, uint32_t asked)
{
    const uint32_t id = pf_prop_id(asked);
    const uint32_t type = pf_prop_type(asked);
    for (const Prop& p : props) {
        if (pf_prop_id(p.tag) != id)
            continue;
        const uint32_t have = pf_prop_type(p.tag);
        Value v{asked, {}, {}, {}, p.number};
        // PT_UNSPECIFIED leaves the choice to us, and texts are then given as UTF-16.
        if (have == PF_PT_UNICODE && (type == PF_PT_UNICODE || type == PF_PT_UNSPECIFIED)) {
            v.tag = pf_prop_tag(id, PF_PT_UNICODE);
            v.w = utf8_to_utf16(p.bytes);
            return v;
        }
        if (have == PF_PT_UNICODE && type == PF_PT_STRING8) {
            // Goes through UTF-16 because the 8-bit table is keyed by UTF-16 units; characters
            // without a place in it turn into '?'.
            v.a = utf16_to_ansi(utf8_to_utf16(p.bytes));
            return v;
        }
        if (have == type || type == PF_PT_UNSPECIFIED) {
            v.tag = p.tag;
            v.a = p.bytes;
            v.many = p.many;
            return v;
        }
        // The id was found but its type does not fit, so the search ends and the answer is the
        // same as for an absent property.
        break;
    }
    // The error code travels in number, which pack stores as the 32-bit value of the PT_ERROR
    // entry.
    Value v{pf_prop_tag(id, PF_PT_ERROR), {}, {}, {}, static_cast<int32_t>(PF_MAPI_E_NOT_FOUND)};
    return v;
}

// Packs values into one block: the array, then the texts and bytes.
PfMapiPropValue* pack(const std::vector<Value>& values)
{
    // Two passes over the values: this one adds up the sizes, the second one copies. Both must
    // round with room and take the same cases, or the copying would run past the block. An empty
    // list still gets one slot, so that null means only that memory ran out.
    size_t size = sizeof(PfMapiPropValue) * (values.empty() ? 1 : values.size());
    // Rounds up to a multiple of 8 to keep pointers and texts aligned: 13 becomes 16, and 16 stays
    // 16.
    auto room = [](size_t n) { return (n + 7) & ~size_t{7}; };
    for (const Value& v : values) {
        switch (pf_prop_type(v.tag)) {
        case PF_PT_STRING8:
            size += room(v.a.size() + 1);
            break;
        case PF_PT_BINARY:
            size += room(v.a.size());
            break;
        case PF_PT_UNICODE:
            size += room((v.w.size() + 1) * 2);
            break;
        case PF_PT_UNICODE | PF_MV_FLAG:
            // A text list takes an array of pointers first and then each text with its terminator,
            // in the order the second pass lays them down.
            size += room(sizeof(char16_t*) * v.many.size());
            for (const auto& s : v.many)
                size += room((s.size() + 1) * 2);
            break;
        default:
            break;
        }
    }
    // calloc matters: no terminator is written below, each text relies on the zeros after it. As
    // all pointers lead into this one block, a single free releases the array and its contents.
    auto* block = static_cast<char*>(std::calloc(1, size));
    if (!block)
        return nullptr;
    auto* out = reinterpret_cast<PfMapiPropValue*>(block);
    char* data = block + sizeof(PfMapiPropValue) * (values.empty() ? 1 : values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        PfMapiPropValue& o = out[i];
        o.ulPropTag = v.tag;
        switch (pf_prop_type(v.tag)) {
        case PF_PT_STRING8:
            o.Value.lpszA = data;
            std::memcpy(data, v.a.data(), v.a.size());
            data += room(v.a.size() + 1);
            break;
        case PF_PT_BINARY:
            // Bytes carry their length in cb and get no terminator, which is why the first pass
            // adds no extra byte for them.
            o.Value.bin.cb = static_cast<uint32_t>(v.a.size());
            o.Value.bin.lpb = reinterpret_cast<uint8_t*>(data);
            std::memcpy(data, v.a.data(), v.a.size());
            data += room(v.a.size());
            break;
        case PF_PT_UNICODE:
            o.Value.lpszW = reinterpret_cast<char16_t*>(data);
            std::memcpy(data, v.w.data(), v.w.size() * 2);
            data += room((v.w.size() + 1) * 2);
            break;
        case PF_PT_UNICODE | PF_MV_FLAG: {
            // The pointers are filled in while data moves on, each one noting where its text
            // begins before the copy.
            auto** list = reinterpret_cast<char16_t**>(data);
            data += room(sizeof(char16_t*) * v.many.size());
            o.Value.MVszW.count = static_cast<uint32_t>(v.many.size());
            o.Value.MVszW.values = list;
            for (size_t k = 0; k < v.many.size(); ++k) {
                list[k] = reinterpret_cast<char16_t*>(data);
                std::memcpy(data, v.many[k].data(), v.many[k].size() * 2);
                data += room((v.many[k].size() + 1) * 2);
            }
            break;
        }
        case PF_PT_BOOLEAN:
            o.Value.b = v.number ? 1 : 0;
            break;
        case PF_PT_LONG:
        case PF_PT_ERROR:
            o.Value.l = static_cast<int32_t>(v.number);
            break;
        default:
            break;
        }
    }
    return out;
}

// With tags the result has one value per tag in the same order; without them it lists the object's
// own properties. The call succeeds even when some values are PT_ERROR, so callers must look at
// the tags they get. Both results are cleared first and stay so on failure.
uint32_t props_get(const std::vector<Prop>& props, const PfMapiPropTagArray* tags, uint32_t* count,
                   PfMapiPropValue** out)
{
    if (!count || !out)
        return PF_E_INVALIDARG;
    *count = 0;
    *out = nullptr;
    std::vector<Value> values;
    if (tags) {
        for (uint32_t i = 0; i < tags->cValues; ++i)
            values.push_back(value_for(props, tags->aulPropTag[i]));
    } else {
        for (const Prop& p : props)
            values.push_back(value_for(props, p.tag));
    }
    PfMapiPropValue* block = pack(values);
    if (!block)
        return PF_E_OUTOFMEMORY;
    *out = block;
    *count = static_cast<uint32_t>(values.size());
    return PF_S_OK;
}

// ---- tables ----

class Table final : public PfObject<IMAPITable> {
public:
    // The rows are a snapshot made when the table was asked for; later changes on disk do not show
    // in it.
    explicit Table(std::vector<std::vector<Prop>> rows) : rows_(std::move(rows)) {}

    // Counts the rows the current restriction lets through, whatever the cursor has already
    // passed.
    uint32_t GetRowCount(uint32_t, uint32_t* count) override
    {
        if (!count)
            return PF_E_INVALIDARG;
        *count = static_cast<uint32_t>(visible().size());
        return PF_S_OK;
    }
    uint32_t SetColumns(const PfMapiPropTagArray* columns, uint32_t) override
    {
        columns_.clear();
        // Kept apart from the list itself because an empty column set asks for rows without
        // values, while null returns to each row's own properties.
        has_columns_ = columns != nullptr;
        if (columns)
            columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
        return PF_S_OK;
    }
    uint32_t Restrict(const PfMapiRestriction* r, uint32_t) override
    {
        // The old restriction is dropped before the new one is examined, so an unsupported one
        // leaves the table unfiltered.
        restricted_ = false;
        if (!r)
            return PF_S_OK;
        // Only "property equals value" is understood. Anything else is refused openly, not
        // ignored, so that a caller does not take unfiltered rows for a match.
        if (r->rt != PF_RES_PROPERTY || r->relop != PF_RELOP_EQ || !r->lpProp)
            return PF_MAPI_E_NO_SUPPORT;
        restricted_ = true;
        restrict_tag_ = r->ulPropTag;
        const PfMapiPropValue& v = *r->lpProp;
        // The value is read from the union member its own type names and widened, so that booleans
        // and longs compare through the one number field.
        restrict_number_ = pf_prop_type(v.ulPropTag) == PF_PT_BOOLEAN ? v.Value.b : v.Value.l;
        // The cursor counts visible rows, and a new filter gives its old value another meaning, so
        // reading starts again at the top.
        cursor_ = 0;
        return PF_S_OK;
    }
    uint32_t QueryRows(int32_t count, uint32_t, PfMapiRowSet** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        // Reads on from where the last call stopped. With 10 visible rows, the cursor at 8 and a
        // count of 5, the result holds 2 rows; a negative count takes all that remain. At the end
        // the call still succeeds, with a set of no rows.
        const std::vector<size_t> rows = visible();
        size_t n = cursor_ < rows.size() ? rows.size() - cursor_ : 0;
        if (count >= 0 && static_cast<size_t>(count) < n)
            n = static_cast<size_t>(count);
        // The set is one block and each row's values are another, which is the layout FreeProws
        // takes apart.
        auto* set = static_cast<PfMapiRowSet*>(
            std::calloc(1, sizeof(PfMapiRowSet) + sizeof(PfMapiRow) * (n ? n : 1)));
        if (!set)
            return PF_E_OUTOFMEMORY;
        for (size_t i = 0; i < n; ++i) {
            const std::vector<Prop>& row = rows_[rows[cursor_ + i]];
            std::vector<Value> values;
            if (has_columns_)
                for (uint32_t tag : columns_)
                    values.push_back(value_for(row, tag));
            else
                for (const Prop& p : row)
                    values.push_back(value_for(row, p.tag));
            set->aRow[i].lpProps = pack(values);
            // When a row's block cannot be had, its count is 0 too, so nobody walks a null
            // pointer.
            set->aRow[i].cValues = set->aRow[i].lpProps ? static_cast<uint32_t>(values.size()) : 0;
            set->cRows = static_cast<uint32_t>(i + 1);
        }
        cursor_ += n;
        *out = set;
        return PF_S_OK;
    }

private:
    // Builds the list of row indexes that pass the restriction. A row lacking the property is left
    // out, as value_for answers PT_ERROR for it.
    std::vector<size_t> visible() const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (restricted_) {
                const Value v = value_for(rows_[i], restrict_tag_);
                if (pf_prop_type(v.tag) == PF_PT_ERROR || v.number != restrict_number_)
                    continue;
            }
            out.push_back(i);
        }
        return out;
    }
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMAPITABLE ? static_cast<IMAPITable*>(this) : nullptr;
    }

    std::vector<std::vector<Prop>> rows_;
    std::vector<uint32_t> columns_;
    // True after SetColumns with a list, even an empty one.
    bool has_columns_ = false;
    bool restricted_ = false;
    uint32_t restrict_tag_ = 0;
    int64_t restrict_number_ = 0;
    // An index into the result of visible(), not into rows_.
    size_t cursor_ = 0;
};

// Takes the rows by value, so callers either move theirs in or leave their own copy untouched. On
// failure the result pointer is null.
uint32_t table_make(std::vector<std::vector<Prop>> rows, IMAPITable** out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = new (std::nothrow) Table(std::move(rows));
    return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
}

// ---- files ----

bool is_dir(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a link that leads to a directory does not count as one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_maildir(const std::string& path)
{
    // All three subfolders must be real directories; delivery needs tmp just as reading needs cur
    // and new.
    return is_dir(path) && is_dir(path + "/cur") && is_dir(path + "/new") && is_dir(path + "/tmp");
}

std::vector<std::string> dir_names(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as one with nothing in it.
    DIR* d = ::opendir(path.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(d);
    // readdir has no fixed order; sorting makes tables come out alike from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

// A regular file read whole, without following a link; false for anything
// else or a file above the limit.
bool file_read(const std::string& path, size_t limit, std::string& out)
{
    // O_NOFOLLOW refuses a link in the last part of the path, and O_NONBLOCK keeps the open from
    // waiting on a pipe. The kind and size are then asked of the open descriptor, so they belong
    // to the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            // Zero is the end of the file and means success; a negative result is a read error,
            // and out may then hold a part of the text.
            return n == 0;
        }
        // Checked again while reading because the file can grow after its size was asked. A file
        // of exactly limit bytes still passes.
        if (out.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// write may take fewer bytes than offered, so it is repeated from where it stopped. An interrupted
// call is tried again; a result of 0 counts as failure, which keeps the loop from spinning.
bool file_write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Builds the name from seconds, microseconds, process id, a counter and the host. The counter
// tells apart two calls of one process within the same microsecond, and the host tells apart
// machines that share a mail folder.
std::string unique_name()
{
    static std::atomic<unsigned> counter{0};
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    // "localhost" stands in when gethostname fails. One byte is held back and then set to 0,
    // because a name cut short need not come with a terminator.
    char host[256] = "localhost";
    (void)::gethostname(host, sizeof host - 1);
    host[sizeof host - 1] = 0;
    // '/' and ':' may not stand in a Maildir name (Maildir's own rule).
    for (char* p = host; *p; ++p)
        if (*p == '/' || *p == ':')
            *p = '_';
    char name[400];
    std::snprintf(name, sizeof name, "%lld.M%ldP%dQ%u.%s", static_cast<long long>(tv.tv_sec),
                  static_cast<long>(tv.tv_usec), static_cast<int>(::getpid()), ++counter, host);
    return name;
}

// Writes the bytes into folder_path/tmp and moves them to cur/<name> (the
// Maildir rule); false when any step fails, with no file left behind.
bool maildir_deliver(const std::string& folder_path, const std::string& bytes, std::string* name_out)
{
    const std::string base = unique_name();
    const std::string tmp = folder_path + "/tmp/" + base;
    // O_EXCL makes the open fail when the name exists, so a file already there is not overwritten.
    // Mode 0600 keeps mail readable by its owner only.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data is forced to disk before the rename, so that a crash does not leave a name in cur
    // that leads to an incomplete message.
    const bool ok = file_write_all(fd, bytes) && ::fsync(fd) == 0;
    // close stands first in the test so that the descriptor is closed even when writing failed,
    // and its own result counts because some file systems report write errors only then.
    if (::close(fd) != 0 || !ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // ":2," opens the flag list of a Maildir name; with nothing after it the message has no flags,
    // not even the one for seen.
    const std::string name = base + ":2,";
    // A rename within one file system happens in one step, so a reader of cur finds the whole
    // message or none.
    if (::rename(tmp.c_str(), (folder_path + "/cur/" + name).c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (name_out)
        *name_out = name;
    return true;
}

// Replaces a message file's bytes through tmp.
bool maildir_rewrite(const std::string& folder_path, const std::string& file, const std::string& bytes)
{
    // file is the path within the folder, such as "cur/name". The new bytes take over that same
    // name, so entry IDs given out before still lead to the message.
    const std::string tmp = folder_path + "/tmp/" + unique_name();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = file_write_all(fd, bytes) && ::fsync(fd) == 0;
    // If writing, closing or renaming fails, only the temporary file is removed and the old
    // message stays as it was.
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), (folder_path + "/" + file).c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Can be called again on a folder that already exists. A file or a link of that name is refused.
// Only the last part of the path and its subfolders are made, so the store's root must be there
// already.
bool maildir_make(const std::string& path)
{
    if (is_maildir(path))
        return true;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return false;
    // EEXIST is accepted because another process may have made the folder a moment ago. It does
    // not say what kind of entry was found, which is why the last line asks is_maildir once more.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    for (const char* sub : {"/cur", "/new", "/tmp"})
        if (::mkdir((path + sub).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    // The empty "maildirfolder" file marks a Maildir++ subfolder for other mail programs. The
    // folder works here without it, so a failure is passed over.
    const int fd = ::open((path + "/maildirfolder").c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return is_maildir(path);
}

// ---- profiles ----

struct StoreDef {
    std::string name;
    std::string root;
};

struct ProfileDef {
    std::string name;
    std::vector<StoreDef> stores;
    // A file or a folder; when empty, the address book opens but lists nothing.
    std::string address_book;
};

// Carriage returns count as blank too, so profile files with Windows line ends read the same.
std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Reads the profiles afresh on each call, so edits show at the next logon. The built-in profile is
// used only when the file cannot be read: a file that is there but names no profile gives an empty
// list.
std::vector<ProfileDef> profiles_load()
{
    std::string config, home;
    {
        // The two paths are copied under the lock and used after it is released, so slow file
        // access does not hold up the setters.
        std::lock_guard<std::mutex> hold(g_lock);
        config = g_config_folder;
        home = g_home_folder;
    }
    if (home.empty()) {
        const char* h = std::getenv("HOME");
        home = h ? h : "";
    }
    std::vector<ProfileDef> profiles;
    std::string text;
    if (!config.empty() && file_read(config + "/" + pf_mapi_profiles_file, 1u << 20, text)) {
        size_t at = 0;
        while (at < text.size()) {
            // A last line without a line end runs to the end of the text; at then passes the size
            // and the loop stops.
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = trim(text.substr(at, end - at));
            at = end + 1;
            if (line.empty() || line[0] == ';' || line[0] == '#')
                continue;
            if (line.front() == '[' && line.back() == ']') {
                profiles.push_back(ProfileDef{trim(line.substr(1, line.size() - 2)), {}, {}});
                continue;
            }
            // Settings ahead of the first section belong to no profile and are skipped.
            if (profiles.empty())
                continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = trim(line.substr(0, eq));
            const std::string value = trim(line.substr(eq + 1));
            if (key == "Store") {
                // Example: "Archive|/srv/mail" gives the name "Archive" and the root "/srv/mail".
                // Without a bar the whole value serves as both.
                const size_t bar = value.find('|');
                StoreDef s;
                s.name = bar == std::string::npos ? value : trim(value.substr(0, bar));
                s.root = bar == std::string::npos ? value : trim(value.substr(bar + 1));
                // Only "~" alone or before a slash means the home folder: with home "/home/u",
                // "~/Mail" becomes "/home/u/Mail", while "~other/Mail" stays as written.
                if (!s.root.empty() && s.root[0] == '~' && (s.root.size() == 1 || s.root[1] == '/'))
                    s.root = home + s.root.substr(1);
                // The order in the file is kept and matters, as it decides the default store and
                // goes into the store IDs.
                profiles.back().stores.push_back(s);
            } else if (key == "AddressBook") {
                std::string path = value;
                if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/'))
                    path = home + path.substr(1);
                profiles.back().address_book = path;
            }
        }
        return profiles;
    }
    if (!home.empty() && is_maildir(home + "/Maildir"))
        profiles.push_back(ProfileDef{"Local Mail", {StoreDef{"Local Mail", home + "/Maildir"}},
                                      home + "/.local/share/contacts"});
    return profiles;
}

// ---- entry IDs ----
// Folder: 'F' and the folder's directory ("" the root, "." the Inbox,
// ".A.B" a Maildir++ folder). Message: 'M', the directory, '/', "cur" or
// "new", '/', the file name. Address book: 'C' and a file name (a
// container), 'U' or 'L', the file name, a zero byte and the card's index.

bool folder_dir_valid(const std::string& dir)
{
    // This text becomes part of a path, so each check guards the store's root. The two special
    // forms pass first, as folder_path_of maps both to the root itself.
    if (dir.empty() || dir == ".")
        return true;
    // A slash would reach into other folders, and a zero byte would cut the path short when it is
    // handed to the system.
    if (dir[0] != '.' || dir.size() < 2 || dir.find('/') != std::string::npos || dir.find('\0') != std::string::npos)
        return false;
    // No empty component: "..", a trailing '.'.
    if (dir.find("..") != std::string::npos || dir.back() == '.')
        return false;
    return true;
}

// Accepts a single plain path component. Refusing a leading dot also rules out "." and "..", along
// with hidden files.
bool file_name_valid(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// ---- message store ----

class Store;

std::string folder_path_of(const std::string& root, const std::string& dir)
{
    // The Inbox has no directory of its own: its cur and new lie directly in the root, so "." maps
    // there as well as "".
    return dir.empty() || dir == "." ? root : root + "/" + dir;
}

// The display name of a folder directory's last component.
std::string folder_leaf(const std::string& dir)
{
    if (dir == ".")
        return "Inbox";
    // ".A.B" gives "B" and ".Sent" gives "Sent".
    const size_t dot = dir.rfind('.');
    return dir.substr(dot + 1);
}

bool is_inbox_name(const std::string& component)
{
    if (component.size() != 5)
        return false;
    // Setting bit 0x20 lowers ASCII letters, and for the five letters compared here only their
    // upper and lower forms can match.
    for (size_t i = 0; i < 5; ++i)
        if ((component[i] | 0x20) != "inbox"[i])
            return false;
    return true;
}

// Lives in two states. Opened from disk, file_ is set and the text is read when first wanted.
// Fresh from CreateMessage, file_ is empty until SaveChanges delivers it. bytes_ counts only while
// loaded_ is true, and Converter is what fills it from outside.
class Message final : public PfObject<IMessage> {
public:
    Message(std::string root, std::string dir, std::string file) : root_(std::move(root)), dir_(std::move(dir)), file_(std::move(file)) {}

    uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t, uint32_t* count, PfMapiPropValue** out) override
    {
        // The entry ID is empty until the message has a file, so a caller must save a new message
        // before asking for it.
        std::vector<Prop> props{prop_bin(PF_PR_ENTRYID, entry_id()), prop_num(PF_PR_OBJECT_TYPE, PF_MAPI_MESSAGE),
                                prop_text(pf_prop_id(PF_PR_MESSAGE_CLASS_A), "IPM.Note")};
        return props_get(props, tags, count, out);
    }
    uint32_t SetProps(uint32_t count, const PfMapiPropValue* values) override
    {
        if (count && !values)
            return PF_E_INVALIDARG;
        // Only the folder for the sent copy is remembered, for SubmitMessage. Other properties are
        // accepted and dropped, since what they say is expected in the MIME text.
        for (uint32_t i = 0; i < count; ++i)
            if (values[i].ulPropTag == PF_PR_SENTMAIL_ENTRYID)
                sent_folder_.assign(reinterpret_cast<const char*>(values[i].Value.bin.lpb), values[i].Value.bin.cb);
        return PF_S_OK;
    }
    uint32_t SaveChanges(uint32_t) override
    {
        if (!loaded_)
            return PF_S_OK; // nothing was written into it
        const std::string folder = folder_path_of(root_, dir_);
        // A message that has a file is replaced under its name; one without is delivered as a new
        // file.
        if (!file_.empty())
            return maildir_rewrite(folder, file_, bytes_) ? PF_S_OK : PF_MAPI_E_CALL_FAILED;
        if (dir_.empty() || !is_maildir(folder))
            return PF_MAPI_E_NO_SUPPORT; // the root folder holds no messages
        std::string name;
        if (!maildir_deliver(folder, bytes_, &name))
            return PF_MAPI_E_CALL_FAILED;
        // Remembering the name makes the entry ID valid and turns a second save into a rewrite
        // instead of a second delivery.
        file_ = "cur/" + name;
        return PF_S_OK;
    }
    uint32_t GetRecipientTable(uint32_t, IMAPITable** table) override
    {
        // The rows hold nothing but their number. They let a caller count recipients, not read
        // them.
        std::vector<std::vector<Prop>> rows;
        for (size_t i = 0; i < recipients_; ++i)
            rows.push_back({prop_num(PF_PR_ROWID, static_cast<int64_t>(i))});
        return table_make(std::move(rows), table);
    }
    uint32_t ModifyRecipients(uint32_t flags, const PfMapiAdrList* list) override
    {
        // The recipients travel in the MIME text's headers; the table only
        // counts them.
        if (flags & PF_MODRECIP_REMOVE)
            recipients_ = 0;
        else if (list)
            recipients_ += list->cRows;
        return PF_S_OK;
    }
    uint32_t SubmitMessage(uint32_t) override
    {
        // There must be text to submit, either set by the converter or read earlier. Saving first
        // is not needed, because the Outbox gets its own file.
        if (!loaded_)
            return PF_E_INVALIDARG;
        const std::string outbox = root_ + "/.Outbox";
        if (!maildir_make(outbox) || !maildir_deliver(outbox, bytes_, nullptr))
            return PF_MAPI_E_CALL_FAILED;
        // Example: "F.Sent" yields ".Sent", which is created if it does not exist. An ID that is
        // not a valid folder, or names the root, is passed over without an error, and then no sent
        // copy is made.
        if (sent_folder_.size() > 1 && sent_folder_[0] == 'F') {
            const std::string dir = sent_folder_.substr(1);
            if (folder_dir_valid(dir) && !dir.empty()) {
                const std::string sent = folder_path_of(root_, dir);
                if (!maildir_make(sent) || !maildir_deliver(sent, bytes_, nullptr))
                    return PF_MAPI_E_CALL_FAILED;
            }
        }
        return PF_S_OK;
    }

    // The MIME text, read from the file the first time.
    bool mime(std::string& out)
    {
        // A failed read leaves loaded_ false, so the next call tries again. A new message without
        // text has no file to read and answers false.
        if (!loaded_) {
            if (file_.empty() || !file_read(folder_path_of(root_, dir_) + "/" + file_, k_message_limit, bytes_))
                return false;
            loaded_ = true;
        }
        out = bytes_;
        return true;
    }
    void mime_set(std::string bytes)
    {
        // Replaces the text in memory only; setting loaded_ is what makes the next SaveChanges
        // write it.
        bytes_ = std::move(bytes);
        loaded_ = true;
    }
    // Example: directory ".A" and file "cur/x" give "M.A/cur/x", and for the Inbox the same file
    // gives "M./cur/x". message_open takes this apart again.
    std::string entry_id() const { return file_.empty() ? std::string() : "M" + dir_ + "/" + file_; }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMESSAGE || iid == PF_IID_IMAPIPROP ? static_cast<IMessage*>(this) : nullptr;
    }

    // dir_ is in entry ID form, "." for the Inbox, and file_ starts with "cur/" or "new/".
    std::string root_, dir_, file_;
    std::string bytes_;
    bool loaded_ = false;
    std::string sent_folder_;
    size_t recipients_ = 0;
};

// Opens a message by its entry ID within a store's root.
uint32_t message_open(const std::string& root, const std::string& id, uint32_t* type, PfUnknown** out)
{
    // A folder directory contains no slash, so the first one ends it: "M.A/cur/x" splits into ".A"
    // and "cur/x". The caller has already checked the leading 'M'.
    const size_t slash = id.find('/');
    if (slash == std::string::npos)
        return PF_MAPI_E_INVALID_ENTRYID;
    const std::string dir = id.substr(1, slash - 1);
    const std::string rest = id.substr(slash + 1);
    // compare answers 0 on a match, so the test fails when the rest begins with neither "cur/" nor
    // "new/". Five characters are the least: four for the subfolder and one for the name. The root
    // is refused because it holds no messages.
    if (!folder_dir_valid(dir) || dir.empty() || rest.size() < 5 || (rest.compare(0, 4, "cur/") && rest.compare(0, 4, "new/")) ||
        !file_name_valid(rest.substr(4)))
        return PF_MAPI_E_INVALID_ENTRYID;
    struct stat st;
    const std::string path = folder_path_of(root, dir) + "/" + rest;
    // Only a regular file is opened as a message; a link in its place is reported as not found.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return PF_MAPI_E_NOT_FOUND;
    auto* m = new (std::nothrow) Message(root, dir, rest);
    if (!m)
        return PF_E_OUTOFMEMORY;
    *out = static_cast<IMessage*>(m);
    if (type)
        *type = PF_MAPI_MESSAGE;
    return PF_S_OK;
}

// One class stands for the store's root, the Inbox and the Maildir++ folders; dir_ decides which.
// It keeps no list of its contents, so each table is read from disk when asked for.
class Folder final : public PfObject<IMAPIFolder> {
public:
    Folder(std::string root, std::string dir) : root_(std::move(root)), dir_(std::move(dir)) {}

    uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t, uint32_t* count, PfMapiPropValue** out) override
    {
        std::vector<Prop> props{prop_bin(PF_PR_ENTRYID, "F" + dir_), prop_num(PF_PR_OBJECT_TYPE, PF_MAPI_FOLDER),
                                prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), dir_.empty() ? "" : folder_leaf(dir_))};
        return props_get(props, tags, count, out);
    }
    uint32_t SetProps(uint32_t, const PfMapiPropValue*) override { return PF_MAPI_E_NO_SUPPORT; }
    // Nothing can be changed through SetProps, so there is nothing to save and this can succeed.
    uint32_t SaveChanges(uint32_t) override { return PF_S_OK; }

    uint32_t GetContentsTable(uint32_t, IMAPITable** table) override
    {
        std::vector<std::vector<Prop>> rows;
        // The root gets an empty table instead of an error; the Inbox's mail is listed under ".",
        // not here.
        if (!dir_.empty()) {
            const std::string folder = folder_path_of(root_, dir_);
            for (const char* sub : {"cur", "new"}) {
                for (const std::string& name : dir_names(folder + "/" + sub)) {
                    // These filters match what message_open and file_read accept, so rows that
                    // could not be opened or read are not offered.
                    if (!file_name_valid(name))
                        continue;
                    struct stat st;
                    const std::string path = folder + "/" + sub + "/" + name;
                    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                        static_cast<uint64_t>(st.st_size) > k_message_limit)
                        continue;
                    // Each row holds only the entry ID; other columns asked of this table come
                    // back as PT_ERROR.
                    rows.push_back({prop_bin(PF_PR_ENTRYID, "M" + dir_ + "/" + sub + "/" + name)});
                }
            }
        }
        return table_make(std::move(rows), table);
    }
    uint32_t GetHierarchyTable(uint32_t, IMAPITable** table) override
    {
        std::vector<std::vector<Prop>> rows;
        auto add = [&rows](const std::string& dir) {
            rows.push_back({prop_bin(PF_PR_ENTRYID, "F" + dir), prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), folder_leaf(dir)),
                            prop_text(pf_prop_id(PF_PR_MESSAGE_CLASS_A), "IPF.Note")});
        };
        // The Inbox is listed first and only under the root, as it has no directory entry the loop
        // below could find.
        if (dir_.empty() && is_maildir(root_))
            add(".");
        // The Maildir++ folders one level below this one; the Inbox's are
        // those under a top-level folder named INBOX (any case).
        for (const std::string& name : dir_names(root_)) {
            // Skips cur, new and tmp, which have no leading dot, and dotted names that are not
            // complete Maildirs.
            if (name.size() < 2 || name[0] != '.' || !folder_dir_valid(name) || !is_maildir(root_ + "/" + name))
                continue;
            // For ".A.B" inner is "A.B", first is "A" and parent is ".A"; for ".A" the parent is
            // empty. All folders lie side by side in the root, so the tree comes from the names
            // alone.
            const std::string inner = name.substr(1);
            const size_t dot = inner.find('.');
            const std::string first = inner.substr(0, dot);
            std::string parent;
            if (inner.rfind('.') == std::string::npos)
                parent = "";
            else
                parent = "." + inner.substr(0, inner.rfind('.'));
            if (dir_.empty()) {
                // A top-level folder named INBOX is hidden here, since the Inbox already stands in
                // the table under ".".
                if (dot == std::string::npos && !is_inbox_name(first))
                    add(name);
            } else if (dir_ == ".") {
                // Wants exactly two components: ".INBOX.X" is shown here, while ".INBOX.X.Y"
                // appears under ".INBOX.X" through the parent test below.
                if (dot != std::string::npos && is_inbox_name(first) && inner.find('.', dot + 1) == std::string::npos)
                    add(name);
            } else if (parent == dir_) {
                add(name);
            }
        }
        return table_make(std::move(rows), table);
    }
    uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid*, uint32_t, uint32_t* type, PfUnknown** out) override;

    uint32_t CreateMessage(const PfGuid*, uint32_t, IMessage** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        if (dir_.empty())
            return PF_MAPI_E_NO_SUPPORT;
        *out = new (std::nothrow) Message(root_, dir_, std::string());
        return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
    }
    uint32_t DeleteMessages(const PfMapiEntryList* list, uintptr_t, PfUnknown*, uint32_t) override
    {
        if (!list || (list->cValues && !list->lpbin))
            return PF_E_INVALIDARG;
        // A bad ID does not stop the loop. The others are still deleted, and the last failure is
        // what the caller learns.
        uint32_t result = PF_S_OK;
        for (uint32_t i = 0; i < list->cValues; ++i) {
            const std::string id(reinterpret_cast<const char*>(list->lpbin[i].lpb), list->lpbin[i].cb);
            // Holds the IDs to this very folder. For ".A" the prefix is "M.A/", and its slash
            // keeps "M.A.B/cur/x" from matching.
            const std::string prefix = "M" + dir_ + "/";
            const std::string rest = id.size() > prefix.size() && id.compare(0, prefix.size(), prefix) == 0
                                         ? id.substr(prefix.size())
                                         : std::string();
            // The same checks as in message_open, needed again because the rest goes straight into
            // the path given to unlink.
            if (dir_.empty() || rest.size() < 5 || (rest.compare(0, 4, "cur/") && rest.compare(0, 4, "new/")) ||
                !file_name_valid(rest.substr(4))) {
                result = PF_MAPI_E_INVALID_ENTRYID;
                continue;
            }
            if (::unlink((folder_path_of(root_, dir_) + "/" + rest).c_str()) != 0)
                result = PF_MAPI_E_NOT_FOUND;
        }
        return result;
    }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMAPIFOLDER || iid == PF_IID_IMAPIPROP ? static_cast<IMAPIFolder*>(this) : nullptr;
    }
    std::string root_, dir_;
};

// Used by both Store and Folder, so a folder can open any entry of its store, not just those below
// it. An empty ID means the root folder.
uint32_t store_entry_open(const std::string& root, uint32_t cb, const uint8_t* entry_id, uint32_t* type, PfUnknown** out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = nullptr;
    if (cb && !entry_id)
        return PF_E_INVALIDARG;
    // With cb 0 the pointer may be null, and an empty text takes its place so that the string is
    // not built from a null pointer.
    const std::string id(reinterpret_cast<const char*>(entry_id ? entry_id : reinterpret_cast<const uint8_t*>("")), cb);
    if (id.empty() || id[0] == 'F') {
        const std::string dir = id.empty() ? std::string() : id.substr(1);
        if (!folder_dir_valid(dir))
            return PF_MAPI_E_INVALID_ENTRYID;
        // Other folders must exist now, as a complete Maildir. The root is not looked at here;
        // OpenMsgStore has checked it.
        if (!dir.empty() && !is_maildir(folder_path_of(root, dir)))
            return PF_MAPI_E_NOT_FOUND;
        auto* f = new (std::nothrow) Folder(root, dir);
        if (!f)
            return PF_E_OUTOFMEMORY;
        *out = static_cast<IMAPIFolder*>(f);
        if (type)
            *type = PF_MAPI_FOLDER;
        return PF_S_OK;
    }
    if (id[0] == 'M')
        return message_open(root, id, type, out);
    return PF_MAPI_E_INVALID_ENTRYID;
}

uint32_t Folder::OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid*, uint32_t, uint32_t* type, PfUnknown** out)
{
    return store_entry_open(root_, cb, entry_id, type, out);
}

class Store final : public PfObject<IMsgStore> {
public:
    // root arrives already resolved by OpenMsgStore, and id is the one the caller opened the store
    // with, so GetProps gives back the same bytes.
    Store(std::string name, std::string root, std::string id) : name_(std::move(name)), root_(std::move(root)), id_(std::move(id)) {}

    uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t, uint32_t* count, PfMapiPropValue** out) override
    {
        // The sent-mail ID is offered whether or not the folder exists; SubmitMessage makes the
        // folder when a message names it.
        std::vector<Prop> props{prop_bin(PF_PR_ENTRYID, id_), prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), name_),
                                prop_num(PF_PR_OBJECT_TYPE, PF_MAPI_STORE),
                                prop_bin(PF_PR_IPM_SENTMAIL_ENTRYID, "F.Sent")};
        return props_get(props, tags, count, out);
    }
    uint32_t SetProps(uint32_t, const PfMapiPropValue*) override { return PF_MAPI_E_NO_SUPPORT; }
    uint32_t SaveChanges(uint32_t) override { return PF_S_OK; }
    uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid*, uint32_t, uint32_t* type, PfUnknown** out) override
    {
        return store_entry_open(root_, cb, entry_id, type, out);
    }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMSGSTORE || iid == PF_IID_IMAPIPROP ? static_cast<IMsgStore*>(this) : nullptr;
    }
    std::string name_, root_, id_;
};

// ---- address book ----

struct CardFile {
    std::string name; // the file name, as the container's entry ID holds it
    std::vector<PfVcard> cards;
};

// Answers the file names and, through folder, where they lie. An address book that is a single
// file becomes a folder with one name, so callers need only one way of building paths.
std::vector<std::string> vcard_files(const std::string& path, std::string& folder)
{
    std::vector<std::string> files;
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return files;
    if (S_ISREG(st.st_mode)) {
        const size_t slash = path.rfind('/');
        // Without a slash the position is npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        folder = slash == std::string::npos ? "." : path.substr(0, slash);
        files.push_back(path.substr(slash + 1));
        return files;
    }
    if (!S_ISDIR(st.st_mode))
        return files;
    folder = path;
    for (const std::string& name : dir_names(path)) {
        // Five characters are the least a name with ".vcf" can have.
        if (!file_name_valid(name) || name.size() < 5)
            continue;
        // Compares the last four characters in lower case: ".vcf", or "card" in a name of at least
        // seven, which takes in "a.vcard".
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext)
            c = static_cast<char>(c | 0x20);
        if (ext == ".vcf" || (name.size() > 6 && ext == "card"))
            files.push_back(name);
    }
    return files;
}

// Prefers the formatted name, then given and family name joined by a space, then the first mail
// address. A card with none of these gives an empty text.
std::string card_display_name(const PfVcard& c)
{
    if (!c.formatted_name.empty())
        return c.formatted_name;
    std::string n = c.given;
    if (!c.family.empty())
        n = n.empty() ? c.family : n + " " + c.family;
    if (n.empty() && !c.emails.empty())
        n = c.emails[0];
    return n;
}

std::string join_address(const PfVcardAddress& a)
{
    // A label is an address already laid out by its writer, so it is used as it stands.
    if (!a.label.empty())
        return a.label;
    // Example: city "X", region "Y" and code "1" make the line "X, Y 1", which goes between street
    // and country. Empty parts leave no stray comma and no blank line.
    std::string out = a.street;
    std::string line = a.city;
    if (!a.region.empty())
        line = line.empty() ? a.region : line + ", " + a.region;
    if (!a.postal_code.empty())
        line = line.empty() ? a.postal_code : line + " " + a.postal_code;
    for (const std::string& part : {line, a.country})
        if (!part.empty())
            out = out.empty() ? part : out + "\n" + part;
    return out;
}

std::vector<Prop> card_props(const PfVcard& c)
{
    std::vector<Prop> p;
    // Empty fields are left out, so asking for one gives PT_ERROR and not an empty text. Only the
    // id half of each tag below is used, as prop_text sets the type itself.
    auto text = [&p](uint32_t tag, const std::string& value) {
        if (!value.empty())
            p.push_back(prop_text(pf_prop_id(tag), value));
    };
    text(0x3001001F, card_display_name(c));
    text(0x3003001F, c.emails.empty() ? std::string() : c.emails[0]);
    text(0x3002001F, "SMTP");
    text(0x3A16001F, c.organization);
    text(0x3A06001F, c.given);
    text(0x3A11001F, c.family);
    text(0x3A08001F, c.phone_work);
    // The home number falls back to the card's other number, so that one is not lost when no home
    // number is given.
    text(0x3A09001F, c.phone_home.empty() ? c.phone_other : c.phone_home);
    // The work address is used only when the home address has no street, no city and no label.
    text(0x3A15001F, join_address(c.home.street.empty() && c.home.city.empty() && c.home.label.empty() ? c.work : c.home));
    text(0x3A17001F, c.title);
    text(0x3A1C001F, c.phone_cell);
    text(0x3A25001F, c.phone_home_fax);
    text(0x3A24001F, c.phone_work_fax);
    text(0x3A46001F, c.role);
    text(0x3A48001F, c.spouse);
    text(0x3A4E001F, c.manager);
    text(0x3A30001F, c.assistant);
    text(0x3A4F001F, c.nickname);
    text(0x3A2E001F, c.phone_assistant);
    text(0x3A05001F, c.suffix);
    text(0x3A18001F, c.department);
    text(0x3A1E001F, c.phone_car);
    text(0x3A5A001F, c.home.country);
    text(0x3A26001F, c.work.country);
    text(0x3A27001F, c.work.city);
    text(0x3A5C001F, c.home.region);
    text(0x3A5D001F, c.home.street);
    text(0x3A5B001F, c.home.postal_code);
    text(0x3A44001F, c.additional);
    text(0x3A50001F, c.url_home);
    text(0x3A51001F, c.url_work);
    text(0x3A59001F, c.home.city);
    text(0x3A28001F, c.work.region);
    text(0x3A29001F, c.work.street);
    text(0x3A2A001F, c.work.postal_code);
    std::string initials;
    // Takes the first byte of each name part, which is a whole character only below 0x80; other
    // parts are skipped so as not to cut a UTF-8 sequence. "J" and "K" as given and family name
    // make "J.K.".
    for (const std::string* part : {&c.given, &c.additional, &c.family})
        if (!part->empty() && static_cast<unsigned char>((*part)[0]) < 0x80)
            initials += std::string(1, (*part)[0]) + ".";
    text(0x3A0A001F, initials);
    if (!c.children.empty()) {
        // The children go in as one property with many values, which pack lays out as a text list.
        // It is added only when there are any.
        Prop mv{0x3A58101F, {}, 0, {}};
        for (const std::string& child : c.children)
            mv.many.push_back(utf8_to_utf16(child));
        p.push_back(mv);
    }
    p.push_back(prop_num(PF_PR_DISPLAY_TYPE, c.group ? PF_DT_DISTLIST : PF_DT_MAILUSER));
    p.push_back(prop_num(PF_PR_OBJECT_TYPE, c.group ? PF_MAPI_DISTLIST : PF_MAPI_MAILUSER));
    return p;
}

// A read-only copy of one card's properties, taken when the entry was opened; later edits of the
// card file do not reach it.
class MailUser final : public PfObject<IMailUser> {
public:
    explicit MailUser(std::vector<Prop> props) : props_(std::move(props)) {}
    uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t, uint32_t* count, PfMapiPropValue** out) override
    {
        return props_get(props_, tags, count, out);
    }
    uint32_t SetProps(uint32_t, const PfMapiPropValue*) override { return PF_MAPI_E_NO_SUPPORT; }
    uint32_t SaveChanges(uint32_t) override { return PF_MAPI_E_NO_SUPPORT; }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMAILUSER || iid == PF_IID_IMAPIPROP ? static_cast<IMailUser*>(this) : nullptr;
    }
    std::vector<Prop> props_;
};

// A container-shaped object: the root (one row per file), a file's cards,
// or a list's members.
template <class Interface>
class Container final : public PfObject<Interface> {
public:
    using Opener = uint32_t (*)(const std::string& folder, const std::string& id, const PfGuid* iid, uint32_t* type,
                                PfUnknown** out);
    // hierarchy chooses which of the two tables the rows answer to. opener opens entries in folder
    // and may be null when the rows cannot be opened. iid is the interface the object admits to
    // besides IMAPIPROP.
    Container(std::vector<Prop> props, std::vector<std::vector<Prop>> rows, bool hierarchy, std::string folder,
              Opener opener, const PfGuid& iid)
        : props_(std::move(props)), rows_(std::move(rows)), hierarchy_(hierarchy), folder_(std::move(folder)),
          opener_(opener), iid_(iid)
    {
    }
    uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t, uint32_t* count, PfMapiPropValue** out) override
    {
        return props_get(props_, tags, count, out);
    }
    uint32_t SetProps(uint32_t, const PfMapiPropValue*) override { return PF_MAPI_E_NO_SUPPORT; }
    uint32_t SaveChanges(uint32_t) override { return PF_MAPI_E_NO_SUPPORT; }
    uint32_t GetContentsTable(uint32_t, IMAPITable** table) override
    {
        // The rows stand for subcontainers here, so asking for contents is refused, with the
        // result pointer cleared for the caller.
        if (hierarchy_) {
            if (table)
                *table = nullptr;
            return PF_MAPI_E_NO_SUPPORT;
        }
        // rows_ is copied into the table, so the container can be asked again and does not share
        // state with tables given out.
        return table_make(rows_, table);
    }
    uint32_t GetHierarchyTable(uint32_t, IMAPITable** table) override
    {
        if (!hierarchy_) {
            if (table)
                *table = nullptr;
            return PF_MAPI_E_NO_SUPPORT;
        }
        return table_make(rows_, table);
    }
    uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid* iid, uint32_t, uint32_t* type, PfUnknown** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        // List members have no entry IDs, so lists are built with a null opener and end here.
        if (!entry_id || !opener_)
            return PF_MAPI_E_INVALID_ENTRYID;
        return opener_(folder_, std::string(reinterpret_cast<const char*>(entry_id), cb), iid, type, out);
    }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == iid_ || iid == PF_IID_IMAPIPROP ? static_cast<Interface*>(this) : nullptr;
    }
    std::vector<Prop> props_;
    std::vector<std::vector<Prop>> rows_;
    bool hierarchy_;
    std::string folder_;
    Opener opener_;
    PfGuid iid_;
};

// The name may come from a caller's entry ID, so it is checked before it becomes part of a path.
// The file is parsed again at each call; nothing is kept between them.
bool card_file_read(const std::string& folder, const std::string& name, std::vector<PfVcard>& cards)
{
    std::string text;
    if (!file_name_valid(name) || !file_read(folder + "/" + name, k_vcard_limit, text))
        return false;
    cards = pf_vcard_parse(text.data(), text.size());
    return true;
}

std::string lower_ascii(std::string s)
{
    // Touches only A to Z, which leaves the bytes of UTF-8 sequences as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Turns the members of a list card into table rows. A member is either a "mailto:" address, which
// stands by itself, or the UID of a card in the same file, which has to be found there.
std::vector<std::vector<Prop>> list_members(const std::vector<PfVcard>& cards, const PfVcard& list)
{
    std::vector<std::vector<Prop>> rows;
    for (const std::string& member : list.members) {
        std::string name, email, type = "SMTP";
        uint32_t display = PF_DT_MAILUSER;
        const std::string low = lower_ascii(member);
        if (low.compare(0, 7, "mailto:") == 0) {
            // The address is kept as written. It also serves as the name unless a personal card in
            // the file has the same address in any letter case; when several do, the last one
            // gives the name.
            email = member.substr(7);
            name = email;
            for (const PfVcard& c : cards)
                for (const std::string& e : c.emails)
                    if (lower_ascii(e) == lower_ascii(email) && !c.group)
                        name = card_display_name(c);
        } else {
            // The nine characters of "urn:uuid:" are taken off both the member and the card's UID,
            // so the two match when only one of them has the prefix.
            std::string uid = member;
            if (low.compare(0, 9, "urn:uuid:") == 0)
                uid = member.substr(9);
            const PfVcard* found = nullptr;
            for (const PfVcard& c : cards) {
                std::string cu = c.uid;
                if (lower_ascii(cu).compare(0, 9, "urn:uuid:") == 0)
                    cu = cu.substr(9);
                // Cards without a UID are passed over, or a member with an empty UID would match
                // them.
                if (!cu.empty() && lower_ascii(cu) == lower_ascii(uid))
                    found = &c;
            }
            // A member whose card is not in the file has neither name nor address to show, so it
            // gets no row.
            if (!found)
                continue;
            name = card_display_name(*found);
            if (found->group)
                display = PF_DT_DISTLIST;
            else if (!found->emails.empty())
                email = found->emails[0];
            else
                type.clear();
        }
        rows.push_back({prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), name), prop_text(pf_prop_id(PF_PR_EMAIL_ADDRESS_W), email),
                        prop_num(PF_PR_DISPLAY_TYPE, display), prop_text(pf_prop_id(PF_PR_ADDRTYPE_A), type)});
    }
    return rows;
}

// Opens one card from 'U' or 'L', the file name, a zero byte and the index. With "a.vcf" and "2"
// it is the third card of that file. The letter only has to be one of the two: the card itself
// decides whether a person or a list is made.
uint32_t card_open(const std::string& folder, const std::string& id, const PfGuid* iid, uint32_t* type, PfUnknown** out)
{
    if (id.size() < 3 || (id[0] != 'U' && id[0] != 'L'))
        return PF_MAPI_E_INVALID_ENTRYID;
    const size_t zero = id.find('\0');
    if (zero == std::string::npos)
        return PF_MAPI_E_INVALID_ENTRYID;
    const std::string name = id.substr(1, zero - 1);
    const std::string index_text = id.substr(zero + 1);
    // At most nine digits keep the number below 10^9, so strtoul cannot overflow, and the digit
    // test rules out signs and blanks, which strtoul would accept.
    if (index_text.empty() || index_text.size() > 9 || index_text.find_first_not_of("0123456789") != std::string::npos)
        return PF_MAPI_E_INVALID_ENTRYID;
    const size_t index = static_cast<size_t>(std::strtoul(index_text.c_str(), nullptr, 10));
    std::vector<PfVcard> cards;
    // The index is the card's place in the file as it is now. An ID kept while the file was
    // reordered can lead to another card, and one past the end is not found.
    if (!card_file_read(folder, name, cards) || index >= cards.size())
        return PF_MAPI_E_NOT_FOUND;
    const PfVcard& card = cards[index];
    if (card.group) {
        // A null iid takes whatever the card is; otherwise the caller must have asked for the
        // matching interface.
        if (iid && !(*iid == PF_IID_IDISTLIST))
            return PF_E_NOINTERFACE;
        // The members become the contents table, and the null opener says that they cannot be
        // opened from here.
        auto* list = new (std::nothrow) Container<IDistList>(card_props(card), list_members(cards, card), false, folder,
                                                             nullptr, PF_IID_IDISTLIST);
        if (!list)
            return PF_E_OUTOFMEMORY;
        *out = static_cast<IDistList*>(list);
        if (type)
            *type = PF_MAPI_DISTLIST;
        return PF_S_OK;
    }
    if (iid && !(*iid == PF_IID_IMAILUSER))
        return PF_E_NOINTERFACE;
    auto* user = new (std::nothrow) MailUser(card_props(card));
    if (!user)
        return PF_E_OUTOFMEMORY;
    *out = static_cast<IMailUser*>(user);
    if (type)
        *type = PF_MAPI_MAILUSER;
    return PF_S_OK;
}

uint32_t file_container_open(const std::string& folder, const std::string& id, const PfGuid* iid, uint32_t* type,
                             PfUnknown** out)
{
    // Serves as the opener of the root container, where both kinds of ID arrive: 'C' opens a file,
    // and the rest is left to card_open.
    if (id.size() < 2 || id[0] != 'C')
        return card_open(folder, id, iid, type, out);
    if (iid && !(*iid == PF_IID_IABCONTAINER))
        return PF_E_NOINTERFACE;
    const std::string name = id.substr(1);
    std::vector<PfVcard> cards;
    if (!card_file_read(folder, name, cards))
        return PF_MAPI_E_NOT_FOUND;
    std::vector<std::vector<Prop>> rows;
    for (size_t i = 0; i < cards.size(); ++i) {
        // Writes the ID that card_open reads. The zero byte is added as a character, since a
        // string literal would end at it, and it can divide the parts because file names cannot
        // contain one.
        std::string entry = (cards[i].group ? "L" : "U") + name;
        entry += '\0';
        entry += std::to_string(i);
        rows.push_back({prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), card_display_name(cards[i])), prop_bin(PF_PR_ENTRYID, entry),
                        prop_num(PF_PR_DISPLAY_TYPE, cards[i].group ? PF_DT_DISTLIST : PF_DT_MAILUSER)});
    }
    std::string stem = name.substr(0, name.rfind('.'));
    // The container is named after the file without its extension. Its rows open through card_open
    // alone, so files cannot be nested.
    auto* c = new (std::nothrow) Container<IABContainer>({prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), stem)}, std::move(rows),
                                                          false, folder, card_open, PF_IID_IABCONTAINER);
    if (!c)
        return PF_E_OUTOFMEMORY;
    *out = static_cast<IABContainer*>(c);
    if (type)
        *type = PF_MAPI_ABCONT;
    return PF_S_OK;
}

// Holds only the path. The files are listed again at each OpenEntry, so added or removed card
// files show without a new logon.
class AddrBook final : public PfObject<IAddrBook> {
public:
    explicit AddrBook(std::string path) : path_(std::move(path)) {}
    uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid* iid, uint32_t, uint32_t* type, PfUnknown** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        std::string folder;
        const std::vector<std::string> files = vcard_files(path_, folder);
        // An empty ID asks for the root: a container with one row per card file, served as a
        // hierarchy table, whose rows open through file_container_open.
        if (cb == 0 || !entry_id) {
            if (iid && !(*iid == PF_IID_IABCONTAINER))
                return PF_E_NOINTERFACE;
            std::vector<std::vector<Prop>> rows;
            for (const std::string& name : files)
                rows.push_back({prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), name.substr(0, name.rfind('.'))),
                                prop_bin(PF_PR_ENTRYID, "C" + name), prop_num(PF_PR_DISPLAY_TYPE, 0x100)});
            auto* root = new (std::nothrow) Container<IABContainer>({}, std::move(rows), true, folder, file_container_open,
                                                                     PF_IID_IABCONTAINER);
            if (!root)
                return PF_E_OUTOFMEMORY;
            *out = static_cast<IABContainer*>(root);
            if (type)
                *type = PF_MAPI_ABCONT;
            return PF_S_OK;
        }
        const std::string id(reinterpret_cast<const char*>(entry_id), cb);
        // Only the files of this address book.
        const std::string file = id.size() > 1 ? id.substr(1, id.find('\0') == std::string::npos ? std::string::npos : id.find('\0') - 1) : std::string();
        // The file name in the ID must be one that the listing has just found, so an ID cannot
        // reach a file outside the address book or one that is no card file.
        if (std::find(files.begin(), files.end(), file) == files.end())
            return PF_MAPI_E_INVALID_ENTRYID;
        return file_container_open(folder, id, iid, type, out);
    }

private:
    void* interface_for(const PfGuid&) override { return nullptr; }
    std::string path_;
};

// ---- session and profiles ----

class Session final : public PfObject<IMAPISession> {
public:
    explicit Session(ProfileDef profile) : profile_(std::move(profile)) {}

    uint32_t GetMsgStoresTable(uint32_t, IMAPITable** table) override
    {
        std::vector<std::vector<Prop>> rows;
        for (size_t i = 0; i < profile_.stores.size(); ++i)
            rows.push_back({prop_bin(PF_PR_ENTRYID, store_id(i)), prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), profile_.stores[i].name),
                            prop_num(PF_PR_DEFAULT_STORE, i == 0 ? 1 : 0), prop_num(PF_PR_OBJECT_TYPE, PF_MAPI_STORE)});
        return table_make(std::move(rows), table);
    }
    uint32_t OpenMsgStore(uintptr_t, uint32_t cb, const uint8_t* entry_id, const PfGuid*, uint32_t, IMsgStore** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        if (!entry_id)
            return PF_MAPI_E_INVALID_ENTRYID;
        const std::string id(reinterpret_cast<const char*>(entry_id), cb);
        // IDs are compared whole. "S0:Local Mail" is the first store of that profile, so an ID
        // from another profile name is refused, and one kept from an earlier logon depends on the
        // order of the Store lines.
        for (size_t i = 0; i < profile_.stores.size(); ++i) {
            if (store_id(i) != id)
                continue;
            // The root may be given through a link, which is_maildir would refuse. It is resolved
            // here once, and the Store works from the real path.
            char resolved[PATH_MAX];
            if (!::realpath(profile_.stores[i].root.c_str(), resolved) || !is_maildir(resolved))
                return PF_MAPI_E_NOT_FOUND;
            *out = new (std::nothrow) Store(profile_.stores[i].name, resolved, id);
            return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
        }
        return PF_MAPI_E_INVALID_ENTRYID;
    }
    uint32_t OpenAddressBook(uintptr_t, const PfGuid*, uint32_t, IAddrBook** out) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = new (std::nothrow) AddrBook(profile_.address_book);
        return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
    }

private:
    std::string store_id(size_t i) const { return "S" + std::to_string(i) + ":" + profile_.name; }
    void* interface_for(const PfGuid&) override { return nullptr; }
    ProfileDef profile_;
};

class ProfAdmin final : public PfObject<IProfAdmin> {
public:
    uint32_t GetProfileTable(uint32_t, IMAPITable** table) override
    {
        std::vector<std::vector<Prop>> rows;
        // Loaded at each call, in the order of the file, with the display name as the only column.
        for (const ProfileDef& p : profiles_load())
            rows.push_back({prop_text(pf_prop_id(PF_PR_DISPLAY_NAME_W), p.name)});
        return table_make(std::move(rows), table);
    }

private:
    void* interface_for(const PfGuid&) override { return nullptr; }
};

// ---- the converter ----

class Converter final : public PfObject<IConverterSession> {
public:
    // Accepted without effect: the MIME text is passed through byte for byte in both directions.
    uint32_t SetEncoding(int) override { return PF_S_OK; }
    uint32_t MIMEToMAPI(PfStream* stream, IMessage* message, const char*, uint32_t) override
    {
        if (!stream || !message)
            return PF_E_INVALIDARG;
        // Only this provider's Message can hold MIME text; an IMessage of another make is refused.
        auto* ours = dynamic_cast<Message*>(message);
        if (!ours)
            return PF_E_INVALIDARG;
        std::string bytes;
        // Reads from the start wherever the stream stands, as a caller has often just written it.
        if (stream->seek(0, PF_STREAM_SEEK_SET, nullptr) != PF_S_OK)
            return PF_E_FAIL;
        char buffer[65536];
        for (;;) {
            // A read may give fewer bytes than the buffer takes; only a read of 0 bytes ends the
            // text.
            uint32_t got = 0;
            if (stream->read(buffer, sizeof buffer, &got) != PF_S_OK)
                return PF_E_FAIL;
            if (got == 0)
                break;
            // The same limit as for reading message files, so a text too large to be read back
            // later is not taken in.
            if (bytes.size() + got > k_message_limit)
                return PF_E_OUTOFMEMORY;
            bytes.append(buffer, got);
        }
        // Set only when the whole stream has been read, so a failed read leaves the message as it
        // was. Nothing is on disk until SaveChanges or SubmitMessage.
        ours->mime_set(std::move(bytes));
        return PF_S_OK;
    }
    uint32_t MAPIToMIMEStm(IMessage* message, PfStream* stream, uint32_t) override
    {
        if (!stream || !message)
            return PF_E_INVALIDARG;
        auto* ours = dynamic_cast<Message*>(message);
        std::string bytes;
        // A new message that has no text yet ends here as well as one whose file has gone.
        if (!ours || !ours->mime(bytes))
            return PF_MAPI_E_NOT_FOUND;
        uint32_t done = 0;
        // Writes at the stream's present position, without rewinding. The length fits 32 bits
        // because both ways of filling a message stop at k_message_limit.
        const uint32_t hr = stream->write(bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
        // A short write that reports success still counts as a failure, or the caller would keep a
        // truncated message.
        return hr != PF_S_OK ? hr : done == bytes.size() ? PF_S_OK : PF_E_FAIL;
    }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_ICONVERTERSESSION ? static_cast<IConverterSession*>(this) : nullptr;
    }
};

} // namespace

} // namespace kx

using namespace kx;

KX_EXPORT uint32_t MAPIInitialize(void* options);
KX_EXPORT void MAPIUninitialize();
KX_EXPORT uint32_t MAPILogonEx(uintptr_t ui_param, const char* profile, const char* password, uint32_t flags,
                               IMAPISession** out);
KX_EXPORT uint32_t MAPIFreeBuffer(void* block);
KX_EXPORT void FreeProws(PfMapiRowSet* rows);
KX_EXPORT uint32_t HrQueryAllRows(IMAPITable* table, const PfMapiPropTagArray* columns,
                                  const PfMapiRestriction* restriction, const void* sort, int32_t max_rows,
                                  PfMapiRowSet** rows);
KX_EXPORT uint32_t HrGetOneProp(IMAPIProp* object, uint32_t tag, PfMapiPropValue** value);
KX_EXPORT uint32_t MAPIAdminProfiles(uint32_t flags, IProfAdmin** out);
KX_EXPORT void kx_mapi_folders_set(const char* config_folder, const char* home_folder);
KX_EXPORT void kx_mapi_profile_chooser_set(PfMapiProfileChooser chooser);
KX_EXPORT uint32_t kx_mapi_converter_make(const PfGuid& iid, void** out);

KX_EXPORT uint32_t MAPIInitialize(void*)
{
    // Calls nest: each one needs its own MAPIUninitialize before logon is refused again.
    g_initialised.fetch_add(1);
    return PF_S_OK;
}

KX_EXPORT void MAPIUninitialize()
{
    // Surplus calls are ignored so that the count does not go below 0 and swallow a later
    // MAPIInitialize.
    if (g_initialised.load() > 0)
        g_initialised.fetch_sub(1);
}

// Picks a profile in this order: the one named, the only one there is, or the one the user
// chooses. The chooser is asked only when several profiles exist, none was named and the flags
// allow a dialog.
KX_EXPORT uint32_t MAPILogonEx(uintptr_t ui_param, const char* profile, const char* password, uint32_t flags,
                               IMAPISession** out)
{
    (void)password; // the stores are the user's own files: nothing to check it against
    if (!out)
        return PF_E_INVALIDARG;
    *out = nullptr;
    if (g_initialised.load() == 0)
        return PF_MAPI_E_NOT_INITIALIZED;
    const std::vector<ProfileDef> profiles = profiles_load();
    const ProfileDef* chosen = nullptr;
    if (profile && *profile) {
        // The name must match exactly, letter case included. If two sections share a name, the
        // later one is taken.
        for (const ProfileDef& p : profiles)
            if (p.name == profile)
                chosen = &p;
        if (!chosen)
            return PF_MAPI_E_LOGON_FAILED;
    } else if (profiles.size() == 1) {
        chosen = &profiles[0];
    } else if (profiles.empty()) {
        return PF_MAPI_E_LOGON_FAILED;
    } else {
        if (!(flags & PF_MAPI_LOGON_UI))
            return PF_MAPI_E_LOGON_FAILED;
        PfMapiProfileChooser chooser;
        {
            // Only the pointer is copied under the lock. The chooser runs without it, since it may
            // wait long for the user and may itself call one of the setters.
            std::lock_guard<std::mutex> hold(g_lock);
            chooser = g_chooser;
        }
        if (!chooser)
            return PF_MAPI_E_USER_CANCEL;
        // The pointers lead into profiles and hold only during the call, so a chooser must copy
        // any name it wants to keep.
        std::vector<const char*> names;
        for (const ProfileDef& p : profiles)
            names.push_back(p.name.c_str());
        const int index = chooser(names.data(), static_cast<int>(names.size()), ui_param);
        // An index outside the list, such as -1, counts as the user's refusal.
        if (index < 0 || static_cast<size_t>(index) >= profiles.size())
            return PF_MAPI_E_USER_CANCEL;
        chosen = &profiles[static_cast<size_t>(index)];
    }
    *out = new (std::nothrow) Session(*chosen);
    return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
}

KX_EXPORT uint32_t MAPIFreeBuffer(void* block)
{
    // Releases a block made by pack, with everything its values point to; null is allowed. A row
    // set needs FreeProws, as its rows are blocks of their own.
    std::free(block);
    return PF_S_OK;
}

// The names below carry Windows' stdcall decoration; the library loader
// finds them under the names without it (pf_module_symbol).
KX_EXPORT void FreeProws(PfMapiRowSet* rows)
{
    if (!rows)
        return;
    // Each row's block goes first, because the pointers to them lie in the set. A row that could
    // not be built has a null pointer, which free accepts.
    for (uint32_t i = 0; i < rows->cRows; ++i)
        std::free(rows->aRow[i].lpProps);
    std::free(rows);
}

KX_EXPORT uint32_t HrQueryAllRows(IMAPITable* table, const PfMapiPropTagArray* columns,
                                  const PfMapiRestriction* restriction, const void* sort, int32_t max_rows,
                                  PfMapiRowSet** rows)
{
    (void)sort; // our tables come in their own order
    if (!table || !rows)
        return PF_E_INVALIDARG;
    *rows = nullptr;
    uint32_t hr = PF_S_OK;
    // Columns and restriction are applied before reading and stay set on the table afterwards. A
    // null for either leaves the table as it was.
    if (columns && (hr = table->SetColumns(columns, 0)) != PF_S_OK)
        return hr;
    if (restriction && (hr = table->Restrict(restriction, 0)) != PF_S_OK)
        return hr;
    // Zero or less means no limit, which QueryRows knows as a negative count. Reading goes on from
    // the table's cursor.
    return table->QueryRows(max_rows > 0 ? max_rows : -1, 0, rows);
}

KX_EXPORT uint32_t HrGetOneProp(IMAPIProp* object, uint32_t tag, PfMapiPropValue** value)
{
    if (!object || !value)
        return PF_E_INVALIDARG;
    *value = nullptr;
    // A tag list with room for one entry, so the answer is a block with one value, which the
    // caller frees with MAPIFreeBuffer.
    PfMapiTags<1> tags;
    tags.aulPropTag[0] = tag;
    uint32_t count = 0;
    const uint32_t hr = object->GetProps(tags.get(), 0, &count, value);
    // GetProps succeeds even for a missing property and marks the value PT_ERROR. Here that
    // becomes a real error code, and the block is freed so that the caller has nothing to release.
    if (hr == PF_S_OK && count == 1 && pf_prop_type((*value)->ulPropTag) == PF_PT_ERROR) {
        std::free(*value);
        *value = nullptr;
        return PF_MAPI_E_NOT_FOUND;
    }
    return hr;
}

// Works without MAPIInitialize, so a program can list the profiles before it logs on.
KX_EXPORT uint32_t MAPIAdminProfiles(uint32_t, IProfAdmin** out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = new (std::nothrow) ProfAdmin();
    return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
}

KX_EXPORT void kx_mapi_folders_set(const char* config_folder, const char* home_folder)
{
    // Null clears a path: without a config folder no profile file is read, and without a home
    // folder the HOME variable is used. The change counts from the next time profiles are loaded.
    std::lock_guard<std::mutex> hold(g_lock);
    g_config_folder = config_folder ? config_folder : "";
    g_home_folder = home_folder ? home_folder : "";
}

KX_EXPORT void kx_mapi_profile_chooser_set(PfMapiProfileChooser chooser)
{
    // Null takes the chooser away; a logon that would need it then answers as if the user had
    // cancelled.
    std::lock_guard<std::mutex> hold(g_lock);
    g_chooser = chooser;
}

KX_EXPORT uint32_t kx_mapi_converter_make(const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    *out = nullptr;
    auto* c = new (std::nothrow) Converter();
    if (!c)
        return PF_E_OUTOFMEMORY;
    // Follows the COM pattern: query hands the caller a reference of its own, and the release
    // after it gives up the one from creation. If the interface is not supported, that release is
    // what frees the object.
    const uint32_t hr = c->query(iid, out);
    c->release();
    return hr;
}
