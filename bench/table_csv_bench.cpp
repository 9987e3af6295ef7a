// A table's CSV export and import of 100,000 rows of 10 columns against
// python3's csv module writing and reading the same file (UTF-8 with its
// byte-order mark). Ours: the table writes its cells to a file
// (csv_export_write), and a table of the same columns imports the file by
// title (csv_import_path, quiet, no progress window). python3: csv.writer
// writes the same rows from lists in memory, csv.reader reads the file
// into lists; the script times its own rounds, so its start-up is left
// out. Each side runs three rounds; the medians and ours / python3 are
// printed.

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "core/text/kx_char.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kx;

namespace {

// The python script below repeats these numbers as literals: 100000 rows, 10 columns, 3 rounds,
// 100001 lines in its assert and index 1 for the median. Change them together.
constexpr int k_rows = 100000;
constexpr int k_columns = 10;
constexpr int k_rounds = 3;

// Commas, quotes and a line break make the writer quote fields and the reader undo it, and the
// umlaut takes two bytes in UTF-8. The script lists the same words in the same order.
const char* const k_words[] = {"alpha", "Bravo, Charlie", "delta \"echo\"", "M\xC3\xBCller", "x", "two\nlines",
                               "1234", "someone@example.org"};

WindowBase* window_start()
{
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    char_hooks_bind();
    controls_register();
    auto* window = new WindowBase();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Bench", PF_WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                         0, 0, framework_instance(), nullptr);
    // Links the two both ways: the handle's user data leads to the object, and hwnd leads back to
    // the handle.
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(window));
    window->hwnd = h;
    window->ready = true;
    return window;
}

// Source and target both get their columns here, so the titles in the exported file match the
// target's when it imports by title. The script writes the same titles.
void columns_add(TableControl& t)
{
    for (int c = 0; c < k_columns; ++c)
        t.column_add(("Column " + std::to_string(c)).c_str(), TABLE_COLUMN_WIDE | TABLE_COLUMN_MULTI_LINE, 0);
}

// Takes a copy, so sorting leaves the caller's list in order. The list must not be empty; three
// values give index 1, as in the script, and an even count gives the upper of the middle two.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    WindowBase* window = window_start();
    const std::string folder = std::filesystem::temp_directory_path() / "table_csv_bench";
    std::filesystem::create_directories(folder);
    const std::string ours_path = folder + "/ours.csv";
    const std::string python_path = folder + "/python.csv";

    TableControl source;
    columns_add(source);
    source.rows_append(k_rows, 0, 0);
    // Steps of 3 modulo 8 bring all eight words into every row: row 0 uses 0, 3, 6, 1, 4, 7, 2, 5,
    // then 0 and 3 again. The script uses the same formula, so both sides handle equal cells.
    for (int r = 0; r < k_rows; ++r)
        for (int c = 0; c < k_columns; ++c)
            source.cell_text_set(r, c, k_words[(r * 7 + c * 3) % 8]);
    std::vector<int> all(k_columns);
    for (int c = 0; c < k_columns; ++c)
        all[size_t(c)] = c;
    // Widens byte by byte, which suits a path in plain ASCII.
    std::u16string wide_path(ours_path.begin(), ours_path.end());

    std::vector<double> export_s, import_s;
    // Each round writes the file anew and then imports that same file, so the export has to come
    // first.
    for (int round = 0; round < k_rounds; ++round) {
        std::string error;
        auto start = std::chrono::steady_clock::now();
        if (!source.csv_export_write(wide_path, all, false, 1, 0, error)) {
            std::fprintf(stderr, "export failed: %s\n", error.c_str());
            return 1;
        }
        export_s.push_back(seconds_since(start));

        // A new table each round keeps the row count below to this import alone. It is set up
        // before the clock restarts, so its making isn't timed.
        TableControl target;
        columns_add(target);
        target.parent_set(window);
        start = std::chrono::steady_clock::now();
        target.csv_import_path(wide_path, TableControl::IMPORT_QUIET | TableControl::IMPORT_BY_TITLE |
                                              TableControl::IMPORT_NO_PROGRESS | TableControl::IMPORT_NO_PUMP);
        import_s.push_back(seconds_since(start));
        // The target is destroyed at the end of the round while the window lives on, so the two
        // are parted first.
        target.parent_set(nullptr);
        // The title line doesn't count as a row. A short import would look fast, so a wrong count
        // ends the run.
        if (target.row_count() != k_rows) {
            std::fprintf(stderr, "import read %d rows\n", target.row_count());
            return 1;
        }
    }

    // python3 writes the same rows and reads them back, timing its rounds.
    const std::string script = folder + "/bench.py";
    // The doubled backslashes leave escapes for python to read. The script prints its two medians
    // only at the end, so a failed assert leaves no numbers to scan.
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("import csv, sys, time\n"
                   "words = ['alpha', 'Bravo, Charlie', 'delta \"echo\"', 'M\\u00fcller', 'x', 'two\\nlines', "
                   "'1234', 'someone@example.org']\n"
                   "rows = [[words[(r * 7 + c * 3) % 8] for c in range(10)] for r in range(100000)]\n"
                   "titles = ['Column %d' % c for c in range(10)]\n"
                   "w, rd = [], []\n"
                   "for _ in range(3):\n"
                   "    t = time.perf_counter()\n"
                   "    with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig') as f:\n"
                   "        out = csv.writer(f)\n"
                   "        out.writerow(titles)\n"
                   "        out.writerows(rows)\n"
                   "    w.append(time.perf_counter() - t)\n"
                   "    t = time.perf_counter()\n"
                   "    with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                   "        got = list(csv.reader(f))\n"
                   "    rd.append(time.perf_counter() - t)\n"
                   "    assert len(got) == 100001\n"
                   "print(sorted(w)[1], sorted(rd)[1])\n",
                   f);
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + python_path + "'";
    double py_write = 0, py_read = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        // Unless both numbers arrive, both become 0, and the ratios below then print as 0.00
        // instead of dividing by zero.
        if (std::fscanf(p, "%lf %lf", &py_write, &py_read) != 2)
            py_write = py_read = 0;
        pclose(p);
    }
    const double ours_export = median(export_s), ours_import = median(import_s);
    std::printf("rows %d x %d columns, file %lld bytes\n", k_rows, k_columns,
                static_cast<long long>(std::filesystem::file_size(ours_path)));
    std::printf("export: ours %.3f s, python3 csv.writer %.3f s, ours / python3 %.2f\n", ours_export, py_write,
                py_write > 0 ? ours_export / py_write : 0.0);
    std::printf("import: ours %.3f s, python3 csv.reader %.3f s, ours / python3 %.2f\n", ours_import, py_read,
                py_read > 0 ? ours_import / py_read : 0.0);
    // Comes after the size of the exported file has been printed, since it deletes that file along
    // with the script.
    std::filesystem::remove_all(folder);
    return 0;
}
