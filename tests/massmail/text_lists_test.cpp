// The lists a send operation reads: the User Exclusions, the domain lists
// with the files they name, and the external exclusion list of addresses
// (byte-order marks, '!' entries, progress, abort, the low-memory guard).

#include "massmail_test_support.h"

#include "massmail/massmail_text_lists.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace massmail_test;
using test_support::command_output;

namespace {

// The folder is made on the first call and shared by the tests below, so each test gives its files
// names of their own.
std::string lists_folder()
{
    static const std::string f = test_world::temp_folder("mm_lists");
    return f;
}

std::vector<std::string> list_texts(const kx::List<kx::String>& list)
{
    std::vector<std::string> out;
    for (kx::ListNode* n = list.head; n; n = n->next)
        out.push_back(mm_text(*kx::List<kx::String>::payload_of(n)));
    return out;
}

// Walks the chain from the oldest entry. The std::set then drops the order, so tests that use this
// check which keys are present and not in what order they came.
std::set<std::string> set_keys(const kx::HashTable<bool, kx::String>& set)
{
    std::set<std::string> out;
    for (auto* b = set.oldest; b; b = b->next)
        out.insert(mm_text(b->key));
    return out;
}

// Makes a path one word for the shell, spaces included. The path must hold no single quote itself.
std::string quote(const std::string& path)
{
    std::string q = "'";
    q += path;
    q += "'";
    return q;
}

TEST(TextLists, UserExclusionsAreLowerCasedWordsAndAddresses)
{
    kx::HashTable<bool, kx::String> set;
    // Semicolon, comma, tab, line end and NUL each end a word, and nothing between two separators
    // gives no word. The comment runs to the end of its line, so "Skipped" is dropped although a
    // semicolon stands before it.
    static const char words[] = "Boss@Example.COM;spam\r\n// a comment; Skipped\n  tab\tsep, more ,,\0nul";
    // The explicit length carries the text past its inner NUL, and the - 1 leaves out the
    // literal's closing one.
    exclusion_words_parse(mm_string(std::string(words, sizeof words - 1)), set);
    EXPECT_EQ(set_keys(set),
              (std::set<std::string>{"boss@example.com", "spam", "tab", "sep", "more", "nul"}));
    for (auto* b = set.oldest; b; b = b->next)
        EXPECT_TRUE(b->value);

    exclusion_words_parse(mm_string(" \r\n\t"), set);
    EXPECT_EQ(set.count, 0) << "a blank text clears the set";
}

TEST(TextLists, DomainListsSyntax)
{
    // Dots at either end are taken off, so ".net" gives "net". Blanks around a domain are dropped,
    // but a blank inside does not separate: "exa mple.com" is refused as one domain. A null error
    // marks a case that must succeed, and the empty text is one, with no domains.
    const struct {
        const char* text;
        std::vector<std::string> domains;
        const char* error;
    } cases[] = {
        {"// our own domains\r\nexample.com;.net", {"example.com", "net"}, nullptr},
        {".example.com.", {"example.com"}, nullptr},
        {"a.org, b.org ;\n\n c.org", {"a.org", "b.org", "c.org"}, nullptr},
        {"exa mple.com", {}, "The domain \"exa mple.com\" is not legal syntax."},
        {"good.com,bad_.com", {}, "The domain \"bad_.com\" is not legal syntax."},
        {"", {}, nullptr},
    };
    for (const auto& c : cases) {
        kx::List<kx::String> out;
        kx::String error;
        const bool ok = domain_list_parse(mm_string(c.text), out, &error);
        if (c.error) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(mm_text(error), c.error) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text << ": " << mm_text(error);
            EXPECT_EQ(list_texts(out), c.domains) << c.text;
        }
    }
}

TEST(TextLists, DomainListFilesComeAfterTheDirectDomains)
{
    const std::string folder = lists_folder();
    std::string inner = folder;
    inner += "/inner.txt";
    test_world::write_file(inner, "from-inner.org\r\n");
    std::string outer = folder;
    outer += "/outer.txt";
    // A quoted entry is the path of a file to read in the same syntax, so this file names another
    // in the middle of its own domains.
    std::string outer_text = "// nested\nfrom-file.com\n\"";
    outer_text += inner;
    outer_text += "\"\n.dotted.net.\n";
    test_world::write_file(outer, outer_text);

    std::string text = "first.com;\"";
    text += outer;
    text += "\";last.com";
    kx::List<kx::String> out;
    kx::String error;
    ASSERT_TRUE(domain_list_parse(mm_string(text), out, &error)) << mm_text(error);
    // Files wait until the text that names them is done: last.com comes before the domains of
    // outer.txt although it stands after the file's name, and dotted.net comes before
    // from-inner.org for the same reason.
    EXPECT_EQ(list_texts(out),
              (std::vector<std::string>{"first.com", "last.com", "from-file.com", "dotted.net", "from-inner.org"}));

    std::string missing = folder;
    missing += "/missing.txt";
    std::string missing_text = "a.com,\"";
    missing_text += missing;
    missing_text += "\"";
    kx::List<kx::String> out2;
    EXPECT_FALSE(domain_list_parse(mm_string(missing_text), out2, &error));
    std::string want = "Error with file \"";
    want += missing;
    want += "\": ";
    EXPECT_EQ(mm_text(error).substr(0, want.size()), want);
    EXPECT_GT(mm_text(error).size(), want.size()) << "the file error's text follows";
}

TEST(TextLists, DomainListFilesNamingEachOtherStop)
{
    const std::string folder = lists_folder();
    std::string self = folder;
    self += "/self.txt";
    std::string self_text = "one.com\n\"";
    self_text += self;
    self_text += "\"\n";
    test_world::write_file(self, self_text);
    std::string a = folder;
    a += "/ring_a.txt";
    std::string b = folder;
    b += "/ring_b.txt";
    std::string names_b = "\"";
    names_b += b;
    names_b += "\"";
    std::string names_a = "\"";
    names_a += a;
    names_a += "\"";
    test_world::write_file(a, names_b);
    test_world::write_file(b, names_a);

    // The file that names itself and the ring of two both run into the depth limit, and that limit
    // is what ends the reading.
    for (const std::string& start : {self, a}) {
        kx::List<kx::String> out;
        kx::String error;
        std::string text = "\"";
        text += start;
        text += "\"";
        EXPECT_FALSE(domain_list_parse(mm_string(text), out, &error)) << start;
        EXPECT_NE(mm_text(error).find("more than 16 levels deep"), std::string::npos) << mm_text(error);
        EXPECT_EQ(mm_text(error).rfind("Error with file \"", 0), 0u) << mm_text(error);
    }
}

// Records the progress of a load and steers it from within: calls are counted from 1, and a chosen
// call makes the load abort or run a memory release. The -1 in either field matches no count, so
// nothing is triggered by default.
class RecordingProgress : public AddressSetProgress {
public:
    std::vector<std::pair<int64_t, int64_t>> calls;
    int abort_at = -1;     // the call that answers "stop"
    int release_at = -1;   // the call that runs a release pass
    void progress_set(int64_t done, int64_t total) override
    {
        calls.emplace_back(done, total);
        if (static_cast<int>(calls.size()) == release_at)
            (void)kx::low_memory_release();
    }
    // True just while the count stands at abort_at, so it has to be polled after that progress
    // call and before the next.
    bool abort_poll() override { return static_cast<int>(calls.size()) == abort_at; }
};

// n addresses user<i>@example.com, capitals in every third, one line each.
std::string address_lines(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += i % 3 == 0 ? "User" : "user";
        text += std::to_string(i);
        text += "@Example.com\n";
    }
    return text;
}

TEST(TextLists, AddressFilesInEveryEncodingMatchAwk)
{
    const std::string folder = lists_folder();
    std::string plain = folder;
    plain += "/addr_plain.txt";
    // Duplicates in other letter cases, a '!' entry and noise between.
    std::string text = address_lines(3000);
    // The file now has 3,003 lines: 3,000 different addresses, two repeats of them and one '!'
    // entry that must not reach the set.
    text += "USER7@EXAMPLE.COM\nuser8@example.com\n!blocked@example.com\n";
    test_world::write_file(plain, text);
    // A second way to the same answer, apart from the code under test: drop the '!' lines,
    // lower-case the rest and keep the first of each.
    std::string awk = "grep -v '^!' ";
    awk += quote(plain);
    awk += " | awk '{print tolower($0)}' | awk '!s[$0]++'";
    const std::string want_lines = command_output(awk);
    std::set<std::string> want;
    for (const std::string& line : test_support::text_lines(want_lines))
        want.insert(line);
    ASSERT_EQ(want.size(), 3000u);

    const struct {
        const char* name;
        const char* iconv;
    } encodings[] = {{"utf16le", "UTF-16LE"}, {"utf16be", "UTF-16BE"}, {"utf8", "UTF-8"}};
    for (const auto& e : encodings) {
        std::string path = folder;
        path += "/addr_";
        path += e.name;
        path += ".txt";
        // The byte-order mark first, then the text in that encoding.
        std::string command = "(printf '\\357\\273\\277' | iconv -f UTF-8 -t ";
        // With the byte order in the encoding's name iconv adds no mark of its own, so the mark
        // converted by hand is the single one in the file.
        command += e.iconv;
        command += "; iconv -f UTF-8 -t ";
        command += e.iconv;
        command += " ";
        command += quote(plain);
        command += ") > ";
        command += quote(path);
        ASSERT_EQ(system(command.c_str()), 0);

        kx::HashTable<bool, kx::String> set;
        kx::String buffer;
        kx::String error;
        RecordingProgress progress;
        ASSERT_TRUE(address_set_load_guarded(buffer, mm_string(path), set, &error, &progress))
            << e.name << ": " << mm_text(error);
        EXPECT_EQ(set_keys(set), want) << e.name;
        EXPECT_EQ(buffer.length, 0) << "the buffer is left as it was";
        EXPECT_FALSE(progress.calls.empty()) << "progress every 1,024 addresses";
        // While the set fills: every 1,024 addresses, of the list's 3,002
        // (duplicates included, the '!' entry gone) × 1.05.
        std::vector<int64_t> filling;
        // 3,002 × 1.05 is 3,152.1, cut to 3,152. That total picks out the calls made while the set
        // fills; calls with another total are passed over.
        for (const auto& call : progress.calls)
            if (call.second == 3152)
                filling.push_back(call.first);
        // The next step, 3,072, lies beyond the 3,002 addresses, so there is no third call.
        EXPECT_EQ(filling, (std::vector<int64_t>{1024, 2048})) << e.name;
    }
}

TEST(TextLists, AddressSetEdgeCases)
{
    const std::string folder = lists_folder();
    std::string bangs = folder;
    bangs += "/bangs.txt";
    test_world::write_file(bangs, "!one@example.com\r\n!two@example.com\r\n");
    kx::HashTable<bool, kx::String> set;
    kx::String buffer;
    kx::String error = mm_string("stale");
    ASSERT_TRUE(address_set_load_guarded(buffer, mm_string(bangs), set, &error, nullptr));
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(error.length, 0) << "success clears the error text";

    // A text already in the buffer is one more source, after the files.
    buffer = mm_string("held@example.com");
    ASSERT_TRUE(address_set_load_guarded(buffer, mm_string(bangs), set, &error, nullptr));
    EXPECT_EQ(set_keys(set), (std::set<std::string>{"held@example.com"}));
    EXPECT_EQ(mm_text(buffer), "held@example.com");
    kx::HashTable<bool, kx::String> only_held;
    ASSERT_TRUE(address_set_load_guarded(buffer, kx::String(), only_held, &error, nullptr)) << mm_text(error);
    EXPECT_EQ(set_keys(only_held), (std::set<std::string>{"held@example.com"})) << "no files: the held text alone";

    // Invalid UTF-16 (an odd byte, a lone surrogate) and NULs do not crash.
    std::string odd = folder;
    odd += "/odd.txt";
    // The mark is a literal of its own because the "a" after it would be read as another digit of
    // \xfe. Then come UTF-16LE characters, the lone surrogate D800 (bytes 00 D8), a line end and a
    // single last byte.
    static const char odd_raw[] = "\xff\xfe" "a\0@\0b\0.\0c\0o\0\x00\xd8\n\0x";
    const std::string odd_bytes(odd_raw, sizeof odd_raw - 1);
    test_world::write_file(odd, odd_bytes);
    kx::HashTable<bool, kx::String> odd_set;
    kx::String odd_buffer;
    (void)address_set_load_guarded(odd_buffer, mm_string(odd), odd_set, &error, nullptr);

    std::string missing = folder;
    missing += "/no-such-list.txt";
    kx::HashTable<bool, kx::String> none;
    // The buffer still holds an address, but a file that cannot be read fails the load all the
    // same.
    EXPECT_FALSE(address_set_load_guarded(buffer, mm_string(missing), none, &error, nullptr));
    EXPECT_GT(error.length, 0) << "the file specification's own text";
}

TEST(TextLists, AddressLoadAbortAndLowMemory)
{
    const std::string folder = lists_folder();
    std::string path = folder;
    path += "/many.txt";
    test_world::write_file(path, address_lines(5000));

    // Calls are counted through both passes: with 5,000 addresses the second call is meant to fall
    // in the extraction and the sixth in the filling.
    const struct {
        const char* name;
        int abort_at;
        int release_at;
    } cases[] = {
        {"abort while extracting", 2, -1},
        {"abort while filling", 6, -1},
        {"memory short while extracting", -1, 2},
        {"memory short while filling", -1, 6},
    };
    for (const auto& c : cases) {
        kx::HashTable<bool, kx::String> set;
        kx::String buffer;
        kx::String error;
        RecordingProgress progress;
        progress.abort_at = c.abort_at;
        progress.release_at = c.release_at;
        // The release pass may change this flag, which lives outside the objects made here. It is
        // saved and put back after the load, so that one case does not carry over into the next.
        const bool memory_flag = kx::low_memory_releasing_get();
        EXPECT_FALSE(address_set_load_guarded(buffer, mm_string(path), set, &error, &progress)) << c.name;
        kx::low_memory_releasing_set(memory_flag);
        // Both kinds return false, so the error text is what tells them apart: filled for short
        // memory, empty for an abort.
        if (c.release_at > 0) {
            EXPECT_EQ(mm_text(error), "Failed to allocate enough memory.") << c.name;
            EXPECT_EQ(set.count, 0) << c.name;
        } else {
            EXPECT_EQ(error.length, 0) << c.name << ": an abort has no text";
        }
    }
}

} // namespace

namespace {

// Hostile list texts: a huge line, NULs, stray quotes, random bytes. The
// parsers answer with a result or their error texts and never crash.
TEST(TextLists, HostileTextsGiveResultsOrErrors)
{
    std::string huge(1 << 20, 'a');
    huge += ".com";
    std::vector<std::string> texts = {
        huge,
        std::string("a.com\0b.com\0\0\"\0\"", 17),
        "\"",
        "\"\"",
        "\";\"",
        ".",
        "..;..,...",
        "//\n//",
    };
    // A fixed seed gives the same 200 texts in each run, so a failure can be repeated. The top
    // byte is taken because the low bits of such a generator repeat after few steps.
    uint32_t seed = 12345;
    for (int k = 0; k < 200; ++k) {
        std::string noise;
        for (int i = 0; i < 64; ++i) {
            seed = seed * 1103515245u + 12345u;
            noise += static_cast<char>(seed >> 24);
        }
        texts.push_back(noise);
    }
    for (const std::string& text : texts) {
        kx::List<kx::String> out;
        kx::String error;
        const bool ok = domain_list_parse(mm_string(text), out, &error);
        if (!ok) {
            EXPECT_GT(error.length, 0);
        }
        // Entries are checked after a failure too, since the list may then hold domains read
        // before it. The rule about the leading dot is tested for a success alone.
        for (const std::string& entry : list_texts(out)) {
            EXPECT_FALSE(entry.empty());
            if (ok) {
                EXPECT_NE(entry.front(), '.');
            }
        }
        kx::HashTable<bool, kx::String> words;
        exclusion_words_parse(mm_string(text), words);
        kx::HashTable<bool, kx::String> set;
        kx::String buffer = mm_string(text);
        kx::String no_files;
        (void)address_set_load_guarded(buffer, no_files, set, &error, nullptr);
        for (auto* b = set.oldest; b; b = b->next)
            EXPECT_NE(mm_text(b->key).front(), '!');
    }
}

} // namespace
