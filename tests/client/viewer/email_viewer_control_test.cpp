// The message view control on a headless window: the header rows and the
// views filled, the trust button shown, hidden by "Trust All" (the view
// permissive, what the cleaner removed still gone) and shown again by the
// next message; the Attachments and MIME tabs kept; the MIME tab filled
// only when opened; a blank message clearing every view; remote pictures
// out of the restricted document and back after "Trust All"; the mailbox
// pane's preview reading stored signature results instead of verifying;
// the View Email window with its BCC row and its state in the
// "EmailViewer" group.

#include "client/viewer/email_viewer_control.h"
#include "client/viewer/view_email_window.h"

#include "client/mailbox_pane.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"

#include "controls/kx_controls.h"
#include "controls/edit/kx_search_options.h"
#include "system/process/kx_pump.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "tests/controls/base/attached_window.h"
#include "tests/support/string_text.h"
#include "tests/window/framework_world.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ostrel;
using test_world::s8;

namespace {

const char* const k_html_message = "From: Alice <alice@example.test>\r\n"
                                   "To: bob@example.net\r\n"
                                   "CC: carol@example.net\r\n"
                                   "BCC: dave@example.net\r\n"
                                   "Subject: Pictures\r\n"
                                   "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                   "<html><body><p>Look <b>here</b></p><script>alert(1)</script>"
                                   "<img src=\"http://127.0.0.1:9/look.gif\"></body></html>\r\n";

// The same without the picture from the web: nothing Trust All would bring.
const char* const k_html_only_script = "From: Alice <alice@example.test>\r\n"
                                       "Subject: Script\r\n"
                                       "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                       "<html><body><p>Look <b>here</b></p><script>alert(1)</script>"
                                       "</body></html>\r\n";

const char* const k_text_message = "From: Alice <alice@example.test>\r\n"
                                   "To: bob@example.net\r\n"
                                   "Subject: Plain\r\n\r\nJust text.\r\n";

class ViewerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::controls_register();
        // Each case starts a session of its own: no message trusted yet.
        EmailViewerControl::trusted_messages_forget();
        ASSERT_TRUE(window.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SIZING_BORDER));
        window.rect_set(kx::Rect(0, 0, 799, 599));
        window.shown_set(true);
        view.parent_set(&window);
        view.rect_set(kx::Rect(0, 0, 780, 560));
        view.shown_set(true);
    }
    void TearDown() override
    {
        // What the views posted to their window runs before it goes.
        (void)kx::messages_pump();
        view.window_detach();
    }
    std::string html_of(EmailHtmlViewControl& v)
    {
        std::string out;
        v.html_get(out);
        return out;
    }

    kx::FrameworkWorld framework;
    kx::AttachedWindow window;
    EmailViewerControl view;
};

// The trust button never covers a tab: in a wide view it sits at the
// right end of the tab strip, in a narrow one on a row of its own above it.
TEST_F(ViewerWorld, TheTrustButtonKeepsClearOfTheTabs)
{
    view.message_set(s8(k_html_message));
    ASSERT_TRUE(view.trust_button.is_visible());
    for (int width : {780, 600, 480, 420}) {
        SCOPED_TRACE(width);
        view.rect_set(kx::Rect(0, 0, width, 560));
        view.layout();
        const kx::Rect button = view.trust_button.outer_rect();
        EXPECT_LE(button.right, width);
        for (int i = 0; i < view.drawer.folder_count_get(); ++i) {
            const kx::Rect tab = view.drawer.folder_at(i)->tab_rect;
            const bool apart = button.right < tab.left || tab.right < button.left || button.bottom < tab.top ||
                               tab.bottom < button.top;
            EXPECT_TRUE(apart) << "tab " << i;
        }
        // Under the header rows either way.
        EXPECT_GT(button.top, view.values[4].outer_rect().bottom);
    }
}

TEST_F(ViewerWorld, HtmlMessageAndTrustAll)
{
    EXPECT_EQ(view.type_get(), CONTROL_TYPE_EMAIL_VIEWER);
    view.message_set(s8(k_html_message));
    ASSERT_TRUE(view.message_loaded);
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_HTML);
    EXPECT_EQ(test_world::ustr(view.values[0].text_get_wide()), u"Alice <alice@example.test>");
    EXPECT_EQ(test_world::ustr(view.values[4].text_get_wide()), u"Pictures");
    EXPECT_TRUE(view.values[3].is_visible());
    EXPECT_FALSE(view.values[5].is_visible()) << "BCC shows only in the View Email window";
    EXPECT_FALSE(view.security_line.is_visible());
    EXPECT_NE(html_of(view.html_view).find("Look"), std::string::npos);
    EXPECT_TRUE(view.trust_button.is_visible());
    EXPECT_FALSE(view.html_view.host().content_trusted());
    EXPECT_TRUE(view.html_view.is_visible());
    EXPECT_FALSE(view.text_view.is_visible());

    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_TRUST_ALL));
    EXPECT_FALSE(view.trust_button.is_visible());
    EXPECT_TRUE(view.html_view.host().content_trusted());
    EXPECT_EQ(html_of(view.html_view).find("alert"), std::string::npos) << "what the cleaner took stays out";

    // The next message with HTML is restricted again.
    view.message_set(s8(std::string(k_html_message) + "\r\n"));
    EXPECT_TRUE(view.trust_button.is_visible());
    EXPECT_FALSE(view.html_view.host().content_trusted());
    // Without HTML there is nothing to trust.
    view.message_set(s8(k_text_message));
    EXPECT_FALSE(view.trust_button.is_visible());
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_TEXT);
    EXPECT_FALSE(view.values[3].is_visible()) << "no CC row without a CC";
}

// Presses as a user's mouse gives them to the window: on the trust button
// ("Click to trust >>>") it trusts the message, on a tab it opens that tab,
// though both lie inside the viewer's own area.
TEST_F(ViewerWorld, ThePartsInTheHeaderAreaTakeTheirClicks)
{
    view.message_set(s8(k_html_message));
    ASSERT_TRUE(view.trust_button.is_visible());
    auto press = [&](const kx::Rect& r) {
        const kx::Point origin = window.window_origin_get();
        const int x = (r.left + r.right) / 2 - origin.x, y = (r.top + r.bottom) / 2 - origin.y;
        const kx::LPARAM lp = kx::LPARAM((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
        window.mouse_button(0, true, 0, lp);
        window.mouse_button(0, false, 0, lp);
        (void)kx::messages_pump();
    };
    press(view.drawer.folder_at(EMAIL_TAB_TEXT)->tab_rect);
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_TEXT);
    press(view.drawer.folder_at(EMAIL_TAB_HTML)->tab_rect);
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_HTML);
    press(view.trust_button.outer_rect());
    EXPECT_FALSE(view.trust_button.is_visible());
    EXPECT_TRUE(view.html_view.host().content_trusted());
}

// F7 is the trust button's key: Trust All while the HTML view holds the
// focus, as the user reads the message; not with a modifier, and nothing
// once trusted.
TEST_F(ViewerWorld, F7FromTheMessageTrustsIt)
{
    view.message_set(s8(k_html_message));
    ASSERT_TRUE(view.trust_button.is_visible());
    ASSERT_TRUE(view.html_view.focus_set(true));
    window.controls_key_down(kx::KEY_F7, kx::KEY_MOD_SHIFT);
    EXPECT_TRUE(view.trust_button.is_visible()) << "Shift+F7 is not the key";
    EXPECT_FALSE(view.html_view.host().content_trusted());
    window.controls_key_down(kx::KEY_F7, 0);
    EXPECT_FALSE(view.trust_button.is_visible());
    EXPECT_TRUE(view.html_view.host().content_trusted());
}

TEST_F(ViewerWorld, AttachmentsAndMimeTabsStayAndMimeFillsWhenOpened)
{
    view.message_set(s8(k_html_message));
    EXPECT_EQ(view.mime_edit.text_length_get(), 0) << "the MIME tab waits until it is opened";
    // As a click on the tab opens it.
    EXPECT_EQ(view.drawer.subcontrol_owner_get(), &view);
    ASSERT_TRUE(view.drawer.folder_select(EMAIL_TAB_MIME, 0));
    EXPECT_GT(view.mime_edit.text_length_get(), 0);
    EXPECT_TRUE(view.mime_edit.is_visible());
    view.message_set(s8(k_text_message));
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_MIME);
    EXPECT_NE(test_world::str(view.mime_edit.text_get_narrow()).find("Just text."), std::string::npos);
    ASSERT_TRUE(view.tab_open(EMAIL_TAB_ATTACHMENTS));
    view.message_set(s8(k_html_message));
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_ATTACHMENTS);
    EXPECT_EQ(view.attachment_table.row_count(), 0);
    EXPECT_TRUE(view.attachment_table.is_visible());
}

TEST_F(ViewerWorld, SecurityLineWithItsIcon)
{
    // Results our spam step stored on top of the message.
    view.stored_results = true;
    const char* const stored = "X-Spam-Clause: 20; DKIM verify failure, code -3: Bad signature\r\n"
                               "X-Spam-Clause: -10; DomainKeys verify passed\r\n"
                               "X-Spam-Result: Score of 10 is below the threshold of 100\r\n";
    std::string raw;
    raw.append(stored);
    raw.append(k_text_message);
    view.message_set(s8(raw));
    EXPECT_TRUE(view.security_line.is_visible());
    EXPECT_TRUE(view.security_icon.is_visible());
    EXPECT_TRUE(view.security_warning);
    EXPECT_EQ(test_world::ustr(view.security_line.text_get_wide()), u"DKIM failed verification\nDomainKeys verified");
    EXPECT_LT(view.security_line.outer_rect().bottom, view.drawer.outer_rect().top);
    // An unsigned message has none.
    view.message_set(s8(k_text_message));
    EXPECT_FALSE(view.security_line.is_visible());
    EXPECT_FALSE(view.security_icon.is_visible());
}

// The header rows (labels, values and the size) are drawn at 0.85 of the
// viewer's font, and their rows are no taller than that font needs.
TEST_F(ViewerWorld, HeaderRowsUseASmallerFont)
{
    view.message_set(s8(k_html_message));
    const double own = view.font_get().size;
    ASSERT_GT(own, 0.0);
    const kx::Control* header[] = {&view.labels[0], &view.values[0], &view.labels[4], &view.values[4],
                                   &view.size_label};
    for (const kx::Control* c : header)
        EXPECT_NEAR(c->font_get().size, own * 0.85, 0.01);
    // The From and To rows follow one another by the smaller line height.
    const int from_top = view.labels[0].outer_rect().top, to_top = view.labels[2].outer_rect().top;
    EXPECT_LT(to_top - from_top, view.line_height_get() + 4);
    EXPECT_GE(to_top - from_top, view.labels[0].line_height_get());
}

// A folder search's hit shown: the text looked for in the body view
// first, then in the header fields and the attachments' names, then in the
// source, and selected on the page that holds it; a text in none of them
// leaves the view as it was.
TEST_F(ViewerWorld, ASearchHitIsSelectedWhereItShows)
{
    const std::string message = "From: Alice <alice@example.test>\r\n"
                                "To: bob@example.net\r\n"
                                "CC: carol@example.net\r\n"
                                "Subject: =?UTF-8?B?5Lya6K2w44Gu6KiI55S7?=\r\n"
                                "X-Mailer: Quillpad 7\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                "The zebra crossing moved.\r\n\u6771\u4eac\u306e\u5929\u6c17\r\n"
                                "--B\r\nContent-Type: application/octet-stream; name=\"budget-2027.xlsx\"\r\n"
                                "Content-Disposition: attachment; filename=\"budget-2027.xlsx\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--B--\r\n";
    const auto folded = [](std::u16string t) {
        for (char16_t& ch : t)
            if (ch >= u'A' && ch <= u'Z')
                ch = char16_t(ch - u'A' + u'a');
        return t;
    };
    const auto selected = [](kx::Editbox& box) {
        const int32_t a = box.selection_start(), b = box.selection_end();
        return b > a ? box.units_get().substr(size_t(a), size_t(b - a)) : std::u16string();
    };
    struct Case {
        const char16_t* text;
        uint8_t case_sensitive;
        int place;
        int32_t tab; // the tab open afterwards
    };
    const Case cases[] = {
        {u"ZEBRA", 0, SEARCH_HIT_BODY, EMAIL_TAB_TEXT},
        {u"\u6771\u4eac", 0, SEARCH_HIT_BODY, EMAIL_TAB_TEXT},
        {u"carol", 0, SEARCH_HIT_HEADER, EMAIL_TAB_TEXT},
        {u"\u8a08\u753b", 0, SEARCH_HIT_HEADER, EMAIL_TAB_TEXT},
        {u"budget", 0, SEARCH_HIT_ATTACHMENT, EMAIL_TAB_ATTACHMENTS},
        {u"quillpad", 0, SEARCH_HIT_SOURCE, EMAIL_TAB_MIME},
        {u"ZEBRA", 1, SEARCH_HIT_NONE, EMAIL_TAB_TEXT},
        {u"nowhere", 0, SEARCH_HIT_NONE, EMAIL_TAB_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        view.message_set(s8(message));
        ASSERT_TRUE(view.tab_open(EMAIL_TAB_TEXT));
        kx::SearchOptions o;
        o.clear();
        o.pattern_set_w(c.text);
        o.case_sensitive = c.case_sensitive;
        EXPECT_EQ(view.search_hit_select(o), c.place);
        EXPECT_EQ(view.open_tab(), c.tab);
        const std::u16string wanted(c.text);
        switch (c.place) {
        case SEARCH_HIT_BODY:
            EXPECT_EQ(folded(view.text_view.selected_text()), folded(wanted));
            EXPECT_TRUE(view.text_view.flag_test(kx::CONTROL_FOCUSED));
            break;
        case SEARCH_HIT_HEADER: {
            bool one = false;
            for (kx::TextControl& v : view.values)
                if (folded(selected(v)) == folded(wanted)) {
                    one = true;
                    // Marked without the focus, which a header field never holds.
                    EXPECT_TRUE(v.options & kx::EDIT_SELECTION_ALWAYS_SHOWN);
                }
            EXPECT_TRUE(one);
            break;
        }
        case SEARCH_HIT_ATTACHMENT:
            ASSERT_EQ(view.attachment_table.row_count(), 1);
            EXPECT_TRUE(view.attachment_table.row_selected_get(0));
            break;
        case SEARCH_HIT_SOURCE:
            EXPECT_EQ(selected(view.mime_edit), u"Quillpad");
            break;
        default:
            EXPECT_TRUE(view.text_view.selected_text().empty());
        }
    }
    // A body hit after a header hit in the same message: the header's
    // mark goes.
    view.message_set(s8(message));
    {
        kx::SearchOptions o;
        o.clear();
        o.pattern_set("carol");
        ASSERT_EQ(view.search_hit_select(o), SEARCH_HIT_HEADER);
        o.pattern_set("zebra");
        ASSERT_EQ(view.search_hit_select(o), SEARCH_HIT_BODY);
        for (kx::TextControl& v : view.values) {
            EXPECT_TRUE(selected(v).empty());
            EXPECT_FALSE(v.options & kx::EDIT_SELECTION_ALWAYS_SHOWN);
        }
        // Nor does a header hit's mark outlive its message.
        o.pattern_set("carol");
        ASSERT_EQ(view.search_hit_select(o), SEARCH_HIT_HEADER);
        view.message_set(s8(k_html_message));
        for (kx::TextControl& v : view.values)
            EXPECT_TRUE(selected(v).empty());
    }
    // An HTML message is searched in its HTML view first; the options' own
    // direction and search position do not matter.
    view.message_set(s8(k_html_message));
    ASSERT_TRUE(view.tab_open(EMAIL_TAB_MIME));
    kx::SearchOptions o;
    o.clear();
    o.pattern_set("here");
    o.direction = kx::SEARCH_FROM_END;
    EXPECT_EQ(view.search_hit_select(o), SEARCH_HIT_BODY);
    EXPECT_EQ(view.open_tab(), EMAIL_TAB_HTML);
    EXPECT_EQ(view.html_view.selected_text(), u"here");
    EXPECT_EQ(o.direction, kx::SEARCH_FROM_END);
}

TEST_F(ViewerWorld, BlankMessageClearsEverything)
{
    view.message_set(s8(k_html_message));
    view.message_set(s8(" \r\n\t \r\n"));
    EXPECT_FALSE(view.message_loaded);
    for (auto& v : view.values)
        EXPECT_EQ(v.text_length_get(), 0);
    EXPECT_EQ(view.attachment_table.row_count(), 0);
    EXPECT_EQ(view.mime_edit.text_length_get(), 0);
    EXPECT_EQ(view.raw_html_edit.text_length_get(), 0);
    EXPECT_FALSE(view.trust_button.is_visible());
    EXPECT_TRUE(view.attachment_table.flag_test(kx::CONTROL_DISABLED));
}

// A picture from the web stays out of the restricted document; "Trust All"
// brings it back, and only it: the script stays out.
TEST_F(ViewerWorld, TrustAllBringsBackRemotePicturesOnly)
{
    const std::string raw = "From: Alice <alice@example.test>\r\nSubject: s\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html><body><p>Look</p><img src=\"http://127.0.0.1:9/pic.gif\">"
                            "<script>alert(1)</script></body></html>\r\n";
    view.message_set(s8(raw));
    EXPECT_NE(view.shown.strip_flags & 0x20000u, 0u);
    EXPECT_NE(html_of(view.html_view).find("Look"), std::string::npos);
    EXPECT_EQ(html_of(view.html_view).find("127.0.0.1:9/pic.gif"), std::string::npos) << html_of(view.html_view);
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_TRUST_ALL));
    EXPECT_NE(html_of(view.html_view).find("http://127.0.0.1:9/pic.gif"), std::string::npos)
        << html_of(view.html_view);
    EXPECT_EQ(html_of(view.html_view).find("alert"), std::string::npos) << "what the cleaner took stays out";
    // The next message is restricted again, its picture out.
    view.message_set(s8(raw + "\r\n"));
    EXPECT_EQ(html_of(view.html_view).find("127.0.0.1:9/pic.gif"), std::string::npos);
}

// The HTML view's context entries: "Trust images" brings the picture back
// through the viewer's own Trust All (the script stays out) and leaves the
// other kinds untrusted; "Trust all" then leaves no entry.
TEST_F(ViewerWorld, TrustEntriesKeepWhatTheCleanerRemovedOut)
{
    const std::string raw = "From: Alice <alice@example.test>\r\nSubject: s\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html><body><p>Look</p><img src=\"http://127.0.0.1:9/pic.gif\">"
                            "<script>alert(1)</script></body></html>\r\n";
    view.message_set(s8(raw));
    // The viewer's restricted mode blocks frames too.
    EXPECT_EQ(view.html_view.trust_entries(),
              (std::vector<int32_t>{HTML_COMMAND_TRUST_ALL, HTML_COMMAND_TRUST_AUDIO, HTML_COMMAND_TRUST_FRAMES,
                                    HTML_COMMAND_TRUST_IMAGES, HTML_COMMAND_TRUST_OBJECTS,
                                    HTML_COMMAND_TRUST_SCRIPTS, HTML_COMMAND_TRUST_VIDEO}));
    ASSERT_TRUE(view.html_view.menu_command(HTML_COMMAND_TRUST_IMAGES));
    EXPECT_NE(html_of(view.html_view).find("http://127.0.0.1:9/pic.gif"), std::string::npos);
    EXPECT_EQ(html_of(view.html_view).find("alert"), std::string::npos);
    EXPECT_TRUE(view.html_view.host().view().policy().images_trusted);
    EXPECT_EQ(view.html_view.trust_entries(),
              (std::vector<int32_t>{HTML_COMMAND_TRUST_ALL, HTML_COMMAND_TRUST_AUDIO, HTML_COMMAND_TRUST_FRAMES,
                                    HTML_COMMAND_TRUST_OBJECTS, HTML_COMMAND_TRUST_SCRIPTS,
                                    HTML_COMMAND_TRUST_VIDEO}));
    EXPECT_FALSE(view.trust_button.is_visible());
    ASSERT_TRUE(view.html_view.menu_command(HTML_COMMAND_TRUST_ALL));
    EXPECT_TRUE(view.html_view.trust_entries().empty());
    EXPECT_EQ(html_of(view.html_view).find("alert"), std::string::npos);
    // The next message starts restricted again.
    view.message_set(s8(raw + "\r\n"));
    EXPECT_EQ(view.html_view.trust_entries().size(), 7u);
}

// Key look-ups of the DKIM verifier, counted: each one is a verification.
int g_lookups = 0;
std::string g_key_record;
int counted_lookup(const kx::String& name, kx::String& out, void*)
{
    ++g_lookups;
    if (test_world::str(name) != "sel1._domainkey.example.test")
        return 2;
    out = s8(g_key_record);
    return 0;
}

// The mailbox pane's preview, which shows the folders' messages, reads the
// results the receive's spam step stored on top of a message: shown, the
// message is not verified again. A message without them is.
TEST_F(ViewerWorld, ThePanesPreviewReadsStoredResultsInsteadOfVerifying)
{
    kx::String private_pem, public_pem;
    ASSERT_TRUE(kx::rsa_key_pair_generate(1024, private_pem, public_pem));
    g_key_record = test_world::str(kx::dkim_dns_record_value(public_pem));
    kx::DKIM_Signer signer;
    signer.domain = s8("example.test");
    signer.selector = s8("sel1");
    signer.private_key = private_pem;
    kx::String text = s8(k_text_message);
    ASSERT_EQ(signer.sign(text), 0);
    const std::string signed_text = test_world::str(text);
    kx::dkim_txt_lookup_set(counted_lookup, nullptr);
    struct Restore {
        ~Restore() { kx::dkim_txt_lookup_set(nullptr, nullptr); }
    } restore;

    MailboxPane pane;
    EXPECT_TRUE(pane.preview.stored_results);
    EmailViewerControl& preview = pane.preview;
    preview.parent_set(&window);
    preview.rect_set(kx::Rect(0, 0, 780, 560));
    preview.shown_set(true);

    // Without stored results it is verified, with the key looked up.
    g_lookups = 0;
    preview.message_set(s8(signed_text));
    EXPECT_GT(g_lookups, 0);
    EXPECT_EQ(test_world::ustr(preview.security_line.text_get_wide()), u"DKIM verified");

    // The spam step found the signature broken when the message came in:
    // the stored result is shown, and nothing is verified, however often.
    const std::string stored = "X-Spam-Clause: 20; DKIM verify failure, code -3: Bad signature\r\n"
                               "X-Spam-Result: Score of 20 is below the threshold of 100\r\n" +
                               signed_text;
    g_lookups = 0;
    preview.message_set(s8(stored));
    preview.refresh();
    preview.message_set(s8(stored));
    EXPECT_EQ(g_lookups, 0);
    EXPECT_EQ(test_world::ustr(preview.security_line.text_get_wide()), u"DKIM failed verification");
    EXPECT_TRUE(preview.security_warning);

    // A view that was not told to trust stored results verifies.
    g_lookups = 0;
    view.message_set(s8(stored));
    EXPECT_GT(g_lookups, 0);
    EXPECT_EQ(test_world::ustr(view.security_line.text_get_wide()), u"DKIM verified");
    (void)kx::messages_pump();
}

// Values by group path and name, in memory.
class MemoryStore : public kx::Serializer {
public:
    std::map<std::string, kx::Var> values;
    std::vector<std::string> groups;
    std::string path() const
    {
        std::string p;
        for (const std::string& g : groups)
            p += g + "/";
        return p;
    }
    bool begin_group(const char* name) override
    {
        groups.push_back(name);
        return true;
    }
    bool end_group() override
    {
        if (groups.empty())
            return false;
        groups.pop_back();
        return true;
    }
    bool value(const char* name, kx::Var& v) override
    {
        const std::string key = path() + name;
        if (saving) {
            values[key] = v;
            return true;
        }
        auto it = values.find(key);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

} // namespace

TEST(ViewEmailWindow, ShowsBccAndKeepsItsState)
{
    kx::FrameworkWorld framework;
    kx::controls_register();
    ViewEmailWindow window;
    EXPECT_EQ(test_world::ustr(window.title_w), u"View Email");
    ASSERT_TRUE(window.prepare(nullptr));
    EXPECT_EQ(test_world::ustr(window.title_w), u"Preview Test Email");
    window.view.message_set(s8(k_html_message));
    EXPECT_TRUE(window.view.values[5].is_visible());
    EXPECT_EQ(test_world::ustr(window.view.values[5].text_get_wide()), u"dave@example.net");
    window.view.attachment_save_folder.set_w(u"/home/x/Saved", 13);
    MemoryStore store;
    store.saving = 1;
    (void)window.state_exchange(store);
    EXPECT_TRUE(store.values.count("EmailViewer/AttachmentSaveTo"));
    window.view.attachment_save_folder.clear();
    store.saving = 0;
    (void)window.state_exchange(store);
    EXPECT_EQ(test_world::ustr(window.view.attachment_save_folder), u"/home/x/Saved");
}

namespace {

// A newsletter as the tour met it: a logo and a banner among the message's
// own parts (cid), and a picture on the web.
std::string pictures_message(const std::string& id)
{
    // A 1x1 PNG.
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    return "From: Alice <alice@example.test>\r\nSubject: News\r\nMessage-ID: <" + id +
           "@example.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
           "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p><img src=\"cid:logo@news\" alt=\"LOGO\"></p>"
           "<table><tr><td background=\"cid:banner@news\" width=\"200\" height=\"40\">Banner</td></tr></table>"
           "<p><img src=\"http://127.0.0.1:9/remote.png\" alt=\"REMOTE\"></p></body></html>\r\n"
           "--rel\r\nContent-Type: image/png\r\nContent-ID: <logo@news>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           png + "\r\n--rel\r\nContent-Type: image/png\r\nContent-ID: <banner@news>\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + png + "\r\n--rel--\r\n";
}

// The message's own pictures the HTML view asked for and shows.
std::vector<std::string> own_pictures_shown(EmailHtmlViewControl& v)
{
    std::vector<std::string> out;
    for (const std::string& a : v.host().view().images_asked()) {
        std::string bytes;
        if (a.find("http") != 0 && v.host().view().picture_bytes(a, bytes))
            out.push_back(a);
    }
    return out;
}

} // namespace

// Trust All keeps the message's own pictures (the logo and the banner) as
// they showed and adds the one from the web; the trust holds for that
// message when it is shown again after another, and for no other.
TEST_F(ViewerWorld, TrustAllKeepsTheOwnPicturesAndIsRememberedForThatMessage)
{
    const std::string news = pictures_message("news-1"), other = pictures_message("news-2");
    view.message_set(s8(news));
    EXPECT_EQ(own_pictures_shown(view.html_view).size(), 2u) << html_of(view.html_view);
    EXPECT_TRUE(view.trust_button.is_visible());
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_TRUST_ALL));
    EXPECT_EQ(own_pictures_shown(view.html_view).size(), 2u) << html_of(view.html_view);
    EXPECT_NE(html_of(view.html_view).find("http://127.0.0.1:9/remote.png"), std::string::npos);
    EXPECT_FALSE(view.trust_button.is_visible());

    view.message_set(s8(other));
    EXPECT_TRUE(view.trust_button.is_visible()) << "another message is not trusted";
    EXPECT_EQ(html_of(view.html_view).find("remote.png"), std::string::npos);

    view.message_set(s8(news));
    EXPECT_FALSE(view.trust_button.is_visible()) << "the trusted message asks again";
    EXPECT_TRUE(view.html_view.host().content_trusted());
    EXPECT_NE(html_of(view.html_view).find("http://127.0.0.1:9/remote.png"), std::string::npos);
    EXPECT_EQ(own_pictures_shown(view.html_view).size(), 2u) << html_of(view.html_view);
}

// Nothing to trust, no button: HTML whose only active content the cleaner
// takes out for good (a script) and that loads nothing from the web.
TEST_F(ViewerWorld, NoTrustButtonWithoutRemoteContent)
{
    view.message_set(s8(k_html_only_script));
    EXPECT_FALSE(view.trust_button.is_visible());
    view.message_set(s8(pictures_message("news-3")));
    EXPECT_TRUE(view.trust_button.is_visible());
}
