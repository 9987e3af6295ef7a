#pragma once
// String: the one text and byte-buffer class of the program.
//
// One buffer holds 8-bit text (ASCII, Windows-1252 or UTF-8), UTF-16 text
// (little-endian char16_t units) or raw bytes, and nothing in the object says
// which. Each operation counts bytes; its twin whose name ends in _w counts
// UTF-16 units over the same buffer. Conventions shared by every operation:
// a null source pointer is the empty text, a source length of KX_ALL
// measures the source up to its terminating zero, and a count of KX_ALL
// reaches to the end of the text.
//
// Growth: setting a length n sizes the buffer to string_capacity_for(n);
// edits that lengthen the text grow it to n + string_slack_for_edit(n),
// about twice the new length, so appends cost amortised linear time. The
// buffer is allocated only through mem_realloc / mem_realloc_or_null; the
// raising forms end in the out-of-memory path, the _or_null forms leave the
// String as it was. A String has no lock: one thread uses it at a time.

#include <cstdint>

constexpr int KX_ALL = 0x7fffffff;

// Buffer size for a text of n bytes set by length (set_length and friends).
int64_t string_capacity_for(int n);
// Slack added on top of n when an edit has to grow the buffer.
int64_t string_slack_for_edit(int n);

class String {
public:
    // The buffer, or null when the String owns none (read as empty).
    // When data is not null: length + 2 <= capacity, and the two bytes at
    // offsets length and length + 1 are zero, so the text is at once a
    // zero-terminated 8-bit and UTF-16 C string. The text may hold zero
    // bytes; length alone says where it ends. When data is null, length and
    // capacity are 0.
    char* data = nullptr;
    int length = 0;   // bytes, not units; the _w operations use length / 2
    int capacity = 0; // bytes, the terminator included

    // The buffer read as UTF-16 units.
    char16_t* data_w() const { return reinterpret_cast<char16_t*>(data); }

    String() = default;
    String(const String& other) { assign(other); }
    String(String&& other) noexcept { take(other); }
    ~String() { free(); }
    String& operator=(const String& other)
    {
        assign(other);
        return *this;
    }
    String& operator=(String&& other) noexcept
    {
        take(other);
        return *this;
    }

    // --- Construction, ownership ---
    void free();
    void clear();
    void take(String& other);
    char* detach();
    void take_buffer(char* block, int n);
    void take_buffer_w(char16_t* block, int n);

    // --- Setting and assigning ---
    void set(const void* src, int n);
    void set_w(const char16_t* src, int n);
    void assign(const String& other);
    void set_bytes_until_zero(const char* src, int n);
    bool contains_ptr(const void* q) const;
    void keep_range(int pos, int count);
    void keep_range_w(int pos, int count);

    // --- The core edit ---
    // Replaces [pos, pos + count) by a gap of n bytes for the caller to fill.
    bool make_room(int pos, int count, int n);
    // Replaces [pos, pos + count) by n bytes at src; src may point into this text.
    bool replace(int pos, int count, const void* src, int n);
    bool append(const String& other);
    bool append_bytes(const void* src, int n);
    int remove_first(int n);
    int remove_first_w(int n);

    // --- Length and capacity ---
    char* set_length(int n);
    char* set_length_or_null(int n);
    char* set_length_or_null_w(int n);
    char* set_length_exact(int n);
    char* set_length_exact_w(int n);
    void compact();
    char* set_length_exact_or_null(int n);
    char* set_length_exact_or_null_w(int n);
    char* set_length_slack(int n, int slack);
    bool extend_length(int n);
    char* reserve(int n);
    char* reserve_empty(int n);
    char* realloc(int cap);
    char* realloc_or_null(int cap);
    int update_length();
    int update_length_w();
    char* append_room(int n);
    // Appends the four bytes of v in memory order; returns where they went
    // (not necessarily aligned for a u32).
    char* append_u32(uint32_t v);
    char* grow_by(int n);

    // --- Copying out ---
    bool read_u32(uint32_t& out) const;
    bool copy_out(char* buf, int n) const;
    bool copy_out_cstr(char* buf, int n) const;
    bool copy_out_cstr_w(char16_t* buf, int n) const;
    bool copy_range_to(String& dst, int pos, int count);
    bool copy_range_to_w(String& dst, int pos, int count);
    bool index_outside_w(int i) const { return i < 0 || i >= (length >> 1); }

    // --- Editing: kx_string_edit.cpp ---
    bool strip_line_break();
    bool strip_line_break_w();

    // --- Comparison: kx_string_compare.cpp ---
    // Three-way (-1, 0, 1); the shorter text's terminator takes part, so a
    // text sorts before every longer text that begins with it.
    int compare(const String& other) const;
    // Ignoring ASCII case (stops at a zero byte).
    int compare_i(const String& other) const;
    // UTF-16 units, exact and ignoring case (the invariant comparison).
    int compare_w(const String& other) const;
    int compare_i_w(const String& other) const;

    // --- Small helpers: kx_string_small.cpp ---
    // A new String holding a followed by b.
    String(const char* a, const String& b);
    // True when the text is empty or only spaces, CR, LF and tabs.
    bool is_blank() const;
    void append_cstr(const char* s);
    // hash_bytes of the text's bytes.
    uint32_t hash() const;
    const char* end_ptr() const { return data + length; }

private:
    void terminate_at(int n)
    {
        data[n] = 0;
        data[n + 1] = 0;
    }
};

// Writes the eight upper-case hexadecimal digits of value, most significant
// first, into out (no terminator); value is 0 afterwards.
void hex32_digits(uint32_t& value, char out[8]);
