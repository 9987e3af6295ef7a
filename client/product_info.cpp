/*
 * Holds the program's constant product record and copies it over the framework's own when asked.
 * The address fields take their text from macros settled by the preprocessor, so a value defined
 * for the build replaces its default without an edit here. The framework's record stays as it was
 * until the install function runs.
 */
#include "client/product_info.h"

// The maker's addresses. A release build sets the real ones by defining
// these macros (for example through target_compile_definitions); the
// defaults lie in the reserved ".example" domain and reach no one.
#ifndef OSTREL_MAKER_WEB_SITE
#define OSTREL_MAKER_WEB_SITE "https://www.quorvanta.example/"
#endif
#ifndef OSTREL_MAKER_TECHNICAL_SUPPORT_ADDRESS
// An override must bring its own quotation marks, since the macro stands directly as a field's
// initialiser.
#define OSTREL_MAKER_TECHNICAL_SUPPORT_ADDRESS "techsupport@quorvanta.example"
#endif
#ifndef OSTREL_MAKER_FORM_SERVICE
// Fills both the crash report and the feedback form address, so one override moves the two
// together.
#define OSTREL_MAKER_FORM_SERVICE "https://forms.quorvanta.example/submit"
#endif
#ifndef OSTREL_MAKER_SPELLER_DOWNLOAD_PAGE
#define OSTREL_MAKER_SPELLER_DOWNLOAD_PAGE "https://www.quorvanta.example/spellers/"
#endif
#ifndef OSTREL_MAKER_SUPPORT_ADDRESS
#define OSTREL_MAKER_SUPPORT_ADDRESS "support@quorvanta.example"
#endif
#ifndef OSTREL_MAKER_SUPPORT_PAGE
#define OSTREL_MAKER_SUPPORT_PAGE "https://www.quorvanta.example/support/"
#endif
#ifndef OSTREL_MAKER_PRODUCT_INFO_FILE
#define OSTREL_MAKER_PRODUCT_INFO_FILE "https://www.quorvanta.example/products/current.ini"
#endif
#ifndef OSTREL_PRODUCT_PAGE
#define OSTREL_PRODUCT_PAGE "https://www.quorvanta.example/ostrel/"
#endif

namespace ostrel {

// constinit makes the build fail if a field ever needs run-time work. Designated initialisers must
// keep the order in which kx::ProductInfo declares its fields.
constinit const kx::ProductInfo program_product_info = {
    .support_invitation =
        "If you need assistance or have a suggestion, please let us know!  We offer free email support.",
    .maker_web_site = OSTREL_MAKER_WEB_SITE,
    .company_name = "Quorvanta Corporation",
    .maker_short_name = "Quorvanta",
    .maker_short_name_w = u"Quorvanta",
    .edition_name = "Standard Edition",
    .technical_support_address = OSTREL_MAKER_TECHNICAL_SUPPORT_ADDRESS,
    .crash_report_header = "X-Quorvanta-Internal: 2",
    .crash_report_form_address = OSTREL_MAKER_FORM_SERVICE,
    .feedback_header = "X-Quorvanta-Internal: 1",
    .feedback_form_address = OSTREL_MAKER_FORM_SERVICE,
    .product_name = "Ostrel",
    .product_short_form = "O",
    .product_page_address = OSTREL_PRODUCT_PAGE,
    .revision_history_file = "rh37129.txt",
    .speller_download_page = OSTREL_MAKER_SPELLER_DOWNLOAD_PAGE,
    .support_address = OSTREL_MAKER_SUPPORT_ADDRESS,
    .support_page = OSTREL_MAKER_SUPPORT_PAGE,
    .product_info_file_address = OSTREL_MAKER_PRODUCT_INFO_FILE,
    .version_text = "21.0",
    .catalogue_number = 37129,
    .portable = 0,
    .current_version_key = "CurrentVersion",
    .installer_key = "Installer",
    .history_key = "History",
};

// Assigns the whole record, so values set earlier in kx::product_info are lost.
void program_product_info_install() { kx::product_info = program_product_info; }

} // namespace ostrel
