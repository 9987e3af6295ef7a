// Building outgoing messages: 10,000 messages, each with a UTF-8 text
// body in quoted-printable and two attachments (a 20,000-byte binary file
// and a 2,000-byte text file) in Base64. Ours fills an Email per message
// and runs mime_build (header block, body tree, CR LF); python3's email
// package builds an EmailMessage with set_content and two add_attachment
// calls and serialises it with as_bytes (SMTP policy: CR LF), timed inside
// python. The run ends with our time divided by python3's (below 1: ours
// is faster).

#include "core/string/kx_string.h"
#include "message/kx_email.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

constexpr int k_messages = 10000;

struct Content {
    std::string text;
    std::string binary;
    std::string notes;
};

const Content& content()
{
    static const Content c = [] {
        Content out;
        std::mt19937 rng(7);
        for (int i = 0; i < 20; ++i)
            out.text += "Gr\xC3\xBC\xC3\x9F" "e aus dem B\xC3\xBCro, line " + std::to_string(i) +
                        " of the message body with = signs.\r\n";
        out.binary.resize(20000);
        for (char& ch : out.binary)
            ch = static_cast<char>(rng());
        for (int i = 0; i < 40; ++i)
            out.notes += "Notes line " + std::to_string(i) + ": nothing much.\r\n";
        return out;
    }();
    return c;
}

String s8(const std::string& bytes)
{
    String s;
    s.set(bytes.data(), static_cast<int>(bytes.size()));
    return s;
}

template <class State>
void BM_Build_Ours(State& state)
{
    const String text = s8(content().text);
    const String binary = s8(content().binary);
    const String notes = s8(content().notes);
    for (auto _ : state) {
        int64_t bytes = 0;
        for (int i = 0; i < k_messages; ++i) {
            Email email;
            email.from = s8("Anna Example <anna@example.com>");
            email.to = s8("Recipient " + std::to_string(i) + " <r" + std::to_string(i) + "@example.org>");
            email.subject = s8("Monthly report " + std::to_string(i));
            email.text = text;
            email.text_charset = s8("utf-8");
            ConstructedAttachment a;
            a.name = s8("report.pdf");
            a.data = binary;
            email.constructed_attachments.add(a);
            ConstructedAttachment b;
            b.name = s8("notes.txt");
            b.data = notes;
            b.mime_type = s8("text/plain");
            b.charset = s8("utf-8");
            email.constructed_attachments.add(b);
            if (!email.mime_build()) {
                state.SkipWithError("mime_build failed");
                return;
            }
            bytes += email.mime.length;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_messages);
}

template <class State>
void BM_Build_Python(State& state)
{
    char folder[] = "/tmp/ostrel-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("cannot make a folder");
        return;
    }
    const std::string text_path = std::string(folder) + "/text";
    const std::string binary_path = std::string(folder) + "/binary";
    const std::string notes_path = std::string(folder) + "/notes";
    auto save = [](const std::string& path, const std::string& data) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
        if (f)
            std::fclose(f);
        return ok;
    };
    if (!save(text_path, content().text) || !save(binary_path, content().binary) ||
        !save(notes_path, content().notes)) {
        state.SkipWithError("cannot write the content");
        return;
    }
    const std::string cmd = "/usr/bin/python3 -c '\n"
                            "import sys, time, email.policy\n"
                            "from email.message import EmailMessage\n"
                            "text = open(sys.argv[1], \"rb\").read().decode(\"utf-8\")\n"
                            "binary = open(sys.argv[2], \"rb\").read()\n"
                            "notes = open(sys.argv[3], \"rb\").read().decode(\"utf-8\")\n"
                            "policy = email.policy.SMTP\n"
                            "t = time.perf_counter()\n"
                            "total = 0\n"
                            "for i in range(" + std::to_string(k_messages) + "):\n"
                            "    m = EmailMessage(policy=policy)\n"
                            "    m[\"From\"] = \"Anna Example <anna@example.com>\"\n"
                            "    m[\"To\"] = \"Recipient %d <r%d@example.org>\" % (i, i)\n"
                            "    m[\"Subject\"] = \"Monthly report %d\" % i\n"
                            "    m.set_content(text, charset=\"utf-8\", cte=\"quoted-printable\")\n"
                            "    m.add_attachment(binary, maintype=\"application\", subtype=\"pdf\", "
                            "filename=\"report.pdf\")\n"
                            "    m.add_attachment(notes, subtype=\"plain\", charset=\"utf-8\", cte=\"base64\", "
                            "filename=\"notes.txt\")\n"
                            "    total += len(m.as_bytes())\n"
                            "print(time.perf_counter() - t)\n"
                            "' " + text_path + " " + binary_path + " " + notes_path;
    for (auto _ : state) {
        FILE* f = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (!f || std::fscanf(f, "%lf", &seconds) != 1)
            seconds = -1;
        if (f)
            pclose(f);
        if (seconds < 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    unlink(text_path.c_str());
    unlink(binary_path.c_str());
    unlink(notes_path.c_str());
    rmdir(folder);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_messages);
}


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("ours / python3 email package", state_side(BM_Build_Ours<RoundState>),
                  state_side(BM_Build_Python<RoundState>), 5);
    return run_pairs(argc, argv, "Ours / python3 time ratio (building 10,000 messages with two attachments)");
}
