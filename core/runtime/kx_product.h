#pragma once
// The product record that the framework reads: reports, the fatal-error and
// crash boxes, the update check and the version display.
//
// The values are the program's. product_info starts empty (every text null,
// every number 0, constant-initialised); the program copies its own record
// in before any code of the framework runs and may set portable later. Every
// reader copes with a null field.

#include <cstdint>

namespace kx {

struct ProductInfo {
    const char* support_invitation = nullptr;
    const char* maker_web_site = nullptr;
    const char* company_name = nullptr;
    const char* maker_short_name = nullptr;
    const char16_t* maker_short_name_w = nullptr;
    const char* edition_name = nullptr;
    // Where the crash report is addressed.
    const char* technical_support_address = nullptr;
    // The header line that marks a crash report sent through the form service.
    const char* crash_report_header = nullptr;
    const char* crash_report_form_address = nullptr;
    // The header line that marks feedback sent through the same service.
    const char* feedback_header = nullptr;
    const char* feedback_form_address = nullptr;

    const char* product_name = nullptr;
    const char* product_short_form = nullptr;   // one letter
    const char* product_page_address = nullptr; // the maker's page for the product
    const char* revision_history_file = nullptr;

    const char* speller_download_page = nullptr;
    const char* support_address = nullptr;
    const char* support_page = nullptr;
    // The file the update check reads.
    const char* product_info_file_address = nullptr;

    const char* version_text = nullptr;
    uint32_t catalogue_number = 0;
    uint8_t portable = 0; // runs from a removable drive

    // The names of the values the update check reads from the product
    // information file.
    const char* current_version_key = nullptr;
    const char* installer_key = nullptr;
    const char* history_key = nullptr;

    // The program's per-user data folder under the application-data
    // folder, and a folder inside that one.
    const char16_t* data_folder_name_w = nullptr;
    const char16_t* data_subfolder_name_w = nullptr;
};

extern ProductInfo product_info;

} // namespace kx
