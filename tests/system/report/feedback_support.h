#pragma once
// What the update check's and the feedback form's tests share: the product
// record of a test program (Ostrel's names, the maker's addresses in the
// reserved ".example" domain), windows that record what they were shown,
// and a fake xdg-open first on PATH that records what it was asked to open.

#include "core/runtime/kx_product.h"
#include "core/string/kx_string.h"
#include "platform/shell/pf_shell.h"
#include "platform/runtime/pf_process.h"
#include "system/report/kx_feedback.h"
#include "system/report/kx_update_check.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace report_test {

inline std::string text(const kx::String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

inline kx::String str(const std::string& s)
{
    kx::String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// UTF-16 from ASCII or Latin-1 text.
inline kx::String wide(const std::u16string& s)
{
    kx::String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

// Stands for any owner window: the engines only pass it on.
inline kx::WindowBase* owner()
{
    static int window;
    return reinterpret_cast<kx::WindowBase*>(&window);
}

// What the windows were shown, in order: "box <title>|<text>",
// "busy <title>|<text>", "new <title>|<text>", "text <title>|<text>",
// "error <title>|<text>", "message <title>|<text>".
struct Shown {
    std::vector<std::string> lines;
    // The buttons the New Version box answers, in turn; then Cancel.
    std::vector<int> buttons;
    int cursor_depth = 0;
};

inline Shown& shown()
{
    static Shown s;
    return s;
}

inline const kx::UpdateCheckCalls k_update_calls = {
    [](bool on) { shown().cursor_depth += on ? 1 : -1; },
    [](kx::WindowBase*, const char* title, const char* t) -> void* {
        shown().lines.push_back(std::string("busy ") + title + "|" + t);
        return &shown();
    },
    [](void*) { shown().lines.push_back("busy closed"); },
    [](kx::WindowBase*, const char* title, const char* t, int kind) {
        shown().lines.push_back(std::string(kind == kx::UPDATE_BOX_ERROR ? "error " : "box ") + title + "|" + t);
    },
    [](kx::WindowBase*, const char* title, const char* t) {
        shown().lines.push_back(std::string("new ") + title + "|" + t);
        if (shown().buttons.empty())
            return kx::UPDATE_BUTTON_CLOSE;
        const int b = shown().buttons.front();
        shown().buttons.erase(shown().buttons.begin());
        return b;
    },
    [](kx::WindowBase*, const char* title, const kx::String& t) {
        shown().lines.push_back(std::string("text ") + title + "|" + text(t));
    },
};

inline const kx::FeedbackCalls k_feedback_calls = {
    [](kx::WindowBase*, const char* title, const char* t) {
        shown().lines.push_back(std::string("error ") + title + "|" + t);
    },
    [](kx::WindowBase*, const char* title, const char* t) {
        shown().lines.push_back(std::string("message ") + title + "|" + t);
    },
};

class EnvSet {
public:
    EnvSet(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv(name, value, 1);
    }
    ~EnvSet()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The product record, the recording windows and the fake opener for one
// test; everything is put back afterwards.
class ReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = kx::product_info;
        kx::ProductInfo& p = kx::product_info;
        p.product_name = "Ostrel";
        p.version_text = "21.0";
        p.edition_name = "Standard Edition";
        p.catalogue_number = 37129;
        p.company_name = "Quorvanta Corporation";
        p.maker_short_name = "Quorvanta";
        p.maker_web_site = "https://www.quorvanta.example/";
        p.product_page_address = "https://www.quorvanta.example/ostrel/";
        p.support_address = "support@quorvanta.example";
        p.support_page = "https://www.quorvanta.example/support/";
        p.feedback_form_address = "https://forms.quorvanta.example/submit";
        p.feedback_header = "X-Quorvanta-Internal: 1";
        p.product_info_file_address = "https://www.quorvanta.example/products/current.ini";
        p.current_version_key = "CurrentVersion";
        p.installer_key = "Installer";
        p.history_key = "History";
        shown() = Shown{};
        old_update_calls_ = kx::update_check_calls_set(&k_update_calls);
        old_feedback_calls_ = kx::feedback_calls_set(&k_feedback_calls);

        dir_ = test_world::temp_folder("report-open");
        ASSERT_FALSE(dir_.empty());
        const std::string bin = dir_ + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        record_ = dir_ + "/opened";
        {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$FAKE_OPEN_RECORD\"\n";
        }
        ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
        const char* old = std::getenv("PATH");
        path_ = new EnvSet("PATH", (bin + ":" + (old ? old : "/usr/bin:/bin")).c_str());
        record_env_ = new EnvSet("FAKE_OPEN_RECORD", record_.c_str());
        old_wait_ = kx::pf_shell_launch_wait_set(kx::pf_wait_forever);
    }
    void TearDown() override
    {
        kx::pf_shell_launch_wait_set(old_wait_);
        delete record_env_;
        delete path_;
        kx::update_check_calls_set(old_update_calls_);
        kx::feedback_calls_set(old_feedback_calls_);
        kx::update_product_file_url_set(kx::String());
        kx::feedback_form_url_set(kx::String());
        kx::feedback_support_address_set(kx::String());
        kx::product_info = saved_;
    }

    // What the fake opener was asked to open since the last call.
    std::vector<std::string> opened()
    {
        std::vector<std::string> out;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        unlink(record_.c_str());
        return out;
    }

    // The windows shown since the last call.
    static std::vector<std::string> windows()
    {
        std::vector<std::string> out;
        out.swap(shown().lines);
        return out;
    }

    std::string dir_;

private:
    kx::ProductInfo saved_;
    const kx::UpdateCheckCalls* old_update_calls_ = nullptr;
    const kx::FeedbackCalls* old_feedback_calls_ = nullptr;
    std::string record_;
    EnvSet* path_ = nullptr;
    EnvSet* record_env_ = nullptr;
    uint32_t old_wait_ = 0;
};

} // namespace report_test
