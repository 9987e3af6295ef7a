// The seed INI files of the framework's shared folder: the build copies
// them into share/korvex unchanged, and settings.ini holds every setting of
// the catalogue at its default in the text the store itself writes, apart
// from the two defaults computed from the machine (left out, so that the
// machine they run on computes them), plus the configuration key.

#include "tests/system/config/catalogue_world.h"

#include "core/values/kx_var.h"
#include "system/config/kx_ini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace kx {
namespace {

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The key=value lines of section [Korvex], read without our INI code.
std::map<std::string, std::string> korvex_section(const std::string& path, int& lines)
{
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    bool inside = false;
    lines = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[Korvex]";
            continue;
        }
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos) {
            out[line.substr(0, eq)] = line.substr(eq + 1);
            ++lines;
        }
    }
    return out;
}

TEST(SeedFiles, CopiedIntoTheBuildsSharedFolder)
{
    for (const char* name : {"settings.ini", "globals.ini", "rovevava.ini", "sqlrw.ini"}) {
        SCOPED_TRACE(name);
        std::ifstream copy(seed_folder() + "/" + name, std::ios::binary);
        ASSERT_TRUE(copy.good());
        EXPECT_EQ(file_bytes(seed_folder() + "/" + name), file_bytes(std::string(KORVEX_DATA_SOURCE) + "/" + name));
    }
}

TEST(SeedFiles, SettingsHoldTheCatalogueDefaults)
{
    CatalogueWorld world(false);
    int lines = 0;
    const auto seed = korvex_section(seed_folder() + "/settings.ini", lines);
    EXPECT_EQ(static_cast<size_t>(lines), seed.size()); // no key twice

    size_t expected_keys = 1; // ConfigurationKey
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        SCOPED_TRACE(s->key);
        const auto found = seed.find(s->key);
        if (id == SETTING_ID_CONTROL_FONT_SIZE || id == SETTING_ID_CONTROL_ICON_QUALITY) {
            EXPECT_EQ(found, seed.end());
            continue;
        }
        ++expected_keys;
        ASSERT_NE(found, seed.end());
        // The reset value's text: DNS_Timeout in milliseconds; the empty
        // escaped and encrypted defaults are the empty text either way.
        String text;
        s->current_value.to_text(text);
        EXPECT_EQ(found->second, str(text));
    }
    EXPECT_EQ(seed.size(), expected_keys);

    const auto key = seed.find("ConfigurationKey");
    ASSERT_NE(key, seed.end());
    EXPECT_EQ(key->second, "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60DC0DD098782DE6669E3922F1D6C59E9EE5"
                           "C2BD168DC25034");
}

// What the start-up load makes of a settings.ini freshly seeded: every
// setting at its default, the computed ones computed.
TEST(SeedFiles, LoadingTheSeedGivesTheDefaults)
{
    CatalogueWorld world(false);
    for (int id = 0; id < SETTING_COUNT; ++id)
        setting_get(id)->current_value.clear();
    INI_File ini;
    ASSERT_TRUE(ini.load((seed_folder() + "/settings.ini").c_str(), 0));
    settings_load_all(ini, SETTINGS_LOAD_DEFAULTS | SETTINGS_LOAD_SKIN_DEFAULTS);
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        SCOPED_TRACE(s->key);
        if (id == SETTING_ID_DNS_TIMEOUT) {
            EXPECT_EQ(s->current_value.as_int(), 30000);
            continue;
        }
        EXPECT_EQ(s->current_value.tag, s->default_value.tag);
        // Texts are read as numbers to the last bit or so ("0.95").
        if (s->default_value.tag == VAR_RATIONAL)
            EXPECT_DOUBLE_EQ(s->current_value.as_double(), s->default_value.as_double());
        else
            EXPECT_TRUE(s->current_value.equals(s->default_value));
    }
}

} // namespace
} // namespace kx
