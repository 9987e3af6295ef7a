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

#include "tests/support/fake_opener.h"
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

        dir_ = opener_.folder;
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        kx::update_check_calls_set(old_update_calls_);
        kx::feedback_calls_set(old_feedback_calls_);
        kx::update_product_file_url_set(kx::String());
        kx::feedback_form_url_set(kx::String());
        kx::feedback_support_address_set(kx::String());
        kx::product_info = saved_;
    }

    // What the fake opener was asked to open since the last call.
    std::vector<std::string> opened() { return opener_.recorded(); }

    // The windows shown since the last call.
    static std::vector<std::string> windows()
    {
        std::vector<std::string> out;
        out.swap(shown().lines);
        return out;
    }

    test_world::FakeOpener opener_{"report-open"};
    std::string dir_;

private:
    kx::ProductInfo saved_;
    const kx::UpdateCheckCalls* old_update_calls_ = nullptr;
    const kx::FeedbackCalls* old_feedback_calls_ = nullptr;
};

} // namespace report_test
