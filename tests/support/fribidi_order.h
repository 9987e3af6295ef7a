#pragma once
// The display order of a line of mixed-direction text as the `fribidi`
// command gives it (the base direction from the first strong character),
// for tests that check a drawing put Hebrew and Arabic words where the
// bidirectional algorithm puts them. Lines of BMP text only: fribidi
// counts code points, the answers count UTF-16 units.

#include "tests/support/command_output.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace test_support {

inline std::string utf8_of(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The logical index shown at each place, left to right; empty when the
// command is missing or fails.
inline std::vector<int> fribidi_visual_to_logical(const std::u16string& line)
{
    char path[] = "/tmp/fribidi_lineXXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    const std::string bytes = utf8_of(line) + "\n";
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::vector<int> order;
    if (written) {
        std::istringstream in(command_output(std::string("fribidi --nopad --novisual --vtol ") + path + " 2>/dev/null"));
        int i;
        while (in >> i)
            order.push_back(i);
    }
    ::unlink(path);
    if (order.size() != line.size())
        order.clear();
    return order;
}

// The words of a line (split at spaces) in display order, left to right.
inline std::vector<std::u16string> fribidi_visual_words(const std::u16string& line)
{
    const std::vector<int> order = fribidi_visual_to_logical(line);
    std::vector<std::u16string> words;
    std::u16string word;
    int last = -2;
    for (int at : order) {
        // A word's characters stand next to each other either way round.
        if (line[static_cast<size_t>(at)] == u' ' || (last >= 0 && at != last + 1 && at != last - 1)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        if (line[static_cast<size_t>(at)] != u' ') {
            // Kept in logical order: the word as the text holds it.
            if (!word.empty() && at < last)
                word.insert(word.begin(), line[static_cast<size_t>(at)]);
            else
                word += line[static_cast<size_t>(at)];
        }
        last = at;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// The line cut into stretches that each read one way (characters shown
// at consecutive logical places, rising or falling), left to right: each
// stretch in logical order and whether it runs right to left. Drawn one
// after another, a stretch that runs right to left in a right-to-left
// paragraph and the others in a left-to-right one, they show the line in
// fribidi's order.
struct VisualStretch {
    std::u16string text;
    bool rtl = false;
};

inline std::vector<VisualStretch> fribidi_visual_stretches(const std::u16string& line)
{
    const std::vector<int> order = fribidi_visual_to_logical(line);
    std::vector<VisualStretch> out;
    size_t i = 0;
    while (i < order.size()) {
        size_t j = i + 1;
        int step = 0;
        while (j < order.size()) {
            const int d = order[j] - order[j - 1];
            if ((d != 1 && d != -1) || (step != 0 && d != step))
                break;
            step = d;
            ++j;
        }
        const int lo = step < 0 ? order[j - 1] : order[i];
        VisualStretch s;
        s.text = line.substr(static_cast<size_t>(lo), j - i);
        s.rtl = step < 0;
        out.push_back(s);
        i = j;
    }
    return out;
}

} // namespace test_support
