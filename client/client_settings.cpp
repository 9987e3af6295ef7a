// The client's global settings (see client_settings.h).

#include "client/client_settings.h"

#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox_control.h"
#include "core/numbers/kx_number_parse.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "core/values/kx_serializer.h"

#include <cstdlib>
#include <cstring>

namespace ostrel {

using namespace kx;

// The colours keep red in the low byte and blue in the high one: "Red" is 0x0000FF, "Blue" is
// 0xFF0000, and "Orange" 0x00A5FF is red 255, green 165, blue 0. An entry is known by its
// position, so moving one changes what an index already in use stands for.
const MessageColour MESSAGE_COLOURS[MESSAGE_COLOUR_COUNT] = {
    {"Default", MESSAGE_COLOUR_NONE}, {"White", 0xFFFFFF},  {"Black", 0x000000},  {"Grey", 0xC0C0C0},
    {"Red", 0x0000FF},                {"Green", 0x008000},  {"Blue", 0xFF0000},   {"Yellow", 0x00FFFF},
    {"Cyan", 0xE0E000},               {"Magneta", 0xFF00FF}, {"Orange", 0x00A5FF}, {"Brown", 0x0060C0},
    {"Pink", 0x6E00FF},               {"Purple", 0xF020A0}, {"Teal", 0x808000},   {"Dark Blue", 0x800000},
};

uint32_t message_colour(int index)
{
    // An index out of range, negative ones included, gives the same answer as entry 0, "Default",
    // so a caller cannot tell the two apart.
    return index >= 0 && index < MESSAGE_COLOUR_COUNT ? MESSAGE_COLOURS[index].colour : MESSAGE_COLOUR_NONE;
}

// The Windows patterns, then the files a Linux desktop runs or installs
// when opened: launchers, shell scripts, AppImages, Java archives, self-
// extracting installers and Python scripts.
const char* const RESTRICTED_ATTACHMENTS_DEFAULT =
    "*.ACE;*.ADE;*.ADP;*.BAS;*.BAT;*.CHM;*.CMD;*.COM;*.CPL;*.CRT;*.EXE;*.HLP;*.HTA;*.IMG;*.INF;*.INS;*.ISO;*.ISP;"
    "*.JAVA;*.JS;*.JSE;*.LNK;*.MDB;*.MDE;*.MSC;*.MSI;*.MSP;*.MST;*.PCD;*.PIF;*.PL;*.REG;*.SCR;*.SCT;*.SHS;*.SSH;"
    "*.URL;*.VB;*.VBE;*.VBS;*.VTX;*.WSC;*.WSF;*.WSH;*.DESKTOP;*.SH;*.APPIMAGE;*.JAR;*.RUN;*.PY";

namespace {

// The list stored by versions that knew only the Windows patterns: a file
// that still holds it was never changed by its user.
constexpr const char* k_restricted_windows_only =
    "*.ACE;*.ADE;*.ADP;*.BAS;*.BAT;*.CHM;*.CMD;*.COM;*.CPL;*.CRT;*.EXE;*.HLP;*.HTA;*.IMG;*.INF;*.INS;*.ISO;*.ISP;"
    "*.JAVA;*.JS;*.JSE;*.LNK;*.MDB;*.MDE;*.MSC;*.MSI;*.MSP;*.MST;*.PCD;*.PIF;*.PL;*.REG;*.SCR;*.SCT;*.SHS;*.SSH;"
    "*.URL;*.VB;*.VBE;*.VBS;*.VTX;*.WSC;*.WSF;*.WSH";

} // namespace

// A complete two-part message, plain text and HTML. The CRLF line ends, the empty line after each
// header block and the closing boundary with its extra "--" are what make it parse as MIME.
// ClientSettings::exchange compares the user's text with this one to decide whether to store it.
const char* const SCRIPT_TEST_DEFAULT =
    "From: \"Sample Sender\" <sender@example.com>\r\n"
    "To: \"Sample Recipient\" <recipient@example.com>\r\n"
    "Subject: Sample message for the incoming script\r\n"
    "Date: Mon, 1 Jan 2024 09:00:00 +0000\r\n"
    "Message-ID: <sample.1@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"sample-boundary\"\r\n"
    "\r\n"
    "--sample-boundary\r\n"
    "Content-Type: text/plain; charset=\"utf-8\"\r\n"
    "\r\n"
    "Hello,\r\n"
    "\r\n"
    "This message tests the incoming script.\r\n"
    "\r\n"
    "--sample-boundary\r\n"
    "Content-Type: text/html; charset=\"utf-8\"\r\n"
    "\r\n"
    "<html><body><p>Hello,</p><p>This message tests the incoming script.</p></body></html>\r\n"
    "\r\n"
    "--sample-boundary--\r\n";

namespace {

// The names run in order of preference, and those with spaces need their quotes.
constexpr const char* k_text_font_default =
    "Consolas, \"Courier New\", Courier, Monospace, \"Arial Unicode MS\", \"Lucida Sans Unicode\"";

// One row of the settings table: key, kind, default (number for flags,
// choices and colours; text for texts), companions.
struct SettingRow {
    // The name the value is stored under and looked up by. Changing it loses the values already
    // stored under the old name, and the lookups by literal key further down must change with it.
    const char* key;
    SettingKind kind;
    // Used by all kinds but text; for a flag or a sound, any number but zero means on.
    int64_t number;
    // Read for texts alone, where null counts as the empty text.
    const char* text;
    // SETTING_ bits for the extra values stored beside the setting. A sound's own extras come from
    // its kind, so its row has 0 here.
    uint8_t companions;
};

// Short names for the table's second column. They have nothing to do with the letters F, M, N and
// S in the comments of MenuContext.
constexpr SettingKind F = SettingKind::flag;
constexpr SettingKind C = SettingKind::choice;
constexpr SettingKind T = SettingKind::text;
constexpr SettingKind K = SettingKind::colour;
constexpr SettingKind S = SettingKind::sound;
// Short names for the companions column: FS adds a "_FS" value, ML adds "WordBreak" and
// "FixedPitch".
constexpr uint8_t FS = SETTING_FONT_STEP;
constexpr uint8_t ML = SETTING_MULTILINE;

// Keys 2 to 122 in the order of the exchange.
const SettingRow k_rows[] = {
    {"DefaultInbox", T, 0, "", 0},
    {"RestrictAttachments", C, 0, nullptr, 0},
    {"RestrictedAttachments2", T, 0, RESTRICTED_ATTACHMENTS_DEFAULT, 0},
    // The Anti-Phishing Working Group's reporting mailbox.
    {"PhishAddress", T, 0, "reportphishing@apwg.org", 0},
    {"RegisterClient", C, 1, nullptr, 0},
    {"InitialBranch", C, 0, nullptr, 0},
    {"MarkAsReadUsed", F, 1, nullptr, FS},
    {"MarkAsRead", T, 0, "1", 0},
    {"MarkAsReadOnView", F, 1, nullptr, 0},
    {"OutboxMarkedAsRead", F, 1, nullptr, 0},
    {"ExpiryObeyed", F, 0, nullptr, 0},
    {"Remind", F, 1, nullptr, FS},
    {"RemindDays", T, 0, "7,1,0", 0},
    {"RemindDeceased", F, 0, nullptr, 0},
    {"ConfirmShred", F, 1, nullptr, 0},
    {"ConfirmLock", F, 1, nullptr, 0},
    {"AutoSwitch", C, 1, nullptr, 0},
    {"Startup", F, 0, nullptr, 0},
    {"ShredOld", C, 0, nullptr, 0},
    {"AnimateIcon", F, 1, nullptr, 0},
    {"AnimateSend", F, 1, nullptr, 0},
    {"DragFollow", F, 0, nullptr, 0},
    {"HyperlinkPopup", F, 1, nullptr, 0},
    {"MessagesListButtonAppearance", C, 0, nullptr, 0},
    {"RepliedColorUsed", F, 0, nullptr, FS},
    {"RepliedColor", K, 0x0029F5EF, nullptr, 0},
    {"FormatDate", T, 0, "(short)", 0},
    {"FormatDateRecent", T, 0, "MMM. d", 0},
    {"FormatTime", T, 0, "(default)", 0},
    {"ArrivalAudio", S, 0, nullptr, 0},
    {"RCR", C, 0, nullptr, 0},
    {"DSN", C, 0, nullptr, 0},
    {"TextReply", F, 1, nullptr, 0},
    {"DClick", C, 0, nullptr, 0},
    {"Paperclip", C, 0, nullptr, 0},
    {"ShowUnread", F, 0, nullptr, 0},
    {"WordWrap", F, 1, nullptr, FS},
    {"LineLength", T, 0, "72", 0},
    {"TextFont", T, 0, k_text_font_default, 0},
    {"StripObjects", F, 1, nullptr, 0},
    {"StripScripts", F, 1, nullptr, 0},
    {"TrustAudio", F, 0, nullptr, 0},
    {"TrustImage", F, 0, nullptr, 0},
    {"TrustVideo", F, 0, nullptr, 0},
    {"ReportReceiveFailures", F, 1, nullptr, 0},
    {"UseInboxLog", F, 1, nullptr, FS},
    {"InboxLog", T, 0, "Receive Errors.log", 0},
    {"LogAllReceive", F, 0, nullptr, 0},
    {"PortraitsUsed", C, 1, nullptr, 0},
    {"PortraitsCircular", F, 1, nullptr, 0},
    {"PortraitsReaction", C, 1, nullptr, 0},
    {"ReportSendFailures", F, 1, nullptr, 0},
    {"UseOutboxLog", F, 1, nullptr, FS},
    {"OutboxLog", T, 0, "Send Errors.log", 0},
    {"LogAllSend", F, 0, nullptr, 0},
    {"CheckSpam", F, 1, nullptr, FS},
    {"SpamThreshold", T, 0, "100", 0},
    {"UseQuarantine", F, 1, nullptr, FS},
    {"QuarantineThreshold", T, 0, "20", 0},
    {"QuarantinePeriod", T, 0, "24", 0},
    {"ColorizeDequarantined", F, 0, nullptr, FS},
    {"DequarantinedColor", C, 0, nullptr, 0},
    {"PenalizeBadDate", F, 1, nullptr, FS},
    {"BadDatePenalty", T, 0, "50", 0},
    {"PenalizeBadFrom", F, 1, nullptr, FS},
    {"BadFromPenalty", T, 0, "100", 0},
    {"PenalizeFromEqualsTo", F, 1, nullptr, FS},
    {"FromEqualsToPenalty", T, 0, "100", 0},
    {"PenalizeSubjectSameCase", F, 1, nullptr, FS},
    {"SubjectSameCasePenalty", T, 0, "20", 0},
    {"PenalizeReturnPath", F, 1, nullptr, FS},
    {"ReturnPathPenalty", T, 0, "100", 0},
    {"PenalizeIPHyperlink", F, 1, nullptr, FS},
    {"IPHyperlinkPenalty", T, 0, "90", 0},
    {"PenalizeBase64", F, 1, nullptr, FS},
    {"Base64Penalty", T, 0, "10", 0},
    {"PenalizeForeignCharset", F, 0, nullptr, FS},
    {"PenalizeUnresolvableLink", F, 1, nullptr, FS},
    {"UnresolvableLinkPenalty", T, 0, "65", 0},
    {"PenalizeMisdirectedLink", F, 1, nullptr, FS},
    {"MisdirectedLinkPenalty", T, 0, "50", 0},
    {"PenalizeIllegalLink", F, 1, nullptr, FS},
    {"IllegalLinkPenalty", T, 0, "75", 0},
    {"PenalizeLeadingImage", F, 1, nullptr, FS},
    {"LeadingImagePenalty", T, 0, "20", 0},
    {"UseToDifferentPenalty", F, 1, nullptr, FS},
    {"ToDifferentPenalty", T, 0, "25", 0},
    {"UseNoToPenalty", F, 1, nullptr, FS},
    {"NoToPenalty", T, 0, "25", 0},
    {"ForeignCharsetPenalty", T, 0, "25", 0},
    {"PenalizeOneLineHTML", F, 1, nullptr, FS},
    {"OneLineHTMLPenalty", T, 0, "75", 0},
    {"PenalizeSymbols", F, 1, nullptr, 0},
    {"SymbolThreshold", T, 0, "35", 0},
    {"SymbolPenalty", T, 0, "60", 0},
    {"PenalizeImageSpam", F, 1, nullptr, 0},
    {"ImageSpamThreshold", T, 0, "50", 0},
    {"ImageSpamPenalty", T, 0, "95", 0},
    {"PenalizeLongLink", F, 1, nullptr, 0},
    {"LongLinkPenalty", T, 0, "20", 0},
    {"LongLinkThreshold", T, 0, "100", 0},
    {"DK_Tested", F, 1, nullptr, 0},
    {"DK_Award", T, 0, "25", 0},
    {"DK_Penalty", T, 0, "25", 0},
    {"DKIM_Tested", F, 1, nullptr, 0},
    {"DKIM_Award", T, 0, "25", 0},
    {"DKIM_Penalty", T, 0, "25", 0},
    {"RoutingBlacklisting", F, 1, nullptr, FS},
    {"RouteBlacklistPenalty", T, 0, "90", 0},
    {"LinkBlacklisting", F, 1, nullptr, FS},
    {"LinkBlacklistPenalty", T, 0, "90", 0},
    {"Blacklists", T, 0, "zen.spamhaus.org", ML},
    // Nobody is trusted until the user says so: a trusted sender skips the
    // spam score and loads remote media, and a From header is easily forged.
    {"Friends", T, 0, "", ML},
    {"TrustedDomains", T, 0, "", ML},
    {"TrustedAutoAdd", F, 1, nullptr, 0},
    {"TrustMedia2", F, 1, nullptr, 0},
    {"Curses", T, 0, "", ML},
    {"CurseScore", T, 0, "25,30,45", 0},
    {"UseIncomingScript", F, 0, nullptr, 0},
    {"IncomingScript", T, 0, "", ML},
    {"ScriptTest", T, 0, SCRIPT_TEST_DEFAULT, ML},
};

// Turns a row into the value the setting starts with, tagged to suit its kind: a boolean for flags
// and sounds, an integer for choices and colours, a string for texts. The same value is kept as
// the default that is_default() compares with.
Var default_of(const SettingRow& r)
{
    Var v;
    switch (r.kind) {
    case SettingKind::flag:
    case SettingKind::sound:
        v.set_bool(r.number ? 1 : 0);
        break;
    case SettingKind::choice:
    case SettingKind::colour:
        v.set_int(static_cast<int32_t>(r.number));
        break;
    case SettingKind::text:
        v.set_string(String::from_cstr(r.text ? r.text : ""));
        break;
    }
    return v;
}

// Booleans count as integers here, so a flag stored as a number, or a choice stored as a boolean,
// still loads. A string does not pass.
bool integer_tag(const Var& v) { return var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag); }

// Companions are exchanged and listed in the order they are added here.
void companion_add(SettingValue& s, const char* suffix, const Var& v)
{
    SettingValue::Companion* c = s.companions.add(SettingValue::Companion{});
    c->suffix = suffix;
    c->value = v;
}

// Key and suffix are joined with nothing between them: "ArrivalAudio" and "File" give
// "ArrivalAudioFile". A new key must therefore not equal an existing key plus one of its suffixes,
// or both would share one stored entry.
String name_with(const char* key, const char* suffix)
{
    String name = String::from_cstr(key);
    name.append_cstr(suffix);
    return name;
}

} // namespace

// --- SettingValue ---

SettingValue::SettingValue(const char* key_, SettingKind kind_, const Var& default_value_, uint8_t companion_flags)
    : key(key_), kind(kind_), default_value(default_value_), value(default_value_)
{
    // One Var serves for all the companions in turn; it has to be set anew before each
    // companion_add.
    Var v;
    if (companion_flags & SETTING_FONT_STEP) {
        v.set_character(0);
        companion_add(*this, "_FS", v);
    }
    if (companion_flags & SETTING_MULTILINE) {
        v.set_bool(1);
        companion_add(*this, "WordBreak", v);
        v.set_bool(0);
        companion_add(*this, "FixedPitch", v);
    }
    if (companion_flags & SETTING_HISTORY) {
        v.set_string_empty();
        companion_add(*this, "AutoComplete", v);
    }
    // This group depends on the kind and not on the flags: "ArrivalAudio" has no flags in its row
    // and still gets five companions.
    if (kind == SettingKind::sound) {
        v.set_string_empty();
        companion_add(*this, "File", v);
        v.set_bool(0);
        companion_add(*this, "VolumeUsed", v);
        // The volume starts at 100 but "VolumeUsed" starts off.
        v.set_int(100);
        companion_add(*this, "Volume", v);
        v.set_bool(0);
        companion_add(*this, "DeviceUsed", v);
        v.set_string_empty();
        companion_add(*this, "Device", v);
    }
}

// Saves or loads the setting and its companions, as the serializer's direction says. While
// loading, an absent or unfitting entry leaves the current value alone and is not reported: the
// result stays true. Nothing is reset first, so loading over changed settings keeps the changes
// for keys the source lacks.
bool SettingValue::exchange(Serializer& s)
{
    if (!key)
        return false;
    bool ok = true;
    if (s.saving) {
        // The kind decides the stored type, not the tag the value has at the moment. A text
        // setting given 72 through number_set is still written as the string "72".
        switch (kind) {
        case SettingKind::flag:
        case SettingKind::sound: {
            bool on = checked();
            ok = s.exchange_bool(key, on);
            break;
        }
        case SettingKind::choice:
        case SettingKind::colour: {
            int n = number();
            ok = s.exchange_int(key, n);
            break;
        }
        case SettingKind::text: {
            String t = text();
            ok = s.exchange_string(key, t);
            break;
        }
        }
    } else {
        Var v;
        if (s.value(key, v)) {
            // A value of the wrong type is ignored: a string stored under "AutoSwitch" leaves its
            // default of 1, and a number stored under "LineLength" leaves "72".
            const bool fits = kind == SettingKind::text ? v.tag == VAR_STRING : integer_tag(v);
            if (fits) {
                if (kind == SettingKind::flag || kind == SettingKind::sound)
                    value.set_bool(v.as_bool() ? 1 : 0);
                else if (kind == SettingKind::text)
                    value.take_string(v.text);
                else
                    value.set_int(v.as_int());
            }
        }
    }
    for (int i = 0; i < companions.count; ++i) {
        Companion& c = *companions.at(i);
        const String name = name_with(key, c.suffix);
        if (s.saving) {
            Var v = c.value;
            // The call comes before "&& ok" so that an earlier failure does not keep the remaining
            // companions from being written.
            ok = s.value(name.data, v) && ok;
        } else {
            Var v;
            // Companions are not checked for type as the main value is; only a null is refused.
            if (s.value(name.data, v) && v.tag != VAR_NULL)
                c.value = v;
        }
    }
    return ok;
}

bool SettingValue::checked() const { return value.as_bool(); }

// Reads the leading number of a text: "72" gives 72, and "7,1,0" gives 7 because strtol stops at
// the comma. List settings such as "RemindDays" need text() to get at the rest.
int32_t SettingValue::number() const
{
    if (value.tag != VAR_STRING)
        return value.as_int();
    // A number field that holds no number reads as 0.
    const char* p = value.text.data ? value.text.data : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    return static_cast<int32_t>(std::strtol(p, nullptr, 10));
}

// Values that are not strings come back as decimal digits, so a choice of 2 reads "2".
String SettingValue::text() const
{
    if (value.tag == VAR_STRING)
        return value.text;
    return String::from_int(value.as_int());
}

String SettingValue::text_wide() const
{
    String wide;
    const String t = text();
    // A failed conversion may leave part of its output behind, so the result is cleared. Callers
    // get an empty string both for an empty text and for one that cannot be converted.
    if (t.length > 0 && !multibyte_to_wide(t.data, t.length, wide, CP_UTF8_CODEPAGE))
        wide.clear();
    return wide;
}

// The setters replace the value and its tag whatever the setting's kind, and they do not touch
// what depends on it. After changing "CheckSpam", "RestrictAttachments" or "RepliedColorUsed",
// enable_states_update() brings the dependent settings into line.
void SettingValue::checked_set(bool on) { value.set_bool(on ? 1 : 0); }
void SettingValue::number_set(int32_t n) { value.set_int(n); }
void SettingValue::text_set(const String& utf8) { value.set_string(utf8); }

// Compares by content and not by tag, and leaves the companions out: a setting whose "WordBreak"
// alone was changed still counts as default.
bool SettingValue::is_default() const
{
    if (kind == SettingKind::text)
        return text().equals(default_value.tag == VAR_STRING ? default_value.text : String());
    return number() == default_value.as_int();
}

// Gives the names exchange() uses, in the same order: the key, then each companion. A change to
// the naming has to reach both.
void SettingValue::names_add(Vector<String, false>& names) const
{
    if (!key)
        return;
    names.add(String::from_cstr(key));
    for (int i = 0; i < companions.count; ++i)
        names.add(name_with(key, companions.at(i)->suffix));
}

// --- ClientSettings ---

ClientSettings::ClientSettings()
{
    // The table's order becomes the order of the settings, which the exchange and the name list
    // both follow.
    for (const SettingRow& r : k_rows)
        settings.add(SettingValue(r.key, r.kind, default_of(r), r.companions));
}

// Every setting goes back to its default here, so this belongs before a load, not after one. The
// formats and the enabled states are worked out from the values and have to follow the reset.
void ClientSettings::controls_build(void* owner_window)
{
    owner = owner_window;
    for (int i = 0; i < settings.count; ++i)
        settings.at(i)->default_restore();
    default_mailbox_list_refresh();
    (void)formats_update();
    enable_states_update();
}

bool ClientSettings::exchange(Serializer& s, String& version)
{
    bool ok = true;
    // When saving, the caller's version is overwritten with the program's own; when loading, it
    // receives the stored one.
    if (s.saving)
        version = String::from_cstr(CLIENT_SETTINGS_VERSION);
    const bool had = s.exchange_string("Version", version);
    // A missing version is accepted when loading, but failing to write it makes the save fail.
    ok = (had || !s.saving) && ok;
    // Held back from the loop and exchanged last, because its stored form can differ from its
    // value in memory.
    SettingValue* tester = find("ScriptTest");
    for (int i = 0; i < settings.count; ++i) {
        SettingValue& v = *settings.at(i);
        if (&v == tester)
            continue;
        // As with the companions, the exchange runs before "ok" is looked at, so one failure does
        // not cut the others short.
        ok = v.exchange(s) && ok;
    }
    if (tester) {
        if (s.saving && tester->is_default()) {
            // The sample message is the program's own: an unchanged one is
            // stored empty.
            const Var kept = tester->value;
            // The value is swapped for the empty text just for the write and put back whether or
            // not the write worked. The companions are written as they are.
            tester->value.set_string_empty();
            ok = tester->exchange(s) && ok;
            tester->value = kept;
        } else {
            ok = tester->exchange(s) && ok;
            // The other half of the rule above: an empty stored text becomes the sample again. A
            // text that the user emptied therefore also loads as the sample.
            if (!s.saving && tester->text().length == 0)
                tester->default_restore();
        }
    }
    // Loaded values are adjusted first, and only then are the states that depend on them worked
    // out.
    if (!s.saving) {
        SettingValue* restricted = find("RestrictedAttachments2");
        if (restricted) {
            const String t = restricted->text();
            // The match is exact: a list that differs from the old one by a single pattern counts
            // as the user's and is kept. An empty list also gets the default.
            if (t.length == 0 || t.equals_cstr(k_restricted_windows_only))
                restricted->default_restore();
        }
        if (sound_browse_location.length == 0) {
            sound_browse_location = app_audio_folder();
            if (sound_browse_location.length > 0)
                sound_browse_location.append_cstr("/*.WAV");
        }
        // Both marks are raised on every load, without checking whether the lists differ from
        // before.
        trusted_changed = true;
        curses_changed = true;
        // A copy of the flag that does not follow the setting by itself; it has to be refreshed
        // whenever the value changes.
        hyperlink_popup = checked("HyperlinkPopup");
        (void)replied_icon_update();
        (void)formats_update();
        enable_states_update();
    }
    return ok;
}

// The three keys must stay in the table, since the pointers find() returns are used unchecked. The
// result is whatever formats.update reports.
bool ClientSettings::formats_update()
{
    return formats.update(find("FormatDate")->text_wide(), find("FormatDateRecent")->text_wide(),
                          find("FormatTime")->text_wide());
}

int ClientSettings::replied_hue_wanted() const
{
    if (!checked("RepliedColorUsed"))
        return REPLIED_HUE_DEFAULT;
    // The mask drops the top byte, so only the 24 bits of colour reach the hue.
    return Color(static_cast<uint32_t>(number("RepliedColor")) & 0x00FFFFFFu).hue();
}

// Returns true only when the hue differs from the one kept, so a caller can tell whether anything
// needs doing. A change of colour that keeps the hue counts as no change.
bool ClientSettings::replied_icon_update()
{
    const int wanted = replied_hue_wanted();
    if (wanted == replied_hue)
        return false;
    replied_hue = wanted;
    return true;
}

void ClientSettings::enable_states_update()
{
    // The list of patterns is open to editing for every choice but 2.
    find("RestrictedAttachments2")->enabled = number("RestrictAttachments") != 2;
    const bool spam = checked("CheckSpam");
    // Each name here must be a key of the table, as the loop below uses the result of find()
    // unchecked. The numeric fields, such as "SpamThreshold" and "BadDatePenalty", are not in the
    // list and keep the state they have.
    static const char* const k_spam_dependents[] = {
        "UseQuarantine",         "PenalizeBadDate",       "PenalizeBadFrom",          "PenalizeFromEqualsTo",
        "PenalizeSubjectSameCase", "PenalizeReturnPath",  "PenalizeIPHyperlink",      "PenalizeBase64",
        "PenalizeForeignCharset", "PenalizeUnresolvableLink", "PenalizeMisdirectedLink", "PenalizeIllegalLink",
        "PenalizeLeadingImage",  "UseToDifferentPenalty", "UseNoToPenalty",           "PenalizeOneLineHTML",
        "PenalizeSymbols",       "PenalizeImageSpam",     "PenalizeLongLink",         "DK_Tested",
        "DKIM_Tested",           "RoutingBlacklisting",   "LinkBlacklisting",         "Blacklists",
    };
    for (const char* key : k_spam_dependents)
        find(key)->enabled = spam;
    find("RepliedColor")->enabled = checked("RepliedColorUsed");
}

// Copies the names in the order of the client's mailboxes. The entries match that list only as of
// this call, so adding, removing or renaming a mailbox calls for another one.
void ClientSettings::default_mailbox_list_refresh()
{
    default_mailbox_entries.clear();
    EmailClient& client = email_client();
    for (int i = 0; i < client.mailboxes.count; ++i)
        default_mailbox_entries.add(client.mailboxes.at(i)->name);
}

// Shares the const lookup; casting const away is sound because this object is not const here.
SettingValue* ClientSettings::find(const char* key)
{
    return const_cast<SettingValue*>(static_cast<const ClientSettings*>(this)->find(key));
}

// A linear search that minds upper and lower case. A null or unknown key gives null.
const SettingValue* ClientSettings::find(const char* key) const
{
    if (!key)
        return nullptr;
    for (int i = 0; i < settings.count; ++i) {
        const SettingValue* v = settings.at(i);
        if (std::strcmp(v->key, key) == 0)
            return v;
    }
    return nullptr;
}

// An unknown key reads as off, and likewise as 0 or as empty text in the two methods below, so a
// misspelt key raises no error.
bool ClientSettings::checked(const char* key) const
{
    const SettingValue* v = find(key);
    return v && v->checked();
}

int32_t ClientSettings::number(const char* key) const
{
    const SettingValue* v = find(key);
    return v ? v->number() : 0;
}

String ClientSettings::text(const char* key) const
{
    const SettingValue* v = find(key);
    return v ? v->text() : String();
}

// An empty name stays empty instead of turning into a path. Whether the log is switched on, as by
// "UseInboxLog", is not looked at here.
String ClientSettings::log_file_path(const char* key) const
{
    const String name = text(key);
    return name.length > 0 ? client_absolute_path(name) : name;
}

// The returned text is made while the lock is still held; the guard lets go only afterwards.
// curses_copy() works the same way.
String ClientSettings::trusted_addresses_copy()
{
    CriticalSectionGuard guard(lock);
    return text("Friends");
}

String ClientSettings::curses_copy()
{
    CriticalSectionGuard guard(lock);
    return text("Curses");
}

// Lists every name exchange() stores, "Version" included, so a value exchanged outside the
// settings list has to be added here by hand.
void ClientSettings::names_add(Vector<String, false>& names) const
{
    names.add(String::from_cstr("Version"));
    for (int i = 0; i < settings.count; ++i)
        settings.at(i)->names_add(names);
}

} // namespace ostrel
