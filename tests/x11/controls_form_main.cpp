// A form of the concrete controls on a real display: OK (the default
// button) and Cancel, three check boxes (the third shows its dependents
// only while checked) and two radio groups, for the xdotool test and for
// screenshots. Arguments: the log file ("-" for none) and the captions'
// kind: plain, long, chinese or arabic.
//
// The window ("Korvex controls form") writes the middle of each control on
// the screen once shown ("place name x y"), then "ready", then after every
// change a line "state" with each control's state and the focused
// control's name, and "command N" for each command that reaches it.

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_controls.h"
#include "controls/kx_radio_button.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

class FormWindow : public WindowBase {
public:
    ButtonControl ok, cancel, choose;
    CheckboxControl copy, sign, attach, zip;
    RadioControl plain, html, both, low, high;
    std::vector<Control*> column;

    void controls_make(const std::string& kind)
    {
        ok.ok_setup();
        ok.default_set();
        cancel.cancel_setup();
        std::string a = "Keep a `copy in Sent", b = "S`ign outgoing messages", c = "Include `attachments";
        std::u16string wide;
        if (kind == "long") {
            a = "Keep a `copy of every message that is sent in the Sent folder, even when it is very large";
            b = "S`ign outgoing messages with the default certificate of the account that sends them";
        }
        copy.text_set(a.c_str());
        sign.text_set(b.c_str());
        attach.text_set(c.c_str());
        if (kind == "chinese") {
            copy.text_set_w(u"在“已发送”中保留副本");
            sign.text_set_w(u"对外发邮件进行数字签名");
            plain.text_set_w(u"纯文本");
        } else if (kind == "arabic") {
            copy.text_set_w(u"الاحتفاظ بنسخة في المرسلة");
            sign.text_set_w(u"توقيع الرسائل الصادرة");
            plain.text_set_w(u"نص عادي");
        } else {
            plain.text_set("`Plain text");
        }
        attach.check_flags |= CHECK_DEPENDENTS_WHILE_CHECKED;
        zip.text_set("Compress them");
        choose.text_set("`Choose...");
        html.text_set("`HTML");
        both.text_set("Both");
        low.text_set("`Low priority");
        high.text_set("High priority");
        plain.group = html.group = both.group = 1;
        low.group = high.group = 2;
        plain.checked_set(true, CHECKED_SET_QUIET);
        low.checked_set(true, CHECKED_SET_QUIET);
        column = {&copy, &sign, &attach, &plain, &html, &both, &low, &high};
        for (Control* ctl : column) {
            ctl->parent_set(this);
            static_cast<CheckboxControl*>(ctl)->style = CHECKBOX_STYLE_BORDERLESS;
        }
        attach.style = CHECKBOX_STYLE_SETTING;
        ok.parent_set(this);
        cancel.parent_set(this);
        attach.dependents_add({{&zip, 0}, {&choose, 0}, {nullptr, 0}});
        for (Control* ctl : column)
            ctl->relayout(0);
        zip.relayout(0);
        choose.relayout(0);
        ok.relayout(0);
        cancel.relayout(0);
    }

    // One column of the check boxes and radio buttons, then the buttons'
    // row.
    void layout() override
    {
        if (column.empty())
            return;
        const Size client = client_size_get();
        const int margin = ok.line_height_get() / 2 + 4;
        const int width = std::max(1, client.width - 2 * margin);
        int y = margin;
        for (Control* ctl : column) {
            ctl->border_update();
            const int h = ctl->min_height_get(width);
            ctl->rect_set(Rect(margin, y, margin + width - 1, y + h - 1));
            ctl->shown_set(true);
            ctl->layout();
            y += h + 2;
        }
        y += margin / 2;
        const int bh = ok.min_height_get(200);
        const int bw = std::max(ok.natural_width_get(), cancel.natural_width_get()) + 2 * margin;
        int x = margin;
        for (ButtonControl* b : {&ok, &cancel}) {
            b->border_update();
            b->rect_set(Rect(x, y, x + bw - 1, y + bh - 1));
            b->shown_set(true);
            b->layout();
            x += bw + margin;
        }
        // A form taller than the window (large fonts, long captions) makes
        // the window as tall as its controls.
        if (y + bh + margin > client.height) {
            height_fit(y + bh + margin);
            return;
        }
        invalidate();
        places_log();
        log_line(state_line());
    }

    // Where a user clicks each control now: over the box in the header's
    // first line, or a button's middle (screen pixels).
    void places_log()
    {
        std::vector<Control*> all = column;
        all.push_back(&ok);
        all.push_back(&cancel);
        for (Control* c : all) {
            if (c->name_get().length == 0)
                continue;
            Rect r;
            c->client_rect_get(r);
            const bool button = c->type_get() == CONTROL_TYPE_BUTTON;
            const int x = button ? (r.left + r.right) / 2 : r.left + c->line_height_get() / 2 + 4;
            const int y =
                button ? (r.top + r.bottom) / 2 : r.top + std::min((r.bottom - r.top) / 2, c->line_height_get() / 2 + 3);
            log_line("place " + std::string(c->name_get().data) + " " + std::to_string(x) + " " + std::to_string(y));
        }
    }

    std::string state_line()
    {
        std::string s = "state";
        auto add = [&](const char* name, bool on) { s += std::string(" ") + name + "=" + (on ? "1" : "0"); };
        add("copy", copy.is_checked());
        add("sign", sign.is_checked());
        add("attach", attach.is_checked());
        add("zip", zip.is_checked());
        add("plain", plain.is_checked());
        add("html", html.is_checked());
        add("both", both.is_checked());
        add("low", low.is_checked());
        add("high", high.is_checked());
        add("zipshown", zip.is_visible());
        const Control* f = focused_control_get();
        s += " focus=";
        s += f && f->name_get().length > 0 ? f->name_get().data : "-";
        return s;
    }
    void checkbox_changed(Control*, bool) override { log_line(state_line()); }
    void radio_changed(Control*, bool) override { log_line(state_line()); }
    void focus_changed(Control*, bool gained) override
    {
        if (gained)
            log_line(state_line());
    }
    // OK and Cancel only write their commands down: the form stays open
    // for the next step.
    void command(int32_t id) override
    {
        log_line("command " + std::to_string(id));
        if (id != 11021 && id != 11022)
            WindowBase::command(id);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "controls_form: no X display, or no log file and caption kind"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    FormWindow window;
    window.title_w.append_cstr_w(u"Korvex controls form");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 60 + 460, 60 + 420));
    window.controls_make(argv[2]);
    const char* names[] = {"copy", "sign", "attach", "plain", "html", "both", "low", "high"};
    for (size_t i = 0; i < window.column.size(); ++i)
        window.column[i]->name_set(names[i]);
    window.ok.name_set("ok");
    window.cancel.name_set("cancel");
    window.zip.name_set("zip");
    window.choose.name_set("choose");
    window.shown_set(true);
    window.activate();
    window.layout();
    window.places_log();
    log_line(window.state_line());
    log_line("ready");
    const int code = x11_program::run(window);
    window.controls_remove_all();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
