// The questions the rest of the system asks about associations: a type's
// name, the programs offered under "Open with", a program's friendly name.

#include "system/assoc/kx_assoc.h"

#include "core/containers/kx_hash_table.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/ole/pf_com.h"
#include "platform/registry/pf_registry.h"
#include "platform/shell/pf_assoc.h"
#include "platform/text/pf_text_string.h"
#include "system/assoc/kx_assoc_internal.h"
#include "system/process/kx_command_line.h"
#include "system/registry/kx_registry_key.h"

namespace kx {

namespace {

constexpr const char k_user_file_exts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// Counted in UTF-16 units, not bytes, as the query takes its size that way.
constexpr int k_friendly_name_units = 256;

String wide_of_utf8(const std::string& s)
{
    const std::u16string w = pf_utf16_string(s);
    String out;
    out.set_w(w.data(), static_cast<int>(w.size()));
    return out;
}

// Names of the values, or of the subkeys, of root\path.
void names_at(HKEY root, const String& path, bool subkeys, Vector<String>& out)
{
    RegistryKey key;
    // A missing key adds nothing and is no error, so the callers can try several places one after
    // the other.
    if (key.open(root, path.data, REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return;
    if (subkeys)
        key.enum_subkeys_w(out);
    else
        key.enum_values_w(out);
}

// The program names the user's most-recently-used list holds, in its order:
// each letter of "MRUList" names a value holding one.
void user_recent_programs(const String& dotted, Vector<String>& out)
{
    RegistryKey key;
    const String path = String::from_format("%s%s\\OpenWithList", k_user_file_exts, dotted.data);
    if (key.open(PF_HKEY_CURRENT_USER, path.data, REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return;
    // The order of the letters is the order of use: "ba" reads value "b" first and then "a". A
    // letter whose value is missing or empty is skipped.
    const String order = key.get_string("MRUList", 0);
    for (int i = 0; i < order.length; ++i) {
        const char name[2] = {order.data[i], 0};
        const String program = key.get_string(name, 0);
        if (program.length > 0)
            out.add(ansi_to_wide(program.data));
    }
}

// The program a command line starts: its first argument, or for
// rundll32.exe the library it loads (the next argument up to its last
// comma), with environment variables expanded.
String command_program_path(const String& command)
{
    String rest = command;
    String program = cmdline_next_argument_w(rest);
    // Only the file name is compared, so rundll32.exe is recognised with any folder in front, even
    // one that still holds an unexpanded variable.
    if (file_name_w(program).equals_i_w(wide_text(u"rundll32.exe"))) {
        program = cmdline_next_token_w(rest);
        // The last comma is the one before the entry point, so commas inside the path survive:
        // "C:\a,b\view.dll",Show becomes "C:\a,b\view.dll". The quotes can be stripped only
        // afterwards, because the closing one stands before that comma.
        program.cut_at_last_comma_w();
        program.strip_enclosing_w(u'"');
    }
    (void)expand_environment_w(program);
    return program;
}

// Adds the entry of HKEY_CLASSES_ROOT\<key_name> when its open command names
// a program that exists.
void add_entry(const String& key_name, Vector<OpenWithEntry>& out)
{
    RegistryKey key;
    String path = key_name;
    // The "open" verb is read directly; a different default verb of the class is not followed.
    path.append(wide_text(u"\\shell\\open\\command"));
    if (key.open_w(PF_HKEY_CLASSES_ROOT, path.data_w(), REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return;
    const String command = key.get_default_w();
    key.close();
    if (command.length == 0)
        return;
    const String program = command_program_path(command);
    // A command such as "%1" %* starts the file itself and names no program to offer. The path is
    // checked for validity before the disk is asked about it.
    if (program.length == 0 || program.equals_cstr_w(u"%1") || !path_is_valid_w(0, program) ||
        !path_exists_w(program.data_w()))
        return;
    // The name stays empty, since the registry entry gives none; only the desktop's entries
    // further down carry one.
    OpenWithEntry entry;
    entry.command = command;
    entry.program = program;
    out.add(entry);
}

// The association object, made on first use and kept until released.
PfQueryAssociations* g_associations = nullptr;

} // namespace

bool type_description(const String& extension, String& out)
{
    // Cleared first, so each false result leaves the text empty and an old value cannot be taken
    // for an answer.
    out.clear();
    RegistryKey key;
    if (key.open_w(PF_HKEY_CLASSES_ROOT, extension.data_w(), REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return false;
    const String cls = key.get_default_w();
    key.close();
    // The length test comes first so that an empty class name is never used as a key path under
    // the root. Two steps are followed, from the extension to its class and from the class to its
    // description.
    if (cls.length == 0 || key.open_w(PF_HKEY_CLASSES_ROOT, cls.data_w(), REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return false;
    out = key.get_default_w();
    key.close();
    return out.length > 0;
}

String type_name(const String& extension)
{
    // The length is in bytes, so less than 2 means not even one UTF-16 character.
    if (extension.length < 2)
        return String();
    String key = extension;
    // Dot and upper case make one spelling of the key, so "csv", ".csv" and ".CSV" share a single
    // remembered name.
    if (key.char_at_w(0) != u'.')
        key.insert_char_w(u'.', 0);
    key.to_upper_w();

    // The names found so far, for the whole run.
    static HashTable<String, String> names;
    // The table is set up on the first call and must have its buckets before anything is looked up
    // or stored.
    if (names.buckets.count == 0)
        names.init(100);
    if (names.count > 0)
        if (const String* known = names.find_value(key))
            return *known;

    String name;
    if (!type_description(key, name)) {
        // Skips the dot: ".CSV" without a description becomes "CSV File".
        name = key.mid_w(1, KX_ALL);
        name.append(wide_text(u" File"));
    }
    // The made-up name is remembered too, so a description registered later in the run does not
    // show up here.
    names.set(key, name);
    return name;
}

void open_with_list(const String& extension, Vector<OpenWithEntry>& out)
{
    out.clear();
    const String dotted = dotted_extension(extension);
    // Collects candidates with repeats. The order of collection matters, because the last loop
    // keeps the first entry for a program and so prefers the registry's command to the desktop's.
    Vector<OpenWithEntry> found;

    Vector<String> classes;
    // Here the value names are the class names, so values are listed; the OpenWithList keys hold a
    // subkey for each program instead.
    names_at(PF_HKEY_CLASSES_ROOT, String::from_format("%s\\OpenWithProgids", dotted.data), false, classes);
    names_at(PF_HKEY_CURRENT_USER, String::from_format("%s%s\\OpenWithProgids", k_user_file_exts, dotted.data),
             false, classes);
    for (int i = 0; i < classes.count; ++i)
        add_entry(*classes.at(i), found);

    Vector<String> programs;
    names_at(PF_HKEY_CLASSES_ROOT, String::from_format("%s\\OpenWithList", dotted.data), true, programs);
    user_recent_programs(dotted, programs);
    RegistryKey key;
    if (key.open(PF_HKEY_CLASSES_ROOT, dotted.data, REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0) {
        // A broad kind such as "text" leads to SystemFileAssociations\text\OpenWithList, which
        // adds programs registered for the whole kind and not for this extension.
        const String perceived = key.get_string("PerceivedType", 0);
        key.close();
        if (perceived.length > 0)
            names_at(PF_HKEY_CLASSES_ROOT,
                     String::from_format("SystemFileAssociations\\%s\\OpenWithList", perceived.data), true,
                     programs);
    }
    for (int i = 0; i < programs.count; ++i) {
        // These lists give bare program names; the command for each is found under
        // HKEY_CLASSES_ROOT\Applications, and names without a usable one are dropped by add_entry.
        String name = wide_text(u"Applications\\");
        name.append(*programs.at(i));
        add_entry(name, found);
    }

    // The desktop's programs for the type.
    const std::string bare = dotted.length > 1 ? std::string(dotted.data + 1, size_t(dotted.length - 1)) : std::string();
    // The desktop is asked with the extension without its dot; a lone "." becomes an empty string.
    for (const PfOpenWith& app : pf_assoc_open_with(bare)) {
        OpenWithEntry e;
        e.command = wide_of_utf8(app.command);
        e.program = wide_of_utf8(app.program);
        e.name = wide_of_utf8(app.name);
        found.add(e);
    }
    // Each program once: the first entry that names it stays.
    for (int i = 0; i < found.count; ++i) {
        bool seen = false;
        // Compares program paths without case and ignores the command, so two entries that start
        // one program with different arguments count as the same.
        for (int j = 0; j < out.count && !seen; ++j)
            seen = out.at(j)->program.equals_i_w(found.at(i)->program);
        if (!seen)
            out.add(*found.at(i));
    }
}

bool program_friendly_name(const String& program, String& out)
{
    out.clear();
    if (!g_associations) {
        void* object = nullptr;
        // On failure the pointer stays null, and the next call tries to create the object again.
        if (pf_hr_failed(pf_assoc_create(PF_CLSID_QUERY_ASSOCIATIONS, PF_IID_IQUERY_ASSOCIATIONS, &object)))
            return false;
        g_associations = static_cast<PfQueryAssociations*>(object);
    }
    const String name = ansi_to_wide(program.data);
    // The shared object is pointed at the new program in each call, so nothing of an earlier query
    // may be relied on.
    if (pf_hr_failed(g_associations->init(PF_ASSOCF_INIT_BYEXENAME, name.data_w() ? name.data_w() : u"")))
        return false;
    char16_t buffer[k_friendly_name_units];
    // Goes in as the room in the buffer, so it has to be set anew for each query.
    uint32_t size = k_friendly_name_units;
    if (pf_hr_failed(g_associations->get_string(0, PF_ASSOCSTR_FRIENDLYAPPNAME, u"open", buffer, &size)))
        return false;
    out = wide_text(buffer);
    return true;
}

void association_object_release()
{
    if (g_associations) {
        g_associations->release();
        // Set to null so that a second release does nothing and a later query makes a new object.
        g_associations = nullptr;
    }
}

} // namespace kx
