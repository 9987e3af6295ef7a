/*
 * Passes addresses and a file name from the product record to the shell; a null or empty address
 * is refused before the shell is called.
 */
#include "window/kx_product_links.h"

#include "core/string/kx_string.h"
#include "files/paths/kx_drive.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"

namespace kx {

namespace {

bool address_open(const char* address)
{
    if (!address || !*address)
        return false;
    return shell_open(String::from_cstr(address));
}

} // namespace

bool revision_history_open()
{
    const char* name = product_info.revision_history_file;
    // The chain stops at the first failure, so a missing name and a failed open both end in the
    // sound.
    if (name && *name && shell_open_in(app_path(name), app_folder()))
        return true;
    system_sound_play_hand();
    return false;
}

bool home_page_open(const ProductInfo& product) { return address_open(product.maker_web_site); }

bool speller_info_page_open() { return address_open(product_info.speller_download_page); }

bool product_page_open(const ProductInfo& product) { return address_open(product.product_page_address); }

} // namespace kx
