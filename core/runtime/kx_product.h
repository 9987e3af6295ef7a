#pragma once
// The product's own constants, read by reports, the fatal-error and crash
// boxes, the update check and the version display.
//
// product_info holds the maker's fields from the start (constant
// initialisation, so they are valid before any global constructor runs);
// the product's own fields are filled by the application main at its start.
// The maker's addresses are set where product_info is defined.

#include <cstdint>

namespace kx {

struct ProductInfo {
    const char* support_invitation =
        "If you need assistance or have a suggestion, please let us know!  We offer free email support.";
    const char* maker_web_site = nullptr;
    const char* company_name = "Quorvanta Corporation";
    const char* maker_short_name = "Quorvanta";
    const char16_t* maker_short_name_w = u"Quorvanta";
    const char* edition_name = "Standard Edition";
    // Where the crash report is addressed.
    const char* technical_support_address = nullptr;
    // The header line that marks a crash report sent through the form service.
    const char* crash_report_header = "X-Quorvanta-Internal: 2";
    const char* crash_report_form_address = nullptr;
    // The header line that marks feedback sent through the same service.
    const char* feedback_header = "X-Quorvanta-Internal: 1";
    const char* feedback_form_address = nullptr;

    // Set by the application main.
    const char* product_name = nullptr;          // "Ostrel"
    const char* product_short_form = nullptr;    // one letter
    const char* product_page_address = nullptr;  // the maker's page for the product
    const char* revision_history_file = nullptr; // "rh37129.txt"

    const char* speller_download_page = nullptr;
    const char* support_address = nullptr;
    const char* support_page = nullptr;
    // The file the update check reads.
    const char* product_info_file_address = nullptr;

    // Set by the application main.
    const char* version_text = nullptr; // "21.0"
    uint32_t catalogue_number = 0;      // 37129
    uint8_t portable = 0;               // runs from a removable drive

    // The names of the values the update check reads from the product
    // information file.
    const char* current_version_key = "CurrentVersion";
    const char* installer_key = "Installer";
    const char* history_key = "History";
};

extern ProductInfo product_info;

} // namespace kx
