#pragma once
// A framework installation of the tests' own: a temporary <prefix> whose
// share/korvex holds the build's seed settings.ini, the per-user folder in
// a fresh settings folder seeded from it as a first run seeds it, the
// framework folders set over both, and the catalogue defined and reset to
// its defaults. Everything is put back when the world goes.

#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/support/test_world.h"

#include <filesystem>
#include <string>

namespace kx {

// The build's share/korvex, which the build fills from data/korvex.
inline std::string seed_folder() { return KORVEX_SEED_FOLDER; }

class CatalogueWorld {
public:
    test_world::ConfigFolder config{"korvex-config"};
    std::string prefix = test_world::temp_folder("korvex-install");
    std::string shared = prefix + "/share/korvex";

    explicit CatalogueWorld(bool seed_user_folder = true)
    {
        namespace fs = std::filesystem;
        fs::create_directories(prefix + "/bin");
        fs::create_directories(shared + "/Speller");
        fs::copy_file(seed_folder() + "/settings.ini", shared + "/settings.ini");
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        if (seed_user_folder) {
            framework_user_folder_make();
            fs::copy_file(shared + "/settings.ini", std::string(settings_ini_path().data));
        }
        setting_table_clear();
        setting_define_all();
        settings_reset_all();
    }
    ~CatalogueWorld()
    {
        setting_table_clear();
        framework_folders_reset();
        framework_program_folder_set(nullptr);
    }
    CatalogueWorld(const CatalogueWorld&) = delete;
    CatalogueWorld& operator=(const CatalogueWorld&) = delete;
};

inline std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

inline String kstr(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

} // namespace kx
