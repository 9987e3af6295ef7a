// "Preview List": the file list expanded, each file with its size (and
// line count on request), and the totals, shown as text.

#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_file_list_edit.h"
#include "controls/windows/kx_text_window.h"
#include "core/numbers/kx_number_words.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kx {

namespace {

// Each byte becomes one UTF-16 unit. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into units such as 0xFFE9.
std::u16string ascii(const char* s)
{
    std::u16string out;
    for (; *s; ++s)
        out += char16_t(static_cast<unsigned char>(*s));
    return out;
}

std::u16string units_text(int64_t n)
{
    char buf[64];
    (void)byte_size_format(buf, int(sizeof buf), n);
    return ascii(buf);
}

std::u16string bytes_text(int64_t n) { return file_list_grouped(n) + u" bytes"; }

// Both separators count here, and a path with neither comes back whole.
std::u16string name_of(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<int64_t> file_list_sizes(const std::vector<std::u16string>& paths)
{
    // One directory read a folder: looking each file up on its own would
    // read its folder again for every file.
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, int64_t>> folders;
    std::vector<int64_t> sizes;
    sizes.reserve(paths.size());
    for (const std::u16string& p : paths) {
        const size_t slash = p.find_last_of(u'/');
        // A path without "/" has no folder part to list, and a wildcard character in the path
        // could turn the folder pattern into a different search, so both kinds are looked up on
        // their own.
        if (slash == std::u16string::npos || p.find_first_of(u"*?") != std::u16string::npos) {
            sizes.push_back(file_size_w(p.c_str()));
            continue;
        }
        const std::u16string folder = p.substr(0, slash);
        auto it = folders.find(folder);
        if (it == folders.end()) {
            std::unordered_map<std::u16string, int64_t> names;
            Vector<FileInfoW> entries;
            const std::u16string pattern = (folder.empty() ? u"" : folder) + u"/*";
            (void)folder_entries_local_w(pattern.c_str(), entries);
            for (int i = 0; i < entries.count; ++i) {
                const FileInfoW& e = *entries.get(i);
                // Folders are left out of the map. The name's length is in bytes, hence the
                // halving to UTF-16 units.
                if (!(e.attributes & 0x10))
                    names.emplace(std::u16string(e.name.data_w() ? e.name.data_w() : u"", size_t(e.name.length / 2)),
                                  int64_t(e.size));
            }
            // The map is stored even when the listing gave nothing, so a folder that yields no
            // entries is not listed again for its next file.
            it = folders.emplace(folder, std::move(names)).first;
        }
        // The match is exact, case included. A name the listing lacks gets a lookup of its own
        // before it can count as gone.
        const auto found = it->second.find(p.substr(slash + 1));
        sizes.push_back(found != it->second.end() ? found->second : file_size_w(p.c_str()));
    }
    return sizes;
}

std::u16string file_list_grouped(int64_t n)
{
    const bool negative = n < 0;
    // Negating in unsigned arithmetic stays defined for INT64_MIN, where -n would overflow.
    uint64_t v = negative ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    std::u16string digits;
    int k = 0;
    // Digits go in from the right. For 1234567 the 7, 6 and 5 come first, then k is 3 and a comma
    // is put in ahead of the 4, ending in "1,234,567". Testing at the end lets 0 still yield one
    // digit.
    do {
        if (k > 0 && k % 3 == 0)
            digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), char16_t(u'0' + v % 10));
        v /= 10;
        ++k;
    } while (v > 0);
    return negative ? u"-" + digits : digits;
}

std::u16string file_list_report(const std::u16string& warnings, const std::vector<FileListReportItem>& files,
                                int64_t total_size, bool count_lines)
{
    std::u16string r;
    if (!warnings.empty())
        r += u"WARNINGS:\r\n" + warnings + u"\r\n";
    r += u"FILES:\r\n";
    int64_t total_lines = 0;
    // Largest: the first size above all before it; smallest: the first
    // below all before it.
    int64_t largest = INT64_MIN, smallest = INT64_MAX;
    size_t largest_at = 0, smallest_at = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const FileListReportItem& f = files[i];
        r += f.path + u" (" + bytes_text(f.size);
        if (f.size > 1024)
            r += u", " + units_text(f.size);
        if (count_lines) {
            r += u", " + file_list_grouped(f.lines) + u" lines";
            total_lines += f.lines;
        }
        r += u")\r\n";
        if (f.size > largest) {
            largest = f.size;
            largest_at = i;
        }
        if (f.size < smallest) {
            smallest = f.size;
            smallest_at = i;
        }
    }
    const int64_t n = int64_t(files.size());
    r += u"\r\nTotal files: " + ascii(std::to_string(n).c_str());
    r += u"\r\nTotal size: " + bytes_text(total_size);
    if (total_size > 1024)
        r += u" (" + units_text(total_size) + u")";
    if (count_lines)
        r += u"\r\nTotal lines: " + file_list_grouped(total_lines);
    // With one file these lines would only repeat its size; the test also keeps the divisions from
    // dividing by zero and both indexes inside the list. Averages drop the fraction: 10 bytes over
    // 3 files give 3.
    if (n > 1) {
        r += u"\r\nLargest size: " + bytes_text(largest) + u"  [" + name_of(files[largest_at].path) + u"]";
        r += u"\r\nSmallest size: " + bytes_text(smallest) + u"  [" + name_of(files[smallest_at].path) + u"]";
        r += u"\r\nAverage size: " + bytes_text(total_size / n);
        if (count_lines)
            r += u"\r\nAverage lines: " + file_list_grouped(total_lines / n);
    }
    return r;
}

void FileListEditControl::preview()
{
    // The hooks called below are virtual and may destroy the control, so self is asked after them
    // before a member is touched again.
    const ControlRef self(this);
    WindowBase* w = window_nearest();
    Icon* icon = picker_icon_preview();
    prepare();
    if (!self.alive() || preview_before() || !self.alive())
        return;
    if (text_is_blank()) {
        message_box_w(u"Preview List", u"No files have been specified.", MESSAGE_BOX_ERROR, w, icon);
        return;
    }
    const DialogSlots& slots = dialog_slots();
    if (slots.progress_open)
        slots.progress_open(w, "Preview List", "Examining files...", nullptr);
    // Once the progress window is open, each way out has to go through this. It uses only the
    // slots, not the control, so it may run after the control is gone.
    auto progress_close = [&] {
        if (slots.progress_close)
            slots.progress_close();
    };
    std::vector<std::u16string> list;
    std::u16string warnings;
    uint64_t total = 0;
    resolve(list, warnings, &total);
    if (!self.alive()) {
        progress_close();
        return;
    }
    // A derived control that returns true has shown the list its own way, so nothing more is
    // displayed here.
    if (preview_run(list) || !self.alive()) {
        progress_close();
        return;
    }
    // With no files left, the warnings are the best explanation of why, so they take the place of
    // the general message.
    if (list.empty()) {
        progress_close();
        message_box_w(u"Preview List", warnings.empty() ? u"No files have been specified." : warnings.c_str(),
                      MESSAGE_BOX_ERROR, w, icon);
        return;
    }
    const std::vector<int64_t> sizes = file_list_sizes(list);
    std::vector<FileListReportItem> items;
    items.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // A false answer from the step cancels the preview: the items gathered so far are dropped
        // and no report is made.
        if (slots.progress_step && !slots.progress_step(int64_t(i), int64_t(list.size()))) {
            progress_close();
            return;
        }
        FileListReportItem item;
        item.path = list[i];
        item.size = sizes[i];
        if (count_lines) {
            // The line counter takes an 8-bit path, so the UTF-16 one is narrowed first. The
            // std::string around it supplies the terminating zero.
            String wide_path;
            wide_path.set_w(list[i].data(), int(list[i].size()));
            const String narrow = picker_narrow_path(wide_path, 0);
            item.lines = file_line_count(std::string(narrow.data ? narrow.data : "", size_t(narrow.length)).c_str());
        }
        items.push_back(std::move(item));
    }
    // The total is the one resolve() added up, not a sum of the sizes read here.
    const std::u16string report = file_list_report(warnings, items, int64_t(total), count_lines);
    report_ready(report);
    progress_close();
    if (!self.alive())
        return;
    (void)text_window_show(w, "Preview List", reinterpret_cast<const char*>(report.c_str()), icon,
                           TEXT_WINDOW_MODELESS | TEXT_WINDOW_UTF16);
}

} // namespace kx
