#pragma once
// The mail peers a bench talks to: the running ones KX_PEERS_ENV names (a
// developer's tests/peers/start-peers), or else the bench's own, started in
// its scratch folder and stopped when the bench ends. The scratch folder is
// a fresh temporary folder the peers' users can reach, for whatever files
// the bench writes.

#include "net/kx_tls.h"
#include "tests/support/peers_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kx {

class BenchPeers {
public:
    // Makes "/tmp/<name>.XXXXXX" and reads or starts the peers; false when
    // either fails. Later calls answer at once.
    bool ready(const char* name)
    {
        if (tried_)
            return env_.ok() && !env_.values.empty();
        tried_ = true;
        if (folder_.empty()) {
            std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
            if (!::mkdtemp(pattern.data()))
                return false;
            ::chmod(pattern.c_str(), 0755); // the peers run as their own users
            folder_ = pattern;
        }
        const char* env = std::getenv(test_peers::k_env_variable);
        if (env && *env) {
            env_ = test_peers::read_peers_env(env);
        } else {
            own_ = folder_ + "/peers";
            if (!run("'" OSTREL_SOURCE_DIR "/tests/peers/start-peers' '" + own_ + "' >/dev/null"))
                return false;
            env_ = test_peers::read_peers_env(own_ + "/peers.env");
        }
        return env_.ok() && !env_.values.empty();
    }

    const std::string& folder() const { return folder_; }
    std::string value(const char* key) const { return env_.value(key); }
    int port(const char* key) const { return env_.port(key); }

    // A Maildir of `count` messages of about `bytes` each, in lines of 78
    // characters, for the mail user `user` of the peers.
    bool maildir_fill(const char* user, int count, size_t bytes) const
    {
        namespace fs = std::filesystem;
        const fs::path home = fs::path(value("MAIL_DIR")) / user;
        fs::remove_all(home);
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(home / "Maildir" / sub);
        for (int i = 0; i < count; ++i) {
            std::string m = "From: Bench <bench@example.test>\r\nTo: user@example.test\r\nSubject: message " +
                            std::to_string(i) + "\r\n\r\n";
            while (m.size() < bytes)
                m += std::string(76, static_cast<char>('a' + i % 26)) + "\r\n";
            std::ofstream(home / "Maildir" / "new" / ("1700000000.M" + std::to_string(i) + ".bench"),
                          std::ios::binary)
                << m;
        }
        return run("chown -R " + value("MAIL_UID") + ":" + value("MAIL_GID") + " '" + home.string() + "'");
    }

    // The peers ready, their certificate authority trusted and the Maildir
    // of `user` filled, once; later calls answer the first one's outcome.
    bool mail_ready(const char* name, const char* user, int count, size_t bytes)
    {
        if (!mail_tried_) {
            mail_tried_ = true;
            mail_ok_ = ready(name) && tls_trust_store_set(value("PEERS_CA").c_str()) &&
                       maildir_fill(user, count, bytes);
        }
        return mail_ok_;
    }

    // Stops the bench's own peers and removes the scratch folder.
    void stop()
    {
        if (!own_.empty())
            run("'" OSTREL_SOURCE_DIR "/tests/peers/stop-peers' '" + own_ + "' >/dev/null");
        own_.clear();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
        folder_.clear();
        tried_ = false;
        env_ = test_peers::PeersEnv();
    }

    ~BenchPeers() { stop(); }

private:
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

    std::string folder_;
    std::string own_;
    bool tried_ = false;
    bool mail_tried_ = false;
    bool mail_ok_ = false;
    test_peers::PeersEnv env_;
};

} // namespace kx
