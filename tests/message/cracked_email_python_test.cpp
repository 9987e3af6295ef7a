// The parser against python3's email package over the corpus of
// scripts/mime_corpus.py (messages built by python3 with every construct,
// the broken forms of real mail, python's own email test messages and the
// Debian sample, each also with LF-only and mixed line ends): for every
// part, depth-first, the same media type, charset, file name (backslashes
// in every spelling included) and decoded body bytes.

#include "message/kx_cracked_email.h"

#include "core/text/kx_codepage.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

const char* const k_python = "/usr/bin/python3";

std::string hex(const char* p, int n)
{
    static const char k_digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        out += k_digits[c >> 4];
        out += k_digits[c & 15];
    }
    return out;
}

// The lines of mime_corpus.py expect for our tree.
void describe(const std::string& file, const CrackedEmailSection& s, int depth, std::vector<std::string>& lines)
{
    std::string type = s.type.length > 0 ? str(s.type) + "/" + str(s.subtype) : "(default)";
    String name_utf8;
    wide_string_to_multibyte(s.filename_w, name_utf8, CP_UTF8_CODEPAGE, "?", 0);
    std::string line = file + "\t" + std::to_string(depth) + "\t" + type + "\t" + str(s.charset) + "\t" +
                       hex(name_utf8.data, name_utf8.length) + "\t";
    const bool container = s.type.equals_cstr("message") || s.children.count > 0;
    line += container ? "-" : hex(s.decoded.data, s.decoded.length);
    lines.push_back(line);
    if (s.type.equals_cstr("message"))
        return;
    for (int i = 0; i < s.children.count; ++i)
        describe(file, *s.children.at(i), depth + 1, lines);
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return out;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    return pclose(f) == 0 ? out : std::string();
}

// Where our parse differs from python3's on purpose: file -> why.
const std::map<std::string, std::string>& intended_differences()
{
    static const std::map<std::string, std::string> differences = {
        // message/* parts (also the default type of a digest's parts) stay
        // leaves with their content as it stands; python3 parses them.
        {"python-msg_02.eml", "digest parts are not parsed further"},
        {"python-msg_30.eml", "digest parts are not parsed further"},
        {"python-msg_34.eml", "message/rfc822 is not parsed further"},
        // A multipart whose delimiter never comes keeps its text as the
        // preamble, less one final line break.
        {"python-msg_17.eml", "preamble loses its last line break"},
        {"python-msg_31.eml", "preamble loses its last line break"},
        // A child with its parent's boundary ends at once: the parent's
        // delimiter is looked for first.
        {"python-msg_15.eml", "child that reuses the parent's boundary is empty"},
        // The header block runs to the first empty line; lines without a
        // colon are bad header lines, not the start of the body.
        {"python-msg_19.eml", "no headers: the text up to the empty line is read as headers"},
        {"python-msg_35.eml", "no empty line after the headers: the body is read as a bad header"},
        // Only the plain parameter names are read, not RFC 2231's charset*
        // and boundary*.
        {"python-msg_32.eml", "charset* is not read"},
        {"python-msg_33.eml", "boundary* is not read"},
        // Each delimiter line opens a part, also one right after another.
        {"python-msg_37.eml", "consecutive delimiters give empty parts"},
        // Only the enclosing multipart's delimiter ends a part, so an outer
        // boundary quoted inside a nested text part does not cut it.
        {"python-msg_38.eml", "outer delimiters inside a nested part"},
        // Any entity with a boundary parameter is split, whatever its type.
        {"python-msg_40.eml", "text/html with a boundary is split"},
        // 8-bit header text is read as Windows-1252; python3 gives U+FFFD.
        {"raw-8bit-headers.eml", "8-bit file name read as Windows-1252"},
        {"raw-8bit-headers-lf.eml", "8-bit file name read as Windows-1252"},
        {"raw-8bit-headers-mixed1.eml", "8-bit file name read as Windows-1252"},
        {"raw-8bit-headers-mixed2.eml", "8-bit file name read as Windows-1252"},
    };
    return differences;
}

TEST(CrackedEmailPython, CorpusMatchesPythonEmailPackage)
{
    const std::string folder = OSTREL_MIME_CORPUS_DIR;
    const std::string script = std::string(OSTREL_SOURCE_DIR) + "/scripts/mime_corpus.py";
    ASSERT_EQ(std::system((std::string(k_python) + " " + script + " generate " + folder).c_str()), 0);
    const std::string expected_text = run(std::string(k_python) + " " + script + " expect " + folder);
    ASSERT_FALSE(expected_text.empty());

    std::map<std::string, std::vector<std::string>> expected;
    std::istringstream in(expected_text);
    for (std::string line; std::getline(in, line);)
        expected[line.substr(0, line.find('\t'))].push_back(line);
    ASSERT_GT(expected.size(), 100u);

    int compared = 0;
    std::set<std::string> differing;
    for (const auto& [file, python_lines] : expected) {
        const std::string bytes = test_world::read_all(folder + "/" + file);
        CrackedEmail email;
        email.crack(s8(bytes));
        std::vector<std::string> ours;
        describe(file, email, 0, ours);
        const bool intended = intended_differences().count(file) > 0;
        if (ours == python_lines) {
            EXPECT_FALSE(intended) << file << " now matches python3: take it off the list";
            ++compared;
            continue;
        }
        differing.insert(file);
        if (intended)
            continue;
        ADD_FAILURE() << file << " differs from python3";
        for (size_t i = 0; i < ours.size() || i < python_lines.size(); ++i) {
            const std::string a = i < ours.size() ? ours[i] : "(none)";
            const std::string b = i < python_lines.size() ? python_lines[i] : "(none)";
            if (a != b)
                ADD_FAILURE() << "part " << i << "\n  ours:    " << a.substr(0, 300) << "\n  python3: " << b.substr(0, 300);
        }
    }
    for (const auto& [file, why] : intended_differences())
        EXPECT_TRUE(differing.count(file)) << file << " (" << why << ") is not in the corpus or matches";
    EXPECT_GT(compared, 90);
}

} // namespace
