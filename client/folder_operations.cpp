/*
 * Finds and reorders folders in the tree of a mailbox, and exchanges unsigned values with a
 * serializer. The lookups go depth first, by absolute path or by the names shown, and return a
 * pointer into the tree or null. The moves change the place of a folder among its siblings:
 * ordinary folders swap in their list, stock folders in the separate order bytes.
 */
#include "client/folder_operations.h"

#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_path.h"

#include <cstring>

#include <string>
#include <utility>

using namespace kx;

namespace ostrel {

// Works in the direction the serializer is set to. When loading fails, value is untouched, so a
// default set by the caller stands.
bool serializer_exchange_unsigned(Serializer& s, const char* name, uint32_t& value)
{
    Var v;
    if (s.saving) {
        (void)v.set_unsigned(value);
        return s.value(name, v);
    }
    if (!s.value(name, v))
        return false;
    value = v.as_unsigned();
    return true;
}

// A folder counts as containing itself; a null other is found nowhere and gives false.
bool folder_contains(const MailboxControl& folder, const MailboxControl* other)
{
    if (&folder == other)
        return true;
    for (int i = 0; i < folder.subfolders.count; ++i)
        if (folder_contains(*folder.subfolders.at(i), other))
            return true;
    return false;
}

bool children_swap(MailboxControl& folder, int i, int delta)
{
    const int j = i + delta;
    Vector<MailboxControl, false>& list = folder.subfolders;
    if (i < 0 || j < 0 || i >= list.count || j >= list.count || i == j)
        return false;
    MailboxControl* a = list.at(i);
    MailboxControl* b = list.at(j);
    // The kinds are swapped along with the folders, so each position keeps its kind: A with 1 and
    // B with 2 become B with 1 and A with 2.
    std::swap(a->kind, b->kind);
    list.swap(i, j);
    return true;
}

// The exception covers that one folder; its subfolders are still searched.
MailboxControl* folder_find_by_path(MailboxControl& folder, const String& path, const MailboxControl* except)
{
    if (&folder != except && path_equals(folder.folder_absolute(), path))
        return &folder;
    for (int i = 0; i < folder.subfolders.count; ++i)
        if (MailboxControl* f = folder_find_by_path(*folder.subfolders.at(i), path, except))
            return f;
    return nullptr;
}

MailboxControl* folder_find_by_path(Mailbox& mailbox, const String& path, const MailboxControl* except)
{
    for (int i = 0; i < mailbox.folders.count; ++i)
        if (MailboxControl* f = folder_find_by_path(*mailbox.folders.at(i), path, except))
            return f;
    return nullptr;
}

namespace {

// Takes one step of the path per level: "Work\Old" looks for "Work" here and "Old" below it. Case
// is ignored. If a folder matches but the rest is not found below it, the search goes on with the
// next sibling.
MailboxControl* match(const Vector<MailboxControl, false>& list, const std::string& rest)
{
    const size_t cut = rest.find('\\');
    const std::string first = rest.substr(0, cut);
    for (int i = 0; i < list.count; ++i) {
        MailboxControl* f = list.at(i);
        if (!f->name.equals_cstr_i(first.c_str()))
            continue;
        if (cut == std::string::npos)
            return f;
        if (MailboxControl* below = match(f->subfolders, rest.substr(cut + 1)))
            return below;
    }
    return nullptr;
}

} // namespace

MailboxControl* folder_pane_by_path(const String& path)
{
    const std::string p(path.data ? path.data : "", size_t(path.length > 0 ? path.length : 0));
    const size_t cut = p.find('\\');
    const std::string name = p.substr(0, cut);
    // A mailbox name alone stands for its Inbox: "Home" is looked up as "Home\Inbox". "Home\"
    // leaves an empty rest and gives null, as does a leading backslash.
    const std::string rest = cut == std::string::npos ? std::string("Inbox") : p.substr(cut + 1);
    if (name.empty() || rest.empty())
        return nullptr;
    Mailbox* m = mailbox_find_by_name(String::from_cstr(name.c_str()));
    // The mailbox name must agree exactly, including case, unlike the folder names below it.
    if (!m || !m->name.equals_cstr(name.c_str()))
        return nullptr;
    return match(m->folders, rest);
}

// Moves the folder at position index in folders by delta places. The Inbox at 0 is refused, and
// stock and user folders do not mix.
bool folder_move(Mailbox& owner, int index, int delta)
{
    const int to = index + delta;
    Vector<MailboxControl, false>& list = owner.folders;
    if (index <= 0 || index >= list.count || delta == 0)
        return false;
    if (index >= STOCK_FOLDER_COUNT) {
        // User folders change places only with user folders.
        if (to < STOCK_FOLDER_COUNT || to >= list.count)
            return false;
        std::swap(list.at(index)->kind, list.at(to)->kind);
        return list.swap(index, to);
    }
    if (owner.stock_folder_order.length != STOCK_FOLDER_COUNT)
        return false;
    // The order's byte k is the position of the stock folder shown k-th;
    // the Inbox keeps the first place.
    char* order = owner.stock_folder_order.data;
    // Stays -1 if no byte names this folder, which the test below refuses. With order 0, 2, 1,
    // index 1 and delta -1, at is 2 and place is 1, and the order becomes 0, 1, 2.
    int at = -1;
    for (int k = 0; k < STOCK_FOLDER_COUNT; ++k)
        if (order[k] == static_cast<char>(index))
            at = k;
    const int place = at + delta;
    if (at <= 0 || place <= 0 || place >= STOCK_FOLDER_COUNT)
        return false;
    // The folders list itself is not changed here, since the order bytes refer to positions in it.
    std::swap(order[at], order[place]);
    return true;
}

} // namespace ostrel
