// The file picker's listing and texts: reading one folder's files without
// opening any, the table's texts, the path field, the choice handed back
// and the permanent folder delete.

#include "dialogs/kx_file_picker.h"

#include "core/string/kx_string.h"
#include "platform/fs/pf_folder_files.h"
#include "platform/fs/pf_trash.h"
#include "platform/runtime/pf_error.h"
#include "system/assoc/kx_assoc.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kx {

namespace {

// Raises a to z and the Latin-1 letters by subtracting 32, so 0xE9 becomes 0xC9. 0xF7 is the
// division sign, not a letter, and stays. Units above 0xFE pass unchanged, so letters there still
// compare case-sensitively.
char16_t fold(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    // Latin-1 letters fold as Windows' CharUpper folds them.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

// Walks the name once, going back only to the latest star. With "*.c" against "a.c.c" the first
// ".c" fits too early; the retries let the star grow to "a.c", and the last ".c" then ends both
// strings together.
bool pattern_match(const char16_t* p, const char16_t* pe, const char16_t* s, const char16_t* se)
{
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (s < se) {
        if (p < pe && (*p == u'?' || fold(*p) == fold(*s))) {
            ++p;
            ++s;
        } else if (p < pe && *p == u'*') {
            star = ++p;
            resume = s;
        } else if (star) {
            // On a mismatch the star takes one more unit and the rest of the pattern starts again
            // behind it. Earlier stars need no retry, since the latest one can take up the same
            // slack.
            p = star;
            s = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and stars left in the pattern may stand for nothing: "a*" accepts "a".
    // Any other remainder is a mismatch.
    while (p < pe && *p == u'*')
        ++p;
    return p == pe;
}

std::u16string ascii(const char* s)
{
    std::u16string out;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
    // signed.
    for (; *s; ++s)
        out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
}

std::u16string grouped(uint64_t n)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    std::u16string out;
    const size_t len = std::char_traits<char>::length(digits);
    for (size_t i = 0; i < len; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // them at i = 1 and i = 4, giving 1,234,567. The test on i keeps 123456 from starting with
        // one.
        if (i > 0 && (len - i) % 3 == 0)
            out.push_back(u',');
        out.push_back(char16_t(digits[i]));
    }
    return out;
}

} // namespace

// Decodes UTF-8 strictly but never gives up: a byte that begins no well-formed sequence becomes
// U+FFFD and makes *valid false. Such a text cannot be turned back into the bytes. valid may be
// null.
std::u16string file_pick_name_decode(const std::string& bytes, bool* valid)
{
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, four bytes
    // giving two units at most.
    out.reserve(bytes.size());
    bool ok = true;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        }
        // extra is still 0 for bytes that cannot lead a sequence: stray continuation bytes, 0xC0,
        // 0xC1 and those above 0xF4.
        bool good = extra > 0;
        if (good) {
            for (int k = 1; k <= extra; ++k) {
                if (i + size_t(k) >= n || (s[i + k] & 0xC0) != 0x80) {
                    good = false;
                    break;
                }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        // Refuses values written with more bytes than they need (E0 80 80 gives 0, below 0x800),
        // values past the Unicode range and lone surrogates.
        if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            good = false;
        if (!good) {
            out.push_back(u'\uFFFD');
            ok = false;
            // Only the one byte is skipped, so a valid character right after a broken lead is
            // still read. A cut-off E2 82 at the end gives two U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper and lower
            // ten bits give D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += size_t(extra) + 1;
    }
    if (valid)
        *valid = ok;
    return out;
}

// Fills out with one entry per listed file, in the listing's order. On failure out is left empty,
// not with its earlier contents.
bool file_pick_entries_read(const std::string& folder, std::vector<FilePickEntry>& out)
{
    out.clear();
    std::vector<PfFolderFile> files;
    if (!pf_folder_files_list(folder.c_str(), files))
        return false;
    out.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        FilePickEntry& e = out[i];
        e.raw_name = std::move(files[i].name);
        // Decodes from raw_name because files[i].name has just been moved from. raw_name keeps the
        // exact bytes, which the shown name loses when name_valid is false.
        e.name = file_pick_name_decode(e.raw_name, &e.name_valid);
        e.size = files[i].size;
        e.modified = files[i].modified;
        e.attributes = files[i].attributes;
    }
    return true;
}

bool file_pick_folder_remove(const std::string& folder) { return pf_folder_remove_tree(folder.c_str()); }

// Compacts the matching entries to the front in their old order, then cuts off the rest. An empty
// pattern text keeps everything.
void file_pick_entries_filter(std::vector<FilePickEntry>& entries, const std::u16string& patterns)
{
    if (patterns.empty())
        return;
    size_t keep = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (file_pick_patterns_match(entries[i].name, patterns)) {
            // Skips moving an entry onto itself while nothing has been dropped yet.
            if (keep != i)
                entries[keep] = std::move(entries[i]);
            ++keep;
        }
    }
    entries.resize(keep);
}

std::u16string file_pick_size_text(uint64_t size) { return grouped(size); }

std::u16string file_pick_date_text(int64_t modified, bool utc)
{
    const time_t t = time_t(modified);
    struct tm tm {};
    // A time the C library cannot convert gives an empty text. With utc set, 0 gives 1970/01/01
    // 00:00:00.
    if (!(utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm)))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return ascii(buf);
}

std::u16string file_pick_status_text(uint64_t count, uint64_t total)
{
    const String bytes = String::from_byte_count(int64_t(total));
    std::u16string out = grouped(count);
    out += u" files containing ";
    for (int i = 0; i < bytes.length; ++i)
        out.push_back(char16_t(static_cast<unsigned char>(bytes.data[i])));
    return out;
}

const char* file_pick_date_title(bool utc) { return utc ? "Date (UTC)" : "Date"; }

std::u16string file_pick_type_text(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    // No point, or a point at the very end, means no extension. A leading point counts, so
    // ".profile" is all extension, and "a.tar.gz" is looked up as ".gz".
    if (dot == std::u16string::npos || dot + 1 >= name.size())
        return {};
    // The registered type of the extension, point included.
    String e;
    e.set_w(name.data() + dot, int(name.size() - dot));
    const String t = type_name(e);
    // length counts bytes, so it is halved to get UTF-16 units.
    return std::u16string(t.data_w() ? t.data_w() : u"", size_t(t.length / 2));
}

// Tries the patterns between semicolons one by one, without the blanks around them: "*.c; *.h"
// accepts "kx.h" through its second part. When all parts are blank, every name matches.
bool file_pick_patterns_match(const std::u16string& name, const std::u16string& patterns)
{
    size_t start = 0;
    bool any = false;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos)
            end = patterns.size();
        size_t a = start;
        size_t b = end;
        while (a < b && patterns[a] == u' ')
            ++a;
        while (b > a && patterns[b - 1] == u' ')
            --b;
        if (b > a) {
            any = true;
            const std::u16string_view p(patterns.data() + a, b - a);
            // "*.*" means every name, with or without a point, as on Windows.
            if (p == u"*.*" || p == u"*")
                return true;
            if (pattern_match(p.data(), p.data() + p.size(), name.data(), name.data() + name.size()))
                return true;
        }
        start = end + 1;
    }
    return !any;
}

// Orders by folded text, then the shorter name first. The final exact comparison separates names
// differing only in case, so two names tie only when identical, as a sort needs for a fixed order.
bool file_pick_name_less(const std::u16string& a, const std::u16string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::u16string file_pick_join(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    std::u16string out = folder;
    if (out.back() != u'/')
        out.push_back(u'/');
    size_t i = 0;
    // Drops the name's leading slashes, so "/a/" and "/b" join as "/a/b" with a single separator.
    while (i < name.size() && name[i] == u'/')
        ++i;
    out.append(name, i, std::u16string::npos);
    return out;
}

// With several set, the folder is written once and the names follow, split by semicolons: "/a"
// with x and y gives "/a/x;y". Otherwise only the first name is used, or the bare folder when
// there is none.
std::u16string file_pick_path_field(const std::u16string& folder, const std::vector<std::u16string>& names,
                                    bool several)
{
    if (!several)
        return names.empty() ? folder : file_pick_join(folder, names.front());
    std::u16string out = folder;
    if (out.empty() || out.back() != u'/')
        out.push_back(u'/');
    for (const std::u16string& n : names) {
        out += n;
        out.push_back(u';');
    }
    if (!names.empty())
        out.pop_back();
    return out;
}

// Gives one full path per line; the last line ends in a line break too.
std::u16string file_pick_choice_lines(const std::u16string& folder, const std::vector<std::u16string>& names)
{
    std::u16string out;
    for (const std::u16string& n : names) {
        out += file_pick_join(folder, n);
        out += u"\r\n";
    }
    return out;
}

std::u16string file_pick_trim(const std::u16string& text)
{
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t a = 0;
    size_t b = text.size();
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

bool file_pick_folder_delete(const std::string& folder, bool permanent)
{
    if (permanent)
        return file_pick_folder_remove(folder);
    return pf_trash_put(folder.c_str());
}

// Builds path from parent and name, then creates it. Backslashes count as separators, and a name
// starting with one replaces parent: "/u" with "a\b\" gives "/u/a/b". path is set even when the
// call fails.
bool file_pick_folder_make(const std::string& parent, const std::string& name, std::string& path)
{
    std::string rel = name;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    if (!rel.empty() && rel[0] == '/')
        path = rel;
    else if (parent.empty() || parent.back() == '/')
        path = parent + rel;
    else
        path = parent + "/" + rel;
    // Stops at one character so that the root "/" survives.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // An empty name would otherwise mean the parent itself. Both error records are set, since
    // pf_folder_make_all is not reached to report anything.
    if (rel.empty()) {
        pf_last_error_set(123);
        errno = EINVAL;
        return false;
    }
    return pf_folder_make_all(path);
}

} // namespace kx
