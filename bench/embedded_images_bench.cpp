// Building 10,000 mass-mail messages whose HTML body shows five pictures of
// the Embedded Files Folder: ours walks each body's tags, resolves the
// five references through the operation's image cache (each file read once
// per run), rewrites them to "cid:" references, builds the MIME text
// (alternative, related, five Base64 parts) and releases the message;
// python3's email package builds the same message (set_content,
// add_alternative, five add_related parts read once before its loop) and
// serialises it with as_bytes, timed inside python. The run ends with our
// time divided by python3's; the goal is 1.5x.
//
// --ours-only runs our side once and prints its peak memory; with
// --no-images the bodies carry no picture, the same run's memory without
// them. Run under `strace -f -e trace=openat` to count each picture's
// openings.

#include "massmail/massmail_send_operation.h"
#include "message/kx_email.h"

#include "bench/paired_rounds.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 10000;
constexpr int k_pictures = 5;

class ImagesBenchOperation : public SendOperation {
protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
};

String s8(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

const std::string& picture_folder()
{
    static const std::string folder = [] {
        char tmpl[] = "/tmp/ostrel-images-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        for (int i = 1; i <= k_pictures; ++i) {
            const std::string cmd = "convert -size 240x160 -seed " + std::to_string(i) + " plasma: -quality 85 " +
                                    std::string(tmpl) + "/picture" + std::to_string(i) + ".jpg";
            if (std::system(cmd.c_str()) != 0)
                std::abort();
        }
        return std::string(tmpl);
    }();
    return folder;
}

std::string html_body(bool with_pictures)
{
    std::string html = "<html><body><h1>Monthly letter</h1><p>Dear reader, here is the news of the month.</p>";
    for (int i = 1; i <= k_pictures; ++i) {
        html += "<p>Item " + std::to_string(i) + "</p>";
        if (with_pictures)
            html += "<img src=\"picture" + std::to_string(i) + ".jpg\" alt=\"item\">";
    }
    return html + "</body></html>";
}

const char* k_text = "Dear reader, here is the news of the month.\r\n";

double ours_run(bool with_pictures)
{
    ImagesBenchOperation op;
    op.embedded_folder_set(s8(picture_folder()));
    const String html = s8(html_body(with_pictures));
    const String from = s8("Anna Example <anna@example.com>");
    const String subject = s8("Monthly letter");
    const String text = s8(k_text);
    int64_t bytes = 0;
    const double seconds = time_of([&] {
        for (int i = 0; i < k_messages; ++i) {
            Email* e = op.email_new();
            e->from = from;
            e->to = s8("Recipient " + std::to_string(i) + " <r" + std::to_string(i) + "@example.org>");
            e->subject = subject;
            e->text = text;
            e->text_charset = s8("utf-8");
            String body = html;
            op.html_images_embed(body, e);
            e->html.take(body);
            e->html_charset = s8("utf-8");
            if (!e->mime_build())
                std::abort();
            bytes += e->mime.length;
            (void)op.email_release(e);
        }
        op.emails_clear();
    });
    benchmark::DoNotOptimize(bytes);
    return seconds;
}

double python_run()
{
    const std::string cmd =
        "/usr/bin/python3 -c '\n"
        "import sys, time, email.policy\n"
        "from email.message import EmailMessage\n"
        "folder = sys.argv[1]\n"
        "pictures = [open(\"%s/picture%d.jpg\" % (folder, i), \"rb\").read() for i in range(1, " +
        std::to_string(k_pictures + 1) +
        ")]\n"
        "html = " +
        "\"\"\"" + html_body(true) +
        "\"\"\"\n"
        "for i in range(1, " +
        std::to_string(k_pictures + 1) +
        "):\n"
        "    html = html.replace(\"picture%d.jpg\" % i, \"cid:picture%d.jpg\" % i)\n"
        "policy = email.policy.SMTP\n"
        "t = time.perf_counter()\n"
        "total = 0\n"
        "for i in range(" +
        std::to_string(k_messages) +
        "):\n"
        "    m = EmailMessage(policy=policy)\n"
        "    m[\"From\"] = \"Anna Example <anna@example.com>\"\n"
        "    m[\"To\"] = \"Recipient %d <r%d@example.org>\" % (i, i)\n"
        "    m[\"Subject\"] = \"Monthly letter\"\n"
        "    m.set_content(\"Dear reader, here is the news of the month.\\n\")\n"
        "    m.add_alternative(html, subtype=\"html\")\n"
        "    related = m.get_payload()[1]\n"
        "    for n, data in enumerate(pictures, 1):\n"
        "        related.add_related(data, maintype=\"image\", subtype=\"jpeg\", cid=\"<picture%d.jpg>\" % n, "
        "filename=\"picture%d.jpg\" % n)\n"
        "    total += len(m.as_bytes())\n"
        "print(time.perf_counter() - t)\n"
        "' " +
        picture_folder();
    FILE* f = popen(cmd.c_str(), "r");
    double seconds = -1;
    if (!f || std::fscanf(f, "%lf", &seconds) != 1)
        seconds = -1;
    if (f)
        pclose(f);
    if (seconds < 0)
        std::abort();
    return seconds;
}

void folder_remove()
{
    const std::string& folder = picture_folder();
    for (int i = 1; i <= k_pictures; ++i)
        unlink((folder + "/picture" + std::to_string(i) + ".jpg").c_str());
    rmdir(folder.c_str());
}

long peak_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--ours-only") {
            const bool with_pictures = !(i + 1 < argc && std::string(argv[i + 1]) == "--no-images");
            const double seconds = ours_run(with_pictures);
            std::printf("ours %s pictures: %.3f s, peak memory %ld KiB\n", with_pictures ? "with" : "without",
                        seconds, peak_kib());
            folder_remove();
            return 0;
        }
    }
    pair_rounds_parse(argc, argv);
    register_pair("ours / python3 email package", [] { return ours_run(true); }, [] { return python_run(); }, 3);
    const int result = run_pairs(
        argc, argv, "Ours / python3 time ratio (10,000 messages with five pictures from the Embedded Files Folder)");
    folder_remove();
    return result;
}
