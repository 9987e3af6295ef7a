// The spell checker library (speller.so): the 18 sc_* entry points over
// Hunspell.
//
// Text comes in the ANSI code page (Windows-1252) or as UTF-16; Hunspell's
// dictionaries are in UTF-8 or their own "SET" encoding, so every word is
// taken to UTF-8 first and then, through iconv, to the dictionary's
// encoding. A word that cannot be carried over is misspelled.
//
// Where things are:
// - speller.ini in the speller folder that the framework names
//   (kx_speller_folders_set); without it, "share/korvex/Speller" beside this
//   library's own "lib" folder. Section "Languages": "NumLanguages" and
//   "Language0" ... : a name, a colon, then the language's files separated
//   by ';' (an .aff and a .dic; a relative name lies in the speller folder).
//   Language id n is the n-th of them (key "Language<n-1>").
// - the words the user added: "speller_words.txt" (UTF-8, one a line) in
//   the user's framework folder, owner-only, replaced whole on each change
//   after taking in the words other processes added to it meanwhile;
// - the ignore list: in memory only, for the life of the process.
//
// Result codes of sc_load_language: 0 success, -1 speller.ini missing, -2
// no such language id, -3 the language's value empty, -4 no colon in it,
// -5 no files after the colon, -7 a file missing or not loadable, -8 a .dic
// whose first line is no word count. Writing and reading word files answer
// the framework's file error codes (0 success, 3 not found, 6 read failure,
// 7 write failure).
//
// Lists (suggestions, anagrams) are one malloc block of zero-terminated
// Windows-1252 words with an empty word last; sc_free releases them.
//
// The framework calls these on its GUI thread only; the state is unguarded.

#include <hunspell/hunspell.hxx>

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#define SC_EXPORT extern "C" __attribute__((visibility("default")))

// The entry points, bound by name by the framework.
SC_EXPORT void kx_speller_folders_set(const char* speller_folder, const char* user_folder);
SC_EXPORT int sc_load(int reserved);
SC_EXPORT int sc_save(int reserved);
SC_EXPORT int sc_is_misspelled(const char* word, int length, int reserved);
SC_EXPORT int sc_find_misspelling(const char* text, int length, int* position, int* words_checked, int reserved);
SC_EXPORT int sc_find_misspelling_w(const char16_t* text, int length, int* position, int* words_checked,
                                    int reserved);
SC_EXPORT int sc_import(const char* path, int reserved);
SC_EXPORT int sc_export(const char* path, int reserved);
SC_EXPORT char* sc_find_similar(const char* word, int length, int reserved);
SC_EXPORT int sc_add_word(const char* word, int length, int reserved);
SC_EXPORT int sc_add_ignore(const char* word, int length, int reserved);
SC_EXPORT void sc_free(void* list);
SC_EXPORT int sc_load_language(int language_id, int reserved);
SC_EXPORT int sc_set_char_inclusion(int character, int flags, int reserved);
SC_EXPORT int sc_get_language();
SC_EXPORT int sc_spell_check(const char* text, int length, int reserved);
SC_EXPORT const char* sc_version();
SC_EXPORT char* sc_anagrams_build(const char* letters, int length, int reserved);
SC_EXPORT int sc_words_count(const char* text, int length, int reserved);

namespace {

// --- Result codes ---

constexpr int SC_INI_MISSING = -1;
constexpr int SC_LANGUAGE_ID_UNKNOWN = -2;
constexpr int SC_LANGUAGE_EMPTY = -3;
constexpr int SC_LANGUAGE_NO_COLON = -4;
constexpr int SC_LANGUAGE_NO_FILES = -5;
constexpr int SC_LANGUAGE_LOAD_FAILED = -7;
constexpr int SC_DICTIONARY_CORRUPT = -8;

constexpr int FILE_OK = 0;
constexpr int FILE_NOT_FOUND = 3;
constexpr int FILE_READ_FAILED = 6;
constexpr int FILE_WRITE_FAILED = 7;

const char k_user_words_file[] = "speller_words.txt";

// --- Windows-1252 ---

// Bytes 0x80-0x9F; 0 where the code page defines no character.
const char16_t k_cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

uint32_t cp1252_to_code_point(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? k_cp1252_high[b - 0x80] : b;
}

// The byte for a code point; -1 when the code page lacks it.
int code_point_to_cp1252(uint32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (k_cp1252_high[i] && k_cp1252_high[i] == c)
            return 0x80 + i;
    return -1;
}

void append_utf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool cp1252_to_utf8(const char* text, int n, std::string& out)
{
    out.clear();
    for (int i = 0; i < n; ++i) {
        const uint32_t c = cp1252_to_code_point(static_cast<unsigned char>(text[i]));
        if (c == 0)
            return false; // an undefined byte, or a zero inside the word
        append_utf8(out, c);
    }
    return true;
}

bool utf16_to_utf8(const char16_t* text, int n, std::string& out)
{
    out.clear();
    for (int i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        append_utf8(out, c);
    }
    return true;
}

// UTF-8 to Windows-1252; false when a character has no byte there or the
// text is no valid UTF-8.
bool utf8_to_cp1252(const std::string& text, std::string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t c = p[i];
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            return false;
        }
        if (extra && i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        i += 1 + extra;
        const int b = code_point_to_cp1252(c);
        if (b <= 0)
            return false;
        out += static_cast<char>(b);
    }
    return true;
}

// Lower case of a Windows-1252 letter, for comparing letter sets.
unsigned char cp1252_lower(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return static_cast<unsigned char>(c + 16);
    if (c == 0x9F)
        return 0xFF;
    return c;
}

// --- Word characters ---

constexpr unsigned char WORD_BEGINS = 1;
constexpr unsigned char WORD_CONTINUES = 2;
constexpr unsigned char WORD_ENDS = 4;
constexpr unsigned char WORD_LETTER = WORD_BEGINS | WORD_CONTINUES | WORD_ENDS;

struct CharTable {
    unsigned char flags[256];
    CharTable()
    {
        std::memset(flags, 0, sizeof flags);
        for (int c = 'A'; c <= 'Z'; ++c)
            flags[c] = flags[c + 32] = WORD_LETTER;
        for (int c : {138, 140, 142, 154, 156, 158, 159})
            flags[c] = WORD_LETTER;
        for (int c = 192; c <= 255; ++c)
            if (c != 215 && c != 216 && c != 247)
                flags[c] = WORD_LETTER;
        flags[static_cast<unsigned char>('\'')] = WORD_CONTINUES;
        flags[static_cast<unsigned char>('-')] = WORD_CONTINUES;
    }
};
CharTable g_chars;

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

// One character of a text: its code point and how many units it takes.
struct Char {
    uint32_t code;
    int units;
};

Char char_at(const char* text, int /*n*/, int i)
{
    return {static_cast<unsigned char>(text[i]), 1};
}

Char char_at(const char16_t* text, int n, int i)
{
    const uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return {0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
    return {c, 1};
}

// The character that ends just before unit i.
Char char_before(const char* text, int n, int i) { return char_at(text, n, i - 1); }

Char char_before(const char16_t* text, int n, int i)
{
    if (i >= 2 && text[i - 1] >= 0xDC00 && text[i - 1] <= 0xDFFF && text[i - 2] >= 0xD800 && text[i - 2] <= 0xDBFF)
        return char_at(text, n, i - 2);
    return char_at(text, n, i - 1);
}

// Freed when the library is unloaded.
struct Utf8Locale {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    Utf8Locale() = default;
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    ~Utf8Locale()
    {
        if (loc)
            freelocale(loc);
    }
};

locale_t utf8_locale()
{
    static const Utf8Locale holder;
    return holder.loc;
}

// Bytes follow the table. In UTF-16 text the characters below 256 are read
// as the Windows-1252 bytes of the same value would be for the Latin-1
// letters; beyond, any letter is a letter, and the typographic apostrophe
// continues a word.
unsigned char char_flags(uint32_t c, bool wide)
{
    if (!wide || c < 0x80 || (c >= 0xA0 && c < 0x100))
        return c < 0x100 ? g_chars.flags[c] : 0;
    if (c < 0xA0)
        return 0; // C1 controls
    if (c == 0x2019)
        return WORD_CONTINUES;
    const locale_t loc = utf8_locale();
    if (loc && c <= static_cast<uint32_t>(WINT_MAX) && iswalpha_l(static_cast<wint_t>(c), loc))
        return WORD_LETTER;
    return 0;
}

struct Word {
    int start;
    int end; // past its last unit
};

// The next word at or after *i; false when none is left. *i moves past it.
// A word begins at a character that may begin one, runs over those that
// continue one, and ends at the last of them that may end one; a word that
// touches a digit ("mp3", "4th") is passed over uncounted.
template <typename T>
bool next_word(const T* text, int n, int& i, Word& w)
{
    const bool wide = sizeof(T) > 1;
    while (i < n) {
        const Char first = char_at(text, n, i);
        if (!(char_flags(first.code, wide) & WORD_BEGINS)) {
            i += first.units;
            continue;
        }
        const int start = i;
        int end = -1;
        int j = i;
        Char c = first;
        for (;;) {
            const unsigned char f = char_flags(c.code, wide);
            if (j > start && !(f & WORD_CONTINUES))
                break;
            if (f & WORD_ENDS)
                end = j + c.units;
            j += c.units;
            if (j >= n)
                break;
            c = char_at(text, n, j);
        }
        i = j;
        if (end < 0)
            continue;
        const bool digit_before = start > 0 && is_digit(char_before(text, n, start).code);
        const bool digit_after = end < n && is_digit(char_at(text, n, end).code);
        if (digit_before || digit_after)
            continue;
        w = {start, end};
        return true;
    }
    return false;
}

// Moves a position that lies inside a word to that word's end.
template <typename T>
int skip_word_part(const T* text, int n, int i)
{
    const bool wide = sizeof(T) > 1;
    if (i <= 0 || i >= n)
        return i;
    if (!(char_flags(char_before(text, n, i).code, wide) & WORD_CONTINUES))
        return i;
    while (i < n) {
        const Char c = char_at(text, n, i);
        if (!(char_flags(c.code, wide) & WORD_CONTINUES))
            break;
        i += c.units;
    }
    return i;
}

bool to_utf8(const char* text, int n, std::string& out) { return cp1252_to_utf8(text, n, out); }
bool to_utf8(const char16_t* text, int n, std::string& out) { return utf16_to_utf8(text, n, out); }

// --- Files and folders ---

std::string g_speller_folder; // set by the framework, else beside this library
std::string g_user_folder;    // set by the framework, else $XDG_CONFIG_HOME/Korvex

std::string library_folder()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&library_folder), &info) || !info.dli_fname)
        return std::string();
    char real[PATH_MAX];
    if (!realpath(info.dli_fname, real))
        return std::string();
    std::string path = real;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string speller_folder()
{
    if (!g_speller_folder.empty())
        return g_speller_folder;
    const std::string lib = library_folder();
    return lib.empty() ? std::string() : lib + "/../share/korvex/Speller";
}

std::string user_folder()
{
    if (!g_user_folder.empty())
        return g_user_folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/Korvex";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/Korvex";
    return std::string();
}

bool read_file(const std::string& path, std::string& out, int& error)
{
    FILE* f = std::fopen(path.c_str(), "rbe"); // close-on-exec
    if (!f) {
        error = errno == ENOENT || errno == ENOTDIR ? FILE_NOT_FOUND : FILE_READ_FAILED;
        return false;
    }
    out.clear();
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    error = ok ? FILE_OK : FILE_READ_FAILED;
    return ok;
}

// Makes the folder of a file when it is missing, with its parents (the
// user's configuration folders), owner-only.
bool make_folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return true;
    for (size_t p = folder.find('/', 1);; p = folder.find('/', p + 1)) {
        const std::string part = p == std::string::npos ? folder : folder.substr(0, p);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (p == std::string::npos)
            return true;
    }
}

// Replaces the file whole: a new owner-only file beside it, synced, then
// renamed over it, so a crash leaves the old words or the new ones.
int write_file_atomically(const std::string& path, const std::string& data)
{
    if (!make_folder_of(path))
        return FILE_WRITE_FAILED;
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // 0600
    if (fd < 0)
        return FILE_WRITE_FAILED;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        const ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        if (ok)
            done += static_cast<size_t>(w);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return FILE_WRITE_FAILED;
    }
    return FILE_OK;
}

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

std::string lower_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// speller.ini: sections and keys ignoring case, as the profile calls read
// them; a value loses one pair of enclosing quotes.
using IniFile = std::map<std::string, std::map<std::string, std::string>>;

IniFile ini_parse(const std::string& text)
{
    IniFile ini;
    std::string section;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = trimmed(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = lower_ascii(trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = lower_ascii(trimmed(line.substr(0, eq)));
        std::string value = trimmed(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        ini[section].emplace(key, value); // the first of two equal keys counts
    }
    return ini;
}

// --- The language in use ---

struct Iconv {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    Iconv() = default;
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    bool open(const char* to, const char* from)
    {
        cd = iconv_open(to, from);
        return cd != reinterpret_cast<iconv_t>(-1);
    }
    // False when a character cannot be carried over.
    bool convert(const std::string& in, std::string& out) const
    {
        out.clear();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
            if (r != static_cast<size_t>(-1) && r > 0)
                return false; // irreversible conversions count as lost characters
        }
        return true;
    }
};

struct Language {
    int id = 0;
    std::unique_ptr<Hunspell> engine;
    bool utf8 = true;
    Iconv to_dic;   // UTF-8 to the dictionary's encoding
    Iconv from_dic; // and back
    std::string dic_path;
    // The dictionary's words by their sorted lower-case letters, built on
    // the first anagram search.
    bool anagrams_built = false;
    std::multimap<std::string, std::string> anagrams;

    bool word_to_dic(const std::string& utf8_word, std::string& out) const
    {
        if (utf8) {
            out = utf8_word;
            return true;
        }
        return to_dic.convert(utf8_word, out);
    }
    bool word_from_dic(const std::string& dic_word, std::string& out) const
    {
        if (utf8) {
            out = dic_word;
            return true;
        }
        return from_dic.convert(dic_word, out);
    }
};

std::unique_ptr<Language> g_language;
std::set<std::string> g_ignored;    // UTF-8
std::set<std::string> g_user_words; // UTF-8
bool g_user_words_read = false;

std::string user_words_path()
{
    const std::string folder = user_folder();
    return folder.empty() ? std::string() : folder + "/" + k_user_words_file;
}

void add_to_engine(const std::string& utf8_word)
{
    std::string w;
    if (g_language && g_language->word_to_dic(utf8_word, w))
        g_language->engine->add(w);
}

void add_words_of_text(const std::string& text, std::set<std::string>& into)
{
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string word = trimmed(text.substr(pos, eol - pos));
        pos = eol + 1;
        std::string check;
        if (!word.empty() && utf8_to_cp1252(word, check))
            into.insert(word);
    }
}

int user_words_read()
{
    g_user_words_read = true;
    g_user_words.clear();
    const std::string path = user_words_path();
    std::string text;
    int error = FILE_OK;
    if (path.empty() || !read_file(path, text, error))
        return error == FILE_NOT_FOUND ? FILE_OK : error;
    add_words_of_text(text, g_user_words);
    for (const std::string& w : g_user_words)
        add_to_engine(w);
    return FILE_OK;
}

std::string words_text(const std::set<std::string>& words)
{
    std::string text;
    for (const std::string& w : words)
        text += w + "\n";
    return text;
}

// Writes the user's words. Another framework process of the user may have
// added words to the file since this one read it: under an exclusive lock
// on "<file>.lock", the file's words are taken in first, so that neither
// process's words are lost (words are only ever added).
int user_words_write()
{
    const std::string path = user_words_path();
    if (path.empty() || !make_folder_of(path))
        return FILE_WRITE_FAILED;
    const std::string lock_path = path + ".lock";
    const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return FILE_WRITE_FAILED;
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lock);
            return FILE_WRITE_FAILED;
        }
    }
    std::string text;
    int error = FILE_OK;
    if (read_file(path, text, error)) {
        std::set<std::string> theirs;
        add_words_of_text(text, theirs);
        for (const std::string& w : theirs)
            if (g_user_words.insert(w).second)
                add_to_engine(w);
    }
    // A file that is there but cannot be read is not replaced: its words
    // would be lost.
    const int result = error == FILE_OK || error == FILE_NOT_FOUND
                           ? write_file_atomically(path, words_text(g_user_words))
                           : error;
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

bool is_misspelled_utf8(const std::string& word)
{
    if (!g_language)
        return false; // nothing to check against
    if (g_ignored.count(word) || g_user_words.count(word))
        return false;
    std::string w;
    if (!g_language->word_to_dic(word, w))
        return true;
    return !g_language->engine->spell(w);
}

template <typename T>
int find_misspelling(const T* text, int n, int* position, int* checked)
{
    if (checked)
        *checked = 0;
    if (!text || !position)
        return 0;
    if (n < 0) {
        n = 0;
        while (text[n])
            ++n;
    }
    int i = std::clamp(*position, 0, n);
    i = skip_word_part(text, n, i);
    int count = 0;
    Word w;
    std::string utf8;
    while (next_word(text, n, i, w)) {
        ++count;
        if (!to_utf8(text + w.start, w.end - w.start, utf8) || is_misspelled_utf8(utf8)) {
            *position = w.start;
            if (checked)
                *checked = count;
            return w.end - w.start;
        }
    }
    *position = n;
    if (checked)
        *checked = count;
    return 0;
}

int length_of(const char* word, int n)
{
    return n < 0 ? static_cast<int>(std::strlen(word)) : n;
}

// A list block for the words given (Windows-1252); null when empty.
char* list_block(const std::vector<std::string>& words)
{
    if (words.empty())
        return nullptr;
    size_t size = 1;
    for (const std::string& w : words)
        size += w.size() + 1;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block)
        return nullptr;
    char* p = block;
    for (const std::string& w : words) {
        std::memcpy(p, w.c_str(), w.size() + 1);
        p += w.size() + 1;
    }
    *p = 0;
    return block;
}

std::string letters_key(const std::string& cp1252_word)
{
    std::string key;
    for (char c : cp1252_word) {
        const auto b = static_cast<unsigned char>(c);
        if (g_chars.flags[b] & WORD_ENDS)
            key += static_cast<char>(cp1252_lower(b));
    }
    std::sort(key.begin(), key.end());
    return key;
}

void anagrams_build(Language& lang)
{
    lang.anagrams_built = true;
    std::string text;
    int error;
    if (!read_file(lang.dic_path, text, error))
        return;
    size_t pos = text.find('\n'); // the first line is the count
    while (pos != std::string::npos && pos < text.size()) {
        const size_t start = pos + 1;
        pos = text.find('\n', start);
        const std::string line = text.substr(start, (pos == std::string::npos ? text.size() : pos) - start);
        std::string stem;
        for (size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            if (c == '\\' && k + 1 < line.size()) {
                stem += line[++k];
                continue;
            }
            if (c == '/' || c == '\t' || c == ' ' || c == '\r')
                break;
            stem += c;
        }
        std::string utf8;
        std::string word;
        if (!stem.empty() && lang.word_from_dic(stem, utf8) && utf8_to_cp1252(utf8, word))
            lang.anagrams.emplace(letters_key(word), word);
    }
}

} // namespace

// --- The entry points ---

// The folders the framework keeps speller.ini and the user's files in
// (UTF-8; null or empty keeps the library's default).
SC_EXPORT void kx_speller_folders_set(const char* speller_folder, const char* user_folder)
{
    g_speller_folder = speller_folder ? speller_folder : "";
    g_user_folder = user_folder ? user_folder : "";
    g_user_words_read = false;
}

// Reads the user's added words again; a file error code.
SC_EXPORT int sc_load(int /*reserved*/) { return user_words_read(); }

// Writes the user's added words; a file error code.
SC_EXPORT int sc_save(int /*reserved*/)
{
    if (!g_user_words_read)
        user_words_read();
    return user_words_write();
}

SC_EXPORT int sc_is_misspelled(const char* word, int length, int /*reserved*/)
{
    if (!word)
        return 0;
    std::string utf8;
    if (!cp1252_to_utf8(word, length_of(word, length), utf8))
        return 1;
    return utf8.empty() ? 0 : is_misspelled_utf8(utf8) ? 1 : 0;
}

// From *position, the next misspelled word: its length, *position at its
// start, and the words checked up to it; 0 with *position at the end when
// none is left. A position inside a word starts after it. A length below 0
// reads up to the terminating zero.
SC_EXPORT int sc_find_misspelling(const char* text, int length, int* position, int* words_checked,
                                  int /*reserved*/)
{
    return find_misspelling(text, length, position, words_checked);
}

SC_EXPORT int sc_find_misspelling_w(const char16_t* text, int length, int* position, int* words_checked,
                                    int /*reserved*/)
{
    return find_misspelling(text, length, position, words_checked);
}

// Adds the words of a text file (UTF-8, one a line) to the user's words; a
// file error code.
SC_EXPORT int sc_import(const char* path, int /*reserved*/)
{
    if (!path)
        return FILE_NOT_FOUND;
    std::string text;
    int error;
    if (!read_file(path, text, error))
        return error;
    if (!g_user_words_read)
        user_words_read();
    std::set<std::string> words;
    add_words_of_text(text, words);
    for (const std::string& w : words)
        if (g_user_words.insert(w).second)
            add_to_engine(w);
    return user_words_write();
}

// Writes the user's words to a file, as sc_import reads them.
SC_EXPORT int sc_export(const char* path, int /*reserved*/)
{
    if (!path)
        return FILE_WRITE_FAILED;
    if (!g_user_words_read)
        user_words_read();
    return write_file_atomically(path, words_text(g_user_words));
}

SC_EXPORT char* sc_find_similar(const char* word, int length, int /*reserved*/)
{
    std::string utf8;
    std::string w;
    if (!g_language || !word || !cp1252_to_utf8(word, length_of(word, length), utf8) || utf8.empty() ||
        !g_language->word_to_dic(utf8, w))
        return nullptr;
    std::vector<std::string> words;
    for (const std::string& s : g_language->engine->suggest(w)) {
        std::string back;
        std::string bytes;
        if (g_language->word_from_dic(s, back) && utf8_to_cp1252(back, bytes) &&
            std::find(words.begin(), words.end(), bytes) == words.end())
            words.push_back(bytes);
    }
    return list_block(words);
}

// Non-zero when the word was added and saved.
SC_EXPORT int sc_add_word(const char* word, int length, int /*reserved*/)
{
    std::string utf8;
    if (!word || !cp1252_to_utf8(word, length_of(word, length), utf8) || trimmed(utf8) != utf8 || utf8.empty() ||
        utf8.find('\n') != std::string::npos)
        return 0;
    if (!g_user_words_read)
        user_words_read();
    if (!g_user_words.insert(utf8).second)
        return 1;
    add_to_engine(utf8);
    return user_words_write() == FILE_OK ? 1 : 0;
}

SC_EXPORT int sc_add_ignore(const char* word, int length, int /*reserved*/)
{
    std::string utf8;
    if (!word || !cp1252_to_utf8(word, length_of(word, length), utf8) || utf8.empty())
        return 0;
    g_ignored.insert(utf8);
    return 1;
}

SC_EXPORT void sc_free(void* list) { std::free(list); }

SC_EXPORT int sc_load_language(int language_id, int /*reserved*/)
{
    const std::string folder = speller_folder();
    std::string text;
    int error;
    if (folder.empty() || !read_file(folder + "/speller.ini", text, error))
        return SC_INI_MISSING;
    IniFile ini = ini_parse(text);
    auto& languages = ini["languages"];
    const int count = std::atoi(languages["numlanguages"].c_str());
    if (language_id < 1 || language_id > count)
        return SC_LANGUAGE_ID_UNKNOWN;
    const std::string value = trimmed(languages["language" + std::to_string(language_id - 1)]);
    if (value.empty())
        return SC_LANGUAGE_EMPTY;
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return SC_LANGUAGE_NO_COLON;
    std::vector<std::string> files;
    const std::string list = value.substr(colon + 1);
    for (size_t pos = 0; pos <= list.size();) {
        size_t end = list.find(';', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string f = trimmed(list.substr(pos, end - pos));
        if (!f.empty())
            files.push_back(f[0] == '/' ? f : folder + "/" + f);
        pos = end + 1;
    }
    if (files.empty())
        return SC_LANGUAGE_NO_FILES;
    std::string aff;
    std::string dic;
    for (const std::string& f : files) {
        const std::string ext = f.size() > 4 ? lower_ascii(f.substr(f.size() - 4)) : std::string();
        if (ext == ".aff" && aff.empty())
            aff = f;
        else if (ext == ".dic" && dic.empty())
            dic = f;
    }
    if (aff.empty() || dic.empty() || access(aff.c_str(), R_OK) != 0)
        return SC_LANGUAGE_LOAD_FAILED;
    std::string dic_text;
    if (!read_file(dic, dic_text, error))
        return SC_LANGUAGE_LOAD_FAILED;
    // A dictionary starts with its word count.
    const std::string first = trimmed(dic_text.substr(0, dic_text.find('\n')));
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos)
        return SC_DICTIONARY_CORRUPT;

    auto lang = std::make_unique<Language>();
    lang->id = language_id;
    lang->dic_path = dic;
    lang->engine = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    const std::string encoding = lang->engine->get_dict_encoding();
    lang->utf8 = lower_ascii(encoding) == "utf-8" || lower_ascii(encoding) == "utf8";
    if (!lang->utf8 &&
        (!lang->to_dic.open(encoding.c_str(), "UTF-8") || !lang->from_dic.open("UTF-8", encoding.c_str())))
        return SC_LANGUAGE_LOAD_FAILED; // an encoding iconv does not know
    g_language = std::move(lang);
    if (g_user_words_read) {
        for (const std::string& w : g_user_words)
            add_to_engine(w);
    } else {
        user_words_read();
    }
    return 0;
}

// Sets the word flags of a Windows-1252 character (1 may begin, 2 may
// continue, 4 may end a word); the flags it had, -1 for no such character.
SC_EXPORT int sc_set_char_inclusion(int character, int flags, int /*reserved*/)
{
    if (character < 1 || character > 255)
        return -1;
    const int before = g_chars.flags[character];
    g_chars.flags[character] = static_cast<unsigned char>(flags & WORD_LETTER);
    return before;
}

// The id of the language in use; 0 when none is loaded.
SC_EXPORT int sc_get_language() { return g_language ? g_language->id : 0; }

// How many words of the text are misspelled.
SC_EXPORT int sc_spell_check(const char* text, int length, int /*reserved*/)
{
    if (!text)
        return 0;
    const int n = length_of(text, length);
    int misspelled = 0;
    for (int pos = 0; pos < n;) {
        const int found = find_misspelling(text, n, &pos, nullptr);
        if (found <= 0)
            break;
        ++misspelled;
        pos += found;
    }
    return misspelled;
}

// 4.0 and later tell the framework that the UTF-16 search (sc_find_misspelling_w)
// is there, so UTF-16 text is searched as it is rather than through the ANSI
// code page, whose positions need not line up with the text's.
SC_EXPORT const char* sc_version() { return "4.0 (Hunspell " KX_HUNSPELL_VERSION ")"; }

// The words of the dictionary (its stems) and of the user's words made of
// exactly the letters of the word given, case ignored; a list, or null.
SC_EXPORT char* sc_anagrams_build(const char* letters, int length, int /*reserved*/)
{
    if (!g_language || !letters)
        return nullptr;
    if (!g_language->anagrams_built)
        anagrams_build(*g_language);
    const std::string key = letters_key(std::string(letters, static_cast<size_t>(length_of(letters, length))));
    if (key.empty())
        return nullptr;
    std::vector<std::string> words;
    auto range = g_language->anagrams.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        words.push_back(it->second);
    for (const std::string& w : g_user_words) {
        std::string bytes;
        if (utf8_to_cp1252(w, bytes) && letters_key(bytes) == key)
            words.push_back(bytes);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return list_block(words);
}

// How many words the text holds, counted as the misspelling search counts
// them.
SC_EXPORT int sc_words_count(const char* text, int length, int /*reserved*/)
{
    if (!text)
        return 0;
    const int n = length_of(text, length);
    int count = 0;
    int i = 0;
    Word w;
    while (next_word(text, n, i, w))
        ++count;
    return count;
}
