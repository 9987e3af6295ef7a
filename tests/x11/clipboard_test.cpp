// The clipboard over the CLIPBOARD selection, checked against xclip: what
// the program places, xclip reads in each target; what xclip offers, the
// program reads in our formats; 10 MB both ways through INCR; owner
// changes reach the listeners.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/pf_global.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
using x11_test::hdrop;
using x11_test::utf16le;

constexpr HINSTANCE k_instance = 0x400000;

// What a command writes on its standard output (with DISPLAY of the
// fixture); *status its exit status.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int s = pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string xclip_out(const std::string& target) {
    return run("xclip -selection clipboard -o -t '" + target + "' 2>/dev/null");
}

std::string temp_file(const std::string& name, const std::string& content) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

HANDLE block_of(const std::string& bytes) {
    pf_global* b = pf_global_alloc(bytes.size());
    std::memcpy(pf_global_lock(b), bytes.data(), bytes.size());
    (void)pf_global_unlock(b);
    return HANDLE(b);
}

std::string bytes_of(HANDLE h) { return x11_test::bytes_of(reinterpret_cast<pf_global*>(h)); }

std::u16string text_of(HANDLE h) {
    const std::string b = bytes_of(h);
    std::u16string out;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        const char16_t u = char16_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8));
        if (!u) break;
        out.push_back(u);
    }
    return out;
}

std::string cf_html(const std::string& fragment) {
    const std::string prefix = "<html><body><!--StartFragment-->";
    const std::string body = prefix + fragment + "<!--EndFragment--></body></html>";
    // Offsets counted from the start of the block; the header's size does
    // not change with the numbers (ten digits each).
    const size_t header_size = std::string("Version:0.9\r\nStartHTML:0123456789\r\nEndHTML:0123456789\r\n"
                                           "StartFragment:0123456789\r\nEndFragment:0123456789\r\n")
                                   .size();
    char header[160];
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                  header_size, header_size + body.size(), header_size + prefix.size(),
                  header_size + prefix.size() + fragment.size());
    return std::string(header) + body + std::string(1, '\0');
}

// A 2x2 picture as a 32-bit bottom-up packed DIB: red, green (top row),
// blue, white (bottom row).
std::string small_dib() {
    std::string h(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    h[12] = 1;
    h[14] = 32;
    put32(20, 16);
    const uint8_t rows[] = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,   // bottom: blue, white
                            0, 0, 0xFF, 0, 0, 0xFF, 0, 0};        // top: red, green
    return h + std::string(reinterpret_cast<const char*>(rows), sizeof rows);
}

LRESULT listener_proc(HWND h, uint32_t m, WPARAM w, LPARAM l) { return pf_def_window_proc_w(h, m, w, l); }

class X11Clipboard : public x11_test::BackendTest {
protected:
    void SetUp() override {
        x11_test::BackendTest::SetUp();
        if (HasFatalFailure()) return;
        // The components start on the X thread; a call returns after they did.
        ASSERT_TRUE(kx::win::x11::call([] {}));
        PfWndClassW c;
        c.proc = listener_proc;
        c.instance = k_instance;
        c.class_name = u"Clipboard Listener";
        ASSERT_NE(pf_register_class_w(c), 0);
        listener_ = pf_create_window_ex_w(0, u"Clipboard Listener", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0,
                                          k_instance, nullptr);
        ASSERT_NE(listener_, HWND(0));
        ASSERT_TRUE(pf_add_clipboard_format_listener(listener_));
        html_ = pf_register_clipboard_format_a("HTML Format");
        rtf_ = pf_register_clipboard_format_a("Rich Text Format");
        csv_ = pf_register_clipboard_format_a("Csv");
    }
    void TearDown() override {
        // Taking the selection ends any xclip still serving it.
        if (pf_open_clipboard(0)) {
            pf_empty_clipboard();
            pf_close_clipboard();
        }
        if (foreign_ != None) {
            EXPECT_TRUE(x11_test::wait_until([&] { return owner() != foreign_; }));
        }
        if (listener_) pf_destroy_window(listener_);
        pf_unregister_class_w(u"Clipboard Listener", k_instance);
        x11_test::BackendTest::TearDown();
    }
    // The number of WM_CLIPBOARDUPDATE taken so far.
    int updates() {
        PfMsg m;
        while (pf_peek_message(&m, listener_, 0, 0, PF_PM_REMOVE))
            if (m.message == PF_WM_CLIPBOARDUPDATE) ++updates_;
        return updates_;
    }
    ::Window owner() { return XGetSelectionOwner(observer, XInternAtom(observer, "CLIPBOARD", False)); }
    void place(const std::vector<std::pair<uint32_t, std::string>>& formats) {
        // The owner before: an xclip of an earlier case may still hold the
        // selection until our program's claim reaches the server, and is
        // not to be taken for ours.
        const ::Window before = owner();
        ASSERT_TRUE(pf_open_clipboard(listener_));
        ASSERT_TRUE(pf_empty_clipboard());
        for (auto& [f, bytes] : formats) ASSERT_NE(pf_set_clipboard_data(f, block_of(bytes)), HANDLE(0));
        ASSERT_TRUE(pf_close_clipboard());
        ASSERT_TRUE(x11_test::wait_until([&] {
            const ::Window o = owner();
            if (o == None || o == foreign_ || (o == before && o != ours_)) return false;
            ours_ = o;
            return true;
        }));
    }
    // xclip -i taking the selection with data of a target; waits until the
    // listener heard of it.
    void xclip_in(const std::string& target, const std::string& data) {
        const std::string path = temp_file("xclip-in", data);
        const int before = updates();
        int status = -1;
        run("xclip -selection clipboard -i -t '" + target + "' '" + path + "' >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(x11_test::wait_until([&] { return updates() > before; }));
        foreign_ = owner();
        ASSERT_NE(foreign_, None);
        ASSERT_NE(foreign_, ours_);
    }

    HWND listener_ = 0;
    int updates_ = 0;
    uint32_t html_ = 0, rtf_ = 0, csv_ = 0;
    ::Window ours_ = None;
    ::Window foreign_ = None;
};

TEST_F(X11Clipboard, XclipReadsEachOfOurFormats) {
    place({{PF_CF_UNICODETEXT, utf16le(u"Gr\u00fc\u00dfe\r\nzweite Zeile \u20ac")},
           {html_, cf_html("<b>fett</b> &amp; <i>\u00e4</i>")},
           {rtf_, std::string("{\\rtf1\\ansi hello}") + '\0'},
           {csv_, std::string("a;b\r\n1;2\r\n") + '\0'},
           {PF_CF_DIB, small_dib()},
           {PF_CF_HDROP, hdrop({u"/tmp/a b.txt", u"/home/u/gr\u00fc\u00dfe#1.eml"})}});

    const std::string targets = xclip_out("TARGETS");
    for (const char* t : {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "text/plain;charset=utf-8", "STRING",
                          "TEXT", "text/html", "text/rtf", "text/csv", "image/png", "image/bmp", "text/uri-list"})
        EXPECT_NE(targets.find(std::string(t) + "\n"), std::string::npos) << t << " missing from\n" << targets;

    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e\nzweite Zeile \xE2\x82\xAC";
    EXPECT_EQ(xclip_out("UTF8_STRING"), utf8);
    EXPECT_EQ(xclip_out("text/plain;charset=utf-8"), utf8);
    EXPECT_EQ(xclip_out("TEXT"), utf8);
    EXPECT_EQ(xclip_out("STRING"), "Gr\xFC\xDF" "e\nzweite Zeile ?");  // Latin-1 has no euro sign
    EXPECT_EQ(xclip_out("text/html"), "<b>fett</b> &amp; <i>\xC3\xA4</i>");
    EXPECT_EQ(xclip_out("text/rtf"), "{\\rtf1\\ansi hello}");
    EXPECT_EQ(xclip_out("text/csv"), "a;b\r\n1;2\r\n");
    EXPECT_EQ(xclip_out("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///home/u/gr%C3%BC%C3%9Fe%231.eml\r\n");

    // The pictures, as ImageMagick reads them: top row red, green.
    const std::string png_path = temp_file("clip.png", xclip_out("image/png"));
    const std::string bmp_path = temp_file("clip.bmp", xclip_out("image/bmp"));
    for (const std::string& path : {png_path, bmp_path}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run("identify -format '%w %h' '" + path + "'"), "2 2");
        EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{0,0}] %[pixel:p{1,0}] %[pixel:p{0,1}] %[pixel:p{1,1}]' info:"),
                  "srgb(255,0,0) srgb(0,255,0) srgb(0,0,255) srgb(255,255,255)");
    }
    // A target nobody offers is refused.
    int status = 0;
    run("xclip -selection clipboard -o -t image/gif >/dev/null 2>&1", &status);
    EXPECT_NE(status, 0);
}

TEST_F(X11Clipboard, TenMegabytesGoOutThroughIncr) {
    std::u16string text;
    std::string expected;
    for (int i = 0; expected.size() < 10 * 1024 * 1024; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a long text\xC3\xA4";
        for (char c : std::string("line " + std::to_string(i) + " of a long text")) text.push_back(char16_t(c));
        text += u"\u00e4\r\n";
        expected += line + "\n";
    }
    place({{PF_CF_UNICODETEXT, utf16le(text)}});
    ASSERT_GE(expected.size(), 10u * 1024 * 1024);

    // The observer asks as a plain requestor: the answer is INCR, since the
    // text is larger than one request may carry.
    ::Window w = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
    const Atom prop = XInternAtom(observer, "KX_TEST_INCR", False);
    XConvertSelection(observer, XInternAtom(observer, "CLIPBOARD", False), XInternAtom(observer, "UTF8_STRING", False),
                      prop, w, CurrentTime);
    XFlush(observer);
    XEvent ev;
    // The owner converts all ten megabytes before it answers: under the
    // thread sanitizer on a busy machine that alone may take many seconds.
    ASSERT_TRUE(x11_test::wait_until([&] { return XCheckTypedWindowEvent(observer, w, SelectionNotify, &ev); },
                                     nullptr, std::chrono::seconds(60)));
    ASSERT_EQ(ev.xselection.property, prop);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data),
              Success);
    EXPECT_EQ(type, XInternAtom(observer, "INCR", False));
    if (data) XFree(data);
    XDestroyWindow(observer, w);
    XFlush(observer);

    EXPECT_TRUE(xclip_out("UTF8_STRING") == expected) << "xclip read something else";
}

TEST_F(X11Clipboard, MultipleAnswersEachPairAndRefusesTheUnknown) {
    place({{PF_CF_UNICODETEXT, utf16le(u"eins")}, {html_, cf_html("<p>zwei</p>")}});
    ::Window w = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
    const Atom multiple = XInternAtom(observer, "KX_TEST_MULTIPLE", False);
    const Atom p1 = XInternAtom(observer, "KX_TEST_P1", False), p2 = XInternAtom(observer, "KX_TEST_P2", False),
               p3 = XInternAtom(observer, "KX_TEST_P3", False);
    long pairs[] = {long(XInternAtom(observer, "UTF8_STRING", False)), long(p1),
                    long(XInternAtom(observer, "text/html", False)),   long(p2),
                    long(XInternAtom(observer, "image/gif", False)),   long(p3)};
    XChangeProperty(observer, w, multiple, XInternAtom(observer, "ATOM_PAIR", False), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs), 6);
    XConvertSelection(observer, XInternAtom(observer, "CLIPBOARD", False), XInternAtom(observer, "MULTIPLE", False),
                      multiple, w, CurrentTime);
    XFlush(observer);
    XEvent ev;
    ASSERT_TRUE(x11_test::wait_until([&] { return XCheckTypedWindowEvent(observer, w, SelectionNotify, &ev); }));
    ASSERT_EQ(ev.xselection.property, multiple);
    auto read = [&](Atom p, int* format_out) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(observer, w, p, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            out.assign(reinterpret_cast<char*>(data), format == 32 ? items * sizeof(long) : items * size_t(format / 8));
            XFree(data);
        }
        if (format_out) *format_out = format;
        return out;
    };
    EXPECT_EQ(read(p1, nullptr), "eins");
    EXPECT_EQ(read(p2, nullptr), "<p>zwei</p>");
    int format = 0;
    const std::string answered = read(multiple, &format);
    ASSERT_EQ(format, 32);
    ASSERT_EQ(answered.size(), sizeof pairs);
    const long* back = reinterpret_cast<const long*>(answered.data());
    EXPECT_EQ(back[1], long(p1));
    EXPECT_EQ(back[3], long(p2));
    EXPECT_EQ(back[5], long(None));  // the pair nobody could answer
    XDestroyWindow(observer, w);
    XFlush(observer);
}

TEST_F(X11Clipboard, WeReadWhatXclipOffers) {
    place({{PF_CF_UNICODETEXT, utf16le(u"ours first")}});

    // Text: the listener hears of the new owner; our content is gone.
    xclip_in("UTF8_STRING", "h\xC3\xA9llo\nworld");
    ASSERT_TRUE(pf_open_clipboard(0));
    EXPECT_EQ(pf_get_clipboard_owner(), HWND(0));
    EXPECT_TRUE(pf_is_clipboard_format_available(PF_CF_UNICODETEXT));
    EXPECT_EQ(text_of(pf_get_clipboard_data(PF_CF_UNICODETEXT)), u"h\u00e9llo\r\nworld");
    EXPECT_EQ(bytes_of(pf_get_clipboard_data(PF_CF_TEXT)), std::string("h\xE9llo\r\nworld") + '\0');
    EXPECT_FALSE(pf_is_clipboard_format_available(html_));
    ASSERT_TRUE(pf_close_clipboard());

    // HTML: the fragment inside Windows' CF_HTML with offsets that hold.
    xclip_in("text/html", "<b>fett \xC3\xA4</b>");
    ASSERT_TRUE(pf_open_clipboard(0));
    const std::string block = bytes_of(pf_get_clipboard_data(html_));
    ASSERT_TRUE(pf_close_clipboard());
    auto field = [&](const char* name) {
        const size_t at = block.find(name);
        return at == std::string::npos ? size_t(-1) : size_t(std::stoul(block.substr(at + std::strlen(name) + 1)));
    };
    ASSERT_EQ(block.compare(0, 12, "Version:0.9\r"), 0) << block;
    const size_t start = field("StartFragment"), end = field("EndFragment");
    ASSERT_LE(end, block.size());
    EXPECT_EQ(block.substr(start, end - start), "<b>fett \xC3\xA4</b>");
    EXPECT_EQ(block.compare(field("StartHTML"), 6, "<html>"), 0);
    EXPECT_EQ(block.substr(field("EndHTML") - 7, 7), "</html>");

    // A picture: a DIB with ImageMagick's pixels.
    const std::string png = run("convert -size 3x2 xc:red -fill blue -draw 'point 2,1' png:-");
    ASSERT_GT(png.size(), 8u);
    xclip_in("image/png", png);
    ASSERT_TRUE(pf_open_clipboard(0));
    const std::string dib = bytes_of(pf_get_clipboard_data(PF_CF_DIB));
    ASSERT_TRUE(pf_close_clipboard());
    ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
    EXPECT_EQ(uint8_t(dib[4]), 3);
    EXPECT_EQ(uint8_t(dib[8]), 2);
    EXPECT_EQ(uint8_t(dib[14]), 32);
    // Bottom-up: the bottom row first; its third pixel blue (B, G, R, A).
    EXPECT_EQ(dib.substr(40 + 8, 4), std::string("\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(dib.substr(40 + 12, 4), std::string("\x00\x00\xFF\xFF", 4));

    // A file list: file URIs only, decoded; anything else is left out.
    xclip_in("text/uri-list", "# a comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.org/x\r\nfile://localhost/srv/c\r\n");
    ASSERT_TRUE(pf_open_clipboard(0));
    const std::string drop = bytes_of(pf_get_clipboard_data(PF_CF_HDROP));
    ASSERT_TRUE(pf_close_clipboard());
    EXPECT_EQ(drop, hdrop({u"/tmp/a b.txt", u"/srv/c"}));
}

TEST_F(X11Clipboard, ARegisteredFormatCrossesUnderItsOwnName) {
    // Binary bytes with zeros and high bytes, as a tree's branches are.
    const uint32_t tree = pf_register_clipboard_format_a("Tree Clipboard Format");
    const std::string payload("\x81\xC2\x9B\x4F\x00\x00\x00\x40\x02\x00\xFFtail\x00", 16);
    place({{tree, payload}, {PF_CF_UNICODETEXT, utf16le(u"Work")}});
    const std::string targets = xclip_out("TARGETS");
    EXPECT_NE(targets.find("Tree Clipboard Format\n"), std::string::npos) << targets;
    EXPECT_EQ(xclip_out("Tree Clipboard Format"), payload);

    // Offered by another program under the name: taken byte for byte.
    const std::string other("\x81\xC2\x9B\x4F\x01\x00\x00\x00\x00zz", 11);
    xclip_in("Tree Clipboard Format", other);
    ASSERT_TRUE(pf_open_clipboard(0));
    EXPECT_TRUE(pf_is_clipboard_format_available(tree));
    EXPECT_EQ(bytes_of(pf_get_clipboard_data(tree)), other);
    ASSERT_TRUE(pf_close_clipboard());

    // A name no part of the program registered is not taken as a format.
    xclip_in("Some Other Program Format", "bytes");
    ASSERT_TRUE(pf_open_clipboard(0));
    EXPECT_EQ(pf_count_clipboard_formats(), 0);
    ASSERT_TRUE(pf_close_clipboard());
}

TEST_F(X11Clipboard, TenMegabytesComeInThroughIncr) {
    std::string text;
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) text += "row " + std::to_string(i) + " xxxxxxxxxxxxxxxxxx\n";
    xclip_in("UTF8_STRING", text);
    ASSERT_TRUE(pf_open_clipboard(0));
    const std::u16string got = text_of(pf_get_clipboard_data(PF_CF_UNICODETEXT));
    ASSERT_TRUE(pf_close_clipboard());
    std::u16string expected;
    expected.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n') expected.push_back(u'\r');
        expected.push_back(char16_t(c));
    }
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

}  // namespace
