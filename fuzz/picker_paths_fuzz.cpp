// Fuzz target of the pickers' path steps on outside text (typed, dropped,
// pasted or read back from the settings): a "file:" address decoded to a
// path, blanks trimmed, an 8-bit path widened and narrowed again, and the
// nearest existing folder of a dropped path.
// The decoded address must start at the root or at a drive; trimming must
// leave no blank at either end; a path widened from its narrowed form must
// come back whole when it holds no lone surrogate (and does not begin with
// the marker '|'); the nearest folder must
// be empty or an existing folder at the start of the path.

#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "picker_paths_fuzz: %s\n", why);
    std::abort();
}

std::u16string units(const String& s) { return std::u16string(s.data_w() ? s.data_w() : u"", size_t(s.length / 2)); }

bool blank(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }

bool lone_surrogate(const std::u16string& u)
{
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
            if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    String w;
    w.set_w(text.data(), int(text.size()));

    switch (data[0] % 4) {
    case 0: {
        std::u16string url = u"file:" + text;
        String u;
        u.set_w(url.data(), int(url.size()));
        const std::u16string path = units(picker_file_url_to_path(u));
        const bool drive = path.size() >= 2 && path[1] == u':';
        if (path.empty() || (path[0] != u'/' && !drive))
            fail("a decoded address that starts nowhere");
        break;
    }
    case 1: {
        const std::u16string t = units(picker_trim_w(w));
        if (!t.empty() && (blank(t.front()) || blank(t.back())))
            fail("a blank left at an end");
        break;
    }
    case 2: {
        const String narrow = picker_narrow_path(w, 0);
        const String back = picker_widen_path(narrow, 0);
        // A leading '|' is the 8-bit form's marker of UTF-8, never a name.
        const bool marker = !text.empty() && text[0] == u'|';
        if (!marker && !lone_surrogate(text) && text.find(u'\0') == std::u16string::npos && units(back) != text)
            fail("a path that did not come back from its 8-bit form");
        break;
    }
    default: {
        const std::u16string folder = units(FolderEditControl::nearest_folder(w));
        if (!folder.empty()) {
            if (text.compare(0, folder.size(), folder) != 0)
                fail("a nearest folder that is not at the start of the path");
            String z;
            z.set_w(folder.data(), int(folder.size()));
            if (!folder_exists_w(z.data_w()))
                fail("a nearest folder that does not exist");
        }
        break;
    }
    }
    return 0;
}
