#pragma once
// The note a store operation leaves beside a folder's files while it takes
// messages out of the folder (a move, a delete, the Trash Day, the folder
// limits), and the seam through which tests stop such an operation at each
// step as if the process died there.
//
// An operation that copies messages into another folder first writes its
// note naming every source file and the name its copy will take, then
// writes the copies beside their places and renames them in, syncs them
// all at once, and marks the note "copied": from then on each message has
// a durable copy, and its source may go. Then the target's summaries are
// written, then the source's without the messages, and only then are the
// source files removed (shredded when the note says so); the folder is
// synced and the note removed. An operation without copies (a delete for
// good) writes its note already "copied".
//
// The start-up reads the notes a stop left (store_notes_recover) before
// anything else lists a folder: an operation not yet "copied" is undone
// (each copy whose text is its source's is removed: the sources are all
// still there), one "copied" is finished (each source whose copy is there
// goes); then rows naming files that are gone are dropped from the source's
// summaries and files without a row are listed in the target's, so that
// every message is in one folder once.
//
// Durability: the note is written atomically and synced (it alone says
// which copies are the operation's); the copies are synced once per
// operation before any source goes (the one place a message would exist);
// the source folder is synced once before the note goes. Nothing else is
// synced: the summaries files are caches that a load rebuilds.
//
// The seam is compiled in always and costs one atomic load per step while
// unarmed. Armed, the operation returns at once, leaving its files as
// they are.

#include "core/string/kx_string.h"

#include <vector>

namespace ostrel {

// A note's name ends so; the glob finds every note of a folder.
inline constexpr char STORE_NOTE_PATTERN[] = "*.store-note";

struct StoreNote {
    struct Line {
        kx::String source; // the source file's name in folder
        kx::String target; // the copy's name in target_folder; empty: no copy
    };
    kx::String path;          // the note itself
    kx::String folder;        // the source folder's directory
    kx::String target_folder; // where the copies go; empty: none
    bool copied = false;      // every copy named is durable: the sources go
    bool shred = false;       // the sources are shredded
    std::vector<Line> lines;

    // A fresh note's path in folder (a name no note there holds).
    static kx::String path_new(const kx::String& folder);
    // Writes the note (atomically, synced). False when it failed.
    bool write() const;
    // Reads the note at path; false when it is no note of this form.
    bool read(const kx::String& note_path);
};

// A note's lines, split at CR LF or LF, empty lines kept.
std::vector<kx::String> note_lines(const kx::String& text);
// Whether a note may name name: a plain file name in its folder (no
// separator, no control byte, not "." or "..").
bool note_plain_name(const kx::String& name);

enum class StoreStep : int {
    noted,          // the note is written; nothing else changed
    copied,         // a copy is written (not synced); the note is not "copied"
    copies_synced,  // the copies are synced; the note is not "copied"
    copies_noted,   // the note says "copied"; no summary written
    target_listed,  // the target's summaries list the copies
    source_listed,  // the source's summaries no longer list the messages
    removed,        // a source file is removed (or shredded)
};

// Answers whether the operation stops at step (true: as if killed there).
using StoreCrashFn = bool (*)(StoreStep step);
// Arms the seam (null disarms it) and returns the previous hook.
StoreCrashFn store_crash_set(StoreCrashFn fn);
// Whether the operation stops at step; false while the seam is unarmed.
bool store_crash_at(StoreStep step);

// The start-up, before any folder is listed: finishes or undoes every
// operation whose note a stop left in a folder of a mailbox, and removes
// the new files a stop left half written beside their places. How many
// notes were found.
int store_notes_recover();

} // namespace ostrel
