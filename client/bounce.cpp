#include "client/bounce.h"

#include "files/paths/kx_drive.h"
#include "files/paths/kx_path.h"
#include "message/kx_cracked_email.h"
#include "message/kx_spam.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

const char* const k_hard_subjects[] = {
    "Delivery Status Notification (Failure)",
    "Delivery Final Failure Notice",
    "Delivery Notification: Delivery has failed",
    "Undelivered Mail Returned to Sender",
};
const char* const k_soft_subjects[] = {
    "Delivery Status Notification (Delay)",
    "Delayed Mail (still being retried)",
    "Delivery unsuccessful: Mailbox has exceeded the limit",
    "Returned mail: Over quota",
};

// One phrase list: its tree, guarded by its own lock from the first load on.
struct PhraseList {
    std::mutex lock;
    CurseTree tree;
};

std::mutex folder_lock;
std::string folder_override;

PhraseList& hard_list()
{
    static PhraseList* list = new PhraseList; // used up to the process's exit
    return *list;
}
PhraseList& soft_list()
{
    static PhraseList* list = new PhraseList;
    return *list;
}

String folder_path(const char* name)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(folder_lock);
        folder = folder_override;
    }
    const String base = folder.empty() ? app_folder() : String::from_cstr(folder.c_str());
    return path_join(base, name);
}

void lower_ascii(char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = static_cast<char>(p[i] - 'A' + 'a');
}

// Reads the list file into the tree while the tree is empty; the list's
// lock is held.
void list_load(PhraseList& list, const String& path)
{
    if (list.tree.entry_count > 0)
        return;
    std::ifstream in(path.data ? path.data : "", std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t one = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end > start) {
            std::string phrase = text.substr(start, end - start);
            lower_ascii(phrase.data(), static_cast<int>(phrase.size()));
            list.tree.insert(phrase.data(), static_cast<int>(phrase.size()), &one);
        }
        // One line break: CR LF, LF CR, CR or LF.
        if (end < text.size()) {
            const char first = text[end++];
            if (end < text.size() && (text[end] == '\r' || text[end] == '\n') && text[end] != first)
                ++end;
        }
        start = end;
    }
}

bool text_has_phrase(PhraseList& list, const String& path, String& text)
{
    std::lock_guard<std::mutex> guard(list.lock);
    list_load(list, path);
    if (list.tree.entry_count <= 0 || text.length <= 0)
        return false;
    lower_ascii(text.data, text.length);
    for (int i = 0; i < text.length; ++i) {
        int length = 0;
        if (list.tree.match_at(text.data + i, text.length - i, &length))
            return true;
    }
    return false;
}

bool subject_is(const char* const* subjects, int n, const String& subject)
{
    for (int i = 0; i < n; ++i)
        if (subject.equals(String::from_cstr(subjects[i])))
            return true;
    return false;
}

const CrackedEmailSection* delivery_status_find(const CrackedEmailSection& section)
{
    if (section.type.equals_cstr("message") && section.subtype.equals_cstr("delivery-status"))
        return &section;
    for (int i = 0; i < section.children.count; ++i)
        if (const CrackedEmailSection* found = delivery_status_find(*section.children.at(i)))
            return found;
    return nullptr;
}

void readable_text(const CrackedEmail& message, String& text, String& subject)
{
    message.all_text_get(text, 0, nullptr);
    if (!message.header_lookup_raw("Subject", subject))
        subject.clear();
}

} // namespace

String bounce_strings_path() { return folder_path(BOUNCE_STRINGS_FILE); }
String soft_bounce_path() { return folder_path(SOFT_BOUNCE_FILE); }

void bounce_folder_set(const char* folder)
{
    std::lock_guard<std::mutex> guard(folder_lock);
    folder_override = folder ? folder : "";
}

void bounce_lists_forget()
{
    for (PhraseList* list : {&hard_list(), &soft_list()}) {
        std::lock_guard<std::mutex> guard(list->lock);
        list->tree.clear();
    }
}

bool bounce_text_is_hard(String text, const String& subject)
{
    if (text_has_phrase(hard_list(), bounce_strings_path(), text))
        return true;
    return subject_is(k_hard_subjects, 4, subject);
}

bool bounce_text_is_soft(String text, const String& subject)
{
    if (text_has_phrase(soft_list(), soft_bounce_path(), text))
        return true;
    return subject.length > 0 && subject_is(k_soft_subjects, 4, subject);
}

bool message_is_soft_bounce(const CrackedEmail& message)
{
    String text, subject;
    readable_text(message, text, subject);
    if (bounce_text_is_soft(text, subject))
        return true;
    const CrackedEmailSection* status = delivery_status_find(message);
    if (!status)
        return false;
    String body = status->decoded.length > 0 ? status->decoded : status->body;
    return bounce_text_is_soft(body, String());
}

bool message_is_hard_bounce(const CrackedEmail& message)
{
    String text, subject;
    readable_text(message, text, subject);
    return bounce_text_is_hard(text, subject) && !message_is_soft_bounce(message);
}

} // namespace ostrel
