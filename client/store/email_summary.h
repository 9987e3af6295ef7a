#pragma once
// EmailSummary: the fixed 432-byte record a folder keeps for each message
// file, in memory and in its summaries file ("email summaries.dat"): the
// flags, the size, the received and sent dates, the From, To and Subject
// texts cut to their fields, the file's name and the colour index.
//
// The file form is little-endian and written field by field (to_bytes,
// from_bytes), so the record's layout in memory never matters:
//
//   0 u32 flags          4 u32 size         8 received (8)   16 sent (8)
//   24 From, 70 UTF-16   164 To, 60 UTF-16  284 Subject, 64 UTF-16
//   412 file name, 16 bytes (8-bit, zero-terminated)
//   428 u8 colour        429 three zero bytes

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace ostrel {

inline constexpr int SUMMARY_BYTES = 432;

// Flag bits.
inline constexpr uint32_t SUMMARY_ATTACHMENT = 0x01;
inline constexpr uint32_t SUMMARY_READ = 0x02;
inline constexpr uint32_t SUMMARY_SELECTED = 0x04; // list marks while the viewer rebuilds its rows
inline constexpr uint32_t SUMMARY_CURRENT = 0x08;
inline constexpr uint32_t SUMMARY_REPLIED = 0x10;
inline constexpr uint32_t SUMMARY_STARRED = 0x20;

// Field sizes in units (bytes for the file name), the terminating zero
// included.
inline constexpr int SUMMARY_FROM_UNITS = 70;
inline constexpr int SUMMARY_TO_UNITS = 60;
inline constexpr int SUMMARY_SUBJECT_UNITS = 64;
inline constexpr int SUMMARY_FILE_NAME_BYTES = 16;

// The message colours: index 0 "Default" (no colour) to 15 "Dark Blue";
// COLORREF values 0x00BBGGRR. An index of 16 or more has no colour.
inline constexpr int MESSAGE_COLOUR_COUNT = 16;
inline constexpr uint32_t MESSAGE_NO_COLOUR = 0xFFFFFFFF;
extern const char* const MESSAGE_COLOUR_NAMES[MESSAGE_COLOUR_COUNT];
uint32_t message_colour_value(int index);

struct EmailSummary {
    uint32_t flags = 0;
    uint32_t size = 0;
    kx::PackedDateTime received;
    kx::PackedDateTime sent;
    char16_t from[SUMMARY_FROM_UNITS] = {};
    char16_t to[SUMMARY_TO_UNITS] = {};
    char16_t subject[SUMMARY_SUBJECT_UNITS] = {};
    char file_name[SUMMARY_FILE_NAME_BYTES] = {};
    uint8_t colour = 0;

    // Parses the message text and fills every field but the file name and
    // the colour (zeroed first). A text that parses to nothing still gives
    // a record: empty texts, no dates, its size.
    void fill(const kx::String& text);
    // The last component of path, cut to 15 bytes.
    void file_name_set(const kx::String& path);

    // The texts as UTF-16 Strings, up to their terminating zero.
    kx::String from_text() const;
    kx::String to_text() const;
    kx::String subject_text() const;
    kx::String file_name_text() const;
    // Stores an UTF-16 text in the To field with its limit and ellipsis.
    void to_set(const kx::String& text_w);

    void to_bytes(uint8_t out[SUMMARY_BYTES]) const;
    static EmailSummary from_bytes(const uint8_t in[SUMMARY_BYTES]);
    // Every field from the file form.
    void read_bytes(const uint8_t in[SUMMARY_BYTES]);
};

// Copies at most units - 1 UTF-16 units of text_w into field and ends it
// with a zero; a longer text keeps units - 4 units followed by "...".
void summary_text_copy(char16_t* field, int units, const kx::String& text_w);

// True when the first line of text is a header line: there is one, it
// holds a colon, and every byte before the colon is printable ASCII
// (33-126); an empty name passes.
bool text_starts_with_header_line(const kx::String& text);

} // namespace ostrel
