#pragma once
// The HTML display control of received messages and its content trust
// entries: by default the view fetches nothing from the web and runs
// nothing; each entry lifts one restriction for the message being viewed
// and shows the page again. Of what the entries switch only pictures
// change what shows (the view never runs a script, an object, a frame, a
// sound or a video), so only "Trust images", "Trust all", "Trust scripts"
// and "Trust objects" load the document again.
//
// Save As of an HTML control (RoveVavaControl::save_as) lives here too.
//
// GUI thread only.

#include "client/browser/html_view_control.h"

#include <cstdint>
#include <vector>

namespace ostrel {

// The trust entries' commands.
constexpr int32_t HTML_COMMAND_TRUST_IMAGES = 16321;
constexpr int32_t HTML_COMMAND_TRUST_ALL = 16322;
constexpr int32_t HTML_COMMAND_TRUST_AUDIO = 16323;
constexpr int32_t HTML_COMMAND_TRUST_VIDEO = 16324;
constexpr int32_t HTML_COMMAND_TRUST_FRAMES = 16325;
constexpr int32_t HTML_COMMAND_TRUST_SCRIPTS = 16326;
constexpr int32_t HTML_COMMAND_TRUST_OBJECTS = 16327;

// Save As remembers its last path in globals.ini, here.
extern const char* const HTML_SAVE_AS_SECTION; // "Browser"
extern const char* const HTML_SAVE_AS_KEY;     // "SaveAs"

// The trust entries a document shown under these flags offers, in the
// menu's order: "Trust all" (unless everything is trusted), then "Trust
// audio", "Trust frames", "Trust images", "Trust objects", "Trust scripts"
// and "Trust video" while that kind is not trusted.
std::vector<int32_t> trust_entries_for(uint32_t download_flags);
// The flags after a trust command (unchanged for another id); reload says
// whether the document is to be loaded again.
uint32_t trust_flags_after(uint32_t download_flags, int32_t command, bool& reload);

class HtmlViewControl : public RoveVavaControl {
public:
    HtmlViewControl();

    // The entries the context menu offers now (none for an empty document).
    std::vector<int32_t> trust_entries() const;
    // One trust command: the flags changed, the view told, and the page
    // loaded again where the command asks for it (and can). False for
    // another id.
    virtual bool trust_command(int32_t id);

    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
};

} // namespace ostrel
