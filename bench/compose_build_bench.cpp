// Building the compose window's message with 10 MB of attachments: five
// 2 MB files (random bytes) read from disk and put in Base64 beside a short
// UTF-8 text body. Ours fills the compose values and runs
// compose_email_build (files read, header texts, body tree, CR LF);
// python3's email package reads the same files, builds an EmailMessage
// with set_content and five add_attachment calls and serialises it with
// as_bytes (SMTP policy: CR LF), timed inside python. Each round builds the
// message three times. The run ends with our time divided by python3's
// (below 1: ours is faster; the goal is at most 1.5).

#include "client/compose/email_build.h"
#include "core/string/kx_string.h"
#include "message/kx_email.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 3;
constexpr int k_files = 5;
constexpr int k_file_bytes = 2 * 1024 * 1024;

struct Folder {
    std::string path;
    std::vector<std::string> files;
};

const Folder& folder()
{
    static const Folder f = [] {
        Folder out;
        char pattern[] = "/tmp/ostrel-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return out;
        out.path = pattern;
        std::mt19937 rng(11);
        std::string bytes(k_file_bytes, '\0');
        for (int i = 0; i < k_files; ++i) {
            for (char& ch : bytes)
                ch = static_cast<char>(rng());
            const std::string path = out.path + "/scan" + std::to_string(i) + ".pdf";
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
            out.files.push_back(path);
        }
        return out;
    }();
    return f;
}

const char k_text[] = "Hello Bob,\n\nthe scans of the signed contracts are attached. Gr\xC3\xBC\xC3\x9F" "e!\n\nAnn\n";

template <class State>
void BM_Build_Ours(State& state)
{
    ComposeFields fields;
    fields.from = String::from_cstr("Ann Smith <ann@example.test>");
    fields.to = String::from_cstr("Bob Jones <bob@example.net>");
    fields.subject = String::from_cstr("Signed contracts");
    fields.text_body = String::from_cstr(k_text);
    for (const std::string& path : folder().files)
        fields.attachments.add_new()->path = String::from_cstr(path.c_str());
    for (auto _ : state) {
        int64_t bytes = 0;
        for (int i = 0; i < k_messages; ++i) {
            Email email;
            String error;
            if (!compose_email_build(fields, email, 0, error)) {
                state.SkipWithError("compose_email_build failed");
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
    std::string files;
    for (const std::string& path : folder().files)
        files += " " + path;
    const std::string cmd = "/usr/bin/python3 -c '\n"
                            "import sys, os, time, email.policy\n"
                            "from email.message import EmailMessage\n"
                            "text = \"\"\"" + std::string(k_text) + "\"\"\"\n"
                            "policy = email.policy.SMTP\n"
                            "t = time.perf_counter()\n"
                            "total = 0\n"
                            "for i in range(" + std::to_string(k_messages) + "):\n"
                            "    m = EmailMessage(policy=policy)\n"
                            "    m[\"From\"] = \"Ann Smith <ann@example.test>\"\n"
                            "    m[\"To\"] = \"Bob Jones <bob@example.net>\"\n"
                            "    m[\"Subject\"] = \"Signed contracts\"\n"
                            "    m.set_content(text, charset=\"utf-8\", cte=\"quoted-printable\")\n"
                            "    for p in sys.argv[1:]:\n"
                            "        m.add_attachment(open(p, \"rb\").read(), maintype=\"application\", subtype=\"pdf\", "
                            "filename=os.path.basename(p))\n"
                            "    total += len(m.as_bytes())\n"
                            "print(time.perf_counter() - t)\n"
                            "'" + files;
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_messages);
}

void folder_remove()
{
    for (const std::string& path : folder().files)
        unlink(path.c_str());
    if (!folder().path.empty())
        rmdir(folder().path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("ours / python3 email package", state_side(BM_Build_Ours<RoundState>),
                  state_side(BM_Build_Python<RoundState>), 5);
    const int code = run_pairs(argc, argv, "Ours / python3 time ratio (building a message with 10 MB of attachments)");
    folder_remove();
    return code;
}
