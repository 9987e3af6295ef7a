// The document window headless, through a small document class that reads
// and writes whole files in a temporary folder: the caption, the settings
// in their order, the tabs, the commands and their flows (New, Open, Save,
// Save As, Close, the next and previous file, drops and pastes), the
// answers to the other document windows, the open-elsewhere question
// between two windows of one class, and the outside-change check against
// file times set with std::filesystem as `touch -d` sets them.

#include "folvane/document_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "controls/kx_button.h"
#include "files/paths/kx_narrow_path.h"
#include "folvane/document_text.h"
#include "folvane/welcome_panel.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/self_child.h"
#include "tests/support/test_world.h"
#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win_instances.h"
#include "window/kx_framework.h"
#include "window/kx_ole_drag.h"
#include "window/kx_string_message.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using prompt_world::PromptTest;

std::string doc_utf8(const std::u16string& u) { return std::string(utf8_of_wide(wide_of_u16(u)).data ? utf8_of_wide(wide_of_u16(u)).data : ""); }
std::string doc_utf8(const String& w) { return doc_utf8(u16_of_wide(w)); }
std::u16string doc_u16(const std::string& s)
{
    String b;
    b.set(s.data(), int(s.size()));
    return utf16_of_utf8(b);
}
// The 8-bit path of a UTF-8 file name on disk.
std::string doc_narrow(const std::string& utf8)
{
    String out;
    path_to_narrow(wide_of_u16(doc_u16(utf8)), out, 0);
    return out.data ? std::string(out.data, size_t(out.length)) : "";
}

// Every box: "title|text"; the answer is the next one queued (-1 when none).
std::vector<std::string> g_doc_boxes;
std::deque<int> g_doc_answers;
int doc_box_hook(const MessageBoxRequest& r)
{
    if (r.wide)
        g_doc_boxes.push_back(doc_utf8(std::u16string(r.title_w ? r.title_w : u"")) + "|" +
                              doc_utf8(std::u16string(r.text_w ? r.text_w : u"")));
    else
        g_doc_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    if (g_doc_answers.empty())
        return -1;
    const int a = g_doc_answers.front();
    g_doc_answers.pop_front();
    return a;
}

// Message windows (the three-button questions): their title, text and
// button texts written down, answered with the queued number.
std::vector<std::string> g_doc_questions;
void doc_question_hook(MessageWindow& w)
{
    std::string s = doc_utf8(w.title_w) + "|";
    for (const auto& b : w.buttons) {
        String t;
        auto* button = dynamic_cast<ButtonControl*>(b.get());
        std::string text = button ? doc_utf8(button->text_get_wide(t)) : std::string("?");
        text.erase(std::remove(text.begin(), text.end(), '`'), text.end()); // the access-key mark
        s += text + ";";
    }
    g_doc_questions.push_back(s);
    int a = -1;
    if (!g_doc_answers.empty()) {
        a = g_doc_answers.front();
        g_doc_answers.pop_front();
    }
    w.answer(a);
}

// The file dialogs: each answers the next queued path (empty: cancelled).
class DocPicker : public PfShellPicker {
public:
    std::deque<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        requests.push_back(request);
        if (answers.empty())
            return false;
        const std::u16string a = answers.front();
        answers.pop_front();
        if (a.empty())
            return false;
        choice.paths = {a};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice notice, const std::u16string&) override { return notice == PfPickNotice::replace; }
};

class DocSettings : public Serializer {
public:
    std::map<std::string, Var> values;
    std::vector<std::string> order;
    bool value(const char* name, Var& v) override
    {
        if (saving) {
            values[name] = v;
            order.push_back(name);
            return true;
        }
        auto it = values.find(name);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

constexpr char k_doc_class[] = "Folvane Test Documents";

// The tests' document class: each document is the whole text of a file.
class NotesWindow : public DocumentWindow {
public:
    NotesWindow()
    {
        class_name = String::from_cstr(k_doc_class);
        application_name_set("Folvane");
        default_extension = u"txt";
        file_filter = u"Text files\0*.txt\0\0";
    }
    std::vector<std::string> bodies;
    std::vector<bool> changed;
    std::vector<std::string> opened; // "path flags" per open
    DocSettings store;
    int settings_flags = 0;
    bool fail_writes = false;

    int open(const char* path, int flags) override
    {
        opened.push_back(std::string(path) + " " + std::to_string(flags));
        if (!open_elsewhere_check(path))
            return DOCUMENT_OPEN_CANCELLED;
        const String wide = path_wide_get(String::from_cstr(path));
        std::ifstream in(fs::path(doc_utf8(wide)), std::ios::binary);
        if (!in) {
            kx::message_box_w(u"Error", u"Cannot open the file.", 0, this, nullptr);
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!is_tabbed() && documents.count > 0 && !close_query(0))
            return DOCUMENT_OPEN_CANCELLED;
        document_opened(path);
        bodies.back() = text.str();
        return 0;
    }
    bool write_to(const char* path) override
    {
        if (path_prepare(path) || fail_writes)
            return false;
        const int i = current_index_get();
        const String wide = path_wide_get(String::from_cstr(path));
        std::ofstream out(fs::path(doc_utf8(wide)), std::ios::binary | std::ios::trunc);
        out << bodies[size_t(i)];
        if (!out)
            return false;
        changed[size_t(i)] = false;
        return true;
    }
    bool current_is_modified() override
    {
        const int i = current_index_get();
        return i >= 0 && size_t(i) < changed.size() && changed[size_t(i)];
    }
    bool document_is_reusable(int index) override
    {
        return index >= 0 && index < documents.count && documents.get(index)->path.length == 0 &&
               !changed[size_t(index)];
    }
    void document_added(int, DocumentInstance*, DocumentTabBar*) override
    {
        bodies.emplace_back();
        changed.push_back(false);
    }
    void document_remove(int index, DocumentInstance* doc) override
    {
        if (index >= 0 && size_t(index) < bodies.size()) {
            bodies.erase(bodies.begin() + index);
            changed.erase(changed.begin() + index);
        }
        DocumentWindow::document_remove(index, doc);
    }
    bool state_exchange(bool load, uint32_t) override
    {
        store.saving = load ? 0 : 1;
        if (!load)
            store.order.clear();
        settings_exchange(store, settings_flags);
        return true;
    }
    int checks = 0;
    int asked = 0; // string messages answered
    LRESULT on_string_message_w(uint32_t code, const char16_t* text) override
    {
        ++asked;
        return DocumentWindow::on_string_message_w(code, text);
    }
    // What the user types into the list's in-place rename, posted before
    // the rename starts (null: Esc).
    const char16_t* rename_typed = nullptr;
    static constexpr int32_t k_rename_type = 16990;
    void command(int32_t id) override
    {
        if (id == DOCUMENT_CHANGE_CHECK)
            ++checks;
        if (id == k_rename_type && welcome_panel) {
            Listbox& list = welcome_panel->list;
            if (Editbox* box = list.rename_editbox_get()) {
                if (rename_typed)
                    (void)box->text_set_w(rename_typed);
                (void)list.rename_end(rename_typed == nullptr);
            }
            return;
        }
        DocumentWindow::command(id);
    }
    void edit(const std::string& text)
    {
        const int i = current_index_get();
        bodies[size_t(i)] = text;
        changed[size_t(i)] = true;
    }
    std::string title_text() const { return doc_utf8(title_w); }
    std::string path_of(int i) { return doc_utf8(document_path_get_w(i)); }
    std::string tab_text(int i) { return doc_utf8(tab_bar->folder_at(i)->caption); }
};

class DocumentWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        g_doc_boxes.clear();
        g_doc_answers.clear();
        g_doc_questions.clear();
        previous_box = message_box_hook_set(doc_box_hook);
        previous_shown = MessageWindow::shown_hook_set(doc_question_hook);
        previous_picker = pf_shell_picker_set(&picker);
        window_class_register_w(k_doc_class, 0);
        ASSERT_TRUE(string_messages_register());
        dir = test_world::temp_folder("folvane");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        windows.clear();
        pf_shell_picker_set(previous_picker);
        MessageWindow::shown_hook_set(previous_shown);
        message_box_hook_set(previous_box);
        if (!dir.empty())
            fs::remove_all(dir);
        PromptTest::TearDown();
    }
    NotesWindow& make(bool tabbed = false)
    {
        // A window of the class left from the case before would hold the
        // same files and be asked about them.
        if (alone)
            windows.clear();
        windows.push_back(std::make_unique<NotesWindow>());
        NotesWindow& n = *windows.back();
        EXPECT_TRUE(n.style_set(0x1F));
        if (tabbed) {
            EXPECT_TRUE(n.tabs_create());
        }
        messages_pump_no_input();
        g_doc_boxes.clear();
        return n;
    }
    std::string file(const std::string& name, const std::string& text = "text")
    {
        const std::string p = dir + "/" + name;
        std::ofstream(fs::path(p), std::ios::binary) << text;
        return p;
    }
    // The file's last-write time moved by the seconds, as `touch -d` does.
    static void touch_by(const std::string& path, int seconds)
    {
        const fs::path p(path);
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(seconds));
    }
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> out;
        out.swap(g_doc_boxes);
        return out;
    }

    DocPicker picker;
    bool alone = false;
    std::string dir;
    std::vector<std::unique_ptr<NotesWindow>> windows;
    MessageBoxHook previous_box = nullptr;
    MessageWindow::ShownHook previous_shown = nullptr;
    PfShellPicker* previous_picker = nullptr;
};

// --- Settings and caption ---

TEST_F(DocumentWindowTest, SettingsKeepTheirOrderAndTheirConditions)
{
    struct Case {
        int usage_mode;
        int flags;
        bool stores_detect;
        bool auto_open_saved;
        bool position_saved;
    };
    const Case cases[] = {
        {0, 0, false, true, true},
        {2, 0, false, false, true},
        {0, 2, true, true, false},
        {2, 2, true, false, false},
    };
    for (const Case& c : cases) {
        NotesWindow& n = make();
        n.usage_mode = c.usage_mode;
        n.settings_flags = c.flags;
        n.stores_detect_changes = c.stores_detect ? 1 : 0;
        n.last_document = String::from_cstr("/x/notes.txt");
        ASSERT_TRUE(n.state_exchange(false, 0));
        const auto& o = n.store.order;
        const auto at = [&](const char* k) { return std::find(o.begin(), o.end(), k) - o.begin(); };
        const auto has = [&](const char* k) { return at(k) < std::ptrdiff_t(o.size()); };
        EXPECT_TRUE(has("LastDocument") && has("LastDirectory") && has("RecordHistory"));
        EXPECT_LT(at("LastDocument"), at("LastDirectory"));
        EXPECT_LT(at("LastDirectory"), at("RecordHistory"));
        EXPECT_EQ(has("DetectChanges"), c.stores_detect);
        EXPECT_FALSE(has("FullPath"));
        EXPECT_EQ(has("AutoOpen"), c.auto_open_saved) << c.usage_mode;
        EXPECT_EQ(has("WindowPos"), c.position_saved) << c.flags;
        EXPECT_TRUE(has("FileHistoryCount"));
        if (c.auto_open_saved) {
            EXPECT_LT(at("AutoOpen"), at("FileHistoryCount"));
        }
    }
    // Mode 2 stores no "AutoOpen" but still reads it.
    NotesWindow& n = make();
    n.usage_mode = 2;
    n.store.values["AutoOpen"] = Var(true);
    n.store.values["LastDocument"] = Var(String::from_cstr("/y/a.txt"));
    ASSERT_TRUE(n.state_exchange(true, 0));
    EXPECT_EQ(n.auto_open, 1);
    EXPECT_EQ(prompt_world::narrow(n.last_document), "/y/a.txt");
}

TEST_F(DocumentWindowTest, CaptionShowsNameMarkAndApplication)
{
    NotesWindow& n = make();
    EXPECT_EQ(n.title_text(), "Folvane");
    const std::string p = file("notes.txt");
    ASSERT_EQ(n.open(p.c_str(), 0), 0);
    EXPECT_EQ(n.title_text(), p + " - Folvane");
    n.full_path = 0;
    n.documents.get(0)->modified_mark = 1;
    n.title_update();
    EXPECT_EQ(n.title_text(), "notes.txt * - Folvane");
    n.application_name = String();
    n.title_update();
    EXPECT_EQ(n.title_text(), "notes.txt *");
}

// --- Tabs ---

TEST_F(DocumentWindowTest, NewTabIsSelectedAndLongNamesAreShortened)
{
    NotesWindow& n = make(true);
    const std::string a = file("a.txt");
    const std::string long_name = "abcdefghijklmnop.txt"; // 20: shown whole
    const std::string longer = "abcdefghijklmnopq.txt";   // 21
    ASSERT_EQ(n.open(a.c_str(), 0), 0);
    ASSERT_EQ(n.open(file(long_name).c_str(), 0), 0);
    ASSERT_EQ(n.open(file(longer).c_str(), 0), 0);
    EXPECT_EQ(n.documents.count, 3);
    EXPECT_EQ(n.current_index_get(), 2);
    EXPECT_EQ(n.tab_bar->folder_count_get(), 3);
    EXPECT_EQ(n.tab_text(0), "a.txt");
    EXPECT_EQ(n.tab_text(1), long_name);
    EXPECT_EQ(n.tab_text(2), "..." + longer.substr(longer.size() - 17));
    // A non-Latin name is cut by characters, never inside one.
    std::string cjk;
    for (int i = 0; i < 12; ++i)
        cjk += "\xe6\x96\x87\xe6\xa1\xa3"; // 24 characters
    cjk += ".txt";
    ASSERT_EQ(n.open(doc_narrow(file(cjk)).c_str(), 0), 0);
    EXPECT_EQ(doc_u16(n.tab_text(3)).size(), 20u) << n.tab_text(3);
    EXPECT_EQ(doc_u16(n.tab_text(3)).substr(0, 3), u"...");
    // Selecting a tab makes its document current.
    n.tab_select(0);
    EXPECT_EQ(n.current_index_get(), 0);
    EXPECT_EQ(n.title_text(), a + " - Folvane");
}

TEST_F(DocumentWindowTest, TabbedToggleClosesEveryDocumentFirst)
{
    NotesWindow& n = make(true);
    ASSERT_EQ(n.open(file("a.txt").c_str(), 0), 0);
    ASSERT_EQ(n.open(file("b.txt").c_str(), 0), 0);
    n.edit("changed");
    // Cancel at b's question: both documents and the tabs stay.
    g_doc_answers = {2};
    n.command(DOCUMENT_TABBED_TOGGLE);
    EXPECT_TRUE(n.is_tabbed());
    EXPECT_EQ(n.documents.count, 1);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Close|Save changes to b.txt?"});
    // No: closed without saving, the tab bar goes.
    g_doc_answers = {1};
    n.command(DOCUMENT_TABBED_TOGGLE);
    EXPECT_FALSE(n.is_tabbed());
    EXPECT_EQ(n.documents.count, 0);
    n.command(DOCUMENT_TABBED_TOGGLE);
    EXPECT_TRUE(n.is_tabbed());
}

// --- Commands ---

TEST_F(DocumentWindowTest, NewDocumentHasNoPathAndSaveGoesToSaveAs)
{
    NotesWindow& n = make(true);
    n.last_document = String::from_cstr("/kept.txt");
    n.command(DOCUMENT_NEW);
    ASSERT_EQ(n.documents.count, 1);
    EXPECT_EQ(n.tab_text(0), "new document.txt");
    EXPECT_TRUE(n.current_path_is_empty());
    EXPECT_EQ(n.last_document.length, 0);
    const std::string target = dir + "/saved.txt";
    picker.answers = {doc_u16(target)};
    n.edit("hello");
    n.command(DOCUMENT_SAVE);
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_TRUE(picker.requests[0].save);
    EXPECT_EQ(doc_utf8(picker.requests[0].title), "Save Document");
    EXPECT_EQ(n.path_of(0), target);
    EXPECT_EQ(n.tab_text(0), "saved.txt");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
}

TEST_F(DocumentWindowTest, SaveAsOntoAnotherTabAsksAgainOntoItsOwnSaves)
{
    NotesWindow& n = make(true);
    const std::string a = file("a.txt"), b = file("b.txt");
    ASSERT_EQ(n.open(a.c_str(), 0), 0);
    ASSERT_EQ(n.open(b.c_str(), 0), 0);
    picker.answers = {doc_u16(a), doc_u16(b)};
    EXPECT_TRUE(n.save_as());
    EXPECT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|You can't save to that file, it is open in another tab."});
    EXPECT_EQ(n.path_of(1), b);
    // A failed write leaves path, tab and history as they were.
    n.fail_writes = true;
    picker.answers = {doc_u16(dir + "/c.txt")};
    EXPECT_FALSE(n.save_as());
    EXPECT_EQ(n.path_of(1), b);
    EXPECT_EQ(n.tab_text(1), "b.txt");
    // Without a document: the "SystemHand" sound and nothing else.
    NotesWindow& empty = make(true);
    EXPECT_FALSE(empty.save_as());
    EXPECT_EQ(sounds(), "SystemHand");
}

TEST_F(DocumentWindowTest, SaveAsRecordsThePreviousPathExactly)
{
    NotesWindow& n = make();
    const std::string a = file("a.txt");
    const std::string upper = file("A.txt");
    ASSERT_EQ(n.open(upper.c_str(), 0), 0);
    n.history_add(String::from_cstr(a.c_str()));
    picker.answers = {doc_u16(dir + "/new.txt")};
    ASSERT_TRUE(n.save_as());
    // A.txt and a.txt are two files here: both stay in the history.
    ASSERT_EQ(n.dynamic_commands.count, 2);
    EXPECT_EQ(prompt_world::narrow(*n.dynamic_commands.get(0)), upper);
    EXPECT_EQ(prompt_world::narrow(*n.dynamic_commands.get(1)), a);
    n.history_add(String::from_cstr(a.c_str()));
    EXPECT_EQ(n.dynamic_commands.count, 2);
    EXPECT_EQ(prompt_world::narrow(*n.dynamic_commands.get(0)), a);
}

TEST_F(DocumentWindowTest, ClosingTheLastDocumentWithKeepOneOpenMakesANewOne)
{
    NotesWindow& n = make();
    n.keep_one_open = 1;
    ASSERT_EQ(n.open(file("a.txt").c_str(), 0), 0);
    n.command(DOCUMENT_CLOSE);
    ASSERT_EQ(n.documents.count, 1);
    EXPECT_TRUE(n.current_path_is_empty());
    EXPECT_EQ(n.title_text(), "Folvane");
    // Bit 4 of the flags keeps the window empty.
    n.document_close_command(16);
    EXPECT_EQ(n.documents.count, 0);
    // The closed document went to the history.
    ASSERT_GE(n.dynamic_commands.count, 1);
    EXPECT_EQ(prompt_world::narrow(*n.dynamic_commands.get(0)), dir + "/a.txt");
}

TEST_F(DocumentWindowTest, CloseQuestionAnswers)
{
    struct Case {
        int answer; // 0 Yes, 1 No, 2 Cancel
        bool fails;
        bool closed;
        std::string on_disk;
    };
    const Case cases[] = {
        {0, false, true, "edited"},
        {0, true, false, "text"},
        {1, false, true, "text"},
        {2, false, false, "text"},
    };
    alone = true;
    for (const Case& c : cases) {
        NotesWindow& n = make();
        const std::string p = file("q.txt");
        ASSERT_EQ(n.open(p.c_str(), 0), 0);
        const DateTime kept = n.documents.get(0)->file_time;
        ASSERT_FALSE(kept.is_invalid());
        n.edit("edited");
        n.fail_writes = c.fails;
        g_doc_answers = {c.answer};
        EXPECT_EQ(n.close_query(0), c.closed) << c.answer;
        EXPECT_EQ(boxes(), std::vector<std::string>{"Close|Save changes to q.txt?"});
        EXPECT_EQ(n.documents.count, c.closed ? 0 : 1);
        if (!c.closed) { // the recorded time came back
            EXPECT_EQ(n.documents.get(0)->file_time.compare(kept), 0);
        }
        std::ifstream in(p);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.on_disk);
    }
    // A never-saved document is named by the noun.
    NotesWindow& n = make();
    n.command(DOCUMENT_NEW);
    n.edit("x");
    g_doc_answers = {2};
    EXPECT_FALSE(n.close_query(0));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Close|Save changes to the document?"});
}

TEST_F(DocumentWindowTest, OpenDialogRefusesADocumentAlreadyOpen)
{
    NotesWindow& n = make(true);
    const std::string a = file("a.txt"), b = file("b.txt");
    ASSERT_EQ(n.open(a.c_str(), 0), 0);
    ASSERT_EQ(n.open(b.c_str(), 0), 0);
    n.last_document = String::from_cstr(b.c_str());
    picker.answers = {doc_u16(a), doc_u16(dir + "/c.txt")};
    file("c.txt");
    EXPECT_EQ(n.open_command(), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Open Document|That document is already open."});
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_FALSE(picker.requests[0].save);
    EXPECT_EQ(doc_utf8(picker.requests[0].title), "Open Document");
    EXPECT_EQ(doc_utf8(picker.requests[0].name), "b.txt"); // starts at the last document
    EXPECT_EQ(n.documents.count, 3);
    picker.answers = {u""};
    EXPECT_EQ(n.open_command(), DOCUMENT_OPEN_CANCELLED);
    // Ctrl+O and Ctrl+S, Ctrl+Alt+F11 and F12 are bound.
    EXPECT_EQ(*shortcut_find(n.shortcuts, 'O', 2), DOCUMENT_OPEN);
    EXPECT_EQ(*shortcut_find(n.shortcuts, 'S', 2), DOCUMENT_SAVE);
    EXPECT_EQ(*shortcut_find(n.shortcuts, KEY_F12, 6), DOCUMENT_NEXT_FILE);
    EXPECT_EQ(*shortcut_find(n.shortcuts, KEY_F12 - 1, 6), DOCUMENT_PREVIOUS_FILE);
}

TEST_F(DocumentWindowTest, SiblingsInCaseFoldedOrder)
{
    for (const char* name : {"a.txt", "b.txt", "c.TXT", "B.txt", "d.text", "page.htm", "page2.html", "page.html", "x.htm"})
        file(name);
    fs::create_directory(dir + "/folder.txt");
    struct Case {
        const char* from;
        int step;
        const char* to;
    };
    const Case cases[] = {
        {"b.txt", +1, "c.TXT"},
        {"c.TXT", +1, "a.txt"},
        {"a.txt", -1, "c.TXT"},
        {"B.txt", +1, "b.txt"},  // sort -f: B.txt before b.txt, both kept
        {"page.htm", +1, "x.htm"}, // page2.html is no sibling of an .htm file
        {"page.html", +1, "page2.html"},
        {"page2.html", +1, "x.htm"},
        {"d.text", +1, "d.text"}, // alone: itself
    };
    alone = true;
    for (const Case& c : cases) {
        NotesWindow& n = make();
        ASSERT_EQ(n.open((dir + "/" + c.from).c_str(), 0), 0);
        n.opened.clear();
        // Alone in its folder a file is its own sibling, already open here.
        EXPECT_EQ(n.sibling_open(c.step), std::string(c.from) != c.to) << c.from;
        ASSERT_FALSE(n.opened.empty()) << c.from;
        EXPECT_EQ(n.opened.back(), dir + "/" + c.to + " 0") << c.from;
    }
    // The command and a file no longer in its folder.
    NotesWindow& n = make();
    ASSERT_EQ(n.open((dir + "/a.txt").c_str(), 0), 0);
    n.command(DOCUMENT_NEXT_FILE);
    EXPECT_EQ(n.path_of(0), dir + "/B.txt");
    fs::remove(dir + "/B.txt");
    n.opened.clear();
    EXPECT_FALSE(n.sibling_open(1));
    EXPECT_TRUE(n.opened.empty());
}

TEST_F(DocumentWindowTest, SiblingsWithOddNames)
{
    // Names are bytes: invalid UTF-8 and a line break among them.
    file("a.txt");
    file(std::string("b\xff\xfe.txt"));
    file("c\nd.txt");
    NotesWindow& n = make(true);
    ASSERT_EQ(n.open((dir + "/a.txt").c_str(), 0), 0);
    for (int i = 0; i < 3; ++i)
        (void)n.sibling_open(1);
    EXPECT_GE(n.documents.count, 2);
}

TEST_F(DocumentWindowTest, CaptionDropAndPaste)
{
    NotesWindow& n = make(true);
    const std::string a = file("a.txt"), b = file("b.txt");
    Vector<String> two;
    two.add(wide_of_u16(doc_u16(a)));
    two.add(wide_of_u16(doc_u16(b)));
    EXPECT_TRUE(n.caption_drop(Point(0, 0), two));
    Vector<String> folder;
    folder.add(wide_of_u16(doc_u16(dir)));
    EXPECT_TRUE(n.caption_drop(Point(0, 0), folder));
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Drag And Drop|Only one file can be dropped on the window caption.",
                           "Drag And Drop|Only a file can be dropped on the window caption, not a folder."}));
    EXPECT_EQ(n.documents.count, 0);
    Vector<String> one;
    one.add(wide_of_u16(doc_u16(a)));
    EXPECT_TRUE(n.caption_drop(Point(0, 0), one));
    EXPECT_EQ(n.documents.count, 1);
    // A missing file is the document class's own error.
    Vector<String> missing;
    missing.add(wide_of_u16(doc_u16(dir + "/gone.txt")));
    EXPECT_TRUE(n.caption_drop(Point(0, 0), missing));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Cannot open the file."});
    // Dropped on the client area: the framework's own handling.
    DropDescription drop;
    const Rect c = n.client_rect_screen_get();
    drop.point = Point((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    EXPECT_FALSE(n.on_drop_files_w(drop, two));
    EXPECT_EQ(n.documents.count, 1);
}

TEST_F(DocumentWindowTest, OnlyAFileListIsTakenOverTheCaption)
{
    NotesWindow& n = make(true);
    n.custom_frame_force();
    n.frame_redraw_post();
    messages_pump_no_input();
    const Rect r = n.rect_get();
    // A point of the caption: the framework draws it, so it is hit-tested.
    Point caption(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    for (int y = r.top; y < r.top + 40 && caption.x == WINDOW_POINT_UNSET; ++y)
        if (n.hit_test_screen((r.left + r.right) / 2, y) == FRAME_PART_CAPTION)
            caption = Point((r.left + r.right) / 2, y);
    ASSERT_NE(caption.x, WINDOW_POINT_UNSET);
    // Each starts with one reference, released at the end.
    OleDataObject& files = *new OleDataObject;
    OleDataObject& text = *new OleDataObject;
    String list;
    list.set_w(u"/x/a.txt\0\0", 10);
    files.part_add(15, list, true);
    text.part_add(13, wide_of_u16(u"hello"));
    DropDescription drop;
    drop.point = caption;
    drop.data = &files;
    EXPECT_TRUE(n.drag_accept(drop));
    drop.data = &text;
    EXPECT_FALSE(n.drag_accept(drop));
    // The drop on the caption is the window's: two files give the message.
    const std::string a = file("a.txt"), b = file("b.txt");
    Vector<String> two;
    two.add(wide_of_u16(doc_u16(a)));
    two.add(wide_of_u16(doc_u16(b)));
    EXPECT_TRUE(n.on_drop_files_w(drop, two));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Drag And Drop|Only one file can be dropped on the window caption."});
    (void)files.release();
    (void)text.release();
}

TEST_F(DocumentWindowTest, NoDocumentCommandsDoNothing)
{
    NotesWindow& n = make();
    EXPECT_FALSE(n.sibling_open(1));
    EXPECT_TRUE(n.close_query(0));
    EXPECT_FALSE(n.documents_close_all(0));
    n.command(DOCUMENT_CLOSE);
    n.last_folder_explore();
    EXPECT_TRUE(boxes().empty());
    // A 4 KB path opens nothing and crashes nothing.
    const std::string long_path = "/" + std::string(4096, 'x') + ".txt";
    EXPECT_EQ(n.open(long_path.c_str(), 0), 2);
    Vector<String> one;
    one.add(wide_of_u16(doc_u16(long_path)));
    EXPECT_TRUE(n.caption_drop(Point(0, 0), one));
}

// --- Outside changes ---

TEST_F(DocumentWindowTest, OutsideChangesAreAskedOnceBeyondOneSecond)
{
    NotesWindow& n = make();
    const std::string p = file("watched.txt");
    touch_by(p, -3600);
    ASSERT_EQ(n.open(p.c_str(), 0), 0);
    // Within one second: nothing.
    touch_by(p, 1);
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_TRUE(boxes().empty());
    // Two seconds on: one question; No records the new time.
    touch_by(p, 1);
    g_doc_answers = {1};
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Document Changed|Another program has modified the document \"watched.txt\".  Do you "
                           "want to reload it?"});
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(n.change_question_open, 0);
    // While a question is open no second one starts.
    touch_by(p, 10);
    n.change_question_open = 1;
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_TRUE(boxes().empty());
    n.change_question_open = 0;
    // Yes reloads the file's new text.
    std::ofstream(fs::path(p), std::ios::binary) << "from elsewhere";
    touch_by(p, 20);
    g_doc_answers = {0};
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_EQ(boxes().size(), 1u);
    ASSERT_EQ(n.documents.count, 1);
    EXPECT_EQ(n.bodies[0], "from elsewhere");
    // The window's own save asks nothing afterwards.
    n.edit("mine");
    touch_by(p, -100);
    ASSERT_TRUE(n.save());
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_TRUE(boxes().empty());
    // A deleted file raises no question.
    fs::remove(p);
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DocumentWindowTest, CancelAtTheCloseQuestionKeepsTheChangeCheck)
{
    NotesWindow& n = make();
    const std::string p = file("kept.txt");
    touch_by(p, -3600);
    ASSERT_EQ(n.open(p.c_str(), 0), 0);
    n.edit("edited");
    g_doc_answers = {2};
    EXPECT_FALSE(n.close_query(0));
    boxes();
    touch_by(p, 5);
    g_doc_answers = {1};
    n.command(DOCUMENT_CHANGE_CHECK);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(DocumentWindowTest, ActivationAndTabChangePostTheCheck)
{
    NotesWindow& n = make(true);
    ASSERT_EQ(n.open(file("a.txt").c_str(), 0), 0);
    ASSERT_EQ(n.open(file("b.txt").c_str(), 0), 0);
    messages_pump_no_input();
    n.checks = 0;
    n.tab_select(0);
    messages_pump_no_input();
    EXPECT_EQ(n.checks, 1);
    n.on_activate(true);
    messages_pump_no_input();
    EXPECT_EQ(n.checks, 2);
    n.on_activate(false);
    messages_pump_no_input();
    EXPECT_EQ(n.checks, 2);
}

// --- The other document windows ---

TEST_F(DocumentWindowTest, AnswersToTheOtherWindows)
{
    NotesWindow& n = make(true);
    const std::string a = file("a.txt"), b = file("b.txt");
    const std::u16string a16 = doc_u16(a), b16 = doc_u16(b);
    // Without documents: 16030 and 16031 answer 1.
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_EMPTY, u""), 1);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_REUSABLE, u""), 1);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_HAS, a16.c_str()), 0);
    ASSERT_EQ(n.open(a.c_str(), 0), 0);
    ASSERT_EQ(n.open(b.c_str(), 0), 0);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_EMPTY, u""), 0);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_REUSABLE, u""), 0);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_HAS, a16.c_str()), 1);
    // Letter case tells two files apart here.
    std::u16string upper = a16;
    upper[upper.size() - 5] = u'A';
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_HAS, upper.c_str()), 0);
    // 16027 for an open path selects its tab.
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_SELECT, a16.c_str()), 1);
    EXPECT_EQ(n.current_index_get(), 0);
    // For another path: answered 1 at once, opened from the loop.
    const std::string c = file("c.txt");
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_SELECT, doc_u16(c).c_str()), 1);
    EXPECT_EQ(n.documents.count, 2);
    messages_pump_no_input();
    ASSERT_EQ(n.documents.count, 3);
    EXPECT_EQ(n.opened.back(), c + " 2");
    // Empty text: a reusable document, else a new one from the loop.
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_SELECT, u""), 1);
    messages_pump_no_input();
    ASSERT_EQ(n.documents.count, 4);
    EXPECT_TRUE(n.current_path_is_empty());
    n.tab_select(0);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_REUSABLE, u""), 1);
    EXPECT_EQ(n.current_index_get(), 3);
    EXPECT_EQ(n.on_string_message_w(DOCUMENT_ASK_OPEN_IF_EMPTY, a16.c_str()), 0);
    EXPECT_EQ(n.on_string_message_w(12345, a16.c_str()), 0);
    // An untabbed window answers for its current document.
    NotesWindow& single = make();
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_HAS, b16.c_str()), 0);
    // 16029 opens only in an empty window; b is open in n, so the
    // open-elsewhere question comes first (closed: nothing opened).
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_OPEN_IF_EMPTY, b16.c_str()), 1);
    EXPECT_EQ(g_doc_questions.size(), 1u);
    EXPECT_EQ(single.documents.count, 0);
    const std::string d = file("d.txt");
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_OPEN_IF_EMPTY, doc_u16(d).c_str()), 1);
    EXPECT_EQ(single.documents.count, 1);
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_HAS, doc_u16(d).c_str()), 1);
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_SELECT, b16.c_str()), 0);
    EXPECT_EQ(single.on_string_message_w(DOCUMENT_ASK_REUSABLE, u""), 0);
}

TEST_F(DocumentWindowTest, OpenElsewhereAsksSwitchReopenOrCancel)
{
    NotesWindow& first = make(true);
    NotesWindow& second = make(true);
    const std::string a = file("a.txt");
    ASSERT_EQ(first.open(a.c_str(), 0), 0);
    // The asking goes through the string message with its time-out.
    EXPECT_EQ(other_instance_find(String::from_cstr(""), String(), 0), HWND(0));
    const String cls = path_wide_get(String::from_cstr(k_doc_class));
    EXPECT_EQ(other_instance_find(cls, String::from_cstr(a.c_str()), second.hwnd), first.hwnd);
    EXPECT_EQ(other_instance_find(cls, String::from_cstr(a.c_str()), first.hwnd), HWND(0));
    struct Case {
        int answer;
        int result;
        int count;
    };
    const Case cases[] = {{2, DOCUMENT_OPEN_CANCELLED, 0}, {-1, DOCUMENT_OPEN_CANCELLED, 0}, {0, DOCUMENT_OPEN_CANCELLED, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        g_doc_answers = {c.answer};
        EXPECT_EQ(second.open(a.c_str(), 0), c.result) << c.answer;
        EXPECT_EQ(second.documents.count, c.count);
        ASSERT_EQ(g_doc_questions.size(), 1u);
        EXPECT_EQ(g_doc_questions[0], "Warning|Switch to document;Reopen document;Cancel;");
        g_doc_questions.clear();
    }
    // Now both have it: the tab here is selected, nobody asked.
    EXPECT_EQ(second.open(a.c_str(), 0), DOCUMENT_OPEN_CANCELLED);
    EXPECT_TRUE(g_doc_questions.empty());
}

TEST_F(DocumentWindowTest, LastDocumentReopensOnlyInModeZero)
{
    const std::string a = file("a.txt");
    NotesWindow& n = make();
    n.last_document = String::from_cstr(a.c_str());
    n.auto_open = 1;
    n.usage_mode = 2;
    n.command(DOCUMENT_LAST_REOPEN);
    EXPECT_EQ(n.documents.count, 0);
    n.usage_mode = 0;
    n.command(DOCUMENT_LAST_REOPEN);
    ASSERT_EQ(n.documents.count, 1);
    EXPECT_EQ(n.opened.back(), a + " 1");
    // Held by another window of the class: not again.
    NotesWindow& other = make();
    other.last_document = String::from_cstr(a.c_str());
    EXPECT_FALSE(other.last_document_reopen());
    EXPECT_EQ(other.documents.count, 0);
}

// --- Another process of the user ---

// The second process: this test program again, running only
// FolvaneInstanceChild.Run with the variable set to "class|a|b", where
// the first process has a open in a window of that class and b not.
constexpr const char* k_doc_child_variable = "KX_FOLVANE_INSTANCE_CHILD";

LRESULT doc_child_ask(const std::u16string& cls, uint32_t code, const std::u16string& text)
{
    LRESULT r = -1;
    if (!pf_instances_text(cls.c_str(), nullptr, code, text.data(), text.size() * 2,
                           PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_SEND, STRING_MESSAGE_SEND_TIMEOUT_MS, &r))
        return -2;
    return r;
}

TEST(FolvaneInstanceChild, Run)
{
    const char* v = std::getenv(k_doc_child_variable);
    if (!v)
        GTEST_SKIP() << "run by DocumentWindowTest.AnotherProcessAsksAndIsAnswered";
    FrameworkWorld framework;
    ASSERT_TRUE(string_messages_register());
    const std::string all = v;
    const size_t p1 = all.find('|'), p2 = all.find('|', p1 + 1);
    const std::u16string cls = doc_u16(all.substr(0, p1));
    const std::u16string a = doc_u16(all.substr(p1 + 1, p2 - p1 - 1)), b = doc_u16(all.substr(p2 + 1));
    // The open-elsewhere search reaches the first process's window.
    const HWND found = other_instance_find_w(wide_of_u16(cls), wide_of_u16(a), 0);
    std::printf("find %d\n", int(found != 0));
    std::printf("select %ld\n", long(doc_child_ask(cls, DOCUMENT_ASK_SELECT, a)));
    std::printf("open %ld\n", long(doc_child_ask(cls, DOCUMENT_ASK_SELECT, b)));
    std::printf("empty %ld\n", long(doc_child_ask(cls, DOCUMENT_ASK_EMPTY, u"")));
    std::printf("has %ld\n", long(doc_child_ask(cls, DOCUMENT_ASK_HAS, u"/no/such/file.txt")));
    std::fflush(stdout);
}

TEST_F(DocumentWindowTest, AnotherProcessAsksAndIsAnswered)
{
    ASSERT_TRUE(pf_instances_joined());
    // A class of this process's own: other test programs of the user may
    // have document windows too.
    const std::string cls = "Folvane Instance " + std::to_string(pf_current_process_id());
    window_class_register_w(cls.c_str(), 0);
    windows.push_back(std::make_unique<NotesWindow>());
    NotesWindow& n = *windows.back();
    n.class_name = String::from_cstr(cls.c_str());
    ASSERT_TRUE(n.style_set(0x1F));
    ASSERT_TRUE(n.tabs_create());
    const std::string a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    ASSERT_EQ(n.open(a.c_str(), 0), 0);
    ASSERT_EQ(n.open(c.c_str(), 0), 0);
    n.asked = 0;
    FILE* child = test_support::self_child_start("FolvaneInstanceChild.Run", k_doc_child_variable,
                                                 cls + "|" + a + "|" + b);
    ASSERT_NE(child, nullptr);
    // Each of the child's five questions waits for this window's answer;
    // the sixth message is the open this window posts itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((n.asked < 6 || n.documents.count < 3) && std::chrono::steady_clock::now() < until) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            (void)pf_dispatch_message(&m);
    }
    EXPECT_EQ(test_support::self_child_line(child, "find"), "find 1\n");
    EXPECT_EQ(test_support::self_child_line(child, "select"), "select 1\n");
    EXPECT_EQ(test_support::self_child_line(child, "open"), "open 1\n");
    EXPECT_EQ(test_support::self_child_line(child, "empty"), "empty 0\n");
    EXPECT_EQ(test_support::self_child_line(child, "has"), "has 0\n");
    EXPECT_EQ(test_support::self_child_line(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);
    // b was opened from this process's own loop (the posted 16028).
    ASSERT_EQ(n.documents.count, 3);
    EXPECT_EQ(n.opened.back(), b + " 2");
    EXPECT_EQ(n.path_of(2), b);
}

// --- The welcome panel ---

class WelcomePanelTest : public DocumentWindowTest {
public:
    NotesWindow& shown(const std::vector<std::string>& history)
    {
        NotesWindow& n = make();
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            n.history_add(String::from_cstr(doc_narrow(*it).c_str()));
        n.welcome_panel_create(-1);
        EXPECT_TRUE(n.welcome_panel_show_update());
        EXPECT_TRUE(n.welcome_panel_shown());
        return n;
    }
    static std::vector<std::string> texts(NotesWindow& n)
    {
        std::vector<std::string> out;
        for (const std::u16string& t : n.welcome_panel->list.entry_texts_get_wide())
            out.push_back(doc_utf8(t));
        return out;
    }
};

TEST_F(WelcomePanelTest, EqualNamesBecomeFullPaths)
{
    NotesWindow& n = shown({"/a/notes.txt", "/b/notes.txt", "/c/notes.txt", "/d/other.txt", "/e/.profile"});
    EXPECT_EQ(texts(n), (std::vector<std::string>{"/a/notes.txt", "/b/notes.txt", "notes", "other", ".profile"}));
    // Alphabetized: text order; off again: the history's order.
    n.welcome_panel->alphabetize = 1;
    n.command(DOCUMENT_WELCOME_ALPHABETIZE);
    EXPECT_EQ(texts(n), (std::vector<std::string>{".profile", "/a/notes.txt", "/b/notes.txt", "notes", "other"}));
    n.welcome_panel->alphabetize = 0;
    n.command(DOCUMENT_WELCOME_ALPHABETIZE);
    EXPECT_EQ(texts(n)[0], "/a/notes.txt");
    // Case tells names apart: Notes and notes are two texts.
    NotesWindow& m = shown({"/a/Notes.txt", "/b/notes.txt"});
    EXPECT_EQ(texts(m), (std::vector<std::string>{"Notes", "notes"}));
    // Names of any bytes and an empty history show without harm.
    NotesWindow& odd = shown({std::string("/x/b\xff\xfe.txt"), "/x/line\nbreak.txt"});
    EXPECT_EQ(odd.welcome_panel->list.count(), 2);
    NotesWindow& none = shown({});
    EXPECT_EQ(none.welcome_panel->list.count(), 0);
    EXPECT_EQ(doc_utf8(none.welcome_panel->list_title.text_get_wide()), "Recent Documents");
}

TEST_F(WelcomePanelTest, DeleteGoesToTheTrashAndAVanishedFileSilently)
{
    const std::string home = dir + "/home";
    fs::create_directories(home);
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string gone = dir + "/gone.txt";
    const std::string doomed = file("doomed.txt");
    NotesWindow& n = shown({gone, doomed});
    // Nothing selected: the error.
    n.command(WELCOME_DELETE);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Please select a document first."});
    // A vanished file: removed from list and history, nothing asked.
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    n.command(WELCOME_DELETE);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(g_doc_questions.empty());
    EXPECT_EQ(texts(n), std::vector<std::string>{"doomed"});
    EXPECT_EQ(n.dynamic_commands.count, 1);
    // Cancel keeps the file; Delete moves it into the Trash.
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    g_doc_answers = {1};
    n.command(WELCOME_DELETE);
    EXPECT_TRUE(fs::exists(doomed));
    EXPECT_EQ(g_doc_questions, std::vector<std::string>{"Delete Document?|Delete;Cancel;"});
    g_doc_answers = {0};
    n.command(WELCOME_DELETE);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_TRUE(fs::exists(home + "/Trash/files/doomed.txt"));
    EXPECT_EQ(n.welcome_panel->list.count(), 0);
    EXPECT_EQ(n.dynamic_commands.count, 0);
    if (before)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(WelcomePanelTest, RenameInPlaceMovesTheFile)
{
    const std::string old_path = file("old.txt");
    NotesWindow& n = shown({old_path});
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    // To its own name: nothing moves.
    n.rename_typed = u"old";
    ASSERT_TRUE(n.command_post(NotesWindow::k_rename_type));
    n.command(WELCOME_RENAME);
    EXPECT_TRUE(fs::exists(old_path));
    EXPECT_EQ(texts(n), std::vector<std::string>{"old"});
    // Esc: nothing.
    n.rename_typed = nullptr;
    ASSERT_TRUE(n.command_post(NotesWindow::k_rename_type));
    n.command(WELCOME_RENAME);
    EXPECT_TRUE(fs::exists(old_path));
    // "report": the file, the history entry and the alias move.
    n.rename_typed = u"report";
    ASSERT_TRUE(n.command_post(NotesWindow::k_rename_type));
    n.command(WELCOME_RENAME);
    EXPECT_FALSE(fs::exists(old_path));
    EXPECT_TRUE(fs::exists(dir + "/report.txt"));
    EXPECT_EQ(prompt_world::narrow(*n.dynamic_commands.get(0)), dir + "/report.txt");
    EXPECT_EQ(n.welcome_panel->list.entry_alias_get(0), dir + "/report.txt");
    EXPECT_EQ(texts(n), std::vector<std::string>{"report"});
    // Onto a folder that does not exist: the error, the text put back.
    n.rename_typed = u"/no/such/folder/x";
    ASSERT_TRUE(n.command_post(NotesWindow::k_rename_type));
    n.command(WELCOME_RENAME);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("Rename Document|Rename failed.\r\n\r\n", 0), 0u) << b[0];
    EXPECT_EQ(texts(n), std::vector<std::string>{"report"});
    // A vanished file is reported and leaves the list.
    fs::remove(dir + "/report.txt");
    n.command(WELCOME_RENAME);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Rename Document|The document file does not exist.  It will be removed from the list."});
    EXPECT_EQ(n.welcome_panel->list.count(), 0);
}

TEST_F(WelcomePanelTest, OpeningTheSelectedEntry)
{
    const std::string here = file("here.txt");
    const std::string missing = dir + "/missing.txt";
    NotesWindow& n = shown({here, missing});
    // Enter with nothing selected: the open dialog.
    n.command(WELCOME_OPEN_SELECTED);
    EXPECT_EQ(picker.requests.size(), 1u);
    // A missing file: "Error" with OK and Remove; Remove takes it out.
    n.welcome_panel->list.select(1, LIST_EVENT_PROGRAM);
    g_doc_answers = {-1, 1}; // the document class's own box, then Remove
    EXPECT_EQ(n.welcome_selected_open(), 2);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Cannot open the file."});
    ASSERT_EQ(g_doc_questions.size(), 1u);
    EXPECT_EQ(g_doc_questions[0], "Error|OK;Remove;");
    EXPECT_EQ(texts(n), std::vector<std::string>{"here"});
    // An existing one opens; the panel goes with the first document.
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    EXPECT_EQ(n.welcome_selected_open(), 1);
    EXPECT_EQ(n.documents.count, 1);
    (void)n.welcome_panel_show_update();
    EXPECT_FALSE(n.welcome_panel_shown());
    // With the panel in use, closing the last document keeps none open.
    n.keep_one_open = 1;
    n.command(DOCUMENT_CLOSE);
    EXPECT_EQ(n.documents.count, 0);
    (void)n.welcome_panel_show_update();
    EXPECT_TRUE(n.welcome_panel_shown());
    EXPECT_EQ(texts(n), std::vector<std::string>{"here"});
    // Up with nothing selected selects the first entry.
    n.welcome_panel->list.selection_clear(0);
    n.welcome_panel->list.selected = -1;
    n.focus_clear(false);
    EXPECT_TRUE(n.on_key(KEY_DOWN, 0));
    EXPECT_EQ(n.welcome_panel->list.selected, 0);
}

TEST_F(WelcomePanelTest, CtrlVOpensTheSingleFileOnTheClipboard)
{
    const std::string txt = file("pasted.txt"), upper = file("LOUD.TXT"), md = file("notes.md");
    const std::string folder = dir + "/folder.txt";
    fs::create_directory(folder);
    struct Case {
        std::vector<std::string> files;
        bool any_extension;
        int opened;
    };
    const Case cases[] = {
        {{txt}, false, 1},
        {{upper}, false, 1},        // the extension compared ignoring case
        {{md}, false, 0},
        {{md}, true, 1},
        {{txt, upper}, false, 0},   // more than one: nothing
        {{dir + "/gone.txt"}, false, 0}, // the document class reports it
        {{folder}, false, 0},
    };
    alone = true;
    for (const Case& c : cases) {
        NotesWindow& n = shown({});
        n.paste_any_extension = c.any_extension ? 1 : 0;
        Vector<String> names;
        for (const std::string& f : c.files)
            names.add(wide_of_u16(doc_u16(f)));
        ASSERT_TRUE(clipboard_set_files_w(names));
        messages_pump_no_input();
        EXPECT_TRUE(n.on_key('V', 2)) << c.files[0];
        EXPECT_EQ(n.documents.count, c.opened) << c.files[0];
        boxes();
    }
    // Without the panel the key is the window's own.
    NotesWindow& n = make();
    Vector<String> names;
    names.add(wide_of_u16(doc_u16(txt)));
    ASSERT_TRUE(clipboard_set_files_w(names));
    (void)n.on_key('V', 2);
    EXPECT_EQ(n.documents.count, 0);
}

TEST_F(WelcomePanelTest, ContextMenuOffersTheEntryCommands)
{
    NotesWindow& n = shown({file("a.txt")});
    Menu empty_menu;
    (void)n.welcome_panel->list.context_menu_build(empty_menu, 0, Point(0, 0));
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    Menu menu;
    (void)n.welcome_panel->list.context_menu_build(menu, 0, Point(0, 0));
    std::vector<int> ids;
    for (int i = 0; i < menu.options.count && ids.size() < 5; ++i)
        ids.push_back(menu.options.get(i)->command_id);
    EXPECT_EQ(ids, (std::vector<int>{WELCOME_FOLDER_OPEN, WELCOME_REMOVE, WELCOME_RENAME, WELCOME_DELETE,
                                     WELCOME_PATH_COPY}));
    EXPECT_NE(menu.options.count, empty_menu.options.count);
    n.command(WELCOME_REMOVE);
    EXPECT_EQ(n.welcome_panel->list.count(), 0);
    EXPECT_EQ(n.dynamic_commands.count, 0);
}

// The menu button opens the same entries beside it, and the one chosen
// runs once the menu has closed.
TEST_F(WelcomePanelTest, TheMenuButtonRunsTheChosenEntry)
{
    NotesWindow& n = shown({file("a.txt")});
    n.welcome_panel->list.select(0, LIST_EVENT_PROGRAM);
    static int remove_index;
    remove_index = -1;
    popup_menu_open_set([](WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*) -> MenuOption* {
        for (int i = 0; i < menu->options.count; ++i)
            if (menu->options.get(i)->command_id == WELCOME_REMOVE)
                remove_index = i;
        return remove_index >= 0 ? menu->options.get(remove_index) : nullptr;
    });
    n.command(WELCOME_MENU);
    popup_menu_open_set(nullptr);
    messages_pump_no_input();
    EXPECT_GE(remove_index, 0);
    EXPECT_EQ(n.welcome_panel->list.count(), 0) << "Remove ran";
}

} // namespace
} // namespace kx
