// A password field's value kept with the settings: never in the clear in
// the settings file, and not stored at all without a configuration key;
// an ordinary field's text is stored as it is.

#include "tests/controls/edit/edit_world.h"
#include "tests/controls/base/installation_world.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "core/values/kx_serializer.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kx::edit_test {
namespace {

class EditOptions : public EditTest {
public:
    // An installation of its own with the configuration key given (none
    // for null).
    void installation(const char* key) { install.start(key, "edit-"); }
    void TearDown() override
    {
        install.end();
        EditTest::TearDown();
    }
    // Saves the field's value into a settings file of its own; the file's
    // bytes.
    std::string saved_file(Editbox& e, bool& saved)
    {
        const std::string path = test_world::temp_folder("edit-ini-") + "/settings.ini";
        {
            IniSerializer ini;
            ini.file = String::from_cstr(path.c_str());
            ini.saving = 1;
            EXPECT_TRUE(ini.begin_group("Controls"));
            saved = e.value_exchange(ini);
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TestInstallation install;
};

TEST_F(EditOptions, PasswordIsNeverSavedInTheClear)
{
    const char* secret = "hunter2-secret";
    struct Row {
        const char* note;
        const char* key;
        bool password;
        bool stored;
        bool clear;
    };
    const Row rows[] = {
        {"password without a configuration key: not stored", nullptr, true, false, false},
        {"ordinary field: its text as it is", nullptr, false, true, true},
        {"password with a configuration key: stored, enciphered",
         "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60"
         "DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034",
         true, true, false},
    };
    for (const Row& row : rows) {
        for (bool utf16 : {false, true}) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            installation(row.key);
            Editbox& e = make(false, utf16);
            if (row.password)
                e.password_set();
            e.setting_bind("Login", Var(""));
            if (utf16)
                ASSERT_TRUE(e.text_set_w(u"hunter2-secret"));
            else
                ASSERT_TRUE(e.text_set(secret));
            bool saved = false;
            const std::string file = saved_file(e, saved);
            EXPECT_EQ(saved, row.stored) << file;
            EXPECT_EQ(file.find(secret) != std::string::npos, row.clear) << file;
            if (row.stored) {
                EXPECT_NE(file.find("Login"), std::string::npos) << file;
            }
        }
    }
}

TEST_F(EditOptions, UnicodeToggleAndSetters)
{
    // Toggled twice, a character outside the code page becomes '?'; each
    // toggle is one undo step.
    Editbox& e = make(true, true);
    ASSERT_TRUE(e.text_set_w(u"a\u0416b"));
    const int32_t steps = e.undo_list.count;
    ASSERT_TRUE(e.unicode_toggle());
    EXPECT_FALSE(e.wide());
    EXPECT_EQ(std::string(e.text_raw_get().data), "a?b");
    ASSERT_TRUE(e.unicode_toggle());
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(e.units_get(), u"a?b");
    EXPECT_EQ(e.undo_list.count, steps + 2);
    ASSERT_TRUE(e.undo());
    ASSERT_TRUE(e.undo());
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(e.units_get(), u"a\u0416b");

    // limit_set cuts at once, without an undo step.
    Editbox& f = make();
    ASSERT_TRUE(f.text_set("0123456789"));
    const int32_t f_steps = f.undo_list.count;
    f.limit_set(5);
    EXPECT_EQ(f.length(), 5);
    EXPECT_EQ(f.undo_list.count, f_steps);

    // Text in the present storage.
    ASSERT_TRUE(f.text_set_in_form_w(u"x\u00E9"));
    EXPECT_FALSE(f.wide());
    EXPECT_EQ(std::string(f.text_raw_get().data), "x\xE9");

    // A password field keeps its fixed-pitch font.
    Editbox& p = make();
    p.password_set();
    EXPECT_FALSE(p.fixed_pitch_toggle());
    EXPECT_TRUE(p.flag_test(CONTROL_FIXED_PITCH));
    Editbox& q = make();
    EXPECT_TRUE(q.fixed_pitch_toggle());
    EXPECT_TRUE(q.flag_test(CONTROL_FIXED_PITCH));
}

} // namespace
} // namespace kx::edit_test
