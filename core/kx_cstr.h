#pragma once
// Raw C strings and memory blocks, 8-bit and UTF-16. A null pointer is the
// empty text everywhere.

// Length of a zero-terminated text in bytes; 0 for null.
int cstr_length(const char* s);
// Length of a zero-terminated UTF-16 text in units; 0 for null.
int wcstr_length(const char16_t* s);
