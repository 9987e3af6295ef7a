// The settings pages: the "Settings" branch's drawer of six folders, the
// "Spam" branch's scorer settings, and the "Incoming Script" branch with its
// tester. Every field is one of the pane's bound controls (settings_panes):
// its edits write the setting, and a change made elsewhere reaches it at
// the pane's next sync.

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/compose/template_insert.h"
#include "client/email_client.h"
#include "client/client_settings.h"
#include "client/product_info.h"
#include "client/settings_panes.h"
#include "client/spam_clauses.h"

#include "controls/kx_static.h"
#include "controls/tree/kx_tree.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace ostrel {

using namespace kx;

namespace {

// The picture numbers go to client_toolbar_icon. For panes built through pane_heading the returned
// icon serves twice, on the tree branch and beside the heading. The "Settings" pane has no
// heading, so its icon goes on the branch alone.
constexpr int32_t k_settings_picture = 3602; // the toolbar's "Save Settings"
constexpr int32_t k_spam_picture = 3653;     // the toolbar's "Spam Check"
constexpr int32_t k_script_picture = 3603;
constexpr int32_t k_tester_picture = 3604;

// The labels of a folder share one column: the layout's first width group.
constexpr uint32_t k_label_column = 1u << LAYOUT_GROUP_SHIFT;

// These two commands are raised from the "App" folder in different ways: the first is the command
// of the "Register" button, the second is stored as the change_command of the "Launch at startup"
// box.
constexpr int32_t COMMAND_REGISTER_DEFAULT_CLIENT = 16443;
constexpr int32_t COMMAND_STARTUP_SHORTCUT = 16515;

// The tester's buttons.
constexpr int32_t COMMAND_TEST_SCRIPT = 16568;
constexpr int32_t COMMAND_PREVIEW_TEST_EMAIL = 16574;
constexpr int32_t COMMAND_COMPOSE_TEST_EMAIL = 16577;
constexpr int32_t COMMAND_TEST_SPAM = 16578;
// settings_pages_install ties this number to command_load_default_test_email. The "Load Default"
// row of the tester's button table carries the same constant, which is how a press of that button
// finds the handler.
constexpr int32_t COMMAND_LOAD_DEFAULT_TEST_EMAIL = 16581;

const char* app_name() { return program_product_info.product_name; }

// A text with the application name put in at %s.
std::string with_app(const char* pattern)
{
    // snprintf writes at most 511 characters and a terminating zero here, so a longer text is cut
    // short rather than overrunning the buffer. The pattern itself is the format string: it may
    // hold one %s and no other conversion, and a plain percent sign in a tip would have to be
    // written as %%.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, app_name());
    // The result is a std::string built from the buffer, so the text outlives this call. A caller
    // that passes it on as a temporary keeps it until the end of its own statement.
    return buffer;
}

// One line of a drop-down list with its id. The id is given by hand and need not follow the
// display order: "Prompt" stands first in the "RegisterClient" list but has id 1, while "Never"
// below it has id 0. Lines can therefore be moved about freely, as long as each text keeps its id.
struct Entry {
    const char* text;
    int32_t id;
};

// What the builders share: the settings, the pane, and where rows go (a
// drawer folder, or the pane itself).
struct Rows {
    // Both members are references, so a Rows must not outlive the settings or the pane. The
    // builders keep it as a local for the length of one build. They fill it by position in braces,
    // so the order of settings, pane and folder is part of its use.
    ClientSettings& settings;
    SettingsPane& pane;
    // A negative value sends rows straight to the pane, and zero or more is the index of a drawer
    // folder. Rows r{*this, pane} leaves it at -1, as the spam and script panes do, while the
    // "Settings" pane passes the result of folder_add.
    int folder = -1;

    // Every helper below places its control through this one switch, so the same helper works in a
    // folder and on a bare pane. With a folder index, pane.drawer must already exist, because it
    // is dereferenced without a test.
    void add(Control* c, uint32_t flags)
    {
        if (folder >= 0)
            (void)pane.drawer->folder_control_add(folder, c, flags);
        else
            pane.item_add(c, flags);
    }
    // A row's label in the folder's label column.
    TextControl* label(const char* text, bool new_row = true)
    {
        // The label opens the row, and the control added after it with flags 0 carries on in that
        // row. This is why the page code pairs a label call with a field call and gives
        // LAYOUT_NEW_ROW to neither. LAYOUT_NO_STRETCH keeps spare width out of the label, leaving
        // it for the field.
        TextControl* t = pane.label_make(text);
        add(t, (new_row ? LAYOUT_NEW_ROW : 0) | k_label_column | LAYOUT_NO_STRETCH);
        return t;
    }
    // Makes a box bound to the setting named by key, gives it its tip and help topic, and places
    // it. The caller's flags decide whether it starts a row, stands in the label column or follows
    // another control. The returned pointer is needed where other controls depend on the box or
    // where it gets a change_command.
    SettingCheck* check(const char* key, const char* text, const char* tip_title, const std::string& tip,
                        const char* help, uint32_t flags)
    {
        SettingCheck* c = pane.check_add(settings, key, text);
        // The tip is handed over as a plain pointer into the caller's string. When a caller passes
        // a literal or the result of with_app, that string is a temporary which lives until the
        // end of the calling statement, long enough for this whole helper.
        c->tips_set(tip_title, tip.c_str(), nullptr, 0);
        c->help_topic_set(help);
        add(c, flags);
        return c;
    }
    SettingEdit* edit(const char* key, const char* tip_title, const std::string& tip, const char* help,
                      uint32_t flags)
    {
        // The third argument is false for the one-line fields made here and in number. The two
        // callers that pass true, for "Blacklists" and "ScriptTest", call edit_add themselves and
        // place the field with LAYOUT_STRETCH.
        SettingEdit* e = pane.edit_add(settings, key, false, nullptr);
        e->tips_set(tip_title, tip.c_str(), nullptr, 0);
        e->help_topic_set(help);
        add(e, flags);
        return e;
    }
    // A numeric field: spin buttons, a range and a character limit; the
    // value stays text. caption: the label that stands inside it.
    SettingEdit* number(const char* key, const char* caption, double lo, double hi, int32_t chars,
                        const char* tip_title, const std::string& tip, const char* help, uint32_t flags)
    {
        SettingEdit* e = pane.edit_add(settings, key, false, nullptr);
        // A null caption leaves the field without an inner label, which suits rows where a check
        // box or label to the left already names it. Otherwise the length is counted from the
        // text, trailing space included: "Threshold: " gives 11.
        if (caption)
            e->label.set(caption, int32_t(std::char_traits<char>::length(caption)));
        // The same count limits what can be typed and sets the width in characters, so it has to
        // cover the longest value in the range. "SpamThreshold" runs from 1 to 99999 with 5
        // characters, and "QuarantinePeriod" from 1 to 999 with 3. Raising an upper bound past
        // another digit means raising chars as well.
        e->limit_set(chars);
        e->width_chars = chars;
        e->range_set(lo, hi);
        e->spin_buttons_add();
        // The setting's value is brought in after the limit, range and spin buttons are in place,
        // so the field is fully set up when it first shows a value.
        e->sync();
        e->tips_set(tip_title, tip.c_str(), nullptr, 0);
        e->help_topic_set(help);
        // Fixed: a row of several fields wraps only when they do not fit.
        add(e, flags | LAYOUT_KEEP_MIN | LAYOUT_FIXED_WIDTH);
        return e;
    }
    // Makes a drop-down list with hand-given ids. With editable false the user picks one of the
    // entries; the callers that go through this helper all pass false, and lists that accept typed
    // text come from texts or from choice_add directly.
    SettingChoice* choice(const char* key, std::initializer_list<Entry> entries, bool editable, const char* tip_title,
                          const std::string& tip, const char* help, uint32_t flags)
    {
        SettingChoice* c = pane.choice_add(settings, key, editable);
        for (const Entry& e : entries)
            (void)c->entry_add(e.text, e.id, nullptr, 0);
        // The sync has to follow the loop: before it the list is empty, and there would be no
        // entry to match with the setting's value.
        c->sync();
        c->tips_set(tip_title, tip.c_str(), nullptr, 0);
        c->help_topic_set(help);
        add(c, flags);
        return c;
    }
    // An editable list of texts ("(short)", patterns, ...).
    SettingChoice* texts(const char* key, std::initializer_list<const char*> entries, const char* tip_title,
                         const std::string& tip, const char* help, uint32_t flags)
    {
        // The ids here are just the positions, counted from 0, so in the "FormatDate" list
        // "(short)" gets 0 and "yyyy-MM-dd" gets 6. As the list is editable, the entries are
        // suggestions and the user can type another text.
        SettingChoice* c = pane.choice_add(settings, key, true);
        int32_t id = 0;
        for (const char* e : entries)
            (void)c->entry_add(e, id++, nullptr, 0);
        c->sync();
        c->tips_set(tip_title, tip.c_str(), nullptr, 0);
        c->help_topic_set(help);
        add(c, flags);
        return c;
    }
    // A unit text; it greys with its row.
    TextControl* text(const char* s, uint32_t flags)
    {
        TextControl* t = pane.label_make(s);
        // With CONTROL_NEVER_DISABLED cleared the text can be disabled like a field. The spam pane
        // relies on this when it makes "hours" a dependent of the quarantine box, so that the unit
        // greys together with the period in front of it.
        t->flags_clear(CONTROL_NEVER_DISABLED);
        add(t, flags | LAYOUT_KEEP_MIN | LAYOUT_FIXED_WIDTH);
        return t;
    }
};

// Fills the first folder row by row. A call with LAYOUT_NEW_ROW, or a label, opens a row, and the
// calls after it without that flag continue it, so the order of the calls is the order on screen.
// Moving one call can move a control to another row.
void app_folder(Rows& r)
{
    r.label("Register default client:");
    SettingChoice* reg =
        r.choice("RegisterClient", {{"Prompt", 1}, {"Never", 0}, {"Always", 2}}, false, "Register Default Client",
                 with_app("This determines whether or not %s should register itself as the default email client on "
                          "startup."),
                 "register default client", 0);
    // The button has no setting behind it; it carries a command number instead. The temporary
    // string from with_app lives until button_make has returned, so the pointer taken from it is
    // good for the whole call.
    ButtonControl* register_button = r.pane.button_make(
        "Register", COMMAND_REGISTER_DEFAULT_CLIENT,
        with_app("Register %s as the default email client.").c_str());
    r.add(register_button, LAYOUT_KEEP_MIN);
    (void)reg;
    r.label("Initial branch:");
    r.choice("InitialBranch", {{"Default Mailbox", 0}, {"Mailboxes", 1}, {"Contacts", 2}}, false, "Initial Branch",
             with_app("Determines which tree branch has focus when %s launches."), "initial branch", 0);
    r.label("Report phishing address:");
    r.edit("PhishAddress", "Report Phishing Address", "The email address where phishing attacks should be reported.",
           "report phishing address", 0);
    // A check box can take the place of a row's label: with k_label_column it shares the column of
    // the text labels, and the field it governs lines up with the fields of the other rows. The
    // colon at the end of its text fits that role.
    r.check("Remind", "Reminder:", "Reminder",
            with_app("If checked, %s will remind the user in advance of birthdays and anniversaries."), "reminder",
            LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    SettingEdit* days = r.edit("RemindDays", "Reminder Days",
                               "A comma-separated list of days.  The user is reminded of birthdays and anniversaries "
                               "this number of days in advance.",
                               "reminder", 0);
    // The edit helper sets no limit of its own, unlike number, so the length of this free-text
    // list of days is capped here, at 50 characters.
    days->limit_set(50);
    // The trailing spaces belong to the label's text and so to its width, which sets the "Remind
    // deceased" box that follows a little apart from the unit.
    r.text("days   ", 0);
    r.check("RemindDeceased", "Remind deceased", "Remind Deceased",
            "If checked, reminders are sent even if the contact's Deceased date has been specified.", "remind deceased",
            LAYOUT_KEEP_MIN);
    r.check("AnimateIcon", "Animate icon", "Animate Icon",
            "If checked, and new email was received, the window caption icon is animated.", "animate icon",
            LAYOUT_NEW_ROW);
    // A change writes or removes the autostart entry (command 16515).
    SettingCheck* startup = r.check("Startup", "Launch at startup", "Launch At Startup",
                                    with_app("If checked, %s will start will the system boots up."),
                                    "launch at startup", 0);
    startup->change_command = COMMAND_STARTUP_SHORTCUT;
    r.check("AnimateSend", "Animate send", "Animate Send",
            "If checked, when a composed email is sent, there is an animation of an email going into the Outbox.",
            "animate send", LAYOUT_NEW_ROW);
    // Not a setting of its own: the main toolbar's visibility.
    r.pane.toolbar = r.pane.keep(new ToolbarCheck());
    (void)r.pane.toolbar->text_set("Display toolbar");
    // As this box has no setting key it cannot come from the check helper, so its text, tip, help
    // topic, sync and placing are done by hand. The pointer is also left in pane.toolbar, where
    // the rest of the pane can find it.
    r.pane.toolbar->tips_set("Display Toolbar", "If checked, the main toolbar is visible.", nullptr, 0);
    r.pane.toolbar->help_topic_set("display toolbar");
    r.pane.toolbar->sync();
    r.add(r.pane.toolbar, 0);
    r.check("DragFollow", "Drag & drop: follow", "Drag & Drop: Follow",
            "If checked, after you drag and drop emails to a different folder, that folder will take focus.",
            "drag & drop: follow", LAYOUT_NEW_ROW);
    // The texts and keys of one log row: a box to report errors, a box to log them, the log's file
    // name, and a box to log successes too. The reporting box has a help topic of its own, while
    // the other three controls share the one in help.
    struct LogRow {
        const char *report_key, *report_text, *report_title, *report_tip, *report_help;
        const char *use_key, *use_text, *use_title, *use_tip, *help;
        const char *file_key, *file_title, *file_tip, *all_key;
    };
    // The entries are matched to the members by position, and every member is a const char*. Two
    // texts in the wrong order would still compile and would bind a box to the wrong key, so a
    // change to LogRow has to be made in both entries in step.
    const LogRow rows[] = {
        {"ReportReceiveFailures", "Report receive errors", "Report Receive Errors",
         "If checked, all errors that occur while receiving email are reported in a popup window.",
         "report receive errors", "UseInboxLog", "Log receive errors:", "Log Receive Errors",
         "If checked, all errors that occur while receiving email are written to the specified log file.",
         "log receive errors", "InboxLog", "Receive Error Log", "The path and filename of the receive error log.",
         "LogAllReceive"},
        {"ReportSendFailures", "Report send errors", "Report Send Errors",
         "If checked, all errors that occur while sending email are reported in a popup window.",
         "report send errors", "UseOutboxLog", "Log send errors:", "Log Send Errors",
         "If checked, all errors that occur while sending email are written to the specified log file.",
         "log send errors", "OutboxLog", "Send Error Log", "The path and filename of the send error log.",
         "LogAllSend"},
    };
    // Each pass lays out one row. For the first entry that is "ReportReceiveFailures",
    // "UseInboxLog", the file name from "InboxLog", and "LogAllReceive". Just the first box
    // carries LAYOUT_NEW_ROW, and the others follow it.
    for (const LogRow& l : rows) {
        // The boxes keep their widths and the file field takes the rest, so
        // the row wraps only when the boxes alone do not fit.
        constexpr uint32_t fixed = LAYOUT_KEEP_MIN | LAYOUT_FIXED_WIDTH;
        r.check(l.report_key, l.report_text, l.report_title, l.report_tip, l.report_help, LAYOUT_NEW_ROW | fixed);
        r.check(l.use_key, l.use_text, l.use_title, l.use_tip, l.help, fixed);
        SettingLogFile* log = r.pane.log_file_add(r.settings, l.file_key);
        log->tips_set(l.file_title, l.file_tip, nullptr, 0);
        log->help_topic_set(l.help);
        // A name of a few words stays readable: the row wraps first.
        log->min_chars = 12;
        r.add(log, 0);
        r.check(l.all_key, "Log all", "Log All", "If checked, successes are also logged.", l.help, fixed);
    }
}

void mailbox_folder(Rows& r)
{
    r.label("Default mailbox:");
    // Built without the choice helper because its entries come from the settings at run time and
    // not from a fixed list. Passing true makes it editable, so a mailbox can be typed even when
    // default_mailbox_entries is empty and the loop adds nothing.
    SettingChoice* inbox = r.pane.choice_add(r.settings, "DefaultInbox", true);
    // The id of an entry is its index in default_mailbox_entries. An entry whose data pointer is
    // null is added as an empty text rather than skipped, so no null reaches entry_add and the ids
    // stay equal to the indexes.
    for (int i = 0; i < r.settings.default_mailbox_entries.count; ++i)
        (void)inbox->entry_add(r.settings.default_mailbox_entries.at(i)->data ? r.settings.default_mailbox_entries.at(i)->data : "",
                               i, nullptr, 0);
    inbox->sync();
    inbox->tips_set("Default Mailbox", "The mailbox chosen here is used as the default when composing a new email.",
                    nullptr, 0);
    inbox->help_topic_set("default mailbox");
    r.add(inbox, 0);
    r.check("ConfirmLock", "Confirm locking", "Confirm Locking",
            "If checked, the user is prompted to confirm the locking of a Mailbox.", "confirm locking", LAYOUT_NEW_ROW);
    r.check("ExpiryObeyed", "Honor expiration date", "Honor Expiration Date",
            "If checked, when an incoming email advertises an expiration date, and that date is in the past, the "
            "email will be automatically deleted.",
            "honor expiration date", 0);
    // One control made of several parts: a main box, a file name, a play button, and a check with
    // its own control for both volume and device. The parts are members of the sound control, so
    // their tips are set through it, one by one.
    SettingSound* sound = r.pane.sound_add(r.settings, "ArrivalAudio", "Play sound on arrival");
    sound->tips_set("Play Sound on Arrival",
                    "If checked, the specified .WAV file that is played when a new email arrives.", nullptr, 0);
    sound->file.tips_set("Sound Filename", "The filename of the .WAV file that is played when a new email arrives.",
                         nullptr, 0);
    sound->volume_check.tips_set("Volume",
                                 "If checked, the volume of the audio is altered.  If unchecked, the device's "
                                 "current volume is used.",
                                 nullptr, 0);
    sound->device_check.tips_set("Device",
                                 "If checked, a specific audio device may be chosen.  If unchecked, the default "
                                 "audio device is used.",
                                 nullptr, 0);
    sound->device_list.tips_set("Device", "Choose the audio device on which the sound is played.", nullptr, 0);
    // The help topic is set on the whole control and on each listed part, so that help asked for
    // over any of them leads to the same page. The parts have different types, so the list names
    // Control* as its element type; without that, the compiler could not settle on one.
    for (Control* c : std::initializer_list<Control*>{sound, &sound->file, &sound->play_button, &sound->volume_check,
                                                      &sound->volume_bar, &sound->device_check, &sound->device_list})
        c->help_topic_set("play sound on arrival");
    // The outer control alone is added to the folder. Its parts are its own members and must not
    // be added as separate rows.
    r.add(sound, LAYOUT_NEW_ROW);
}

void folder_viewer_folder(Rows& r)
{
    // Box, value and unit make one row that reads as a sentence: "Mark as read:", a number,
    // "seconds". The box opens the row in the label column and the next two calls continue it.
    r.check("MarkAsReadUsed", "Mark as read:", "Mark As Read",
            "If checked, a message is considered \"read\" after it has been viewed for the specified time period.",
            "mark as read", LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    // A text list rather than a number field, because the value may also be the word "(on leave)".
    // That is the single ready-made entry, and a number of seconds is typed in.
    r.texts("MarkAsRead", {"(on leave)"}, "Mark as Read",
            "The number of seconds that a message must be viewed before it is considered \"read\".", "mark as read",
            LAYOUT_KEEP_MIN);
    r.text("seconds", 0);
    r.check("MarkAsReadOnView", "Mark as read on view tool", "Mark As Read On View Tool",
            "If checked, a message is considered to be \"read\" when the View tool is launched.",
            "mark as read on view tool", LAYOUT_NEW_ROW);
    r.check("OutboxMarkedAsRead", "Outbox messages are marked as read", "Outbox Messages Are Marked As Read",
            "If checked, when a composed email is put in the Outbox, it is marked as read.",
            "outbox messages are marked as read", 0);
    r.check("ShowUnread", "Messages List: show unread count", "Messages List: Show Unread Count",
            "If checked, mail folders will show the number of unread messages just like the Inbox.  This only "
            "applies when the Folder Viewer is configured to use a Messages List (the default).  When using a "
            "Messages Table, the unread count is only shown when the \"New\" column is unhidden by right clicking "
            "on the table and choosing Table Options > Hide Columns > New.",
            "messages list: show unread count", LAYOUT_NEW_ROW);
    r.label("Messages List button appearance:");
    // The ids are out of step with the display order: "Icon" is second in the list with id 2, and
    // "Text" is third with id 1. Renumbering them by position would swap the meaning of those two
    // choices for settings already stored.
    r.choice("MessagesListButtonAppearance", {{"Icon+Text", 0}, {"Icon", 2}, {"Text", 1}, {"Hidden", 3}}, false,
             "Messages List Button Appearance",
             "Determines the appearance of the buttons that appear at the bottom of the Messages List.",
             "messages list button appearance", 0);
    r.check("RepliedColorUsed", "Replied icon color:", "Replied Icon Color",
            "If checked, you may override the color of the \"Replied\" icon, which appears in the Folder Viewer next "
            "to an email that has been replied to.  If unchecked, this icon is yellow.",
            "replied icon color", LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    // The colour field has no helper in Rows, so it is made by the pane and gets its tip, help
    // topic and place here. It continues the row opened by the "RepliedColorUsed" box.
    SettingColour* colour = r.pane.colour_add(r.settings, "RepliedColor");
    colour->tips_set("Replied Icon Color",
                     "The color of the \"Replied\" icon, which appears in the Folder Viewer next to an email that has "
                     "been replied to.  Only the hue is actually used.",
                     nullptr, 0);
    colour->help_topic_set("replied icon color");
    r.add(colour, LAYOUT_KEEP_MIN);
    r.label("Shred when:");
    r.choice("ShredOld",
             {{"Only when the Shred tool is used", 0}, {"Shred old messages", 1}, {"Shred all deleted messages", 2}},
             false, "Shred When", "Determines under what conditions an email is shredded rather than being simply deleted.",
             "shred when", 0);
    // Without LAYOUT_NEW_ROW this box stays on the "Shred when:" row, to the right of the list.
    r.check("ConfirmShred", "Confirm shredding", "Confirm Shredding",
            "If checked, the user is prompted to confirm the shredding of an email.", "confirm shredding",
            LAYOUT_KEEP_MIN);
    r.label("Double click:");
    // The ids run from 0 for "View Message" to 8 for "Shred", here in display order. A new action
    // can be put anywhere in the list, but it needs an unused id, so that stored choices keep
    // their meaning.
    r.choice("DClick",
             {{"View Message", 0},
              {"Reply", 1},
              {"Reply/All", 2},
              {"Move To Folder", 3},
              {"Edit", 4},
              {"Toggle 'Read' Status", 5},
              {"Save to file", 6},
              {"Delete", 7},
              {"Shred", 8}},
             false, "Double Click", "Determines what happens when the user double clicks on an email in the Folder Viewer.",
             "double click", 0);
    r.label("Paperclip icon:");
    r.choice("Paperclip", {{"View Attachments", 0}, {"Go to Attachments tab", 1}}, false, "Paperclip Icon",
             "Determines what happens when the user clicks the paperclip icon in Folder Viewer.", "paperclip icon", 0);
    r.label("Date format:");
    // The entries in brackets are special words and the others are format patterns. Since the list
    // is editable, the user may also enter a pattern that is not listed.
    r.texts("FormatDate",
            {"(short)", "(long)", "M/d/yy", "M/d/yyyy", "d/M/yy", "d/M/yyyy", "yyyy-MM-dd", "MMM d, yyyy",
             "dddd, MMM d, yyyy"},
            "Date Format", "The format used to represent a date.", "date format", 0);
    r.label("Date format, recent:");
    r.texts("FormatDateRecent", {"MMM d", "MMM. d", "MMMM d", "d MMM", "d MMM.", "d MMMM"}, "Date Format, Recent",
            "The format used to represent a date that occurred in the last 11 months.", "date format, recent", 0);
    r.label("Time format:");
    r.texts("FormatTime",
            {"(default)", "(no seconds)", "(24 hour)", "H:mm:ss", "HH:mm:ss", "h:mm:sst", "hh:mm:sst", "h:mm:ss tt",
             "hh:mm:ss tt"},
            "Time Format", "The format used to represent a time.", "time format", 0);
}

void email_viewer_folder(Rows& r)
{
    r.label("Restricted attachments:");
    // LAYOUT_KEEP_MIN leaves room on the same row for the field with the list of attachment types,
    // which comes next. The two controls share one label and one help topic but are bound to
    // different settings.
    r.choice("RestrictAttachments", {{"Prompt", 0}, {"Disallow", 1}, {"Allow (not recommended)", 2}}, false,
             "Restricted Attachments", "Determines if the user is allowed to open risky attachments.",
             "restricted attachments", LAYOUT_KEEP_MIN);
    r.edit("RestrictedAttachments2", "Restricted Attachments",
           "A list of restricted attachment types, separated by semi-colons.", "restricted attachments", 0);
    r.label("Auto-switch tab:");
    r.choice("AutoSwitch", {{"Disabled", 0}, {"HTML", 1}, {"Text", 2}}, false, "Auto-Switch Tab",
             "When an email is selected, this determines if the Email Viewer's 'Text' or 'HTML' tab is automatically "
             "selected.",
             "auto-switch tab", 0);
    r.check("WordWrap", "Text word wrap:", "Text Word Wrap",
            "If checked, when displaying an email, line-breaks are automatically inserted to keep the length of the "
            "Text Body's lines under the specified number of characters.",
            "text word wrap", LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    // The line length belongs to the "WordWrap" box on its left, which names it, so no caption is
    // passed. The upper bound of 9999 has four digits, which agrees with the limit of 4
    // characters.
    r.number("LineLength", nullptr, 10, 9999, 4, "Line Length", "The Text Body's maximum number of characters per line.",
             "text word wrap", 0);
    r.label("Text body font:");
    SettingFontList* font = r.pane.font_list_add(r.settings, "TextFont");
    font->tips_set("Text Body Font",
                   "The font that is used to display the text body of an email.  Multiple fonts can be specified by "
                   "separating them with commas.  The first font installed on the system is used.",
                   nullptr, 0);
    font->help_topic_set("text body font");
    // A comma-separated list of font names can be long, so the limit is 256 characters here.
    font->limit_set(256);
    r.add(font, 0);
    r.check("HyperlinkPopup", "Hyperlink URL popup", "Hyperlink URL Popup",
            "If checked, a hyperlink's URL will appear in a popup balloon when the mouse hovers over it.",
            "hyperlink url popup", LAYOUT_NEW_ROW);
    // A heading inside the folder. It is made by label_make and not by the label helper, which
    // would put it in the label column and so let the wide heading affect the width of that
    // column.
    TextControl* security = r.pane.label_make("Email Viewer: HTML Security");
    security->title_style_set();
    r.add(security, LAYOUT_NEW_ROW);
    // The indent marks the boxes below the heading as its group. It is given to the box that opens
    // a row, here and at "StripObjects"; the boxes that follow on the same row need no indent.
    r.check("TrustAudio", "Trust Audio", "Trust Audio", "If checked, HTML email is allowed to download and play audio.",
            "trust audio", LAYOUT_NEW_ROW | LAYOUT_INDENT);
    r.check("TrustImage", "Trust Images", "Trust Images",
            "If checked, HTML email is allowed to download and display images.", "trust images", 0);
    r.check("TrustVideo", "Trust Video", "Trust Video", "If checked, HTML email is allowed to download and play video.",
            "trust video", 0);
    r.check("StripObjects", "Strip Objects", "Strip Objects",
            "If checked, all embedded objects are stripped from HTML email.", "strip objects",
            LAYOUT_NEW_ROW | LAYOUT_INDENT);
    r.check("StripScripts", "Strip Scripts", "Strip Scripts", "If checked, all scripts are stripped from HTML email.",
            "strip scripts", 0);
}

void contacts_folder(Rows& r)
{
    r.label("Show portraits in Messages List:");
    // The list runs from the strongest choice to the weakest, so the ids count down: "Always" is
    // 2, "If Exists" is 1 and "Never" is 0.
    r.choice("PortraitsUsed", {{"Always", 2}, {"If Exists", 1}, {"Never", 0}}, false, "Show Portraits In Messages List",
             "Determines if an email from a known contact will display the contact's portrait in the Messages List.",
             "Show portraits in Messages List", 0);
    r.label("Portrait reaction to mouse:");
    r.choice("PortraitsReaction",
             {{"Ignored", 0}, {"View contact on click", 1}, {"View contact on double click", 2}}, false,
             "Portrait Reaction To Mouse", "This determines how the portrait reacts to the mouse.",
             "portrait reaction to mouse", 0);
    r.check("PortraitsCircular", "Clip the corners to make the portraits circular",
            "Clip The Corners To Make The Portraits Circular",
            "If checked, the portraits that appear in the Messages List are circular (the corners are cut off).  "
            "Otherwise, they are square.",
            "Clip the corners to make the portraits circular", LAYOUT_NEW_ROW);
}

void compose_folder(Rows& r)
{
    r.label("Request reading receipt:");
    // "Always checked" has id 2 and stands before "Remember last choice" with id 1. The "DSN" list
    // below uses the same texts and ids, so a change to one list most likely belongs in both.
    r.choice("RCR", {{"Always unchecked", 0}, {"Always checked", 2}, {"Remember last choice", 1}}, false,
             "Request Reading Receipt",
             "When composing a new email, this determines the state of the \"Request Reading Receipt\" checkbox.",
             "request reading receipt", 0);
    r.label("Delivery status notification:");
    r.choice("DSN", {{"Always unchecked", 0}, {"Always checked", 2}, {"Remember last choice", 1}}, false,
             "Delivery Status Notification",
             "When composing a new email, this determines the state of the \"Delivery Status Notification\" "
             "checkbox.",
             "delivery status notification", 0);
    r.check("TextReply", "Reply to text with text", "Reply To Text With Text",
            "If checked, when replying to an email that has no HTML, the reply will use the text template instead of "
            "the HTML template.",
            "reply to text with text", LAYOUT_NEW_ROW);
}

// The common opening of the spam, clauses, script and tester panes. It has to run before their
// rows are added, because items take their place in the order of the calls and the heading belongs
// on top. Both branch and description may be null; the branch icon or the text under the heading
// is then left out.
void pane_heading(SettingsPane& pane, TreeControlBranch* branch, int32_t picture, const char* heading,
                  const char* description)
{
    Icon* icon = client_toolbar_icon(picture);
    if (branch)
        (void)branch->icon_set(icon);
    // Sets the flag on behalf of each builder that calls this helper. The "Settings" pane does not
    // come through here, so its builder sets the flag itself.
    pane.built = true;
    pane.heading_add(heading, icon);
    if (description)
        pane.text_add(description);
}

// "Load Default": the tester's message is the sample one again; the shown
// pane takes it at its next sync.
void command_load_default_test_email(int32_t, int32_t)
{
    // Does nothing when there are no settings or when "ScriptTest" is not found. The handler
    // changes the setting and touches no control, so it needs no pointer to the pane and works
    // whether or not the tester has been built. The two command arguments are not used.
    if (ClientSettings* settings = email_client().settings)
        if (SettingValue* v = settings->find("ScriptTest"))
            v->default_restore();
}

} // namespace

// Ties the "Load Default" command to its handler. It has to run before the button is pressed,
// since script_test_pane_build gives the button its command number but installs no handler.
void settings_pages_install()
{
    (void)command_handler_set(COMMAND_LOAD_DEFAULT_TEST_EMAIL, command_load_default_test_email);
}

// Builds the six-folder pane. The steps depend on each other: the drawer is made, then placed in
// the pane, then each folder is added and filled, and the states are applied last. This pane skips
// pane_heading, so the branch icon and the built flag are dealt with here.
void ClientSettings::settings_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    if (branch)
        (void)branch->icon_set(client_toolbar_icon(k_settings_picture));
    pane.built = true;
    // Replaces the pane's margins with default ones before the drawer goes in. The panes that open
    // with pane_heading leave their margins as they are.
    pane.margins = Margins{};
    // The pane owns the drawer through a unique_ptr, and item_add receives a plain pointer to it.
    // The drawer must exist before the loop below, because folder_add and Rows::add both go
    // through pane.drawer.
    pane.drawer = std::make_unique<BarDrawer>();
    pane.item_add(pane.drawer.get(), LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    using Filler = void (*)(Rows&);
    // Each caption is paired with the function that fills its folder, and the folders are added in
    // this order. A new folder needs a function that takes Rows& and one line here.
    const std::pair<const char*, Filler> folders[] = {
        {"App", app_folder},           {"Mailbox", mailbox_folder},   {"Folder Viewer", folder_viewer_folder},
        {"Email Viewer", email_viewer_folder}, {"Contacts", contacts_folder}, {"Compose", compose_folder},
    };
    for (const auto& [caption, fill] : folders) {
        // A fresh Rows is made for each folder. Its third member is the index that folder_add
        // returns, so everything the fill function adds lands in that folder.
        Rows rows{*this, pane, pane.drawer->folder_add(caption, nullptr)};
        fill(rows);
    }
    // Comes after the loop, when the controls of all the folders exist, so that one call covers
    // them all.
    pane.states_apply();
}

// Builds the scorer's page from top to bottom: the two thresholds, the simple penalties, the
// checks with two numbers each, and the blacklists. Many fields make sense just while a box is
// ticked; those links are collected along the way and put into effect by states_apply at the end.
void ClientSettings::spam_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    pane_heading(pane, branch, k_spam_picture, "Spam Settings", "Settings that control the spam detection engine.");
    // No folder index is given, so it stays at -1 and the rows go straight into the pane, below
    // the heading.
    Rows r{*this, pane};
    SettingCheck* check = r.check(
        "CheckSpam", "Check for spam", "Check For Spam",
        "If checked, all incoming email is checked for spam.  Any email whose spam score exceeds the threshold will "
        "automatically go to the 'Spam' folder.",
        "check for spam", LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN);
    (void)check;
    r.number("SpamThreshold", "Threshold: ", 1, 99999, 5, "Spam Threshold",
             "Any email whose spam score exceeds this threshold will automatically go to the 'Spam' folder.",
             "check for spam", 0);
    // One text for both the quarantine box and its threshold field, as the two are explained in
    // the same words.
    const char* quarantine_tip =
        "If checked, any email whose spam score exceeds this threshold will automatically go to the 'Quarantine' "
        "folder.  It will remain there for the Quarantine Period, after which spam checks are performed again.";
    SettingCheck* quarantine = r.check("UseQuarantine", "Quarantine suspects", "Quarantine Suspects", quarantine_tip,
                                       "quarantine suspects", LAYOUT_NEW_ROW);
    // Records that a control follows a box, as a pair in pane.dependents. The control's state does
    // not change at this point. A box may have many controls, and a control may be entered under
    // more than one box, as the colour list below is.
    auto depend = [&](SettingCheck* box, Control* c) { pane.dependents.emplace_back(box, c); };
    depend(quarantine, r.number("QuarantineThreshold", "Threshold: ", 0, 99999, 5, "Quarantine Threshold",
                                quarantine_tip, "quarantine suspects", LAYOUT_NEW_ROW | LAYOUT_INDENT));
    // Flags 0 keep the period on the row that the quarantine threshold opened, and the "hours"
    // text joins the same row. All three are tied to the quarantine box.
    depend(quarantine,
           r.number("QuarantinePeriod", "Period: ", 1, 999, 3, "Quarantine Period",
                    "The number of hours that a quarantined email should remain in quarantine before spam checks are "
                    "performed again.",
                    "quarantine suspects", 0));
    depend(quarantine, r.text("hours", 0));
    SettingCheck* colorize = r.check(
        "ColorizeDequarantined", "Colorize dequarantined messages:", "Colorize Dequarantined Messages",
        "If checked, when a message is moved from Quarantine to the Inbox, it will be assigned the specified color as "
        "it appears in the Folder Viewer.",
        "colorize dequarantined messages", LAYOUT_NEW_ROW | LAYOUT_INDENT | LAYOUT_KEEP_MIN);
    // This box is a dependent and a master at once: it follows the quarantine box, and the colour
    // list follows it in turn.
    depend(quarantine, colorize);
    SettingChoice* colours = pane.choice_add(*this, "DequarantinedColor", false);
    // The id of each colour is its index in MESSAGE_COLOURS. Inserting or reordering colours in
    // that table therefore shifts the ids in this list.
    for (int i = 0; i < MESSAGE_COLOUR_COUNT; ++i)
        (void)colours->entry_add(MESSAGE_COLOURS[i].name, i, nullptr, 0);
    colours->sync();
    colours->tips_set("Dequarantined Color", "The color of a message that is moved from quarantine to the inbox.",
                      nullptr, 0);
    colours->help_topic_set("colorize dequarantined messages");
    r.add(colours, LAYOUT_KEEP_MIN);
    // The colour matters just when messages are quarantined and also colorized on release, so the
    // list is entered under both boxes. With one of the two pairs missing, it would no longer
    // follow that box directly.
    depend(quarantine, colours);
    depend(colorize, colours);
    pane.divider_add();

    // One penalty row: a box that turns the test on and a number field with the score it adds. The
    // help topic is shared by both.
    struct Penalty {
        const char *box_key, *text, *box_title, *box_tip, *field_key, *field_title, *field_tip, *help;
    };
    // All members are const char* and are filled by position, so swapped texts would compile
    // without complaint. Some tips quote default penalties, such as 100 for From=To and 25 for a
    // different To: address, and say which folder follows from them. They are plain text, so a
    // change to a default penalty or threshold has to be carried into them by hand.
    static const Penalty penalties[] = {
        {"PenalizeBadDate", "Penalize bad \"Date:\" header:", "Penalize Bad Date: Header",
         "If checked, all incoming emails that contain an invalid Date: header will receive the specified penalty.",
         "BadDatePenalty", "Bad Date: Penalty", "The spam penalty for incoming emails that have an illegal Date: header.",
         "penalize bad date header"},
        {"PenalizeBadFrom", "Penalize bad \"From:\" header:", "Penalize Bad From: Header",
         "If checked, all incoming emails that contain an invalid From: header will receive the specified penalty.",
         "BadFromPenalty", "Bad From: Penalty", "The spam penalty for incoming emails that have an illegal From: header.",
         "penalize bad from header"},
        {"PenalizeFromEqualsTo", "Penalize From=To:", "Penalize From=To",
         "If checked, all incoming emails whose From: header is the same as the To: header will receive the specified "
         "penalty.  A note that you send to yourself is such an email: with the default penalty of 100 it goes to the "
         "'Spam' folder, even from a trusted address.",
         "FromEqualsToPenalty", "From=To Penalty",
         "The spam penalty for incoming emails whose From: header is the same as the To: header.", "penalize from=to"},
        {"UseToDifferentPenalty", "Penalize different To: address:", "Penalize Different To: Address",
         "If checked, an email is penalized if the To: header contains a different email address.  Mail to another "
         "address of yours (an alias) and mailing-list mail, whose To: and CC: headers do not name this mailbox's "
         "address, are such emails: with the default penalty of 25 they go to the 'Quarantine' folder.",
         "ToDifferentPenalty", "Different To: Penalty",
         "The spam penalty for emails that specify a different email address in the To: header.",
         "penalize different to address"},
        {"UseNoToPenalty", "Penalize no To: address:", "Penalize No To: Address",
         "If checked, an email is penalized if the To: header does not contain an email address, or if there is no To: "
         "header.",
         "NoToPenalty", "No To: Penalty", "The spam penalty for emails that have no email address in the To: header.",
         "penalize no to address"},
        {"PenalizeSubjectSameCase", "Penalize subject all same case:", "Penalize Subject All Same Case",
         "If checked, an email is penalized if the Subject: header is all upper case or all lower case.",
         "SubjectSameCasePenalty", "Subject All Same Case Penalty",
         "The spam penalty for emails whose Subject: header is all upper case or all lower case.",
         "penalize subject all same case"},
        {"PenalizeReturnPath", "Penalize bad Return-Path:", "Penalize Bad Return-Path",
         "If checked, an email is penalized if its Return-Path: header is missing or not legal syntax.",
         "ReturnPathPenalty", "Bad Return-Path: Penalty",
         "The spam penalty for emails whose Return-Path: header is missing or not legal syntax.",
         "penalize bad return-path"},
        {"PenalizeBase64", "Penalize Base64 encoded body:", "Penalize Base64 Encoded Body",
         "If checked, all incoming emails that contain a body encoded in Base64 will receive the specified spam "
         "penalty.",
         "Base64Penalty", "Base64 Encoded Body Penalty",
         "The spam penalty for all incoming emails that contain a body encoded in Base64.",
         "penalize base64 encoded body"},
        {"PenalizeIPHyperlink", "Penalize link to IP address:", "Penalize Link to IP Address",
         "If checked, all incoming emails that contain a hyperlink to an IP address will receive the specified spam "
         "penalty.  A picture whose address is an IP address counts as such a hyperlink, as in a report from a device "
         "on your own network: with the default penalty of 90 such an email goes to the 'Quarantine' folder.",
         "IPHyperlinkPenalty", "Link to IP Address Penalty",
         "The spam penalty for incoming emails that contain a hyperlink to an IP address.",
         "penalize link to ip address"},
        {"PenalizeUnresolvableLink", "Penalize unresolvable links:", "Penalize Unresolvable Links",
         "If checked, an email is penalized if it contains a hyperlink to a domain that fails to resolve to an IP "
         "address.",
         "UnresolvableLinkPenalty", "Unresolvable Link Penalty",
         "The spam penalty for emails that contain a hyperlink to a domain that fails to resolve to an IP address.",
         "penalize unresolvable links"},
        {"PenalizeMisdirectedLink", "Penalize misdirected links:", "Penalize Misdirected Links",
         "If checked, an email is penalized if it contains a hyperlink to a different domain than in the link text.",
         "MisdirectedLinkPenalty", "Misdirected Links Penalty",
         "The spam penalty for emails that contain a hyperlink to a different domain than in the link text.",
         "penalize misdirected links"},
        {"PenalizeIllegalLink", "Penalize illegal links:", "Penalize Illegal Links",
         "If checked, an email is penalized if it contains a hyperlink to an invalid URL.", "IllegalLinkPenalty",
         "Illegal Links Penalty", "The spam penalty for emails that contain a hyperlink to an invalid URL.",
         "penalize illegal links"},
        {"PenalizeLeadingImage", "Penalize leading images:", "Penalize Leading Images",
         "If checked, an email is penalized if its HTML body contains an image before any text.  A newsletter that "
         "opens with its banner is such an email: with the default penalty of 20 it goes to the 'Quarantine' folder.",
         "LeadingImagePenalty", "Leading Images Penalty",
         "The spam penalty for emails whose HTML body contains an image before any text.", "penalize leading images"},
        {"PenalizeForeignCharset", "Penalize foreign character set:", "Penalize Foreign Character Sets",
         "If checked, all incoming emails that specify a character set that is foreign to English will receive the "
         "specified spam penalty.",
         "ForeignCharsetPenalty", "Foreign Character Set Penalty",
         "The spam penalty for all incoming emails that specify a character set that is foreign to English.",
         "penalize foreign character set"},
        {"PenalizeOneLineHTML", "Penalize one line of HTML:", "Penalize One Line Of HTML",
         "If checked, an email is penalized if its HTML body contains a single line of text.  Short machine-made "
         "notices (a sign-in code, a one-sentence alert) are such emails: with the default penalty of 75 they go to the "
         "'Quarantine' folder.",
         "OneLineHTMLPenalty",
         "One Line Of HTML Penalty", "The spam penalty for emails whose HTML body contains a single line of text.",
         "penalize one line of html"},
    };
    for (const Penalty& p : penalties) {
        // The box stands in the label column and its field follows on the same row without a
        // caption, so all the penalty numbers line up. The fields accept 0 to 99999, and each is
        // tied to its own box. For the first entry, "PenalizeBadDate" governs "BadDatePenalty".
        SettingCheck* box =
            r.check(p.box_key, p.text, p.box_title, p.box_tip, p.help, LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
        depend(box, r.number(p.field_key, nullptr, 0, 99999, 5, p.field_title, p.field_tip, p.help, 0));
    }

    // A check with two numbers. The first has its own caption, range and character count, since it
    // may be a percentage, a length or an award. The second is a penalty in every entry, so its
    // range is fixed in the loop and not stored here.
    struct Pair {
        const char *box_key, *text, *box_title, *box_tip, *help;
        const char *first_caption, *first_key;
        double first_lo, first_hi;
        int32_t first_chars;
        const char *first_title, *first_tip;
        const char *second_caption, *second_key, *second_title, *second_tip;
    };
    // In the signature entries the first number is an award taken off the score and the second a
    // penalty added to it. The image spam tip adds up two defaults: 95 for image spam and 75 for
    // one line of HTML make 170. If either default or the spam threshold changes, that sentence
    // has to be checked again.
    static const Pair pairs[] = {
        {"PenalizeSymbols", "Penalize symbols", "Penalize Symbols",
         "If checked, an incoming email will receive a spam penalty for containing more than the specified percentage "
         "of symbols (non-letters).",
         "penalize symbols", "Threshold: ", "SymbolThreshold", 1, 100, 3, "Symbol Threshold",
         "The percentage (1-100) of symbols required to trigger the penalty.", "Penalty: ", "SymbolPenalty",
         "Symbol Penalty", "The spam score penalty for messages that contain an excessive number of symbols (non-letters)."},
        {"PenalizeImageSpam", "Penalize image spam", "Penalize Image Spam",
         "If checked, an incoming email will receive a spam penalty for containing an attached image and a body "
         "shorter than the specified threshold.  A photo sent with a short note in HTML is such an email: with the "
         "default penalty of 95, and that of one line of HTML, it goes to the 'Spam' folder.",
         "penalize image spam", "Threshold: ", "ImageSpamThreshold", 2, 9999, 4, "Image Spam Threshold",
         "Messages shorter than this threshold are considered image spam.", "Penalty: ", "ImageSpamPenalty",
         "Image Spam Penalty", "The spam score penalty for messages that contain image spam."},
        {"PenalizeLongLink", "Penalize long links", "Penalize Long Links",
         "If checked, an incoming email will receive a spam penalty for containing an excessively long hyperlink URL.",
         "penalize long links", "Threshold: ", "LongLinkThreshold", 2, 9999, 4, "Long Link Threshold",
         "Hyperlink URL's that have more than this number of characters will receive a spam penalty.", "Penalty: ",
         "LongLinkPenalty", "Long Link Penalty",
         "The spam score penalty for messages that contain an excessively long hyperlink URL."},
        {"DK_Tested", "Verify DomainKeys signature", "Verify DomainKeys Signature",
         "If checked, and a DomainKeys signature is present, it will be verified.", "verify domainkeys signature",
         "Award: ", "DK_Award", 0, 99999, 5, "DomainKeys Award",
         "If DomainKeys verification passes, this amount is subtracted from the spam score.", "Penalty: ",
         "DK_Penalty", "DomainKeys Penalty", "If DomainKeys verification fails, this amount is added to the spam score."},
        {"DKIM_Tested", "Verify DKIM signature", "Verify DKIM Signature",
         "If checked, and a DKIM signature is present, it will be verified.", "verify dkim signature", "Award: ",
         "DKIM_Award", 0, 99999, 5, "DKIM Award",
         "If DKIM verification passes, this amount is subtracted from the spam score.", "Penalty: ", "DKIM_Penalty",
         "DKIM Penalty", "If DKIM verification fails, this amount is added to the spam score."},
    };
    for (const Pair& p : pairs) {
        SettingCheck* box = r.check(p.box_key, p.text, p.box_title, p.box_tip, p.help, LAYOUT_NEW_ROW);
        // Unlike the simple penalties, both numbers go on an indented row under the box. For
        // "PenalizeSymbols" that row holds "Threshold: " from 1 to 100 with 3 characters, then
        // "Penalty: " from 0 to 99999 with 5. Both fields are tied to the box.
        depend(box, r.number(p.first_key, p.first_caption, p.first_lo, p.first_hi, p.first_chars, p.first_title,
                             p.first_tip, p.help, LAYOUT_NEW_ROW | LAYOUT_INDENT));
        depend(box, r.number(p.second_key, p.second_caption, 0, 99999, 5, p.second_title, p.second_tip, p.help, 0));
    }

    // With folder at -1 this heading goes into the pane itself. Like the one in the "Email Viewer"
    // folder, it stays out of the label column.
    TextControl* blacklisting = pane.label_make("Blacklisting");
    blacklisting->title_style_set();
    r.add(blacklisting, LAYOUT_NEW_ROW);
    SettingCheck* links = r.check("LinkBlacklisting", "Penalize blacklisted links:", "Penalize Blacklisted Links",
                                  "If checked, the hyperlinks in the email are checked for blacklisting.",
                                  "penalize_blacklisted links", LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    // Follows the pattern of the penalty table: a box in the label column, then its number without
    // a caption, tied to the box. The route row below is built the same way.
    depend(links, r.number("LinkBlacklistPenalty", nullptr, 0, 99999, 5, "Blacklisted Links Penalty",
                           "The spam penalty for emails that contain a hyperlink to a blacklisted domain.",
                           "penalize_blacklisted links", 0));
    SettingCheck* route = r.check("RoutingBlacklisting", "Penalize blacklisted route:", "Penlaize Blacklisted Route",
                                  "If checked, the Received: headers are checked for a blacklisted IP address.",
                                  "penalize blacklisted route", LAYOUT_NEW_ROW | k_label_column | LAYOUT_KEEP_MIN);
    depend(route, r.number("RouteBlacklistPenalty", nullptr, 0, 99999, 5, "Blacklisted Route Penalty",
                           "The spam penalty for emails that are routed through a blacklisted mail server.",
                           "penalize blacklisted route", 0));
    // The list of blacklist domains is not entered as a dependent of the links box or the route
    // box, so neither of them governs it.
    SettingEdit* lists = pane.edit_add(*this, "Blacklists", true, nullptr);
    // The 11 is the length of "Blacklists:" and has to be changed together with the text. The
    // number helper counts the length of its captions itself.
    lists->label.set("Blacklists:", 11);
    lists->tips_set("Blacklists",
                    "The domains of the blacklists that are used to determine if a web server is blacklisted.", nullptr,
                    0);
    lists->help_topic_set("blacklists");
    r.add(lists, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    // Has to stay the last step: by now every pair is in pane.dependents, and a pair added after
    // this call would not be covered by it.
    pane.states_apply();
}

void ClientSettings::clauses_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    constexpr int32_t k_clauses_picture = 3614; // the toolbar's "Add Clause"
    pane_heading(pane, branch, k_clauses_picture, "Spam Clauses",
                 "Each clause that tests positive will add to an email's spam score.");
    // The pane owns the table, and the reference t is a short name for it. It stays valid as long
    // as pane.clauses is not replaced.
    pane.clauses = std::make_unique<ClauseTableControl>();
    ClauseTableControl& t = *pane.clauses;
    (void)t.feature_button_add("Find", 16449, "Search the 'What' column for a text substring.", nullptr, 0, nullptr,
                               nullptr);
    (void)t.feature_button_add("Next", 16500, "Find the next occurrence.", nullptr, 0, nullptr, nullptr);
    (void)t.help_button_add("clauses");
    t.menu_button_set(true);
    // The table stretches in both directions and so takes the space that the heading and
    // description leave. The pane's item is a plain pointer, while ownership stays with
    // pane.clauses.
    pane.item_add(&t, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    // The table is synced first and the kept view is given afterwards, once the control has been
    // placed and brought up to date. Keep the two calls in this order.
    t.sync();
    // The sort and the widths record 6 kept.
    spam_clause_table().view_options_give();
}

void ClientSettings::script_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    pane_heading(pane, branch, k_script_picture, "Incoming Script",
                 "This script executes each time an email is received.");
    Rows r{*this, pane};
    // The box is not linked to the script below it, so the script is not made to follow the box.
    // This builder records no dependents, and that is why it has no states_apply call at the end.
    r.check("UseIncomingScript", "Run Incoming Script", "Run Incoming Script",
            "If checked, the following script of Q-Merge statements will run every time an incoming email is received.",
            "incoming script", LAYOUT_NEW_ROW);
    TemplateEditbox* script = pane.template_edit_add(*this, "IncomingScript");
    script->tips_set("Incoming Script",
                     "This script of Q-Merge statements will run every time an incoming email is received.", nullptr, 0);
    script->help_topic_set("incoming script");
    // The insert buttons, the help button and the menu button are added to the edit box itself,
    // not to the pane as rows. They are in place before the box is added below.
    template_editbox_buttons_add(script, true);
    (void)script->help_button_add(0);
    (void)script->menu_button_add();
    r.add(script, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
}

void ClientSettings::script_test_pane_build(SettingsPane& pane, TreeControlBranch* branch)
{
    pane_heading(pane, branch, k_tester_picture, "Incoming Script Tester",
                 "The email specified here can be used to test the Incoming Script.");
    Rows r{*this, pane};
    // The test message is an ordinary setting, which is how "Load Default" can replace it: the
    // handler restores the setting "ScriptTest", and this field, bound to the same key, follows.
    SettingEdit* message = pane.edit_add(*this, "ScriptTest", true, nullptr);
    message->help_topic_set("incoming script test");
    r.add(message, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    struct Button {
        const char* text;
        int32_t command;
        const char* tip;
    };
    // The table's order is the order of the buttons from left to right. Each command number is
    // passed to button_make as it stands, so adding a button here also calls for a handler for its
    // command.
    static const Button buttons[] = {
        {"Test Script", COMMAND_TEST_SCRIPT, "Test how the Incoming Script processes the above email."},
        {"Test Spam", COMMAND_TEST_SPAM, "Test the above email with the spam filter, and report the results."},
        {"Compose Email", COMMAND_COMPOSE_TEST_EMAIL, "Compose the test email."},
        {"Preview Email", COMMAND_PREVIEW_TEST_EMAIL, "Display the test email."},
        {"Load Default", COMMAND_LOAD_DEFAULT_TEST_EMAIL, "Set the test email to a generic default."},
    };
    // True for the first button alone, which opens the row under the message field. The flag is
    // cleared after each pass, so "Test Script" starts the row and the other buttons line up
    // behind it, whichever button is listed first.
    bool first = true;
    for (const Button& b : buttons) {
        ButtonControl* button = pane.button_make(b.text, b.command, b.tip);
        r.add(button, (first ? LAYOUT_NEW_ROW : 0) | LAYOUT_KEEP_MIN);
        first = false;
    }
}

} // namespace ostrel
