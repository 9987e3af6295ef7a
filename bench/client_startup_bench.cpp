// From process start to the first shown main window, on an X server: the
// e-mail client with 20 mailboxes in its client.dat against a minimal GTK 3
// program that shows a comparable window (a toolbar, a tree of the same
// branches, a pane). Each run ends when the program's top-level window is
// viewable on the server; the program is then ended. Needs a display
// (DISPLAY set, e.g. under tests/x11/display-start's Xvfb).

#ifdef OSTREL_PROGRAM

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "client/mailbox.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

extern char** environ;

namespace kx {
namespace {

constexpr int k_mailboxes = 20;

// A top-level window of that exact name that the server shows.
bool window_viewable(Display* d, ::Window w, const char* name, int depth)
{
    char* have = nullptr;
    if (XFetchName(d, w, &have) && have) {
        const bool same = std::strcmp(have, name) == 0;
        XFree(have);
        if (same) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                return true;
        }
    }
    if (depth == 0)
        return false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = window_viewable(d, children[i], name, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

// Starts args, waits until the window titled name is viewable, ends the
// program; the seconds from the start to the window.
double until_window(const std::vector<std::string>& args, const char* name)
{
    static Display* d = [] {
        // A window that goes while it is looked at is no failure.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return XOpenDisplay(nullptr);
    }();
    if (!d)
        throw PairSkipped("no display");
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw PairSkipped(std::string(args[0]) + " did not start");
    bool shown = false;
    // A bound for a program that never shows, not a timing.
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        shown = window_viewable(d, DefaultRootWindow(d), name, 2);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!shown)
        throw PairSkipped(std::string(args[0]) + " showed no window");
    return seconds;
}

// The client's world: $XDG_DATA_HOME with 20 mailboxes listed in client.dat.
std::string world_make()
{
    char root[] = "/tmp/ostrel-startup-bench-XXXXXX";
    if (!::mkdtemp(root))
        return {};
    const std::string r = root;
    for (const char* sub : {"/data", "/config", "/run", "/data/Quorvanta", "/data/Quorvanta/Email Client"})
        ::mkdir((r + sub).c_str(), 0700);
    ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (r + "/run").c_str(), 1);
    const std::string client = r + "/data/Quorvanta/Email Client";
    GlobFile g;
    if (!g.open((client + "/client.dat").c_str(), false) || !g.record_select(0))
        return {};
    int n = k_mailboxes;
    (void)g.exchange_int("NumInboxes", n);
    for (int i = 1; i <= k_mailboxes; ++i) {
        const std::string name = "Mailbox " + std::to_string(i);
        ::mkdir((client + "/" + name).c_str(), 0700);
        ostrel::Mailbox m;
        m.name = String::from_cstr(name.c_str());
        m.folder_set(String::from_cstr((client + "/" + name).c_str()));
        m.stock_folders_add();
        (void)m.mailbox_settings_exchange(false, ostrel::MAILBOX_SAVE_NO_BOX);
        String entry = String::from_cstr(name.c_str());
        (void)g.exchange_string(("Inbox" + std::to_string(i)).c_str(), entry);
    }
    (void)g.commit();
    (void)g.close();
    return r;
}

// The reference: a GTK 3 window with a toolbar of four buttons, a tree of
// the same branches at 0.3 of the width and a framed pane.
int gtk_reference_tool(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GTK reference");
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 640);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_toolbar_new();
    for (const char* label : {"Compose", "Receive all", "Send all", "Contacts"})
        gtk_toolbar_insert(GTK_TOOLBAR(bar), gtk_tool_button_new(nullptr, label), -1);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkTreeIter top, mb, f;
    gtk_tree_store_append(store, &top, nullptr);
    gtk_tree_store_set(store, &top, 0, "Contacts", -1);
    gtk_tree_store_append(store, &top, nullptr);
    gtk_tree_store_set(store, &top, 0, "Mailboxes [0/0/0]", -1);
    for (int i = 1; i <= k_mailboxes; ++i) {
        gtk_tree_store_append(store, &mb, &top);
        gtk_tree_store_set(store, &mb, 0, ("Mailbox " + std::to_string(i) + " [0/0]").c_str(), -1);
        for (const char* folder : {"Outbox [0]", "Trash [0]", "Sent [0]", "Spam [0]", "Quarantine [0]"}) {
            gtk_tree_store_append(store, &f, &mb);
            gtk_tree_store_set(store, &f, 0, folder, -1);
        }
    }
    gtk_tree_store_append(store, &top, nullptr);
    gtk_tree_store_set(store, &top, 0, "Settings", -1);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree), gtk_tree_view_column_new_with_attributes(
                                                         "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_tree_view_expand_all(GTK_TREE_VIEW(tree));
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scroller), tree);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_pack1(GTK_PANED(paned), scroller, FALSE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), gtk_frame_new("Mailboxes"), TRUE, TRUE);
    gtk_paned_set_position(GTK_PANED(paned), 307);
    gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    if (tool_mode(argc, argv))
        return gtk_reference_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "client_startup_bench: no DISPLAY\n");
        return 1;
    }
    const std::string world = world_make();
    if (world.empty()) {
        std::fprintf(stderr, "client_startup_bench: the client's world could not be made\n");
        return 1;
    }
    const std::vector<std::string> ours = {OSTREL_PROGRAM};
    const std::vector<std::string> theirs = tool_args({"gtk-reference"});
    register_pair(
        "start to the shown main window, 20 mailboxes (processes)",
        [ours] { return until_window(ours, "[0] Ostrel"); }, [theirs] { return until_window(theirs, "GTK reference"); },
        7);
    const int rc = run_pairs(argc, argv, "ostrel / minimal GTK 3 window (below 1: ours is faster)");
    (void)std::system(("rm -rf '" + world + "'").c_str());
    return rc;
}

#else

#include <cstdio>

int main()
{
    std::fprintf(stderr, "client_startup_bench: built without GTK 3's development files or the program\n");
    return 1;
}

#endif
