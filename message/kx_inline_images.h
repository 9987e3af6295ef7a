#pragma once
// Inline images of a parsed message: the image parts that HTML refers to by
// "cid:" links (or, in older mail, by file name), written to files so that a
// browser or the HTML editor can show them.
//
// Each image goes to a file of its own in the user's private temporary
// folder (mode 0700, see files/io/kx_temp_file.h), created exclusively: two
// images with the same file name get two files (logo.png, logo1.png), and a
// name from the message can never reach outside that folder. The files are
// deleted when the program ends (files/io/kx_delete_at_exit.h), since the
// browser reads them after the call has returned.
//
// The members that do the work are CrackedEmailSection::is_image_part and
// images_table_add, and CrackedEmail::images_collect, is_inline_image,
// related_html_child and inline_images_remove (kx_inline_images.cpp).

#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

namespace kx {

// One image of the table.
struct CrackedEmailImage {
    CrackedEmailSection* section = nullptr; // in the tree; not owned
    String path;       // 8-bit path of the file of the decoded bytes; empty when it could not be written
    bool used = false; // the HTML refers to it
};

// Images keyed by file name and by Content-ID (angle brackets removed),
// compared exactly; the first image under a key keeps it.
using CrackedEmailImageTable = HashTable<CrackedEmailImage, String>;

// Chains of a new image table.
constexpr int CRACKED_EMAIL_IMAGE_CHAINS = 26;

} // namespace kx
