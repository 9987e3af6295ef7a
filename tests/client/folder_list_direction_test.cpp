// The message list's rows read as a person reads them: a subject or a
// sender whose first strong character is Hebrew or Arabic stands in the
// order the `fribidi` command gives for it (painted as the same characters
// already in that order, held left to right by an override); Latin rows
// paint as before.

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/store/message_store.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "window/kx_window_base.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/fribidi_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using string_test::make;

namespace {

// A memory surface the list paints into (top-down rows of 0x00RRGGBB).
class PixelSurface {
public:
    // The bitmap has to be selected into the memory context before anything is drawn there. The
    // fill then gives a plain white ground, so text shows up as darker pixels.
    PixelSurface(int width, int height) : width_(width), height_(height)
    {
        PfBitmapInfoHeader header;
        header.width = width;
        // A negative height asks for top-down rows, so row y starts at bits_[y * width_] and
        // pixel() needs no flip.
        header.height = -height;
        header.bit_count = 32;
        void* bits = nullptr;
        dc_ = pf_create_compatible_dc(0);
        bitmap_ = pf_create_dib_section(dc_, &header, PF_DIB_RGB_COLORS, &bits);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = pf_select_object(dc_, bitmap_);
        // When the bitmap could not be made, bits_ stays null and the fill is skipped. Each later
        // pixel() call then gives 0.
        for (int i = 0; bits_ && i < width * height; ++i)
            bits_[i] = 0xFFFFFF;
    }
    ~PixelSurface()
    {
        // The first bitmap goes back into the context before the deletions, since GDI does not
        // delete a bitmap that is still selected.
        pf_select_object(dc_, old_);
        pf_delete_object(bitmap_);
        pf_delete_dc(dc_);
    }
    // A copy would release the same context and bitmap a second time.
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;
    HDC dc() const { return dc_; }
    // A point outside the surface reads as 0. The mask drops the unused top byte, which could
    // otherwise make two equal colours compare as different.
    uint32_t pixel(int x, int y) const
    {
        return bits_ && x >= 0 && y >= 0 && x < width_ && y < height_ ? bits_[y * width_ + x] & 0xFFFFFF : 0;
    }

private:
    int width_, height_;
    HDC dc_ = 0;
    HGDIOBJ bitmap_ = 0, old_ = 0;
    uint32_t* bits_ = nullptr;
};

// Three bytes become four 6-bit indexes into k, and "=" pads a short end. "Hi" is 0x48 0x69, so v
// is 0x486900, the indexes are 18, 6 and 36, and the result is "SGk=".
std::string base64(const std::string& in)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts through uint8_t matter where char is signed: a UTF-8 byte such as 0xD7 would
        // otherwise extend its sign over the higher bits of v.
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        for (int s : {18, 12, 6, 0})
            out += k[(v >> s) & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        out += std::string() + k[(v >> 18) & 63] + k[(v >> 12) & 63] + "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8;
        out += std::string() + k[(v >> 18) & 63] + k[(v >> 12) & 63] + k[(v >> 6) & 63] + "=";
    }
    return out;
}

// The text travels as an encoded word, which keeps the header plain ASCII whatever script the
// sender or subject uses.
std::string encoded(const std::u16string& text) { return "=?UTF-8?B?" + base64(test_support::utf8_of(text)) + "?="; }

// The same characters in fribidi's order, held left to right.
std::u16string in_fribidis_order(const std::u16string& s)
{
    // order[i] is the logical index of the character shown at visual position i. A size that does
    // not match means no usable answer, reported as an empty string, which the test asserts
    // against.
    const std::vector<int> order = test_support::fribidi_visual_to_logical(s);
    if (order.size() != s.size())
        return u"";
    // U+202D is the left-to-right override. With the order {2, 1, 0}, "abc" becomes the override
    // followed by "cba", and painting keeps that sequence.
    std::u16string shown = u"\u202D";
    for (int i : order)
        shown += s[size_t(i)];
    return shown;
}

class FolderListDirection : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    Mailbox* box = nullptr;
    WindowBase window;
    MailboxPane pane;

    void SetUp() override
    {
        EmailClient& c = email_client();
        // The client object is shared between tests, so mailboxes left by an earlier one are
        // removed before "box" is added.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Opening the stores gives the Inbox the store that the test adds its messages to.
        folder_stores_open();
        pane.attach(&window);
        pane.rect_set(Rect(0, 0, 999, 599));
    }
    void TearDown() override
    {
        // The pane lets go of its folder before the mailbox that owns the folder is removed.
        pane.folder_show(nullptr);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl* inbox() { return box->folders.at(FOLDER_KIND_INBOX); }
};

// Pairs of rows (a sender and a subject, then the same in fribidi's order
// under an override) paint the same pixels, and the pairs differ from one
// another.
TEST_F(FolderListDirection, RightToLeftRowsStandInFribidisOrder)
{
    struct Case {
        const char* note;
        std::u16string sender, subject;
    };
    const Case cases[] = {
        {"Hebrew subject", u"Alice", u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD."},
        {"Arabic subject", u"Alice",
         u"\u0645\u0631\u062D\u0628\u0627 Ostrel 2026 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"Hebrew sender", u"\u05E9\u05DC\u05D5\u05DD Ann", u"Quarterly report"},
        {"Latin", u"Alice", u"Re: the quarterly report (draft 2)"},
    };
    // The plain message of case k is added first and its reference second, so they become
    // summaries 2k and 2k + 1. The comparison at the end relies on that.
    for (const Case& c : cases)
        for (bool reference : {false, true}) {
            const std::u16string sender = reference ? in_fribidis_order(c.sender) : c.sender;
            const std::u16string subject = reference ? in_fribidis_order(c.subject) : c.subject;
            ASSERT_FALSE(sender.empty() || subject.empty()) << "the fribidi command (package libfribidi-bin) answers";
            // The address and the Date header are the same in all eight messages, so the sender's
            // name and the subject are what tell the rows apart.
            String text = make("From: " + encoded(sender) + " <alice@example.test>\r\nSubject: " + encoded(subject) +
                               "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nBody\r\n");
            ASSERT_EQ(inbox()->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
    pane.folder_show(inbox());
    FolderListViewer& list = pane.list;
    ASSERT_EQ(list.count(), 8);
    PixelSurface s(1000, 600);
    DeviceContext dc;
    dc.hdc_set(s.dc());
    list.paint(dc);
    // The context gives up the handle here, because PixelSurface is the one that deletes it.
    dc.hdc_set(0);
    // A row's pixels by its message's summary index.
    auto row_pixels = [&](int summary) {
        std::vector<uint32_t> out;
        // The list sorts its rows, so the row is found by the summary index in its entry and not
        // by its position.
        for (int r = 0; r < list.count(); ++r) {
            if (list.entries[size_t(r)].value != summary)
                continue;
            const Rect e = list.entry_rect_get(r);
            // The edges of a Rect are inclusive: the pane's 0 to 999 fills a surface 1000 pixels
            // wide.
            for (int y = e.top; y <= e.bottom; ++y)
                for (int x = e.left; x <= e.right; ++x)
                    out.push_back(s.pixel(x, y));
        }
        return out;
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(cases[k].note);
        const std::vector<uint32_t> drawn = row_pixels(2 * k), expected = row_pixels(2 * k + 1);
        ASSERT_FALSE(drawn.empty());
        // A pixel counts as dark when its three channels add up to less than 300 of 765. Without
        // this check two blank rows would compare as equal and pass.
        int dark = 0;
        for (uint32_t p : drawn)
            dark += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 300 ? 1 : 0;
        EXPECT_GT(dark, 20) << "the row holds text";
        EXPECT_TRUE(drawn == expected);
        // This catches a list that paints the same content for all cases, which the pair
        // comparison alone would let through.
        if (k > 0) {
            EXPECT_FALSE(drawn == row_pixels(0)) << "the rows differ from one another";
        }
    }
}

} // namespace
