// The reader of the peers' env file that the peer tests find their ports in.
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PeersEnv, ReadsKeysAndPortsAndSkipsWhatIsNoEntry)
{
    const std::string folder = test_world::temp_folder("peers-env-");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/peers.env";
    test_world::write_file(path, "# comment\n"
                                 "\n"
                                 "PEERS_CA=/tmp/p/ca.pem\n"
                                 "TLS_GOOD_PORT=20101\r\n"
                                 "LOW_PORT=0\n"
                                 "HIGH_PORT=65536\n"
                                 "SIGNED_PORT=-5\n"
                                 "WORD_PORT=http\n"
                                 "LONG_PORT=000000443\n"
                                 "EMPTY=\n"
                                 "QUERY=a=b\n"
                                 "SPACED='b0b pass'\n"
                                 "HALF='open\n"
                                 "=nokey\n"
                                 "no equals sign\n");
    const test_peers::PeersEnv env = test_peers::read_peers_env(path);
    ASSERT_TRUE(env.ok()) << env.error;
    EXPECT_EQ(env.value("PEERS_CA"), "/tmp/p/ca.pem");
    EXPECT_EQ(env.port("TLS_GOOD_PORT"), 20101);
    EXPECT_EQ(env.value("QUERY"), "a=b");
    EXPECT_EQ(env.value("SPACED"), "b0b pass");
    EXPECT_EQ(env.value("HALF"), "'open");
    EXPECT_EQ(env.value("EMPTY"), "");
    EXPECT_EQ(env.value("MISSING"), "");
    for (const char* key : {"LOW_PORT", "HIGH_PORT", "SIGNED_PORT", "WORD_PORT", "LONG_PORT", "EMPTY", "MISSING"})
        EXPECT_EQ(env.port(key), 0) << key;
    EXPECT_EQ(env.values.size(), 11u);
}

TEST(PeersEnv, AMissingOrEmptyFileIsAnErrorThatSaysWhy)
{
    const test_peers::PeersEnv unset = test_peers::load_peers_env(nullptr);
    EXPECT_FALSE(unset.ok());
    EXPECT_NE(unset.error.find("KX_PEERS_ENV is not set"), std::string::npos) << unset.error;
    EXPECT_FALSE(test_peers::load_peers_env("").ok());

    const std::string folder = test_world::temp_folder("peers-env-");
    ASSERT_FALSE(folder.empty());
    const test_peers::PeersEnv missing = test_peers::load_peers_env((folder + "/none.env").c_str());
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find(folder + "/none.env"), std::string::npos) << missing.error;

    test_world::write_file(folder + "/empty.env", "# nothing\n");
    EXPECT_FALSE(test_peers::read_peers_env(folder + "/empty.env").ok());
}

} // namespace
