#pragma once
// The framework's door to the spell checker.
//
// Spell checking is done by a separate library (speller.dll, here our
// shared library "speller.so" in the installation's library folder,
// <prefix>/lib beside <prefix>/bin, as pf_library.h says) loaded
// once on first use, with its 18 entry points bound by name. These wrappers
// convert UTF-16 words to the ANSI code page for it, keep the counters the
// spell-check dialog reports, decide what counts as a word, list the
// languages that speller.ini configures and turn the library's result codes
// into messages. A missing library or entry point makes the wrapper answer
// its neutral value, never fail the start.
//
// The language to load is the framework setting SC_Language (id 85,
// default 1); its caller passes it to speller_load_language. Language id n
// is the n-th language that speller.ini lists (key "Language<n-1>").
//
// GUI thread only: the entry points and counters are unguarded
// process-wide state.

#include "core/containers/kx_container.h"
#include "core/string/kx_string.h"

namespace kx {

// The library's result codes beside 0 (success) and the file errors (0 and
// above).
constexpr int SPELLER_INI_MISSING = -1;
constexpr int SPELLER_LANGUAGE_ID_UNKNOWN = -2;
constexpr int SPELLER_LANGUAGE_EMPTY = -3;
constexpr int SPELLER_LANGUAGE_NO_COLON = -4;
constexpr int SPELLER_LANGUAGE_NO_FILES = -5;
constexpr int SPELLER_NOT_LINKED = -6;
constexpr int SPELLER_LANGUAGE_LOAD_FAILED = -7;
constexpr int SPELLER_DICTIONARY_CORRUPT = -8;

// --- The library ---

// True when the library is loaded with "sc_load_language" bound (at once
// when it is loaded already); a library without it is not kept.
bool speller_load();
// True when loaded, else whether the library can be loaded at all (it is
// loaded and freed again).
bool speller_available();
// Clears every entry point and frees the library.
void speller_unload();
// How many entry points are bound now (the 18 and the folders call).
int speller_entry_points_bound();

// --- Words ---

// The entry point's answer; true when the library is not loaded.
bool speller_is_misspelled(const char* word, int length);
// A word that does not convert to the ANSI code page is misspelled.
bool speller_is_misspelled_w(const String& word);
// Searches text from *position; greater than 0 when a misspelled word was
// found, *position then at its start (the library answers the word's length).
// 0 when not loaded. Adds the words the search checked to words checked.
int speller_find_misspelling(const char* text, int length, int* position);
int speller_find_misspelling_w(const char16_t* text, int length, int* position);
// The library's suggestion list (zero-terminated 8-bit words one after
// another, an empty one last), released with speller_free; null when not
// loaded or when there is none.
char* speller_find_similar(const char* word, int length);
// Converts the word as it is ('?' for what the code page lacks).
char* speller_find_similar_w(const String& word);
void speller_free(void* list);
void speller_add_word(const char* word, int length);
void speller_add_ignore(const char* word, int length);
// A word that does not convert is not passed on.
void speller_add_word_w(const String& word);
void speller_add_ignore_w(const String& word);

// --- Languages ---

// 0 on success, else a result code; SPELLER_NOT_LINKED when not loaded.
int speller_load_language(int language_id);
// The language id in use; -1 when not loaded.
int speller_get_language();
// The library's version text; "1.0" when not loaded.
String speller_version();
// Appends the name of each language speller.ini configures, in key order.
void speller_languages(Container<String>& out);

// --- Folders and files ---

// The common program-files folder's "Korvex/Speller" when that exists,
// else the shared framework folder's "Speller".
String speller_folder();
String speller_ini_path();
// The library in the installation's library folder
// (pf_program_install_library_folder).
String speller_dll_path();
// Tests: a library file to load in place of the program's (empty: the
// program's again).
void speller_dll_path_set(const String& path);

// The message of a result code.
String speller_error_text(int code);

// --- Word characters ---

// A checkable word: a letter first and last, only letters, hyphens and
// apostrophes between; one letter alone is a word.
bool speller_is_word_w(const String& text);
// The middle flag of the word-character table: letters, the apostrophe and
// the hyphen continue a word; a character above 255 never does.
bool speller_char_continues_word(int c);

// --- Counters of the spell-check dialog ---

int speller_words_checked();
void speller_words_checked_add(int n);
void speller_words_checked_reset();
int speller_words_fixed();
void speller_words_fixed_increment();
void speller_words_fixed_reset();
void speller_counters_reset();

} // namespace kx
