#pragma once
// The real peers on loopback (tests/peers) as a test sees them.
//
// The ctest fixture "peers" starts them before the first test that needs
// them and writes their ports, the test CA and the certificate paths into
// peers.env, one KEY=VALUE a line; KX_PEERS_ENV gives that file's path to
// every test the fixture serves (ostrel_peer_test in tests/CMakeLists.txt).
// A test that needs a peer fails when the file is missing, never skips:
//
//     const test_peers::PeersEnv& peers = test_peers::env();
//     ASSERT_TRUE(peers.ok()) << peers.error;
//     int port = peers.port("TLS_GOOD_PORT");

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace test_peers {

// The variable that names the peers' env file.
constexpr const char* k_env_variable = "KX_PEERS_ENV";

struct PeersEnv {
    std::map<std::string, std::string> values;
    // Why the file could not be read; empty when it was.
    std::string error;

    bool ok() const { return error.empty(); }

    // The key's value; empty when the file has no such key.
    std::string value(const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }

    // The key's value as a TCP/UDP port; 0 when it is absent or no port.
    int port(const std::string& key) const
    {
        const std::string text = value(key);
        if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        const int number = std::atoi(text.c_str());
        return number >= 1 && number <= 65535 ? number : 0;
    }
};

// Reads an env file: KEY=VALUE lines (the value is the rest of the line, as
// it stands, but for a value in single quotes, which a shell reading the
// file needs around a space: the quotes are dropped); blank lines and lines
// starting with '#' are skipped.
inline PeersEnv read_peers_env(const std::string& path)
{
    PeersEnv env;
    std::ifstream in(path);
    if (!in) {
        env.error = "cannot read the peers' env file " + path + ": " + std::strerror(errno);
        return env;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        env.values[line.substr(0, equals)] = value;
    }
    if (env.values.empty())
        env.error = "the peers' env file " + path + " is empty";
    return env;
}

// The env file that path_or_null names; the error says what is missing.
inline PeersEnv load_peers_env(const char* path_or_null)
{
    if (!path_or_null || !*path_or_null) {
        PeersEnv env;
        env.error = k_env_variable;
        env.error += " is not set: run the test through ctest, whose fixture \"peers\" starts the peers";
        return env;
    }
    return read_peers_env(path_or_null);
}

// The peers of this test run, read once.
inline const PeersEnv& env()
{
    static const PeersEnv peers = load_peers_env(std::getenv(k_env_variable));
    return peers;
}

} // namespace test_peers
