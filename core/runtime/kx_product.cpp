#include "core/runtime/kx_product.h"

namespace kx {

// The maker's addresses. A release build sets the real ones by defining
// these macros (for example through target_compile_definitions); the
// defaults lie in the reserved ".example" domain and reach no one.
#ifndef KX_MAKER_WEB_SITE
#define KX_MAKER_WEB_SITE "https://www.quorvanta.example/"
#endif
#ifndef KX_MAKER_TECHNICAL_SUPPORT_ADDRESS
#define KX_MAKER_TECHNICAL_SUPPORT_ADDRESS "techsupport@quorvanta.example"
#endif
#ifndef KX_MAKER_FORM_SERVICE
#define KX_MAKER_FORM_SERVICE "https://forms.quorvanta.example/submit"
#endif
#ifndef KX_MAKER_SPELLER_DOWNLOAD_PAGE
#define KX_MAKER_SPELLER_DOWNLOAD_PAGE "https://www.quorvanta.example/spellers/"
#endif
#ifndef KX_MAKER_SUPPORT_ADDRESS
#define KX_MAKER_SUPPORT_ADDRESS "support@quorvanta.example"
#endif
#ifndef KX_MAKER_SUPPORT_PAGE
#define KX_MAKER_SUPPORT_PAGE "https://www.quorvanta.example/support/"
#endif
#ifndef KX_MAKER_PRODUCT_INFO_FILE
#define KX_MAKER_PRODUCT_INFO_FILE "https://www.quorvanta.example/products/current.ini"
#endif

// Constant-initialised, so it is valid before any global constructor runs.
constinit ProductInfo product_info = [] {
    ProductInfo p;
    p.maker_web_site = KX_MAKER_WEB_SITE;
    p.technical_support_address = KX_MAKER_TECHNICAL_SUPPORT_ADDRESS;
    p.crash_report_form_address = KX_MAKER_FORM_SERVICE;
    p.feedback_form_address = KX_MAKER_FORM_SERVICE;
    p.speller_download_page = KX_MAKER_SPELLER_DOWNLOAD_PAGE;
    p.support_address = KX_MAKER_SUPPORT_ADDRESS;
    p.support_page = KX_MAKER_SUPPORT_PAGE;
    p.product_info_file_address = KX_MAKER_PRODUCT_INFO_FILE;
    return p;
}();

} // namespace kx
