/*
 * Binds a shared spelling library at run time and wraps each of its functions in a call that still
 * gives a defined answer when the function is absent. speller_load fills the table of function
 * pointers, which the wrappers test before every call, and speller_unload empties it again.
 * Loading the library chooses no language, so a caller follows speller_load with
 * speller_load_language before asking about words. UTF-16 words pass through the ANSI code page on
 * their way to the 8-bit functions, while the wide search takes its text unconverted. The library
 * handle, the pointers, the path override and two counters are process-wide and unguarded.
 */
#include "system/config/kx_speller.h"

#include "system/config/kx_ini.h"
#include "system/shell/kx_shell_folders.h"

#include "core/runtime/kx_dynamic_library.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_library.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

using ScLoad = int (*)(int);
using ScSave = int (*)(int);
using ScIsMisspelled = int (*)(const char*, int, int);
using ScFindMisspelling = int (*)(const char*, int, int*, int*, int);
using ScFindMisspellingW = int (*)(const char16_t*, int, int*, int*, int);
using ScImport = int (*)(const char*, int);
using ScExport = int (*)(const char*, int);
using ScFindSimilar = char* (*)(const char*, int, int);
using ScAddWord = int (*)(const char*, int, int);
using ScAddIgnore = int (*)(const char*, int, int);
using ScFree = void (*)(void*);
using ScLoadLanguage = int (*)(int, int);
using ScSetCharInclusion = int (*)(int, int, int);
using ScGetLanguage = int (*)();
using ScSpellCheck = int (*)(const char*, int, int);
using ScVersion = const char* (*)();
using ScAnagramsBuild = char* (*)(const char*, int, int);
using ScWordsCount = int (*)(const char*, int, int);
// Ours beside the 18: where speller.ini and the user's words are, since
// the library does not lie beside them here.
using KxFoldersSet = void (*)(const char*, const char*);

// A null member means the library lacks that function or is not loaded. A new function needs a
// member here and a row in k_entries with the exported name. The slots are filled as untyped
// pointers, so the compiler cannot check a signature against the library's, and a mismatch would
// show only when the call is made.
struct EntryPoints {
    ScLoad load;
    ScSave save;
    ScIsMisspelled is_misspelled;
    ScFindMisspelling find_misspelling;
    ScFindMisspellingW find_misspelling_w;
    ScImport import_words;
    ScExport export_words;
    ScFindSimilar find_similar;
    ScAddWord add_word;
    ScAddIgnore add_ignore;
    ScFree free_list;
    ScLoadLanguage load_language;
    ScSetCharInclusion set_char_inclusion;
    ScGetLanguage get_language;
    ScSpellCheck spell_check;
    ScVersion version;
    ScAnagramsBuild anagrams_build;
    ScWordsCount words_count;
    KxFoldersSet folders_set;
};

// A non-null module is the test for "loaded" in speller_load and speller_available.
DynamicLibrary library;
// Starts out all null, so the wrappers can be called before any load.
EntryPoints sc{};
int words_checked = 0;
int words_fixed = 0;
// Empty means the installed library is used.
String dll_path_override;

// Every name may be missing; the order is the library's table.
const ProcEntry k_entries[] = {
    {"sc_load", &sc.load, 1},
    {"sc_save", &sc.save, 1},
    {"sc_is_misspelled", &sc.is_misspelled, 1},
    {"sc_find_misspelling", &sc.find_misspelling, 1},
    {"sc_find_misspelling_w", &sc.find_misspelling_w, 1},
    {"sc_import", &sc.import_words, 1},
    {"sc_export", &sc.export_words, 1},
    {"sc_find_similar", &sc.find_similar, 1},
    {"sc_add_word", &sc.add_word, 1},
    {"sc_add_ignore", &sc.add_ignore, 1},
    {"sc_free", &sc.free_list, 1},
    {"sc_load_language", &sc.load_language, 1},
    {"sc_set_char_inclusion", &sc.set_char_inclusion, 1},
    {"sc_get_language", &sc.get_language, 1},
    {"sc_spell_check", &sc.spell_check, 1},
    {"sc_version", &sc.version, 1},
    {"sc_anagrams_build", &sc.anagrams_build, 1},
    {"sc_words_count", &sc.words_count, 1},
    {"kx_speller_folders_set", &sc.folders_set, 1},
    {nullptr, nullptr, 0},
};

// A String may hold a null data pointer; C-style callees get an empty text instead.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

// An 8-bit path as the UTF-8 name the system takes.
String utf8_path(const String& path)
{
    // Goes from ANSI through UTF-16 to UTF-8. An empty path, or one that does not convert, leaves
    // the result empty, which speller_load and speller_available take as "no library".
    String wide;
    String out;
    if (path.length > 0 && path_to_wide(path, wide, CP_ANSI_CODEPAGE))
        (void)wide_to_multibyte(wide.data_w(), wide.length / 2, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// The word in the ANSI code page; with reject, false when a character has
// no 8-bit form there (it would come out as '?').
bool word_to_ansi(const String& word, String& out, bool reject)
{
    // String lengths count bytes, so a UTF-16 text has length / 2 units: a five-letter word has
    // length 10.
    if (!wide_to_multibyte(word.data_w(), word.length / 2, out, CP_ANSI_CODEPAGE, "?", 0))
        return false;
    // The replacement character doubles as the failure mark, so a word that itself contains '?' is
    // rejected too.
    return !reject || !out.contains_char('?');
}

// The word-character table's flags.
constexpr unsigned char MAY_BEGIN = 1;
constexpr unsigned char MAY_CONTINUE = 2;
constexpr unsigned char MAY_END = 4;

// Indexed by 8-bit character code and built at compile time. Codes the constructor does not set
// stay 0 and belong to no word.
struct WordChars {
    unsigned char flags[256] = {};
    constexpr WordChars()
    {
        // All three flags together: 1 | 2 | 4 = 7.
        constexpr unsigned char letter = MAY_BEGIN | MAY_CONTINUE | MAY_END;
        // Lower case lies 32 above upper case: 'A' is 65 and 'a' is 97.
        for (int c = 'A'; c <= 'Z'; ++c)
            flags[c] = flags[c + 32] = letter;
        for (int c : {138, 140, 142, 154, 156, 158, 159})
            flags[c] = letter;
        for (int c = 192; c <= 255; ++c)
            if (c != 215 && c != 216 && c != 247)
                flags[c] = letter;
        // The apostrophe and the hyphen may stand only inside a word, so they lack the begin and
        // end flags.
        flags[static_cast<unsigned char>('\'')] = MAY_CONTINUE;
        flags[static_cast<unsigned char>('-')] = MAY_CONTINUE;
    }
};
constexpr WordChars k_word_chars;

} // namespace

// --- The library ---

bool speller_load()
{
    // A repeated call neither binds again nor passes the folders again.
    if (library.module)
        return true;
    const String path = utf8_path(speller_dll_path());
    if (path.length == 0 || !library.load(text_of(path), 0))
        return false;
    (void)library.bind_table(k_entries);
    // Other functions may be bound by now, so the whole table is cleared along with the library;
    // otherwise their wrappers would call into a library that is gone.
    if (!sc.load_language) {
        speller_unload();
        return false;
    }
    // Passed on here, before speller_load returns, so the library knows its folders before a
    // caller can ask for a language. A library without this function still counts as loaded.
    if (sc.folders_set) {
        const String folder = utf8_path(speller_folder());
        const String user = utf8_path(framework_user_folder());
        sc.folders_set(text_of(folder), text_of(user));
    }
    return true;
}

bool speller_available()
{
    if (library.module)
        return true;
    // Only probes the file: no entry point is bound, so the wrappers keep giving their neutral
    // answers until speller_load is called.
    const String path = utf8_path(speller_dll_path());
    return path.length > 0 && library_can_load(text_of(path));
}

void speller_unload()
{
    // The pointers go first, so none is left pointing into the library once it is unloaded.
    proc_table_clear(k_entries);
    (void)library.unload();
}

int speller_entry_points_bound()
{
    // Each slot holds the address of a pointer in sc, so one dereference tells whether that
    // function was found. The row with the null name ends the walk.
    int n = 0;
    for (const ProcEntry* e = k_entries; e->name; ++e)
        if (*static_cast<void**>(e->slot))
            ++n;
    return n;
}

// --- Words ---

bool speller_is_misspelled(const char* word, int length)
{
    if (!sc.is_misspelled)
        return true;
    return sc.is_misspelled(word, length, 0) != 0;
}

bool speller_is_misspelled_w(const String& word)
{
    String ansi;
    // A word with no exact ANSI form is reported as misspelled without asking the library, since a
    // '?' in it would make the library judge a different word.
    if (!word_to_ansi(word, ansi, true))
        return true;
    return speller_is_misspelled(text_of(ansi), ansi.length);
}

int speller_find_misspelling(const char* text, int length, int* position)
{
    if (!sc.find_misspelling)
        return 0;
    // Starts at 0, so the counter stays unchanged if the library does not write a count.
    int checked = 0;
    const int found = sc.find_misspelling(text, length, position, &checked, 0);
    speller_words_checked_add(checked);
    return found;
}

int speller_find_misspelling_w(const char16_t* text, int length, int* position)
{
    if (!sc.find_misspelling_w)
        return 0;
    int checked = 0;
    const int found = sc.find_misspelling_w(text, length, position, &checked, 0);
    speller_words_checked_add(checked);
    return found;
}

char* speller_find_similar(const char* word, int length)
{
    return sc.find_similar ? sc.find_similar(word, length, 0) : nullptr;
}

char* speller_find_similar_w(const String& word)
{
    String ansi;
    // No rejection here: a word with replaced characters can still bring up useful suggestions.
    if (!word_to_ansi(word, ansi, false))
        return nullptr;
    return speller_find_similar(text_of(ansi), ansi.length);
}

void speller_free(void* list)
{
    // The list is the library's memory and goes back through the library's own function. Release
    // lists before speller_unload, because afterwards this call does nothing.
    if (sc.free_list)
        sc.free_list(list);
}

void speller_add_word(const char* word, int length)
{
    if (sc.add_word)
        (void)sc.add_word(word, length, 0);
}

void speller_add_ignore(const char* word, int length)
{
    if (sc.add_ignore)
        (void)sc.add_ignore(word, length, 0);
}

void speller_add_word_w(const String& word)
{
    String ansi;
    if (word_to_ansi(word, ansi, true))
        speller_add_word(text_of(ansi), ansi.length);
}

void speller_add_ignore_w(const String& word)
{
    String ansi;
    if (word_to_ansi(word, ansi, true))
        speller_add_ignore(text_of(ansi), ansi.length);
}

// --- Languages ---

int speller_load_language(int language_id)
{
    return sc.load_language ? sc.load_language(language_id, 0) : SPELLER_NOT_LINKED;
}

int speller_get_language() { return sc.get_language ? sc.get_language() : -1; }

String speller_version()
{
    String v;
    const char* text = sc.version ? sc.version() : nullptr;
    v.append_cstr(text ? text : "1.0");
    return v;
}

// Appends to out without clearing it. Entries with no colon or a blank name are skipped, so a
// position in out need not match a language id: if Language1 has no colon, the name from Language2
// (id 3) comes second in the list.
void speller_languages(Container<String>& out)
{
    const String ini = speller_ini_path();
    // A missing count reads as 0 and gives no languages, whatever Language keys are present.
    const int count = ini_read_int("Languages", "NumLanguages", 0, text_of(ini));
    for (int i = 0; i < count; ++i) {
        String key;
        key.append_cstr("Language");
        key.append_int(i);
        String value = ini_read_string("Languages", text_of(key), "", text_of(ini));
        if (!value.cut_at_char(':'))
            continue;
        value.trim_left_of(" \t\r\n");
        value.trim_right_of(" \t\r\n");
        if (value.length > 0)
            out.add(value);
    }
}

// --- Folders and files ---

String speller_folder()
{
    const String common = path_join(common_files_folder(FOLDER_KIND_OWN), "Korvex/Speller");
    if (common.length > 0 && folder_exists(text_of(common)))
        return common;
    // Returned without checking that it exists.
    return path_join(framework_common_folder(), "Speller");
}

String speller_ini_path() { return path_join(speller_folder(), "speller.ini"); }

String speller_dll_path()
{
    if (dll_path_override.length > 0)
        return dll_path_override;
    char folder[PATH_MAX];
    const size_t n = pf_program_install_library_folder(folder, sizeof folder);
    if (n == 0)
        return String();
    String wide;
    String path;
    // The installation folder arrives in UTF-8, but framework paths are 8-bit ANSI, so it is
    // converted here; speller_load turns the finished path back to UTF-8 for the system.
    if (!multibyte_to_wide(folder, static_cast<int>(n), wide, CP_UTF8_CODEPAGE))
        return String();
    path_to_narrow(wide, path, CP_ANSI_CODEPAGE);
    return path_join(path, "speller.so");
}

// Takes effect at the next load. While a library is loaded, speller_load returns early, so call
// speller_unload first to switch.
void speller_dll_path_set(const String& path) { dll_path_override = path; }

String speller_error_text(int code)
{
    const char* text;
    switch (code) {
    case SPELLER_INI_MISSING:
        text = "Speller.ini is missing.";
        break;
    case SPELLER_LANGUAGE_ID_UNKNOWN:
        text = "The spell checking language ID does not exist.";
        break;
    case SPELLER_LANGUAGE_EMPTY:
        text = "The language configuration string is empty.";
        break;
    case SPELLER_LANGUAGE_NO_COLON:
        text = "The language configuration string must contain a colon.";
        break;
    case SPELLER_LANGUAGE_NO_FILES:
        text = "The language configuration does not list any files.";
        break;
    case SPELLER_NOT_LINKED:
        text = "The speller.dll function link does not exist.";
        break;
    case SPELLER_LANGUAGE_LOAD_FAILED:
        text = "Failed to load the language file.";
        break;
    case SPELLER_DICTIONARY_CORRUPT:
        text = "The dictionary file is corrupt.";
        break;
    default:
        // Codes from 0 up are file errors and get their text from file_error_text; a negative code
        // without a case above is unknown.
        text = code >= 0 ? file_error_text(code) : "Unknown Error!";
        break;
    }
    String s;
    s.append_cstr(text);
    return s;
}

// --- Word characters ---

bool speller_is_word_w(const String& text)
{
    // For "don't", n is 5: the ends 'd' and 't' must be letters, and the loop checks units 1 to 3,
    // where the apostrophe is allowed. "-ab" fails at its first unit. With two letters the loop
    // does not run.
    const int n = text.length / 2;
    if (n == 0)
        return false;
    const char16_t* p = text.data_w();
    if (!wchar_is_alpha(p[0]))
        return false;
    if (n == 1)
        return true;
    if (!wchar_is_alpha(p[n - 1]))
        return false;
    for (int i = 1; i < n - 1; ++i)
        if (!wchar_is_alpha(p[i]) && p[i] != u'-' && p[i] != u'\'')
            return false;
    return true;
}

bool speller_char_continues_word(int c)
{
    // The range test comes before the lookup, so a negative or wide character code never indexes
    // outside the table. '-' has flag 2 and continues a word; a digit has 0 and does not.
    return c >= 0 && c < 256 && (k_word_chars.flags[c] & MAY_CONTINUE) != 0;
}

// --- Counters ---

int speller_words_checked() { return words_checked; }
void speller_words_checked_add(int n) { words_checked += n; }
void speller_words_checked_reset() { words_checked = 0; }
int speller_words_fixed() { return words_fixed; }
void speller_words_fixed_increment() { ++words_fixed; }
void speller_words_fixed_reset() { words_fixed = 0; }

void speller_counters_reset()
{
    speller_words_checked_reset();
    speller_words_fixed_reset();
}

} // namespace kx
