// A program with one framework window ("Korvex pages test") that holds a
// drawer whose tabs take two rows, a bar drawer whose captions overflow
// its strip (with two icons at its right end) and an item bar. Once shown
// it writes the screen places a user would point at ("place drawer-N x
// y", "place bar-right x y", "place item-N x y"), then every change as
// lines of the file the first argument names: "drawer OLD NEW", "bar OLD
// NEW", "item OLD NEW", "slide" while a bar's page slides, and "scroll N"
// for the bar's scroll offset when it changes.
// The optional second argument picks the captions: plain, long, chinese or
// arabic (for the look script).

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pages/kx_item_bar.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/x11/program_start.h"
#include "window/kx_icon.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

// The bar drawer, telling of each slide step and scroll.
class NotedBar : public BarDrawer {
public:
    int last_scroll = 0;
    void group_slide_step(Control* group) override
    {
        BarDrawer::group_slide_step(group);
        log_line("slide");
    }
    void paint(DeviceContext& dc) override
    {
        BarDrawer::paint(dc);
        if (scroll_offset != last_scroll) {
            last_scroll = scroll_offset;
            log_line("scroll " + std::to_string(scroll_offset));
        }
    }
};

class PagesWindow : public WindowBase {
public:
    // Before the controls that borrow them, so they go after them.
    Icon icon_a, icon_b;
    std::vector<std::unique_ptr<ButtonControl>> labels;
    DrawerControl drawer;
    NotedBar bar;
    ItemBarControl items;

    void folder_changed(Control* c, int old_index, int new_index, uint32_t) override
    {
        const char* who = c == &drawer ? "drawer " : "bar ";
        log_line(who + std::to_string(old_index) + " " + std::to_string(new_index));
    }
    void item_changed(Control*, int old_index, int new_index) override
    {
        log_line("item " + std::to_string(old_index) + " " + std::to_string(new_index));
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        const Rect c = client_rect_logical_get();
        const int mid_x = (c.left + c.right) / 2, mid_y = (c.top + c.bottom) / 2;
        drawer.rect_set(Rect(c.left + 10, c.top + 10, mid_x - 5, mid_y - 5));
        bar.rect_set(Rect(mid_x + 5, c.top + 10, c.right - 10, mid_y - 5));
        items.rect_set(Rect(c.left + 10, mid_y + 5, c.right - 10, c.bottom - 10));
        Control* all[] = {&drawer, &bar, &items};
        for (Control* k : all) {
            k->layout_invalidate();
            k->layout();
        }
    }
    // A button standing for a page's contents.
    ButtonControl* label(const std::u16string& text)
    {
        labels.push_back(std::make_unique<ButtonControl>());
        labels.back()->text_set_w(text.c_str());
        return labels.back().get();
    }
};

struct Captions {
    std::vector<std::u16string> drawer, bar, items;
};

Captions captions_of(const std::string& kind)
{
    if (kind == "long")
        return {{u"General settings of the account", u"Incoming mail server", u"Outgoing mail server",
                 u"Templates and signatures", u"Attachments", u"Security and certificates"},
                {u"Message headers and routing", u"Plain text body", u"HTML body", u"Attachments of the message",
                 u"Security", u"Raw source", u"Delivery notes", u"Last page"},
                {u"Information about the mailbox", u"Incoming", u"Outgoing mail and its server", u"Options"}};
    if (kind == "chinese")
        return {{u"\u5e38\u89c4\u8bbe\u7f6e", u"\u6536\u4ef6\u670d\u52a1\u5668", u"\u53d1\u4ef6\u670d\u52a1\u5668",
                 u"\u6a21\u677f", u"\u9644\u4ef6", u"\u5b89\u5168"},
                {u"\u90ae\u4ef6\u5934", u"\u7eaf\u6587\u672c", u"HTML \u6b63\u6587", u"\u9644\u4ef6",
                 u"\u5b89\u5168\u6027", u"\u539f\u59cb\u6e90\u7801", u"\u6295\u9012\u8bf4\u660e",
                 u"\u6700\u540e\u4e00\u9875"},
                {u"\u4fe1\u606f", u"\u6536\u4ef6", u"\u53d1\u4ef6", u"\u9009\u9879"}};
    if (kind == "arabic")
        return {{u"\u0625\u0639\u062f\u0627\u062f\u0627\u062a \u0639\u0627\u0645\u0629",
                 u"\u0627\u0644\u0628\u0631\u064a\u062f \u0627\u0644\u0648\u0627\u0631\u062f",
                 u"\u0627\u0644\u0628\u0631\u064a\u062f \u0627\u0644\u0635\u0627\u062f\u0631",
                 u"\u0627\u0644\u0642\u0648\u0627\u0644\u0628", u"\u0627\u0644\u0645\u0631\u0641\u0642\u0627\u062a",
                 u"\u0627\u0644\u0623\u0645\u0627\u0646"},
                {u"\u0627\u0644\u062a\u0631\u0648\u064a\u0633\u0627\u062a", u"\u0646\u0635 \u0639\u0627\u062f\u064a",
                 u"\u0646\u0635 HTML", u"\u0627\u0644\u0645\u0631\u0641\u0642\u0627\u062a",
                 u"\u0627\u0644\u0623\u0645\u0627\u0646", u"\u0627\u0644\u0645\u0635\u062f\u0631",
                 u"\u0645\u0644\u0627\u062d\u0638\u0627\u062a", u"\u0627\u0644\u0635\u0641\u062d\u0629 \u0627\u0644\u0623\u062e\u064a\u0631\u0629"},
                {u"\u0645\u0639\u0644\u0648\u0645\u0627\u062a", u"\u0627\u0644\u0648\u0627\u0631\u062f",
                 u"\u0627\u0644\u0635\u0627\u062f\u0631", u"\u062e\u064a\u0627\u0631\u0627\u062a"}};
    return {{u"General", u"Incoming", u"Outgoing", u"Templates", u"Attachments", u"Security"},
            {u"Headers", u"Text", u"HTML", u"Attachments", u"Security", u"Source", u"Notes", u"Last"},
            {u"Info", u"Incoming", u"Outgoing", u"Options"}};
}

// The screen point of a drawing point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place(const std::string& tag, Point p)
{
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

Point middle(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A small round icon of one colour.
void icon_make(Icon& icon, uint32_t argb)
{
    DIB d;
    d.create(16, 16, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = x - 8, dy = y - 8;
            d.pixel_set(x, y, dx * dx + dy * dy < 49 ? argb : 0);
        }
    icon.dib_assign(d);
}

std::string utf8_of(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Measures the control and everything it holds in the window's fonts.
void relayout_deep(Control* c)
{
    c->relayout(0);
    int pos = 0;
    for (Control* s = c->subcontrol_first(pos); s; s = c->subcontrol_next(pos))
        relayout_deep(s);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "pages: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string kind = argc >= 3 ? argv[2] : "plain";
    controls_register();
    // The slide is the user's choice; the test wants to see it.
    setting_write(SETTING_ID_SLIDE_ANIMATION, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(true));
    PagesWindow window;
    window.title_w.append_cstr_w(u"Korvex pages test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(80, 80, 859, 659));
    const Captions caps = captions_of(kind);
    for (size_t i = 0; i < caps.drawer.size(); ++i) {
        const int f = window.drawer.folder_add_captioned(caps.drawer[i].c_str());
        window.drawer.folder_control_add(f, window.label(u"Drawer page " + std::u16string(1, char16_t(u'1' + i))), 0);
    }
    window.drawer.folder_tip_set(1, u"The incoming server's settings");
    icon_make(window.icon_a, 0xFF2080E0u);
    icon_make(window.icon_b, 0xFFE04020u);
    window.bar.icon_add(&window.icon_a, 0);
    window.bar.icon_add(&window.icon_b, 0);
    // The look of every bar drawer, so that the test sees the slide
    // whatever the session.
    window.bar.animation_mode = 2;
    for (size_t i = 0; i < caps.bar.size(); ++i) {
        const int f = window.bar.folder_add_captioned(caps.bar[i].c_str());
        window.bar.folder_control_add(f, window.label(u"Bar page " + caps.bar[i]), 0);
    }
    window.items.animation_mode = 2;
    for (size_t i = 0; i < caps.items.size(); ++i) {
        const std::string text = utf8_of(caps.items[i]);
        const int n = window.items.item_add(text.c_str(), "", nullptr, i == 0 ? &window.icon_a : nullptr);
        window.items.item_button(n)->text_set_w(caps.items[i].c_str());
        window.items.item_control_add(n, window.label(u"Item page " + std::u16string(1, char16_t(u'1' + i))), 0);
    }
    Control* all[] = {&window.drawer, &window.bar, &window.items};
    for (Control* c : all) {
        c->parent_set(&window);
        relayout_deep(c);
        c->shown_set(true);
    }
    window.shown_set(true);
    window.activate();
    window.layout();
    window.drawer.focus_set(true);

    for (int i = 0; i < window.drawer.folder_count_get(); ++i)
        place("drawer-" + std::to_string(i), screen_of(window.drawer, middle(window.drawer.folder_at(i)->tab_rect)));
    log_line("drawer-rows " + std::to_string(window.drawer.row_count));
    place("bar-right", screen_of(window.bar, middle(window.bar.right_button_rect)));
    place("bar-1", screen_of(window.bar, middle(window.bar.folder_at(1)->tab_rect)));
    log_line(std::string("bar-overflow ") + (window.bar.overflow ? "1" : "0"));
    for (int i = 0; i < window.items.item_count(); ++i)
        place("item-" + std::to_string(i), screen_of(window.items, middle(window.items.item_button(i)->outer_rect())));
    log_line("ready");
    const int code = x11_program::run(window);
    for (Control* c : all)
        c->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
