#pragma once
// An installation of the framework for a test: its own settings folder and
// a program folder whose shared settings.ini holds the configuration key
// given (none for null). The framework's folders follow it; the end of the
// object puts them back.

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "system/config/kx_config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx {

class TestInstallation {
public:
    ~TestInstallation() { end(); }

    void start(const char* key, const char* prefix)
    {
        // The previous folder goes first: its end puts back the settings it
        // found.
        config.reset();
        config = std::make_unique<test_world::ConfigFolder>((std::string(prefix) + "config-").c_str());
        ASSERT_FALSE(config->path.empty());
        const std::string root = test_world::temp_folder((std::string(prefix) + "install-").c_str());
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share/korvex").c_str(), 0700), 0);
        test_world::write_file(root + "/share/korvex/settings.ini",
                               std::string("[Korvex]\n") + (key ? std::string("ConfigurationKey=") + key + "\n" : ""));
        framework_folders_reset();
        framework_program_folder_set((root + "/bin").c_str());
        framework_folders_init();
        installed = true;
    }
    void end()
    {
        if (!installed)
            return;
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        config.reset();
        framework_folders_init();
        installed = false;
    }

    std::unique_ptr<test_world::ConfigFolder> config;
    bool installed = false;
};

} // namespace kx
