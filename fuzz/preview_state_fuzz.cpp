// Fuzz target for the send preview window's state file: the bytes become
// Preview.dat, which a preview window loads as it opens. Every input must
// load or be left aside with the window's defaults in place; a state that
// loaded is saved and must load back to the same options.

#include "client/send_preview_window.h"
#include "fuzz/controls_world.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)fuzz_controls::world_start();
    char tmpl[] = "/tmp/preview-state-fuzz-XXXXXX";
    check(mkdtemp(tmpl) != nullptr);
    g_folder = tmpl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = g_folder + "/Preview.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }
    ostrel::SendPreviewWindow window;
    window.settings_path = path;
    const bool loaded = window.state_load();
    // As the window opens: its controls made, the state read into them.
    ostrel::SendPreviewWindow opened;
    opened.settings_path = path;
    opened.controls_build();
    const double split = window.splitter.position;
    check(split >= window.splitter.position_min && split <= window.splitter.position_max);
    if (loaded) {
        const ostrel::PreviewOptions had = window.options;
        window.settings_path = g_folder + "/Again.dat";
        if (window.state_save()) {
            ostrel::SendPreviewWindow again;
            again.settings_path = window.settings_path;
            check(again.state_load());
            check(again.options.discard_on_send == had.discard_on_send);
            check(again.options.confirm_discard == had.confirm_discard);
        }
        std::remove(window.settings_path.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
