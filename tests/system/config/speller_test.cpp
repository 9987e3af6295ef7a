// The speller front end over our spell checker library (speller.so over
// Hunspell and Debian's en_US dictionary): where it finds its folder and
// library, a library it must not keep, word conversion, the word rules,
// speller.ini's languages, the result codes and their messages, the entry
// points the framework only binds, and agreement with the hunspell tool.

#include "system/config/kx_speller.h"

#include "system/shell/kx_shell_folders.h"

#include "core/containers/kx_containers.h"
#include "core/numbers/kx_number_parse.h"
#include "core/runtime/kx_dynamic_library.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "platform/runtime/pf_library.h"
#include "platform/shell/pf_shell.h"

#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::read_all;
using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::write_file;

namespace {

// The words of a suggestion list.
std::vector<std::string> list_words(const char* list)
{
    // A list is words each ended by a zero, with an empty word closing it, so each step goes past
    // a word's own zero. A null list gives an empty vector, which lets a caller pass a failed
    // result straight in.
    std::vector<std::string> out;
    for (const char* p = list; p && *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

// Where the test's own libraries lie, such as speller_nolang.so. An empty string stands for
// failure, as the platform call then returns no length.
std::string library_folder()
{
    char own[PATH_MAX];
    return pf_program_library_folder(own, sizeof own) > 0 ? own : "";
}

// Where the installed speller.so lies. entry() builds the path from it to find the library again
// once the speller has loaded it.
std::string install_library_folder()
{
    char folder[PATH_MAX];
    return pf_program_install_library_folder(folder, sizeof folder) > 0 ? folder : "";
}

// UTF-8 to Windows-1252, as the framework's 8-bit text.
std::string cp1252(const std::string& utf8)
{
    String wide;
    String out;
    multibyte_to_wide(utf8.data(), static_cast<int>(utf8.size()), wide, CP_UTF8_CODEPAGE);
    wide_to_multibyte(wide.data_w(), wide.length / 2, out, CP_WINDOWS_1252, "?", 0);
    return str(out);
}

// One value of speller.ini: the name shown, a colon, then the files parted by a semicolon.
// Absolute paths reach the system's dictionary; bare file names, as in LanguageResultCodes, are
// found in the folder of speller.ini.
const char k_english[] = "English (United States):/usr/share/hunspell/en_US.aff;/usr/share/hunspell/en_US.dic";

// The framework's shared and per-user folders in a folder of the test's
// own, speller.ini there, and the common program files without a Speller
// folder; the speller loaded with the English dictionary as language 1.
class Speller : public testing::Test {
protected:
    // The user folder is named but not made, so the speller has to create it when the first word
    // is added. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        root_ = test_world::temp_folder("speller");
        ASSERT_FALSE(root_.empty());
        shared_ = root_ + "/shared";
        user_ = root_ + "/user";
        ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((shared_ + "/Speller").c_str(), 0700), 0);
        framework_common_folder_set(s8(shared_));
        framework_user_folder_set(s8(user_));
        // Language IDs are one more than the number in the key, so Language0 is what
        // speller_load_language(1) loads.
        write_ini(std::string("[Languages]\nNumLanguages=1\nLanguage0=") + k_english + "\n");
        speller_counters_reset();
    }
    // The library, the folder overrides and the library path belong to the process, not to the
    // fixture, and would leak into the next test. An empty string takes an override away again.
    void TearDown() override
    {
        speller_unload();
        speller_dll_path_set(String());
        framework_common_folder_set(String());
        framework_user_folder_set(String());
        EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    }

    void write_ini(const std::string& text) { write_file(shared_ + "/Speller/speller.ini", text); }

    // An ASSERT needs a function returning void and leaves only that function, so after a failure
    // here the calling test still goes on with its next line.
    void load_english()
    {
        ASSERT_TRUE(speller_load());
        ASSERT_EQ(speller_load_language(1), 0);
    }

    std::string root_;
    std::string shared_;
    std::string user_;
};

// --- Folders and the library ---

std::string common_files; // what the shell answers for the common program files

// Keeps the platform's contract: the length without the closing zero, or 0 for failure. A path as
// long as the buffer is refused, because the zero needs one byte more.
size_t fake_common_files(int32_t csidl, bool, char* out, size_t size)
{
    if (csidl != PF_CSIDL_PROGRAM_FILES_COMMON || common_files.size() >= size)
        return 0;
    std::memcpy(out, common_files.c_str(), common_files.size() + 1);
    return common_files.size();
}

TEST_F(Speller, FolderIsTheCommonProgramFilesOneOnlyWhenItExists)
{
    const std::string common = root_ + "/common";
    ASSERT_EQ(mkdir(common.c_str(), 0700), 0);
    common_files = common;
    // Static, because the shell keeps a pointer to this table until the old one is put back. The
    // other two entries are null, so nothing between the two calls may use them.
    static constexpr ShellEntryPoints k_fake{fake_common_files, nullptr, nullptr};
    const ShellEntryPoints* old = shell_entry_points_set(&k_fake);

    // The folder is looked up anew on each call: the answers below change as soon as the
    // directories appear, with no reset in between.
    EXPECT_EQ(str(speller_folder()), shared_ + "/Speller");
    EXPECT_EQ(str(speller_ini_path()), shared_ + "/Speller/speller.ini");
    ASSERT_EQ(mkdir((common + "/Korvex").c_str(), 0700), 0);
    EXPECT_EQ(str(speller_folder()), shared_ + "/Speller"); // Korvex alone is not enough
    ASSERT_EQ(mkdir((common + "/Korvex/Speller").c_str(), 0700), 0);
    EXPECT_EQ(str(speller_folder()), common + "/Korvex/Speller");
    EXPECT_EQ(str(speller_ini_path()), common + "/Korvex/Speller/speller.ini");

    // The table is shared by the process, and the fixture's TearDown does not restore it.
    shell_entry_points_set(old);
}

TEST_F(Speller, LibraryLiesInTheInstallationsLibraryFolder)
{
    char program[PATH_MAX];
    // Two cuts at the last slash turn the program's path into the installation's prefix:
    // /opt/x/bin/tests becomes /opt/x/bin and then /opt/x, so the library is expected at
    // /opt/x/lib/speller.so.
    ASSERT_GT(pf_program_path(program, sizeof program), 0u);
    std::string prefix = program;
    prefix.resize(prefix.rfind('/'));
    prefix.resize(prefix.rfind('/'));
    EXPECT_EQ(str(speller_dll_path()), prefix + "/lib/speller.so");
    speller_dll_path_set(s8("/elsewhere/speller.so"));
    EXPECT_EQ(str(speller_dll_path()), "/elsewhere/speller.so");
    // With the override gone the default path counts again, and this is the real library that
    // speller_available() tries.
    speller_dll_path_set(String());
    EXPECT_TRUE(speller_available());
    EXPECT_EQ(module_handle_get(str(speller_dll_path()).c_str()), nullptr); // tried, and freed again
}

TEST_F(Speller, ALibraryWithoutLoadLanguageIsNotKept)
{
    const std::string path = library_folder() + "/speller_nolang.so";
    speller_dll_path_set(s8(path));
    // Being available only means that the file can be opened as a library. Loading asks for more,
    // and without sc_load_language it fails and must leave nothing bound or loaded.
    EXPECT_TRUE(speller_available());
    EXPECT_FALSE(speller_load());
    EXPECT_EQ(speller_entry_points_bound(), 0);
    EXPECT_EQ(module_handle_get(path.c_str()), nullptr);

    // Every wrapper answers its neutral value, not the library's.
    int position = 3;
    EXPECT_TRUE(speller_is_misspelled("word", 4));
    EXPECT_EQ(speller_find_misspelling("some text", 9, &position), 0);
    // The library would have written 0 to the position and counted 99 words, so the untouched 3
    // and the count of 0 below show that its function was never reached.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(speller_words_checked(), 0);
    EXPECT_EQ(speller_find_similar("word", 4), nullptr);
    EXPECT_EQ(speller_load_language(1), SPELLER_NOT_LINKED);
    EXPECT_EQ(speller_get_language(), -1);
    EXPECT_EQ(str(speller_version()), "1.0");
}

TEST_F(Speller, MissingLibraryFailsQuietly)
{
    speller_dll_path_set(s8(library_folder() + "/no_such_speller.so"));
    EXPECT_FALSE(speller_available());
    EXPECT_FALSE(speller_load());
    EXPECT_EQ(speller_entry_points_bound(), 0);
}

TEST_F(Speller, LoadsOnceAndBindsEveryEntryPoint)
{
    ASSERT_TRUE(speller_load());
    EXPECT_EQ(speller_entry_points_bound(), 19);
    EXPECT_TRUE(speller_load()); // at once
    // Zero means a bound library with no language chosen; the -1 after speller_unload() means that
    // there is no library to ask.
    EXPECT_EQ(speller_get_language(), 0); // none yet
    // At or above 4.0: the UTF-16 search is used for UTF-16 text.
    EXPECT_EQ(str(speller_version()).rfind("4.0 (Hunspell ", 0), 0u);
    // The whole version string is compared, so the comparison has to cope with the text that
    // follows the number.
    EXPECT_GE(cstr_compare_version(str(speller_version()).c_str(), "4.0"), 0);
    speller_unload();
    EXPECT_EQ(speller_entry_points_bound(), 0);
    EXPECT_EQ(speller_get_language(), -1);
}

// --- Checking ---

TEST_F(Speller, ChecksWordsAgainstTheDictionary)
{
    load_english();
    EXPECT_EQ(speller_get_language(), 1);
    EXPECT_FALSE(speller_is_misspelled("hello", 5));
    EXPECT_TRUE(speller_is_misspelled("helo", 4));
    EXPECT_FALSE(speller_is_misspelled("hellx", 4)); // the length counts, not the zero
    EXPECT_FALSE(speller_is_misspelled("don't", 5));
    EXPECT_FALSE(speller_is_misspelled("well-known", 10));
    // One wrong part is enough to make the whole hyphenated word wrong.
    EXPECT_TRUE(speller_is_misspelled("wel-known", 9));
    EXPECT_FALSE(speller_is_misspelled_w(s16(u"Hello")));
    EXPECT_TRUE(speller_is_misspelled_w(s16(u"Helo")));
    // The English dictionary is ASCII only.
    EXPECT_TRUE(speller_is_misspelled("na\xEFve", 5));
    EXPECT_FALSE(speller_is_misspelled("naive", 5));
}

TEST_F(Speller, FindsTheNextMisspellingAndCountsTheWordsChecked)
{
    load_english();
    const char text[] = "This is a smiple test, wiht two errors and mp3 skipped.";
    const int n = static_cast<int>(std::strlen(text));
    int position = 0;
    // The result is the length of the misspelled word, and the position moves to its start. The
    // words counted are This, is, a and smiple, the wrong one included.
    EXPECT_EQ(speller_find_misspelling(text, n, &position), 6);
    EXPECT_EQ(std::string(text + position, 6), "smiple");
    EXPECT_EQ(speller_words_checked(), 4);
    // The caller has to step over the word found before searching on. The count runs on from call
    // to call: test and wiht bring it from 4 to 6.
    position += 6;
    EXPECT_EQ(speller_find_misspelling(text, n, &position), 4);
    EXPECT_EQ(std::string(text + position, 4), "wiht");
    EXPECT_EQ(speller_words_checked(), 6);
    position += 4;
    // With nothing more to find the result is 0 and the position rests at the end of the text, so
    // a loop over the text ends there.
    EXPECT_EQ(speller_find_misspelling(text, n, &position), 0);
    EXPECT_EQ(position, n);
    EXPECT_EQ(speller_words_checked(), 10); // two, errors, and, skipped: "mp3" is no word

    // A position inside a word starts after it.
    position = 12;
    // The word smiple begins at 10, so 12 is its third letter. The remaining "iple" is not checked
    // as a word of its own, and the search goes on to wiht.
    EXPECT_EQ(speller_find_misspelling(text, n, &position), 4);
    EXPECT_EQ(std::string(text + position, 4), "wiht");

    // UTF-16 text: positions in units; a character outside the code page
    // is a letter of the word there, which the dictionary lacks.
    const std::u16string wide = u"A good \U0001D49Cbc caf\u00E9 \u2018quoted\u2019 don\u2019t";
    const int units = static_cast<int>(wide.size());
    // Clears the count left by the 8-bit searches, so that the numbers below belong to the UTF-16
    // text alone.
    speller_words_checked_reset();
    position = 0;
    EXPECT_EQ(speller_find_misspelling_w(wide.data(), units, &position), 4);
    // "A good " fills units 0 to 6. The script letter is a surrogate pair in units 7 and 8, and
    // with b and c the word is 4 units long. Counted so far are A, good and this word.
    EXPECT_EQ(position, 7);
    EXPECT_EQ(speller_words_checked(), 3);
    position += 4;
    EXPECT_EQ(speller_find_misspelling_w(wide.data(), units, &position), 4);
    EXPECT_EQ(wide.substr(static_cast<size_t>(position), 4), u"caf\u00E9");
    position += 4;
    // The typographic apostrophe joins "don't" and ends no word.
    EXPECT_EQ(speller_find_misspelling_w(wide.data(), units, &position), 0);
    EXPECT_EQ(position, units);
    EXPECT_EQ(speller_words_checked(), 6);
}

TEST_F(Speller, SuggestsTheObviousWord)
{
    load_english();
    for (const auto& [wrong, right] : std::vector<std::pair<std::string, std::string>>{
             {"speling", "spelling"}, {"recieve", "receive"}, {"teh", "the"}, {"na\u00EFve", "naive"}}) {
        // The 8-bit search takes Windows-1252, so the length passed is that of the converted
        // bytes, not of the UTF-8 text.
        const std::string bytes = cp1252(wrong);
        char* list = speller_find_similar(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_NE(list, nullptr) << wrong;
        const std::vector<std::string> words = list_words(list);
        EXPECT_NE(std::find(words.begin(), words.end(), cp1252(right)), words.end()) << wrong;
        // The caller owns the list and gives it back through speller_free(). list_words() has
        // copied the words, so they stay valid afterwards.
        speller_free(list);
    }
    // The UTF-16 search also answers with an 8-bit list, so both are read and freed in the same
    // way.
    char* list = speller_find_similar_w(s16(u"speling"));
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> words = list_words(list);
    EXPECT_NE(std::find(words.begin(), words.end(), "spelling"), words.end());
    speller_free(list);
    EXPECT_EQ(speller_find_similar("", 0), nullptr);
}

TEST_F(Speller, AddedWordsAreKeptForTheUserAndWordsOutsideTheCodePageAreNot)
{
    load_english();
    const std::string file = user_ + "/speller_words.txt";
    EXPECT_TRUE(speller_is_misspelled_w(s16(u"Korvexian")));
    speller_add_word_w(s16(u"Korvexian"));
    EXPECT_FALSE(speller_is_misspelled_w(s16(u"Korvexian")));
    // SetUp made neither the user folder nor the file, so the modes read here are those the
    // speller gave them: only the user can read the words.
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(user_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_all(file), "Korvexian\n");

    // Cyrillic has no Windows-1252 form: misspelled, and not added.
    const String russian = s16(u"\u041F\u0440\u0438\u0432\u0435\u0442");
    EXPECT_TRUE(speller_is_misspelled_w(russian));
    speller_add_word_w(russian);
    speller_add_ignore_w(russian);
    EXPECT_TRUE(speller_is_misspelled_w(russian));
    EXPECT_EQ(read_all(file), "Korvexian\n");
    // Nor does a word that merely becomes "?" in conversion pass as "?".
    speller_add_ignore("?", 1);
    EXPECT_TRUE(speller_is_misspelled_w(s16(u"\u4E2D")));

    // Windows-1252 letters are kept as UTF-8, and come back after a restart.
    speller_add_word("Zw\xE4nzig", 7);
    EXPECT_EQ(read_all(file), "Korvexian\nZw\xC3\xA4nzig\n");
    // Unloading drops the words held in memory, so what is accepted after the next load must have
    // come from the file.
    speller_unload();
    load_english();
    EXPECT_FALSE(speller_is_misspelled("Zw\xE4nzig", 7));
    EXPECT_FALSE(speller_is_misspelled("Korvexian", 9));

    // Ignored words last as long as the process, in memory only.
    speller_add_ignore_w(s16(u"Qwzx"));
    // Ignored through the UTF-16 call and checked through the 8-bit one: both work on the same
    // words.
    EXPECT_FALSE(speller_is_misspelled("Qwzx", 4));
    EXPECT_EQ(read_all(file), "Korvexian\nZw\xC3\xA4nzig\n");
}

TEST_F(Speller, TwoProcessesAddingWordsLoseNone)
{
    // Both have read the (empty) word file before either adds a word.
    load_english();
    speller_add_word("Korvexian", 9);
    const std::string file = user_ + "/speller_words.txt";
    ASSERT_EQ(read_all(file), "Korvexian\n");
    // Another process of the user adds its own word meanwhile.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child starts with a copy of the loaded library and its words. It must leave by
        // _exit(): returning would run TearDown, which deletes the folder the parent still uses,
        // and a normal exit would flush copied output buffers a second time.
        speller_add_word("Ostrelish", 9);
        _exit(read_all(file) == "Korvexian\nOstrelish\n" ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes the order certain: the other word is in the file before this process
    // adds its next one.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This one's next word keeps the other's, which now counts here too.
    speller_add_word("Folvanic", 8);
    // Ostrelish was never added in this process, so the file must be read again before it is
    // written; writing only the words in memory would lose it. The file is sorted, which is why
    // Folvanic comes first though it was added last.
    EXPECT_EQ(read_all(file), "Folvanic\nKorvexian\nOstrelish\n");
    EXPECT_FALSE(speller_is_misspelled("Ostrelish", 9));
}

// --- Languages and result codes ---

TEST_F(Speller, LanguageResultCodes)
{
    ASSERT_TRUE(speller_load());
    const std::string folder = shared_ + "/Speller/";
    // A Hunspell dictionary begins with a line giving its number of words. This one begins with a
    // word instead and is refused as corrupt, while small.dic and latin.dic have the count.
    write_file(folder + "corrupt.dic", "hello\nworld\n");
    write_file(folder + "corrupt.aff", "SET UTF-8\n");
    write_file(folder + "small.dic", "3\nhullo\nwurld\nna\xC3\xAFve\n");
    // These bytes are Latin-1, as the SET line of latin.aff declares. The speller has to convert
    // to and from the encoding of each dictionary.
    write_file(folder + "latin.dic", "2\ncaf\xE9\nr\xE9sum\xE9\n");
    write_file(folder + "latin.aff", "SET ISO8859-1\nTRY aefcrsum\n");
    write_file(folder + "small.aff", "SET UTF-8\n");
    // The ID is the key's number plus one, so ID 4 is Language3. That one has nothing after its
    // colon and Language4 only blanks, and both count as listing no files. Language7 names its
    // .dic first and Language8 has blanks around its names, yet both load. ID 10 lies beyond
    // NumLanguages.
    const std::string ini = std::string("[Languages]\nNumLanguages=9\n") + "Language0=" + k_english +
                            "\n"
                            "Language1=\n"
                            "Language2=English /usr/share/hunspell/en_US.aff\n"
                            "Language3=English:\n"
                            "Language4=English: ; \n"
                            "Language5=Missing:/no/such.aff;/no/such.dic\n"
                            "Language6=Corrupt:corrupt.aff;corrupt.dic\n"
                            "Language7=Small:small.dic;small.aff\n"
                            "Language8=Latin-1: latin.aff ; latin.dic\n";
    // The library is already loaded, and the new file still counts, because speller.ini is read
    // when a language is loaded.
    write_ini(ini);
    const struct {
        int id;
        int code;
    } cases[] = {
        {1, 0},
        {0, SPELLER_LANGUAGE_ID_UNKNOWN},
        {-1, SPELLER_LANGUAGE_ID_UNKNOWN},
        {2, SPELLER_LANGUAGE_EMPTY},
        {3, SPELLER_LANGUAGE_NO_COLON},
        {4, SPELLER_LANGUAGE_NO_FILES},
        {5, SPELLER_LANGUAGE_NO_FILES},
        {6, SPELLER_LANGUAGE_LOAD_FAILED},
        {7, SPELLER_DICTIONARY_CORRUPT},
        {8, 0},
        {10, SPELLER_LANGUAGE_ID_UNKNOWN},
    };
    // The order matters for the checks that follow: ID 8 is the last to load well, and ID 10 fails
    // after it.
    for (const auto& c : cases)
        EXPECT_EQ(speller_load_language(c.id), c.code) << c.id;
    // The last good load is the language in use; a failed one changes nothing.
    EXPECT_EQ(speller_get_language(), 8);
    // "hullo" is in small.dic only and "hello" is not, so these two show which dictionary answers,
    // beyond the ID reported above.
    EXPECT_FALSE(speller_is_misspelled("hullo", 5));
    EXPECT_TRUE(speller_is_misspelled("hello", 5));
    EXPECT_FALSE(speller_is_misspelled("na\xEFve", 5)); // Windows-1252 to UTF-8
    EXPECT_EQ(speller_load_language(6), SPELLER_LANGUAGE_LOAD_FAILED);
    EXPECT_EQ(speller_get_language(), 8);

    // A dictionary in its own encoding: Windows-1252 to Latin-1 and back.
    EXPECT_EQ(speller_load_language(9), 0);
    EXPECT_FALSE(speller_is_misspelled("caf\xE9", 4));
    EXPECT_FALSE(speller_is_misspelled_w(s16(u"r\u00E9sum\u00E9")));
    EXPECT_TRUE(speller_is_misspelled("cafe", 4));
    EXPECT_TRUE(speller_is_misspelled("\x80uro", 4)); // the euro sign has no Latin-1 form
    // The suggestion is turned back from Latin-1 into the framework's Windows-1252, where this
    // letter has the same byte.
    char* list = speller_find_similar("cafe", 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list_words(list), std::vector<std::string>{"caf\xE9"});
    speller_free(list);

    // A language is still loaded and in use, but loading another, even a valid ID, needs the file.
    unlink((folder + "speller.ini").c_str());
    EXPECT_EQ(speller_load_language(1), SPELLER_INI_MISSING);
}

TEST_F(Speller, LanguagesListsTheNamedOnes)
{
    // Section and key names match in any case, and line ends, blanks and tabs around a name are
    // dropped. Of the three entries counted, the one without a colon is passed over; Language3 is
    // the fourth and is not read.
    write_ini("[languages]\r\n"
              "numlanguages=3\r\n"
              "Language0= \tEnglish (United States) :en_US.aff;en_US.dic\r\n"
              "Language1=German without a colon\r\n"
              "Language2=French:fr.aff;fr.dic\r\n"
              "Language3=Beyond the count:x.aff;x.dic\r\n");
    Vector<String> names;
    speller_languages(names);
    ASSERT_EQ(names.count, 2);
    EXPECT_EQ(str(*names.get(0)), "English (United States)");
    EXPECT_EQ(str(*names.get(1)), "French");

    // An entry needs a name to be listed but no files: "Named:" is listed here, although loading
    // such an entry gives SPELLER_LANGUAGE_NO_FILES.
    write_ini("[Languages]\nNumLanguages=2\nLanguage0=:files\nLanguage1=Named:\n");
    Vector<String> more;
    speller_languages(more);
    ASSERT_EQ(more.count, 1);
    EXPECT_EQ(str(*more.get(0)), "Named");

    unlink((shared_ + "/Speller/speller.ini").c_str());
    Vector<String> none;
    speller_languages(none);
    EXPECT_EQ(none.count, 0);
}

TEST(SpellerText, ErrorTexts)
{
    // Positive codes come from the library, as the 3 that sc_import returns for a missing file;
    // negative ones are the framework's own. INT_MIN is tried because it has no positive
    // counterpart in an int, so a lookup that negates the code would overflow on it.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success."},
        {3, "The file was not found."},
        {7, "Failed to write data to the file."},
        {-1, "Speller.ini is missing."},
        {-2, "The spell checking language ID does not exist."},
        {-3, "The language configuration string is empty."},
        {-4, "The language configuration string must contain a colon."},
        {-5, "The language configuration does not list any files."},
        {-6, "The speller.dll function link does not exist."},
        {-7, "Failed to load the language file."},
        {-8, "The dictionary file is corrupt."},
        {-9, "Unknown Error!"},
        {INT_MIN, "Unknown Error!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(speller_error_text(c.code)), c.text) << c.code;
}

// --- Word characters ---

TEST(SpellerText, IsWord)
{
    // The hooks are shared by the process and are put back at the end. The checks in between use
    // EXPECT, since a failed ASSERT would return early and leave the changed hooks to later tests.
    const CharHooks saved = char_hooks;
    char_hooks = CharHooks{}; // the framework's own letters: A-Z, a-z
    // A word begins and ends with a letter and has only letters, apostrophes and hyphens between.
    // A digit or a space anywhere, or no text at all, makes it no word.
    const struct {
        std::u16string text;
        bool word;
    } cases[] = {
        {u"a", true},       {u"word", true},      {u"don't", true},   {u"well-known", true},
        {u"rock'n'roll", true}, {u"", false},     {u"-word", false},  {u"word-", false},
        {u"'tis", false},   {u"dogs'", false},    {u"abc1", false},   {u"a1b", false},
        {u"7", false},      {u"two words", false}, {u"-", false},     {u"caf\u00E9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speller_is_word_w(s16(c.text)), c.word) << std::string(c.text.begin(), c.text.end());
    // An installed letter test widens what a letter is.
    char_hooks.is_char_alpha_w = [](char16_t c) { return is_alpha_ascii(c) || c == u'\u00E9' ? 1 : 0; };
    EXPECT_TRUE(speller_is_word_w(s16(u"caf\u00E9")));
    char_hooks = saved;
}

TEST(SpellerText, CharactersThatContinueAWord)
{
    // Collected in ascending byte order, so the expected string has to be in that order too.
    std::string continuing;
    for (int c = 0; c < 256; ++c)
        if (speller_char_continues_word(c))
            continuing += static_cast<char>(c);
    std::string expected = "'-";
    for (int c = 'A'; c <= 'Z'; ++c)
        expected += static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        expected += static_cast<char>(c);
    std::string high;
    for (int c : {138, 140, 142, 154, 156, 158, 159})
        high += static_cast<char>(c);
    for (int c = 192; c <= 255; ++c)
        if (c != 215 && c != 216 && c != 247)
            high += static_cast<char>(c);
    // Where char is signed, bytes from 128 up are negative and would sort before the letters. So
    // only the ASCII part is sorted, and the high bytes, already ascending, are appended
    // afterwards.
    std::sort(expected.begin(), expected.end());
    expected += high;
    EXPECT_EQ(continuing, expected);
    // Values outside a byte must be refused, not cut down to one: -1 would become 255 and 0x0152
    // would become 0x52, an R, and both of those continue a word.
    EXPECT_FALSE(speller_char_continues_word(256));
    EXPECT_FALSE(speller_char_continues_word(0x0152)); // Œ: its byte continues, the unit does not
    EXPECT_FALSE(speller_char_continues_word(-1));
}

// The two counters are independent: resetting one leaves the other as it was, and only
// speller_counters_reset() clears both.
TEST(SpellerText, Counters)
{
    speller_counters_reset();
    speller_words_checked_add(12);
    speller_words_checked_add(3);
    speller_words_fixed_increment();
    speller_words_fixed_increment();
    EXPECT_EQ(speller_words_checked(), 15);
    EXPECT_EQ(speller_words_fixed(), 2);
    speller_words_fixed_reset();
    EXPECT_EQ(speller_words_fixed(), 0);
    EXPECT_EQ(speller_words_checked(), 15);
    speller_words_fixed_increment();
    speller_words_checked_reset();
    EXPECT_EQ(speller_words_checked(), 0);
    EXPECT_EQ(speller_words_fixed(), 1);
    speller_counters_reset();
    EXPECT_EQ(speller_words_fixed(), 0);
}

// --- The entry points the framework only binds ---

template <typename F>
F entry(const char* name)
{
    // F is the function pointer type and must match the library's function, as nothing checks it.
    // The module is only looked up, not loaded, so the speller must be loaded first. On failure
    // the result stays null and the test goes on, so the caller has to check it.
    F f = nullptr;
    ModuleHandle m = module_handle_get((install_library_folder() + "/speller.so").c_str());
    EXPECT_TRUE(proc_address_get(m, name, &f)) << name;
    return f;
}

TEST_F(Speller, BoundOnlyEntryPoints)
{
    load_english();
    auto words_count = entry<int (*)(const char*, int, int)>("sc_words_count");
    auto spell_check = entry<int (*)(const char*, int, int)>("sc_spell_check");
    auto set_char = entry<int (*)(int, int, int)>("sc_set_char_inclusion");
    auto anagrams = entry<char* (*)(const char*, int, int)>("sc_anagrams_build");
    auto save = entry<int (*)(int)>("sc_save");
    auto load = entry<int (*)(int)>("sc_load");
    auto export_words = entry<int (*)(const char*, int)>("sc_export");
    auto import_words = entry<int (*)(const char*, int)>("sc_import");
    ASSERT_TRUE(words_count && spell_check && set_char && anagrams && save && load && export_words && import_words);

    const char text[] = "It's a well-known fakt: 'quoted' words, x86 and mp3 aren't, nor is -- alone. Teh end";
    // A length of -1 means up to the closing zero. Counted are It's, a, well-known, fakt, quoted,
    // words, and, aren't, nor, is, alone, Teh and end; x86, mp3 and the lone hyphens are no words.
    EXPECT_EQ(words_count(text, -1, 0), 13);
    // The two are fakt and Teh.
    EXPECT_EQ(spell_check(text, -1, 0), 2);

    // The underscore made a letter joins two words into one misspelled one.
    EXPECT_EQ(set_char('_', 7, 0), 0);
    EXPECT_EQ(spell_check("snake_case", -1, 0), 1);
    // The call returns the value it replaces, so this one gives back the 7 set before. With the
    // underscore a separator again, "snake" and "case" are two correct words.
    EXPECT_EQ(set_char('_', 0, 0), 7);
    EXPECT_EQ(spell_check("snake_case", -1, 0), 0);
    EXPECT_EQ(set_char(256, 7, 0), -1);

    // The letters are matched without regard to case, and the word itself is among the results.
    // The list is owned and freed like a list of suggestions, and no match gives null.
    char* list = anagrams("Listen", 6, 0);
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> found = list_words(list);
    for (const char* w : {"enlist", "listen", "silent", "tinsel"})
        EXPECT_NE(std::find(found.begin(), found.end(), w), found.end()) << w;
    speller_free(list);
    EXPECT_EQ(anagrams("zzqqxx", 6, 0), nullptr);

    // The user's words go out to a file and come in from one.
    speller_add_word("Korvexian", 9);
    const std::string out = root_ + "/export.txt";
    EXPECT_EQ(export_words(out.c_str(), 0), 0);
    EXPECT_EQ(read_all(out), "Korvexian\n");
    // The byte order mark, the carriage return and the empty line must not end up in the words;
    // the sorted word file below shows the plain words joined with the one already there.
    write_file(root_ + "/import.txt", "\xEF\xBB\xBFOstrelish\r\nFolvanic\n\n");
    EXPECT_EQ(import_words((root_ + "/import.txt").c_str(), 0), 0);
    EXPECT_FALSE(speller_is_misspelled("Folvanic", 8));
    EXPECT_EQ(read_all(user_ + "/speller_words.txt"), "Folvanic\nKorvexian\nOstrelish\n");
    EXPECT_EQ(import_words((root_ + "/none.txt").c_str(), 0), 3);
    // Words written by another process come in with sc_load.
    write_file(user_ + "/speller_words.txt", "Zzyzxian\n");
    EXPECT_EQ(load(0), 0);
    EXPECT_FALSE(speller_is_misspelled("Zzyzxian", 8));
    // The file overwritten above no longer held the three earlier words. Saving after the load
    // does not bring them back.
    EXPECT_EQ(save(0), 0);
    EXPECT_EQ(read_all(user_ + "/speller_words.txt"), "Zzyzxian\n");
}

// --- The outside check: Debian's hunspell tool on the same dictionary ---

TEST_F(Speller, AgreesWithTheHunspellTool)
{
    if (access("/usr/bin/hunspell", X_OK) != 0)
        GTEST_SKIP() << "the hunspell tool is not installed";
    load_english();
    // The macro holds the path of a list with one word on each line. It is not defined in this
    // file, so the build has to supply it.
    std::ifstream in(KX_SPELLER_WORDS);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            words.push_back(line);
    // A file that could not be opened gives no words, and the comparison below would then pass
    // without comparing anything.
    ASSERT_GT(words.size(), 300u);

    // -L prints the lines holding a misspelled word.
    const std::string command = "/usr/bin/hunspell -L -d /usr/share/hunspell/en_US -i utf-8 < '" +
                                std::string(KX_SPELLER_WORDS) + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> misspelled;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string w = line;
        // The line end goes, so that the entry equals the word as std::getline read it.
        while (!w.empty() && (w.back() == '\n' || w.back() == '\r'))
            w.pop_back();
        misspelled.insert(w);
    }
    ASSERT_EQ(pclose(pipe), 0);
    // Both sides need a fair share, more than 50 wrong words and more than 50 others; otherwise a
    // speller giving one answer to everything could nearly agree.
    ASSERT_GT(misspelled.size(), 50u);
    ASSERT_LT(misspelled.size(), words.size() - 50);

    for (const std::string& w : words) {
        const std::string bytes = cp1252(w);
        // A "?" would mean that a character was lost in conversion, and the speller would be asked
        // about a different word than the tool was.
        ASSERT_EQ(bytes.find('?'), std::string::npos) << w;
        EXPECT_EQ(speller_is_misspelled(bytes.data(), static_cast<int>(bytes.size())), misspelled.count(w) == 1)
            << w;
    }
}

} // namespace
