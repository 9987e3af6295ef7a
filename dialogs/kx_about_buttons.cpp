// The About box's button row: OK, and Update and Contact Us where the
// product names where to look for updates and where to write.

#include "dialogs/kx_file_prompts.h"

#include "core/runtime/kx_product.h"
#include "dialogs/kx_about_window.h"

#include <cstdio>
#include <string>

namespace kx {

// Adds the button row to an About box, runs the box and turns a press on Update or Contact Us into
// a command posted to the parent. Such a press returns 1 when the command was posted and 0 when
// the parent is null, gone or did not take it; other results pass through unchanged.
int32_t about_buttons_run(WindowBase* parent, AboutWindow& about)
{
    about.form.button_divider_add();
    ButtonControl* ok = about.form.ok_default_add();
    ok->default_set();
    int update_at = -1;
    int contact_at = -1;
    if (product_info.product_info_file_address && *product_info.product_info_file_address) {
        ButtonControl* b = about.form.button_add(0, "Update");
        b->tip_text_set("Check if a newer version is available.");
        // The position of the button just added; -1 means not offered. run reports position plus
        // one, so position 5 comes back as 6.
        update_at = about.form.count() - 1;
    }
    if (product_info.feedback_form_address && *product_info.feedback_form_address) {
        ButtonControl* b = about.form.button_add(0, "Contact Us");
        const std::string maker = product_info.maker_short_name ? product_info.maker_short_name : "";
        const std::string tip =
            "Send a message to " + maker + ".  Use this to obtain support or provide feedback.";
        b->tip_text_set(tip.c_str());
        contact_at = about.form.count() - 1;
    }
    const int32_t r = about.run(parent, "About");
    // Asked after run, because the parent may have gone while the box was open.
    const bool usable = parent && WindowBase::is_valid(parent);
    if (update_at >= 0 && r == update_at + 1)
        return usable && parent->command_post(ABOUT_COMMAND_UPDATE_CHECK) ? 1 : 0;
    if (contact_at >= 0 && r == contact_at + 1)
        return usable && parent->command_post(ABOUT_COMMAND_CONTACT) ? 1 : 0;
    return r;
}

} // namespace kx
