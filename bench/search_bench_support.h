#pragma once
// What the two search benches share: a search with no windows that looks
// for a text none of the messages holds (so every file is read), and the
// bench mailbox in a fresh temporary folder with its stock folders made,
// the corpus's messages, and grep's search over them.

#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/mailbox.h"
#include "controls/edit/kx_search_options.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace ostrel {

class SearchBenchUi : public SearchUi {
public:
    int none = 0;
    bool options_ask(kx::SearchOptions& options, int& mode) override
    {
        options.pattern_set("zebra crossing");
        options.direction = kx::SEARCH_FROM_BEGINNING;
        mode = SEARCH_MODE_FAST;
        return true;
    }
    void progress_open(const char*, const char*) override {}
    void progress_text(const kx::String&, const kx::String&, double) override {}
    bool aborted() override { return false; }
    void progress_close() override {}
    void found(MailboxControl&, int) override {}
    bool none_found(const kx::String&) override { return ++none < 0; }
    uint32_t now() override { return 0; }
};

// The mailbox "Bench" in a new folder made from the mkdtemp template, whose
// path goes to root; idle, with its stock folders on disk.
inline Mailbox* search_bench_mailbox(char* dir_template, std::string& root)
{
    if (!::mkdtemp(dir_template))
        std::abort();
    root = dir_template;
    email_client().running = 1;
    Mailbox* box = email_client().mailboxes.add_new();
    box->name = kx::String::from_cstr("Bench");
    box->folder_set(kx::String::from_cstr(root.c_str()));
    box->stock_folders_add();
    for (int i = 0; i < box->folders.count; ++i)
        std::filesystem::create_directories(box->folders.at(i)->folder_absolute().data);
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    return box;
}

// Message i of a bench corpus: about 2 KB, from a sender of its own.
inline kx::String search_bench_message(int i)
{
    static const std::string body = [] {
        std::string b;
        for (int line = 0; line < 24; ++line)
            b += "The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + ".\r\n";
        return b;
    }();
    const std::string text = "From: sender" + std::to_string(i) + "@example.org\r\nTo: bench@example.org\r\nSubject: message " +
                             std::to_string(i) + "\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n\r\n" + body;
    return kx::String::from_cstr(text.c_str());
}

// grep's search for the same text over the corpus's files.
inline std::string search_bench_grep(const std::string& root)
{
    return "grep -F -l -r 'zebra crossing' '" + root + "' >/dev/null";
}

} // namespace ostrel
