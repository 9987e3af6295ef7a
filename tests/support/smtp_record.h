#pragma once
// What the recording SMTP server of the test peers (tests/peers/smtpd.py)
// took for one recipient. Tests run at the same time and send to the same
// recorder, so a test sends to an address of its own (unique_address) and
// reads the messages filed under it:
//
//     const std::string to = test_support::unique_address("relay");
//     ... send to `to` through SMTP_PORT ...
//     auto got = test_support::recorded_messages(peers.value("SMTP_DIR"), to);
//     ASSERT_EQ(got.size(), 1u);
//     EXPECT_EQ(got[0].data, expected_bytes);
//     EXPECT_NE(got[0].envelope.find("\"NOTIFY=SUCCESS\""), std::string::npos);
//
// The recorder answers with a scripted fault when the local part names one
// (rcpt-550-..., dot-drop-..., data-cut-...: see the head of smtpd.py);
// unique_address("rcpt-550") makes such an address of the test's own.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace test_support {

struct RecordedMessage {
    std::string name;     // the file name without ".eml"
    std::string data;     // the message as the server received it (dot-unstuffed, CRLF kept)
    std::string envelope; // its JSON envelope: mail_from, mail_options, rcpt_tos, rcpt_options, auth, tls ...
};

// "PREFIX-PID-N@example.test", new on every call in this process.
inline std::string unique_address(const std::string& prefix, const std::string& domain = "example.test")
{
    static std::atomic<unsigned> counter{0};
    return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "@" + domain;
}

// The folder name the recorder files an address under.
inline std::string recorded_folder_name(const std::string& address)
{
    std::string out;
    for (char c : address) {
        const unsigned char u = static_cast<unsigned char>(c);
        const char lower = static_cast<char>(std::tolower(u));
        out += (u < 0x80 && (std::isalnum(u) || std::string("@.-_+").find(c) != std::string::npos)) ? lower : '_';
    }
    return out.substr(0, 200);
}

inline std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The messages recorded for the address under the recorder's DIR
// (SMTP_DIR or SMTP_STRICT_DIR), oldest first.
inline std::vector<RecordedMessage> recorded_messages(const std::string& dir, const std::string& address)
{
    const std::string folder = dir + "/rcpt/" + recorded_folder_name(address);
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string file = e->d_name;
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".eml") == 0)
                names.push_back(file.substr(0, file.size() - 4));
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<RecordedMessage> out;
    for (const auto& name : names)
        out.push_back({name, read_whole_file(folder + "/" + name + ".eml"), read_whole_file(folder + "/" + name + ".json")});
    return out;
}

} // namespace test_support
