#pragma once
// File-type associations as the Linux desktop keeps them, for what the
// program writes to HKEY_CLASSES_ROOT and reads back from it.
//
// On Windows a class key with a "shell\open\command" and an extension key
// naming it make the program the opener of the extension. Here the same
// association reaches the desktop through the freedesktop.org standards:
// - a desktop entry of ours, <data>/applications/<id>, whose MimeType key
//   lists the types the program handles (an opener or an editor alike), and
//   whose Exec line starts the program with the file;
// - the default opener of a type in mimeapps.list's [Default Applications],
//   set through `xdg-mime default`, which knows where each desktop keeps it;
// - the MIME type of an extension from shared-mime-info's globs; an
//   extension the desktop has no type for gets a type of its own,
//   "application/x-extension-<ext>" (the name other programs give such a
//   type too), defined by a package file <data>/mime/packages/<stem>-<ext>.xml
//   and compiled by `update-mime-database`.
// Making ours the default keeps the default it replaces in our entry (key
// X-Korvex-Previous-Defaults, "type=id;" pairs), as the registry keeps the
// previous class in a backup value, so that removing ours gives the type
// back to the program that had it. <data> is $XDG_DATA_HOME (else
// ~/.local/share); the other programs' entries are looked up in it and in
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
//
// Windows' UserChoice key and the access lists around it have no place
// here: the desktop's default is what `xdg-mime default` sets.
//
// Programs are started with argument arrays, never through a shell. Every
// text is UTF-8. Results are Windows error numbers (0 on success): 87 for
// an extension or id that cannot name a file or type, 2 when a tool is
// missing, 1003 when a tool fails.

#include "platform/ole/pf_com.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// The type shared-mime-info gives a file named "*.<ext>" by its name alone
// (the glob of the greatest weight; the user's own database first); "" when
// none. ext has no leading dot.
std::string pf_assoc_mime_type(const std::string& ext);

// The type of our own for an extension without one; "" when the extension
// holds anything but a-z, 0-9, '+', '-' and '_' (a type name cannot).
std::string pf_assoc_own_type(const std::string& ext);

// The desktop-file id for a class name: its letters and digits lowered,
// every other run of characters one '-', with ".desktop" ("Quorvanta Ostrel"
// gives "quorvanta-ostrel.desktop"); "" when nothing is left.
std::string pf_assoc_desktop_id(const std::string& class_name);

// What our desktop entry says of the program.
struct PfAssocApp {
    std::string id;          // the desktop-file id (pf_assoc_desktop_id)
    std::string name;        // the application's name (Name)
    std::string program;     // the program's full path (Exec)
    std::string description; // the type's description, for a type of our own
};

// Makes the program a handler of files *.ext: the extension's type (or a
// type of our own, defined when missing) goes into our entry's MimeType.
// With as_default it becomes the type's default opener, and the default it
// replaces is kept in our entry (unless there was none or it was ours, so
// associating twice keeps the first opener).
[[nodiscard]] uint32_t pf_assoc_register(const PfAssocApp& app, const std::string& ext, bool as_default);

// Undoes pf_assoc_register for the extension: where ours is the type's
// default, the kept previous default takes its place (none kept: our line in
// mimeapps.list goes, and the desktop's own choice applies again); the type
// leaves our MimeType; an entry left with no type is removed; a type of our
// own is dropped with its package. 0 when there was nothing to undo.
[[nodiscard]] uint32_t pf_assoc_unregister(const std::string& id, const std::string& ext);

// A program of the desktop that opens a file type: the command shaped as a
// registry command (each argument in double quotes, the file as "%1"), the
// program as its entry names it, and its name.
struct PfOpenWith {
    std::string command;
    std::string program;
    std::string name;
};
// Every desktop entry (the user's data folder first, then the system's)
// whose MimeType lists the type of files *.ext; hidden entries left out.
std::vector<PfOpenWith> pf_assoc_open_with(const std::string& ext);

// The command line that opens files *.ext on the desktop now, shaped as a
// registry command: the default opener's program in double quotes, a blank
// and "%1" in double quotes; "" when the type has no default opener.
std::string pf_assoc_default_command(const std::string& ext);

// --- AssocCreate and IQueryAssociations ---

// ASSOCF_INIT_BYEXENAME and ASSOCSTR_FRIENDLYAPPNAME, Windows' values.
constexpr uint32_t PF_ASSOCF_INIT_BYEXENAME = 0x2;
constexpr uint32_t PF_ASSOCSTR_FRIENDLYAPPNAME = 4;
// HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION): nothing is known of the program.
constexpr uint32_t PF_HR_NO_ASSOCIATION = 0x80070483;

inline constexpr PfGuid PF_CLSID_QUERY_ASSOCIATIONS{
    0xA07034FD, 0x6CAA, 0x4954, {0xAC, 0x3F, 0x97, 0xA2, 0x72, 0x16, 0xF9, 0x8A}};
inline constexpr PfGuid PF_IID_IQUERY_ASSOCIATIONS{
    0xC46CA590, 0x3C3F, 0x11D2, {0xBE, 0xE6, 0x00, 0x00, 0xF8, 0x05, 0xCA, 0x57}};

// The association object. Only what the program asks of it is carried:
// initialised by a program's file name, it gives that program's friendly
// name, the Name of the desktop entry whose Exec starts a program of that
// file name (a full path must match whole, a bare name the file name).
class PfQueryAssociations : public PfUnknown {
public:
    // PF_E_INVALIDARG for a null or empty name or flags without
    // PF_ASSOCF_INIT_BYEXENAME.
    virtual uint32_t init(uint32_t flags, const char16_t* name) = 0;
    // The string into out (room for *size units, the terminator included):
    // *size receives the units written with the terminator. 0x8007007A
    // (insufficient buffer) with *size the units needed when out is too
    // small; PF_HR_NO_ASSOCIATION when no entry names the program or the
    // object was not initialised; PF_E_INVALIDARG for another string.
    virtual uint32_t get_string(uint32_t flags, uint32_t what, const char16_t* extra, char16_t* out,
                                uint32_t* size) = 0;

protected:
    ~PfQueryAssociations() = default;
};

// AssocCreate: a new association object as iid (PF_IID_IQUERY_ASSOCIATIONS
// or PF_IID_IUNKNOWN) in out; PF_REGDB_E_CLASSNOTREG for another class id.
uint32_t pf_assoc_create(const PfGuid& clsid, const PfGuid& iid, void** out);

// --- An "Open with" entry for every file ---

// With on, our entry <data>/applications/<id> (app.id as
// pf_assoc_desktop_id makes it) offers the program for any file: its
// MimeType lists application/octet-stream and text/plain, from which every
// type descends; it is never a type's default. Its Exec line quotes the
// program and passes the file as %f. Without on, the entry goes (none is
// success). 0 or a Windows error number.
[[nodiscard]] uint32_t pf_assoc_open_with_set(const PfAssocApp& app, bool on);

} // namespace kx
