// The program's entry until the e-mail client's own start-up exists: it
// brings up the foundation and says what it is.

#include "core/kx_char.h"
#include "core/kx_memory.h"
#include "core/kx_product.h"
#include "system/kx_fatal_box.h"
#include "system/kx_ticks.h"

#include <cstdio>

namespace {

// Built with the global objects, before main: from here on a fatal error or
// an exhausted allocation is reported.
struct FrameworkFloor {
    FrameworkFloor()
    {
        fatal_box_install();
        fatal_box_install_w();
        out_of_memory_handler_install();
        char_hooks_bind();
    }
} g_framework_floor;

} // namespace

int main()
{
    product_info.product_name = "Ostrel";
    product_info.version_text = "21.0";
    product_info.catalogue_number = 37129;
    random_reseed_with_ticks();

    std::printf("%s %s\n", product_info.product_name, product_info.version_text);
    running_flag_clear();
    return 0;
}
