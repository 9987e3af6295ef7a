#include "platform/registry/pf_profile.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_file_identity_internal.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"
#include "platform/fs/pf_path_text.h"
#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_unicode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

using u16 = std::u16string;

constexpr uint64_t k_file_max = 1ull << 30;

// --- The parse ---

enum class Encoding { ansi, utf8, utf16le };

struct Line {
    u16 text; // the line without its break
    u16 eol;  // its break as found ("" for a last line without one)
    bool is_key = false;
    u16 name;  // a key's name, trimmed, in the file's own case
    u16 value; // a key's value, trimmed
};

struct Section {
    Line header;
    u16 name;               // trimmed, in the file's own case
    std::vector<Line> lines; // up to the next header
    // Folded key name -> the first line of that name.
    std::unordered_map<u16, size_t> keys;
};

struct Parse {
    Encoding encoding = Encoding::ansi;
    u16 eol = u"\r\n";        // for new lines
    std::vector<Line> prelude; // before the first header
    std::vector<Section> sections;
    // Folded section name -> its first section.
    std::unordered_map<u16, size_t> index;
};

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

u16 trimmed(const char16_t* p, size_t n)
{
    size_t b = 0;
    while (b < n && is_blank(p[b]))
        ++b;
    while (n > b && is_blank(p[n - 1]))
        --n;
    return u16(p + b, n - b);
}

u16 trimmed(const u16& s) { return trimmed(s.data(), s.size()); }

// Names compare as Windows compares them: each unit by simple case folding.
u16 folded(const u16& s)
{
    u16 out(s);
    for (char16_t& c : out)
        if (c < 0xD800 || c > 0xDFFF)
            c = static_cast<char16_t>(pf_case_fold(c));
    return out;
}

// A line in a section: a key when it holds '=' after a non-empty name and
// does not start with ';'.
void classify(Line& line)
{
    line.is_key = false;
    const u16& t = line.text;
    size_t b = 0;
    while (b < t.size() && is_blank(t[b]))
        ++b;
    if (b == t.size() || t[b] == u';')
        return;
    const size_t eq = t.find(u'=', b);
    if (eq == u16::npos)
        return;
    line.name = trimmed(t.data() + b, eq - b);
    if (line.name.empty())
        return;
    line.value = trimmed(t.data() + eq + 1, t.size() - eq - 1);
    line.is_key = true;
}

// A header line: '[' first after blanks; the name runs to the next ']' (to
// the end of the line when there is none), trimmed.
bool header_name(const u16& t, u16& name)
{
    size_t b = 0;
    while (b < t.size() && is_blank(t[b]))
        ++b;
    if (b == t.size() || t[b] != u'[')
        return false;
    size_t e = t.find(u']', b + 1);
    if (e == u16::npos)
        e = t.size();
    name = trimmed(t.data() + b + 1, e - b - 1);
    return true;
}

void index_keys(Section& s)
{
    s.keys.clear();
    for (size_t i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].is_key)
            s.keys.emplace(folded(s.lines[i].name), i);
}

void index_sections(Parse& p)
{
    p.index.clear();
    for (size_t i = 0; i < p.sections.size(); ++i)
        p.index.emplace(folded(p.sections[i].name), i);
}

u16 decode(const std::string& bytes, Encoding& encoding)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    u16 text;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = Encoding::utf16le;
        text.resize((n - 2) / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(b[2 + 2 * i] | (b[3 + 2 * i] << 8));
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = Encoding::utf8;
        text.resize(n - 3 + 1);
        text.resize(pf_utf8_to_utf16(bytes.data() + 3, n - 3, text.data(), text.size()));
    } else {
        encoding = Encoding::ansi;
        text.resize(n);
        for (size_t i = 0; i < n; ++i)
            text[i] = pf_cp1252_to_unicode(b[i]);
    }
    return text;
}

void parse_text(const u16& text, Parse& p)
{
    p.prelude.clear();
    p.sections.clear();
    p.eol = u"\r\n";
    bool eol_seen = false;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t e = i;
        while (e < n && text[e] != u'\r' && text[e] != u'\n')
            ++e;
        Line line;
        line.text.assign(text, i, e - i);
        size_t next = e;
        if (e < n) {
            next = e + 1;
            if (text[e] == u'\r' && next < n && text[next] == u'\n')
                ++next;
            line.eol.assign(text, e, next - e);
            if (!eol_seen) {
                p.eol = line.eol;
                eol_seen = true;
            }
        }
        i = next;
        u16 name;
        if (header_name(line.text, name)) {
            Section s;
            s.header = std::move(line);
            s.name = std::move(name);
            p.sections.push_back(std::move(s));
            continue;
        }
        if (p.sections.empty()) {
            p.prelude.push_back(std::move(line));
            continue;
        }
        classify(line);
        p.sections.back().lines.push_back(std::move(line));
    }
    for (Section& s : p.sections)
        index_keys(s);
    index_sections(p);
}

void put_units(std::string& out, const u16& s, Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf16le:
        for (char16_t c : s) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        break;
    case Encoding::utf8: {
        std::string buf(3 * s.size() + 1, '\0');
        buf.resize(pf_utf16_to_utf8(s.data(), s.size(), buf.data(), buf.size()));
        out += buf;
        break;
    }
    case Encoding::ansi: {
        std::string buf(s.size() + 1, '\0');
        buf.resize(pf_utf16_to_cp1252(s.data(), s.size(), buf.data(), buf.size()));
        out += buf;
        break;
    }
    }
}

void put_line(std::string& out, const Line& line, Encoding encoding)
{
    put_units(out, line.text, encoding);
    put_units(out, line.eol, encoding);
}

std::string encode(const Parse& p)
{
    std::string out;
    if (p.encoding == Encoding::utf16le)
        out = "\xFF\xFE";
    else if (p.encoding == Encoding::utf8)
        out = "\xEF\xBB\xBF";
    for (const Line& line : p.prelude)
        put_line(out, line, p.encoding);
    for (const Section& s : p.sections) {
        put_line(out, s.header, p.encoding);
        for (const Line& line : s.lines)
            put_line(out, line, p.encoding);
    }
    return out;
}

// --- Files and their cache ---

struct ProfileFile {
    std::mutex lock; // the process's calls on this file take turns
    bool known = false;
    PfFileIdentity id;
    Parse parse;
};

std::mutex g_files_lock;
std::unordered_map<std::string, std::unique_ptr<ProfileFile>>* g_files = nullptr;

ProfileFile& file_state(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_files_lock);
    if (!g_files)
        g_files = new std::unordered_map<std::string, std::unique_ptr<ProfileFile>>();
    auto& slot = (*g_files)[path];
    if (!slot)
        slot = std::make_unique<ProfileFile>();
    return *slot;
}

// Brings the kept parse up to date with the file: 0, or the error that kept
// it from being read (a missing file is an empty one).
uint32_t refresh(const std::string& path, ProfileFile& f)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return pf_error_from_errno(errno);
        if (!f.known || f.id.exists) {
            f.parse = Parse();
            f.id = PfFileIdentity();
            f.known = true;
        }
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const uint32_t e = pf_error_from_errno(errno);
        close(fd);
        return e;
    }
    const PfFileIdentity now = pf_file_identity_of(st);
    if (f.known && f.id.same(now)) {
        close(fd);
        return 0;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > k_file_max) {
        close(fd);
        return S_ISDIR(st.st_mode) ? PF_ERROR_ACCESS_DENIED : PF_ERROR_FILE_TOO_LARGE;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    uint32_t result = 0;
    while (got < bytes.size()) {
        const ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            result = pf_error_from_errno(errno);
            break;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    if (result != 0)
        return result;
    bytes.resize(got);
    Parse p;
    const u16 text = decode(bytes, p.encoding);
    parse_text(text, p);
    f.parse = std::move(p);
    f.id = now;
    f.known = true;
    return 0;
}

bool profile_folder_text(PfPathText& out)
{
    char config[PATH_MAX];
    if (pf_folder_config(config, sizeof config) == 0)
        return false;
    return out.add(config).add("/korvex/windows").ok;
}

bool has_separator(const char16_t* s)
{
    for (; *s; ++s)
        if (*s == u'/' || *s == u'\\')
            return true;
    return false;
}

size_t units_of(const char16_t* s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

// The file a profile call names, as an absolute UTF-8 path with its folder
// resolved (links followed), so that every way of naming one file finds one
// kept parse. in_windows_folder says the name went to Windows' folder.
uint32_t resolve_file(const char16_t* file, std::string& out, bool* in_windows_folder)
{
    *in_windows_folder = false;
    std::string full;
    const char16_t* name = file && *file ? file : u"WIN.INI";
    const size_t units = units_of(name);
    std::string native(3 * units + 1, '\0');
    native.resize(pf_path_to_native(name, units, native.data(), native.size()));
    if (!has_separator(name)) {
        PfPathText folder;
        if (!profile_folder_text(folder))
            return PF_ERROR_PATH_NOT_FOUND;
        full = std::string(folder.text) + "/" + native;
        *in_windows_folder = true;
    } else if (native[0] == '/') {
        full = native;
    } else {
        char cwd[PATH_MAX];
        if (pf_path_current_folder(cwd, sizeof cwd) == 0)
            return PF_ERROR_PATH_NOT_FOUND;
        full = std::string(cwd) + "/" + native;
    }
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    const size_t slash = full.rfind('/');
    std::string folder = slash == 0 ? std::string("/") : full.substr(0, slash);
    const std::string base = full.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return PF_ERROR_ACCESS_DENIED;
    char real[PATH_MAX];
    if (realpath(full.c_str(), real)) {
        out = real;
        return 0;
    }
    if (!realpath(folder.c_str(), real)) {
        out = full;
        return PF_ERROR_PATH_NOT_FOUND;
    }
    out = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + base;
    return 0;
}

// --- Reading ---

// One pair of enclosing quotes, double or single, is no part of a value.
u16 unquoted(const u16& v)
{
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

uint32_t copy_out(const u16& s, char16_t* out, uint32_t size)
{
    const uint32_t n = s.size() < size ? static_cast<uint32_t>(s.size()) : size - 1;
    std::memcpy(out, s.data(), n * sizeof(char16_t));
    out[n] = 0;
    return n;
}

// A list of names, each ended by a zero, and one zero more; cut as Windows
// cuts it.
uint32_t copy_list(const std::vector<u16>& names, char16_t* out, uint32_t size)
{
    u16 all;
    for (const u16& n : names) {
        all += n;
        all.push_back(0);
    }
    if (all.size() + 1 <= size) {
        std::memcpy(out, all.data(), all.size() * sizeof(char16_t));
        out[all.size()] = 0;
        return static_cast<uint32_t>(all.size());
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, all.data(), (size - 2) * sizeof(char16_t));
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

const Section* section_find(const Parse& p, const u16& name)
{
    const auto it = p.index.find(folded(trimmed(name)));
    return it == p.index.end() ? nullptr : &p.sections[it->second];
}

const Line* key_find(const Section& s, const u16& name)
{
    const auto it = s.keys.find(folded(trimmed(name)));
    return it == s.keys.end() ? nullptr : &s.lines[it->second];
}

u16 default_of(const char16_t* d)
{
    u16 s = d ? u16(d) : u16();
    while (!s.empty() && is_blank(s.back()))
        s.pop_back();
    return s;
}

// --- Writing ---

bool has_line_break(const char16_t* s)
{
    if (s)
        for (; *s; ++s)
            if (*s == u'\r' || *s == u'\n')
                return true;
    return false;
}

bool names_valid(const char16_t* section, const char16_t* key, const char16_t* value)
{
    if (has_line_break(section) || has_line_break(key) || has_line_break(value))
        return false;
    for (const char16_t* p = section; *p; ++p)
        if (*p == u']')
            return false;
    if (key) {
        const u16 k = trimmed(u16(key));
        if (k.empty() || k.find(u'=') != u16::npos || k[0] == u'[' || k[0] == u';')
            return false;
    }
    return true;
}

Line new_line(const u16& text, const u16& eol)
{
    Line line;
    line.text = text;
    line.eol = eol;
    classify(line);
    return line;
}

// The last line of the file, which may lack a break; a line put after it
// gives it one.
Line* last_line(Parse& p)
{
    if (!p.sections.empty()) {
        Section& s = p.sections.back();
        return s.lines.empty() ? &s.header : &s.lines.back();
    }
    return p.prelude.empty() ? nullptr : &p.prelude.back();
}

void end_last_line(Parse& p)
{
    Line* last = last_line(p);
    if (last && last->eol.empty())
        last->eol = p.eol;
}

bool set_value(Parse& p, const u16& section, const u16& key, const u16& value)
{
    const u16 sname = trimmed(section);
    const u16 kname = trimmed(key);
    auto it = p.index.find(folded(sname));
    if (it == p.index.end()) {
        end_last_line(p);
        Section s;
        s.name = sname;
        s.header.text = u"[" + sname + u"]";
        s.header.eol = p.eol;
        s.lines.push_back(new_line(kname + u"=" + value, p.eol));
        index_keys(s);
        p.sections.push_back(std::move(s));
        p.index.emplace(folded(sname), p.sections.size() - 1);
        return true;
    }
    Section& s = p.sections[it->second];
    const u16 fkey = folded(kname);
    const auto k = s.keys.find(fkey);
    if (k != s.keys.end()) {
        // The line keeps what stands up to its '=' and the blanks after it
        // (the name in the file's own spelling, the file's spacing); the value after them
        // is replaced. A value that brings blanks of its own goes right
        // after the '='.
        Line& line = s.lines[k->second];
        size_t keep = line.text.find(u'=') + 1;
        if (!value.empty() && !is_blank(value[0]))
            while (keep < line.text.size() && is_blank(line.text[keep]))
                ++keep;
        u16 text = line.text.substr(0, keep) + value;
        if (text == line.text)
            return false;
        line.text = std::move(text);
        line.value = trimmed(value);
        return true;
    }
    // After the section's last line that is not blank, so that blank lines
    // before the next header stay where they are. Only blank lines follow
    // that place, so no key's line number changes.
    size_t at = s.lines.size();
    while (at > 0 && trimmed(s.lines[at - 1].text).empty())
        --at;
    Line* before = at == 0 ? &s.header : &s.lines[at - 1];
    if (before->eol.empty())
        before->eol = p.eol;
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), new_line(kname + u"=" + value, p.eol));
    s.keys.emplace(fkey, at);
    return true;
}

bool delete_key(Parse& p, const u16& section, const u16& key)
{
    const auto it = p.index.find(folded(trimmed(section)));
    if (it == p.index.end())
        return false;
    Section& s = p.sections[it->second];
    const u16 fkey = folded(trimmed(key));
    if (s.keys.find(fkey) == s.keys.end())
        return false;
    std::vector<Line> kept;
    kept.reserve(s.lines.size());
    for (Line& line : s.lines)
        if (!line.is_key || folded(line.name) != fkey)
            kept.push_back(std::move(line));
    s.lines = std::move(kept);
    index_keys(s);
    return true;
}

bool delete_section(Parse& p, const u16& section)
{
    const u16 fname = folded(trimmed(section));
    if (p.index.find(fname) == p.index.end())
        return false;
    std::vector<Section> kept;
    kept.reserve(p.sections.size());
    for (Section& s : p.sections)
        if (folded(s.name) != fname)
            kept.push_back(std::move(s));
    p.sections = std::move(kept);
    index_sections(p);
    return true;
}

bool make_windows_folder()
{
    PfPathText folder;
    if (!profile_folder_text(folder))
        return false;
    char parent[PATH_MAX];
    std::memcpy(parent, folder.text, folder.length + 1);
    *std::strrchr(parent, '/') = 0;
    if (!pf_make_folders(parent)) {
        pf_last_error_from_errno();
        return false;
    }
    return pf_private_folder(folder.text);
}

// A change under the file's lock, on the file as it is on disk, written
// when it changed anything. change(parse) answers whether it did.
template <class Change>
bool change_file(const char16_t* file, Change change)
{
    std::string path;
    bool in_windows_folder = false;
    uint32_t e = resolve_file(file, path, &in_windows_folder);
    if (e == PF_ERROR_PATH_NOT_FOUND && in_windows_folder) {
        if (!make_windows_folder())
            return false;
        e = resolve_file(file, path, &in_windows_folder);
    }
    if (e != 0) {
        pf_last_error_set(e);
        return false;
    }
    ProfileFile& f = file_state(path);
    std::lock_guard<std::mutex> hold(f.lock);
    const std::string lock_path = path + ".lock";
    int fd = -1;
    for (;;) {
        fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            pf_last_error_from_errno();
            return false;
        }
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                pf_last_error_from_errno();
                close(fd);
                return false;
            }
        }
        // The holder before us removes the lock file as it lets go: a lock
        // on a file no longer at the path guards nothing, so take the one
        // that is there now.
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && stat(lock_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        close(fd);
    }
    bool ok = true;
    // A change always starts from the file on disk: within one tick of the
    // file system's clock another process's replacement can reuse the inode
    // and the size, and the kept parse would then look current and undo that
    // change. Reading under the lock costs no more than the write after it.
    f.known = false;
    e = refresh(path, f);
    if (e != 0) {
        pf_last_error_set(e);
        ok = false;
    } else if (change(f.parse)) {
        const std::string bytes = encode(f.parse);
        // The parse is ahead of the file now; whatever the write does, the
        // next call reads the file again unless the write is known to have
        // landed.
        f.known = false;
        if (!pf_replace_with(path.c_str(), bytes.data(), bytes.size())) {
            if (pf_last_error() == 0)
                pf_last_error_set(PF_ERROR_WRITE_PROTECT);
            ok = false;
        } else {
            struct stat st;
            if (stat(path.c_str(), &st) == 0) {
                f.id = pf_file_identity_of(st);
                f.known = true;
            }
        }
    }
    // Removed while still held, so that no empty lock file stays beside
    // the settings or skin file the user sees.
    unlink(lock_path.c_str());
    flock(fd, LOCK_UN);
    close(fd);
    return ok;
}

void flush_all()
{
    // Every change is on disk when its call returns; what is kept is only
    // the parse, which is checked against the file on each use. Forgetting
    // it still makes the next call read the file afresh.
    std::lock_guard<std::mutex> hold(g_files_lock);
    if (!g_files)
        return;
    for (auto& [path, f] : *g_files) {
        std::lock_guard<std::mutex> hold_file(f->lock);
        f->known = false;
    }
}

} // namespace

uint32_t pf_get_private_profile_string_w(const char16_t* section, const char16_t* key,
                                         const char16_t* default_value, char16_t* out, uint32_t size,
                                         const char16_t* file)
{
    if (!out || size == 0)
        return 0;
    const u16 fallback = default_of(default_value);
    std::string path;
    bool in_windows_folder = false;
    const uint32_t e = resolve_file(file, path, &in_windows_folder);
    if (e != 0) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return section && key ? copy_out(fallback, out, size) : copy_list({}, out, size);
    }
    ProfileFile& f = file_state(path);
    std::lock_guard<std::mutex> hold(f.lock);
    const uint32_t r = refresh(path, f);
    const bool exists = r == 0 && f.id.exists;
    const Parse& p = f.parse;
    if (!section) {
        std::vector<u16> names;
        if (exists)
            for (size_t i = 0; i < p.sections.size(); ++i)
                if (p.index.at(folded(p.sections[i].name)) == i)
                    names.push_back(p.sections[i].name);
        if (!exists)
            pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return copy_list(names, out, size);
    }
    const Section* s = exists ? section_find(p, u16(section)) : nullptr;
    if (!key) {
        std::vector<u16> names;
        if (s)
            for (size_t i = 0; i < s->lines.size(); ++i)
                if (s->lines[i].is_key && s->keys.at(folded(s->lines[i].name)) == i)
                    names.push_back(s->lines[i].name);
        if (!s)
            pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return copy_list(names, out, size);
    }
    const Line* line = s ? key_find(*s, u16(key)) : nullptr;
    if (!line) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return copy_out(fallback, out, size);
    }
    return copy_out(unquoted(line->value), out, size);
}

uint32_t pf_get_private_profile_int_w(const char16_t* section, const char16_t* key, int default_value,
                                      const char16_t* file)
{
    if (!section || !key)
        return static_cast<uint32_t>(default_value);
    char16_t buf[64];
    const uint32_t n = pf_get_private_profile_string_w(section, key, u"", buf, 64, file);
    if (n == 0)
        return static_cast<uint32_t>(default_value);
    const char16_t* p = buf;
    while (is_blank(*p))
        ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+')
        negative = *p++ == u'-';
    // Windows' prefixes: "0x" hexadecimal, "0o" octal, "0b" binary.
    uint32_t base = 10;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X'))
        base = 16;
    else if (p[0] == u'0' && (p[1] == u'o' || p[1] == u'O'))
        base = 8;
    else if (p[0] == u'0' && (p[1] == u'b' || p[1] == u'B'))
        base = 2;
    if (base != 10)
        p += 2;
    uint32_t v = 0;
    for (;; ++p) {
        const char16_t c = *p;
        const uint32_t d = c >= u'0' && c <= u'9'   ? c - u'0'
                           : c >= u'a' && c <= u'z' ? c - u'a' + 10
                           : c >= u'A' && c <= u'Z' ? c - u'A' + 10
                                                    : 99;
        if (d >= base)
            break;
        v = v * base + d;
    }
    return negative ? 0u - v : v;
}

bool pf_write_private_profile_string_w(const char16_t* section, const char16_t* key, const char16_t* value,
                                       const char16_t* file)
{
    if (!section && !key && !value) {
        flush_all();
        return false;
    }
    if (!section || !names_valid(section, key, value)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const u16 s(section);
    if (!key)
        return change_file(file, [&](Parse& p) { return delete_section(p, s); });
    const u16 k(key);
    if (!value)
        return change_file(file, [&](Parse& p) { return delete_key(p, s, k); });
    const u16 v(value);
    return change_file(file, [&](Parse& p) { return set_value(p, s, k, v); });
}

bool pf_write_private_profile_strings_w(const char16_t* section, const char16_t* const* keys,
                                        const char16_t* const* values, size_t count, const char16_t* file)
{
    if (!section || !names_valid(section, nullptr, nullptr) || (count > 0 && (!keys || !values))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    bool refused = false;
    std::vector<std::pair<u16, const char16_t*>> pairs;
    pairs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!keys[i] || !names_valid(section, keys[i], values[i])) {
            refused = true;
            continue;
        }
        pairs.emplace_back(u16(keys[i]), values[i]);
    }
    const u16 s(section);
    const bool ok = change_file(file, [&](Parse& p) {
        bool changed = false;
        for (const auto& [key, value] : pairs)
            changed = (value ? set_value(p, s, key, u16(value)) : delete_key(p, s, key)) || changed;
        return changed;
    });
    if (refused) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return ok;
}

size_t pf_profile_folder(char* out, size_t size)
{
    PfPathText folder;
    if (!profile_folder_text(folder) || folder.length + 1 > size) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    std::memcpy(out, folder.text, folder.length + 1);
    return folder.length;
}

} // namespace kx
