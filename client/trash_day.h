#pragma once
// Trash Day: the Trash, Spam and Quarantine folders of the chosen
// mailboxes emptied in one go, after a confirmation that says how many
// messages in how many folders will go.
//
// The messages are deleted for good, whatever the folder: moved, the Spam's
// and the Quarantine's messages would land in the Trash just emptied.
//
// What the user sees goes through TrashDayUi, so the tests answer. GUI
// thread only.

#include "core/string/kx_string.h"

#include <string>
#include <vector>

namespace ostrel {

struct TrashDayChoice {
    bool trash = true;
    bool spam = false;
    bool quarantine = false;
    std::vector<std::string> mailboxes; // the names, in the client's order
    std::vector<bool> checked;          // all checked at first
};

class TrashDayUi {
public:
    virtual ~TrashDayUi() = default;
    // The dialog; false for anything but OK.
    virtual bool ask(TrashDayChoice& choice);
    // The OK / Cancel question; true for OK.
    virtual bool confirm(const char* text);
    virtual void message_show(const char* title, const char* text);
};

TrashDayUi& trash_day_ui();
TrashDayUi* trash_day_ui_set(TrashDayUi* ui);

// The confirmation's counts for a choice: messages and folders.
void trash_day_count(const TrashDayChoice& choice, int& messages, int& folders);
// The command.
void trash_day();
// Registers the command with the dispatcher.
void trash_day_install();

} // namespace ostrel
