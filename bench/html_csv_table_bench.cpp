// CSV as a table: 2,000 records of five fields pasted into an edited
// document (read, the rows and cells made, one undo step, one layout)
// against a load of the same table, written as HTML, into an edited
// document (read, clean, lay out). The import lays the document out once
// at its end, not per row, so the goal is to stay within 2 x of the load.

#include "bench/paired_rounds.h"

#include "client/browser/html_csv_table.h"
#include "client/browser/html_design.h"
#include "core/streams/kx_stream.h"

#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_csv_bench_records = 2000;

std::string csv_bench_text()
{
    std::string csv = "Name,Town,Amount,Date,Note\r\n";
    for (int i = 0; i < k_csv_bench_records; ++i)
        csv += "Person " + std::to_string(i) + ",\"Town, " + std::to_string(i % 97) + "\"," +
               std::to_string(i * 13 % 1000) + ",2026-12-" + std::to_string(1 + i % 28) +
               ",\"a note with \"\"quotes\"\"\"\r\n";
    return csv;
}

std::string csv_bench_html()
{
    std::string html = "<html><body><p>a</p><table width=100% cellspacing=2 cellpadding=0 border=0><tbody>"
                       "<tr><td>Name</td><td>Town</td><td>Amount</td><td>Date</td><td>Note</td></tr>";
    for (int i = 0; i < k_csv_bench_records; ++i)
        html += "<tr><td>Person " + std::to_string(i) + "</td><td>Town, " + std::to_string(i % 97) + "</td><td>" +
                std::to_string(i * 13 % 1000) + "</td><td>2026-12-" + std::to_string(1 + i % 28) +
                "</td><td>a note with \"quotes\"</td></tr>";
    return html + "</tbody></table></body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static const std::string csv = csv_bench_text();
    static const std::string html = csv_bench_html();
    const ostrel::CsvColumnChoice all = [](const std::vector<std::u16string>&, std::vector<bool>&) { return true; };
    register_pair("CSV of 2,000 records into a new table vs a load of that table",
                  [all] {
                      ostrel::BrowserHost host;
                      host.create(nullptr);
                      host.editable_set();
                      host.rect_set(0, 0, 799, 999);
                      host.html_set("<html><body><p>a</p></body></html>");
                      kx::MemoryStream in;
                      (void)in.write(csv.data(), static_cast<int>(csv.size()));
                      in.position = 0;
                      return time_of([&] { (void)ostrel::csv_table_import(host, nullptr, in, "Paste CSV as table", all); });
                  },
                  [] {
                      ostrel::BrowserHost host;
                      host.create(nullptr);
                      host.editable_set();
                      host.rect_set(0, 0, 799, 999);
                      return time_of([&] { (void)host.html_set(html); });
                  },
                  11, static_cast<double>(csv.size()));
    return run_pairs(argc, argv, "CSV as a table time ratio");
}
