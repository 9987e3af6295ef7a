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
// String as it was. Shortening never fails: when the allocator will not
// give the spare room back, the text keeps its larger buffer. A String has
// no lock: one thread uses it at a time.

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace kx {

constexpr int KX_ALL = 0x7fffffff;

template <class T>
class Container;
template <class T, bool Plain>
class Vector;
struct WildcardA_Portion;
struct ReplaceOptions;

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
    // A text that fits the buffer is copied in place without a call through
    // the edit (a queue slot or a job refilled); the result is the same.
    void assign(const String& other)
    {
        char* d = data;
        const int n = other.length;
        if (n > 0 && n <= capacity - 2 && &other != this) {
            std::memcpy(d, other.data, static_cast<size_t>(n));
            d[n] = 0;
            d[n + 1] = 0;
            length = n;
            return;
        }
        assign_edit(other);
    }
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
    // Bytes that fit the room the buffer has are copied straight in. Nothing
    // moves then, so a source inside the buffer still reads as it stood.
    bool append_bytes(const void* src, int n)
    {
        char* d = data;
        const int len = length;
        if (n > 0 && n <= capacity - 2 - len && src) {
            std::memmove(d + len, src, static_cast<size_t>(n));
            d[len + n] = 0;
            d[len + n + 1] = 0;
            length = len + n;
            return true;
        }
        return replace(length, 0, src, n);
    }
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
    // In-place edits. Every removal goes through replace with a null source,
    // so the growth and shrink rules hold. The _w twins count UTF-16 units.
    // A count result is the number of characters removed or changed; an
    // index result is -1 when nothing was found; a character set is a
    // zero-terminated text of its members (zero is never one); blanks are
    // space, tab, CR and LF.

    // Cutting at a found place: false, and nothing changes, when the place
    // is not found.
    bool cut_at_char(char c);
    bool cut_at_last_char(char c);
    bool cut_at_cstr(const char* s, int search_flags);
    // Keeps the text up to and including the first exact s.
    bool cut_after_cstr(const char* s);
    bool cut_after_gt();
    bool cut_after_last_slash();
    // Keeps the first line with its line break.
    bool keep_first_line();
    bool cut_at_any_of(const char* set);
    bool cut_at_any_of_w(const char16_t* set);
    bool cut_at_blank();
    bool cut_at_last_blank();
    // cut_at_last_blank as a function taken by address.
    static bool cut_at_last_blank_entry(String& s);
    bool cut_at_paren_w();
    bool cut_at_percent1_w();
    bool cut_at_last_comma_w();
    // Raises a first byte a-z; true if changed.
    bool capitalize_first();

    // Removing.
    // Every exact s, each search resuming where the last removal happened;
    // returns the bytes removed (0 for an empty s).
    int remove_all_cstr(const char* s);
    // The first exact " (x86)"; 1 if removed, else 0.
    int strip_x86_suffix_w();
    int remove_char(char c);
    int remove_char_w(char16_t c);
    // 0 for a null set.
    int remove_chars_of(const char* set);
    // Members of set from unit start on.
    int remove_chars_of_w(const char16_t* set, int start);
    // Every character for which pred fails; 0 for a null pred.
    int remove_if_not(bool (*pred)(int));
    int remove_if_not_w(bool (*pred)(int));
    // The characters at the listed positions, closing the gaps in one pass.
    // Positions outside the text, or not above the one before, are passed
    // over. Returns the buffer.
    char* remove_at_positions(const Container<int>& positions);
    char* remove_at_positions_w(const Container<int>& positions);
    // The last min(n, length) characters; nothing for n < 1.
    int remove_last(int n);
    int remove_last_w(int n);
    // count units at unit position pos (KX_ALL: to the end); the result of
    // the edit.
    bool erase_w(int pos, int count);
    // Through the first line break; 0 when there is none.
    int remove_first_line();
    // Everything after the last CR or LF (all of it when there is none).
    bool remove_last_line();
    bool remove_first_backquote();
    bool remove_first_backquote_w();
    // The run of '0' after an optional leading '-' (the sign stays).
    int strip_leading_zeros();
    // Everything before the first s; its former index, or -1.
    int remove_before_cstr(const char* s, bool case_sensitive);
    // Everything before the first run of three backslashes.
    int remove_before_backslashes_w();
    int remove_before_char(char c);
    // Through the first c; the count removed, or -1.
    int remove_through_char(char c);
    int remove_through_char_w(char16_t c);
    // Everything before the last member of set; its former index, or -1.
    int remove_before_last_of(const char* set);
    // Everything before the last '<', space, tab, CR or LF (which stays).
    int remove_through_last_of_w();
    // Through the last '/' or backslash; the count removed (0 when none).
    int strip_dir_part();
    int strip_dir_part_w();
    int remove_before_last_dot_w();
    // Through the last c; the count removed, or -1.
    int remove_through_last_char(char c);

    // Stripping affixes: true when something was removed.
    bool strip_first_char(char c);
    bool strip_first_char_w(char16_t c);
    bool strip_last_char(char c);
    bool strip_last_char_w(char16_t c);
    // A leading '/' or '-'.
    bool strip_switch_prefix();
    bool strip_switch_prefix_w();
    // The n bytes at p (KX_ALL: up to its zero) when the text begins with
    // them; n must be 1 to length. The _i forms ignore ASCII case.
    bool strip_prefix(const char* p, int n);
    bool strip_prefix_string(const String& p);
    bool strip_prefix_i(const char* p, int n);
    bool strip_prefix_string_i(const String& p);
    bool strip_prefix_w(const char16_t* p, int n);
    bool strip_prefix_string_w(const String& p);
    bool strip_prefix_i_w(const char16_t* p, int n);
    bool strip_prefix_string_i_w(const String& p);
    bool strip_suffix(const char* s, int n);
    bool strip_suffix_string(const String& s);
    bool strip_suffix_i(const char* s, int n);
    bool strip_suffix_string_i(const String& s);
    bool strip_suffix_i_w(const char16_t* s, int n);
    // A trailing exact " /s".
    bool strip_switch_s_w();
    // c at both ends (a text that is c alone becomes empty).
    bool strip_enclosing(char c);
    bool strip_enclosing_w(char16_t c);
    bool strip_enclosing2(char first, char last);
    bool strip_enclosing2_w(char16_t first, char16_t last);
    // prefix at the start and suffix at the end, exactly, not overlapping.
    bool strip_enclosing_cstr_w(const char16_t* prefix, const char16_t* suffix);
    // One trailing line break: a last LF with a CR before it, a last CR with
    // an LF before it, or the lone character.
    bool strip_line_break();
    bool strip_line_break_w();
    // One leading line break, the same way round.
    bool strip_leading_line_break();

    // Case of the whole text (the rules of kx_char.h); the number changed.
    int to_lower_ascii();
    int to_upper_ascii();
    int to_lower_latin1();
    int to_upper_latin1();
    int to_lower_w();
    int to_upper_w();
    int sentence_case();
    int sentence_case_latin1();
    int sentence_case_w();
    int title_case();
    int title_case_latin1();
    int title_case_w();

    // Line breaks and blanks.
    // Every line break becomes CR LF; the number of breaks changed.
    int crlf_normalize();
    int crlf_normalize_w();
    // CR LF, LF CR and a lone CR become LF; the number removed.
    int line_breaks_to_lf();
    int line_breaks_to_lf_w();
    // CR and LF trimmed at both ends, every other line break one space; the
    // number replaced.
    int join_lines();
    int join_lines_w();
    // CR and LF trimmed at both ends; an inner run of CR and LF is removed
    // beside a space or tab, else it becomes one space.
    void unwrap_lines();
    // Runs of spaces become one space; the number removed.
    int collapse_spaces();
    int collapse_spaces_w();
    // Tab, CR and LF become spaces, runs collapse, blanks trimmed at both
    // ends.
    void normalize_blanks();

    // Encodings and characters.
    // Removes the members of set, then decodes pairs of hexadecimal digits
    // in place: the new length; -1 for an odd length, -2 for a character
    // that is not a hexadecimal digit (the text then keeps its digits).
    int hex_decode(const char* set);
    // Two upper-case hexadecimal digits per byte.
    void hex_encode();
    // Each byte b becomes the unit b; returns the buffer.
    char* widen_in_place();
    // The low byte of each unit (an odd last byte is kept), sized exactly.
    void narrow_low_bytes();
    // A new String with the low byte of each whole unit.
    String to_low_bytes() const;
    // Swaps the two bytes of every whole unit.
    void byte_swap_w();
    // Every apostrophe doubled; the number replaced.
    int escape_apostrophes();
    void fill(char c);

    // Numbers inside a text.
    // Adds delta to the number that ends the text (a '-' before its digits
    // belongs to it unless no_sign), keeping the digit count of the old
    // number with leading zeros; a text that does not end in a digit gets
    // default_value appended unless that is 0x80000000. The new number.
    int add_to_trailing_number(int delta, int default_value, bool no_sign);
    int add_to_trailing_number_w(int default_value, bool no_sign);
    // Adds one to the first run of digits at or after unit pos (appends 1
    // when there is none); the new number.
    int increment_number_w(int pos);
    // Regroups the first number of the text with ',' every three digits of
    // its integer part; an integer part of four digits is grouped only
    // with group_four.
    void group_thousands(bool group_four);
    void group_thousands_w();
    // "%.6f" without trailing zeros and a trailing point; zero prints as 0.
    void set_double(double v);
    // UTF-16 "%.*f"; a negative decimals prints as set_double does.
    void set_double_precision_w(int decimals, double v);
    void set_double_grouped_w(int decimals, double v);

    // Duplicate lines (compared without their breaks; empty lines stay);
    // the number removed.
    int remove_duplicate_lines();
    int remove_duplicate_lines_w();

    // --- Comparison: kx_string_compare.cpp ---
    // Ordering. Three-way: the exact forms give -1, 0 or 1, the others only
    // a sign. The shorter text's terminator takes part, so a text sorts
    // before every longer text that begins with it; an empty text sorts
    // first. Ignoring case means A-Z taken as a-z, stopping at a zero byte,
    // for 8-bit text, and the invariant ignore-case comparison (simple case
    // folding, then code-unit order) for UTF-16 text.
    int compare(const String& other) const;
    int compare_cstr_exact(const char* s) const;
    int compare_i(const String& other) const;
    int compare_cstr_i(const char* s) const;
    // At most n bytes (the shorter text's terminator included): exactly or
    // ignoring case; -1 when n < 1.
    int compare_cstr(const char* s, bool exact, int n) const;
    // Like compare / compare_i, except that an empty other does not sort
    // before this text by rule: the bytes decide.
    int compare_case(const String& other, bool exact) const;
    // The n bytes at pos against the n bytes at p; KX_ALL when n < 1,
    // pos < 0 or the range passes the end.
    int compare_range(int pos, int n, const void* p, bool exact) const;
    // The same for n units at unit position pos, always ignoring case.
    int compare_range_i_w(int pos, int n, const char16_t* p) const;
    // UTF-16 order against a zero-terminated s, at most n + 1 units
    // compared (KX_ALL: as many as s holds); n < 1 orders s as empty.
    int compare_cstr_w(const char16_t* s, int n) const;
    int compare_w(const String& other) const;
    int compare_cstr_i_w(const char16_t* s, int n) const;
    int compare_units_i_w(const char16_t* s, int n) const;
    int compare_i_w(const String& other) const;
    int compare_string_i_w(const String& other) const;

    // Equality: the lengths (in units for the _w forms) must match; two
    // empty texts are equal. A null pointer is the empty text.
    bool equals(const String& other) const;
    bool equals_cstr(const char* s) const;
    bool equals_bytes(const void* p, int n) const;
    bool equals_i(const String& other) const;
    bool equals_cstr_i(const char* s) const;
    bool equals_bytes_i(const void* p, int n) const;
    bool equals_w(const String& other) const;
    bool equals_cstr_w(const char16_t* s) const;
    bool equals_bytes_w(const char16_t* p, int n) const;
    bool equals_i_w(const String& other) const;
    bool equals_cstr_i_w(const char16_t* s) const;
    bool equals_units_i_w(const char16_t* p, int n) const;
    // equals_cstr_w against each of a null-terminated argument list.
    bool equals_any_cstr_w(const char16_t* first, ...) const;
    // Levenshtein distance after lowering A-Z in both.
    int edit_distance_i(const String& other) const;

    // Tests.
    bool contains_char(char c) const;
    bool contains_char_w(char16_t c) const;
    bool contains_cstr(const char* s, bool case_sensitive) const;
    bool contains_cstr_i_w(const char16_t* s) const;
    // The exact UTF-16 text "dddd" (a weekday-name field of a date pattern).
    bool contains_dddd_w() const;
    // One of a null-terminated argument list occurs, ignoring case.
    bool contains_any_cstr_i(const char* first, ...) const;
    // Some line equals s ignoring ASCII case.
    bool has_line_i(const char* s) const;
    // An optional sign and at least one digit, nothing else.
    bool is_integer() const;
    // An optional sign, then digits with at most one '.', at least one
    // character after the sign.
    bool is_decimal_number() const;
    bool has_lower_ascii() const;
    bool has_upper_ascii() const;
    // Some byte from pos on is 128 or more.
    bool has_high_byte(int pos) const;
    // Not empty, and only 0-9, A-Z, a-z and '_'.
    bool is_identifier_chars() const;
    // pred holds for every byte of [pos, pos + count) clipped to the text;
    // true for an empty range.
    bool all_match(bool (*pred)(int), int pos, int count) const;
    bool all_digits_w() const;
    bool is_ascii_w() const;
    bool is_latin1_w() const;

    // Counting; 0 for an empty text.
    int count_backslashes() const;
    int count_char_w(char16_t c) const;
    // c outside double-quoted sections; the quotes themselves never count.
    int count_char_unquoted(char c) const;
    int count_char_unquoted_w(char16_t c) const;
    int count_line_break_chars() const;
    int count_line_break_chars_w() const;
    // Non-overlapping occurrences of s ignoring case.
    int count_cstr_i(const char* s) const;
    int count_leading_blanks() const;
    int count_leading_blanks_w() const;
    int count_high_bytes() const;
    int count_non_ascii_w() const;
    int count_trailing_zero_digits() const;
    int count_trailing_non_digits() const;
    // Line breaks ending the text, read backwards: CR LF and LF CR count
    // once, LF LF twice.
    int count_trailing_line_breaks() const;
    int count_trailing_line_breaks_w() const;
    // Lines that hold text: a break and a CR or LF right after it end one
    // line, so empty lines between two breaks are not counted.
    int count_text_lines() const;
    int count_text_lines_w() const;
    // Among the bytes other than blanks, the share of those that are not
    // ASCII letters or digits; 0 when there are none.
    double symbol_ratio() const;
    // Segments longer than two characters between '.', '?', '!', CR, LF and
    // tab; returns their number, and their longest and shortest lengths
    // (0 and KX_ALL when there are none) where the pointers are not null.
    int word_stats(int* longest, int* shortest) const;
    int word_stats_w(int* longest, int* shortest) const;

    // --- Small helpers: kx_string_small.cpp ---
    // A new String holding a followed by b.
    String(const char* a, const String& b);
    // True when the text is empty or only spaces, CR, LF and tabs.
    bool is_blank() const;
    void append_cstr(const char* s);
    // hash_bytes of the text's bytes.
    uint32_t hash() const;
    const char* end_ptr() const { return data + length; }

    // --- Pieces: kx_string_parts.cpp ---
    // Small pieces, tests and trims. Indices are signed; "outside" means
    // negative or not below the length (in units for the _w forms). A piece
    // that is taken is removed from this text and returned; one that is
    // copied leaves the text as it was. Blanks are space, tab, CR and LF.

    // Characters and binary values at an index. Reads outside give 0, -1,
    // 65535 or null; writes outside give false and change nothing.
    char char_at(int i) const;
    char16_t char_at_w(int i) const;
    bool set_char_at(int i, char c);
    bool set_char_at_w(int i, char16_t u);
    // 32-bit values at a byte offset; 0xFFFFFFFF (-1) when the offset is
    // negative or above length - 4.
    uint32_t u32_at(int offset) const;
    uint32_t u32_be_at(int offset) const;
    bool set_u32_at(int offset, uint32_t v);
    // 16-bit values at a byte offset; 65535 when the offset is negative or
    // above length - 2.
    uint16_t unit_at_byte(int offset) const;
    uint16_t u16_be_at(int offset) const;
    char* ptr_at(int i) const;
    char16_t* ptr_at_w(int i) const;
    // An index outside is a broken invariant: ends the program.
    char* ptr_at_checked(int i) const;
    bool is_range_outside(int pos, int count) const;
    // False when the text has fewer than two bytes.
    bool set_first_unit_w(char16_t u);
    // A zero unit after the text (nothing for an empty String).
    void terminate_w();

    // Growing and inserting. Positions below 0 count as 0 for the insert
    // forms; the replace and make_room forms refuse a position outside the
    // text (false), as the core edit does.
    char16_t* grow_by_w(int n);
    // grow_by, or null (the text unchanged) when memory cannot be had.
    char* grow_by_or_null(int n);
    // n bytes opened at the start; the buffer, null when nothing opened.
    char* insert_room(int n);
    bool insert_zeros(int n, int pos);
    // The first two bytes (at most) of other, at the start.
    void prepend_drive_of(const String& other);
    // The concatenation of a null-terminated list of C strings, at the
    // start.
    void prepend_strs(const char* first, ...) __attribute__((sentinel));
    void prepend_strs_va(va_list args);
    // replace with the C string; its length.
    int replace_cstr(int pos, int count, const char* s);
    bool replace_string(int pos, int count, const String& s);
    // count bytes at pos become n copies of c.
    bool replace_fill(int pos, int count, char c, int n);
    bool splice_fill(int pos, int count, char c, int n);
    bool insert_fill_w(int pos, char16_t u, int n);
    // replace in units (count KX_ALL: to the end; n KX_ALL: up to p's zero).
    bool replace_w(int pos, int count, const char16_t* p, int n);
    bool replace_with_char_w(int pos, int count, char16_t u);
    bool replace_string_w(int pos, int count, const String& s);
    // Its length in units.
    int replace_cstr_w(int pos, int count, const char16_t* s);
    bool insert_char_w(char16_t u, int pos);
    bool insert_cstr_w(const char16_t* s, int pos);
    bool insert_cstr_max_w(const char16_t* s, int pos, int n);
    bool make_room_w(int pos, int count, int n);

    // Cutting and taking pieces. Counts of KX_ALL reach to the end.
    String mid(int pos, int count) const;
    String mid_w(int pos, int count) const;
    String cut(int pos, int count);
    String cut_w(int pos, int count);
    // Longer than n bytes: cut to n - 3 and "..." appended; true when cut.
    bool ellipsize(int n);
    // Cuts after n units; false when the text is not longer.
    bool truncate_w(int n);
    // Takes what follows the first c (c stays); empty when absent.
    String take_after_char(char c);
    // Takes the text from the first '#' on.
    String take_from_hash();
    // Takes what precedes the first c (c stays); all of it when absent.
    String take_until_char(char c);
    String take_until_semicolon_w();
    // Takes what precedes the first ';' and drops the ';'; all of it when
    // absent.
    String take_field_semicolon();
    String take_field_semicolon_w();
    // A text ending in close that holds open: out gets what lies between
    // the last open and the close, and the text is cut at that open.
    bool take_enclosed_tail(char open, char close, String& out);
    bool take_enclosed_tail_w(char16_t open, char16_t close, String& out);
    // "name[12]": out = 12, the text becomes "name".
    bool take_bracket_int(int& out);
    bool take_bracket_int_w(int& out);
    // The double-quoted section at pos, doubled quotes undoubled; the
    // section leaves the text. Empty when no quote stands there.
    String take_quoted_at(int pos);
    String take_leading_quoted_w();
    String last_units_w(int n);
    String trailing_blanks_w();
    static String trailing_blanks_w_entry(String& s);
    // A copy of the text before the first blank.
    String before_first_blank() const;
    static String before_first_blank_entry(const String& s);
    // Removes and returns the first or last character; 0 when there is
    // none.
    char pop_first_char();
    char16_t pop_first_char_w();
    char pop_last_char();
    char16_t pop_last_char_w();

    // Splitting in two at the first separator, which goes to neither part;
    // false, and before and after untouched, when it is absent.
    bool split_at(const char* s, String& before, String& after) const;
    bool split_at_cstr_w(const char16_t* s, String& before, String& after) const;
    bool split_at_char(char c, String& before, String& after) const;
    bool split_at_tab_w(String& before, String& after) const;
    // At the first '=' or space.
    bool split_at_equals(String& before, String& after) const;
    // At the character at index i; false when i is outside.
    bool split_at_index(int i, String& before, String& after) const;
    bool split_at_index_w(int i, String& before, String& after) const;

    // Moving an index i over characters: the number passed unless noted.
    int skip_run_at(int& i, char c) const;
    int skip_spaces_at_w(int& i) const;
    int skip_blanks_at(int& i) const;
    int skip_blanks_at_w(int& i) const;
    int skip_any_of_at(int& i, const char* set) const;
    // Past the double-quoted section at i (a doubled quote inside is
    // literal); true when one stood there.
    bool skip_quoted(int& i) const;
    // Past the first of a null-terminated list that stands at i, ignoring
    // ASCII case; true when one did.
    bool match_any_cstr_i_at(int& i, const char* first, ...) const __attribute__((sentinel));
    // Up to the first member of set, the bytes passed copied to out when
    // given; true when a member was found.
    bool scan_to_any_of(int& i, const char* set, String* out) const;

    // Tests of the start and the end. A compared length below 1 or above
    // the text's length gives false. The 8-bit _i forms ignore ASCII case;
    // the UTF-16 ones use the invariant comparison.
    bool starts_with_cstr(const char* s, int n = KX_ALL) const;
    bool starts_with_cstr_w(const char16_t* s, int n = KX_ALL) const;
    bool starts_with_cstr_i(const char* s, int n = KX_ALL) const;
    bool starts_with_cstr_i_w(const char16_t* s, int n = KX_ALL) const;
    bool starts_with_string(const String& s) const;
    bool starts_with_string_i(const String& s) const;
    bool starts_with_string_i_w(const String& s) const;
    bool starts_with_string_case(const String& s, bool exact) const;
    // One of a null-terminated list of C strings begins the text.
    bool starts_with_any_cstr(const char* first, ...) const __attribute__((sentinel));
    bool starts_with_any_cstr_w(const char16_t* first, ...) const __attribute__((sentinel));
    bool starts_with_any_cstr_i(const char* first, ...) const __attribute__((sentinel));
    bool first_char_is_i(char c) const;
    bool starts_with_any_of(const char* set) const;
    bool first_char_in_set(const char16_t* set) const;
    // Ends with the last min(n, its length) bytes of s.
    bool ends_with_cstr(const char* s, int n = KX_ALL) const;
    bool ends_with_cstr_w(const char16_t* s) const;
    bool ends_with_cstr_i(const char* s) const;
    bool ends_with_cstr_i_w(const char16_t* s) const;
    bool ends_with_string(const String& s) const;
    bool ends_with_string_case(const String& s, bool exact) const;
    bool ends_with_any_of(const char* set) const;
    bool ends_with_any_of_w(const char16_t* set) const;
    // Equal to one of a null-terminated list of C strings.
    bool equals_any_cstr(const char* first, ...) const __attribute__((sentinel));
    bool equals_any_cstr_va(va_list args) const;
    bool equals_any_cstr_i(const char* first, ...) const __attribute__((sentinel));
    bool equals_any_cstr_i_va(va_list args) const;
    bool equals_any_cstr_i_w(const char16_t* first, ...) const __attribute__((sentinel));
    bool equals_any_cstr_i_w_va(va_list args) const;
    // At least one letter, and all letters of one case.
    bool is_single_case() const;
    bool is_single_case_w() const;
    bool has_non_latin1_w() const;

    // Equality: the same length and bytes; two empty texts are equal.
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    // New Strings: this text followed by a space, a C string or other.
    String concat_space() const;
    String concat_cstr(const char* s) const;
    String concat(const String& other) const;

    // Trimming: the number removed.
    int trim_left();
    int trim_left_w();
    int trim_right();
    int trim_right_w();
    int trim_left_char(char c);
    int trim_left_char_w(char16_t u);
    int trim_right_char(char c);
    int trim_right_char_w(char16_t u);
    int trim_left_of(const char* set);
    int trim_left_of_w(const char16_t* set);
    int trim_right_of(const char* set);
    int trim_right_of_w(const char16_t* set);
    // The run of blanks at pos; 0 when none stands there or pos is outside.
    int remove_blanks_at(int pos);
    int remove_blanks_at_w(int pos);
    int strip_leading_slashes();
    // Blanks, then one pair of enclosing double quotes, then blanks again.
    int trim_unquote();
    int trim_unquote_w();

    // Enclosing, swapping, case and escapes.
    void enclose_char(char c);
    void enclose_char_w(char16_t u);
    void enclose_chars(char first, char last);
    void enclose_chars_w(char16_t first, char16_t last);
    void enclose_cstr(const char* s);
    void enclose_cstr_w(const char16_t* s);
    void enclose_cstr2(const char* before, const char* after);
    // The two bytes at 0 exchanged with the two at 3 (12/31/2019 becomes
    // 31/12/2019); false when shorter than 5 bytes.
    bool swap_leading_pairs();
    bool swap_bytes_at(int i, int j);
    int swap_case_latin1();
    int swap_case_w();
    // Each leading space becomes a no-break space; the number changed.
    int leading_spaces_to_nbsp_w();
    void xor_bytes(uint8_t v);
    // Backslashes doubled, bytes below 32 written "\\%02X".
    void escape_controls();
    // The inverse: "\\XX" becomes the byte, a doubled backslash one; other
    // backslashes stay.
    void unescape_hex();

    // --- Words for numbers: kx_number_words.cpp ---
    // New Strings holding numbers as display text. The _w forms build
    // UTF-16 text.

    // English number words ("One Hundred Five", "Negative Fifteen"). The
    // style says what becomes of the fraction: 0 it is ignored; -1 " Point"
    // and one word per decimal digit ("Two Point Two Five", "Seven Point
    // Zero"); 1 cheque style (" and 50/100", " and No/100"); 2 eighths in
    // words (" and Three Eighths"), else " and 300/1000"; 3 a number above
    // 100 and below 10000 whose last three digits are not below 10 is read
    // as a year, in pairs ("Nineteen Oh Five", "Nineteen Hundred"), any
    // other as in style 0.
    static String from_number_words(double v, int style);
    // "Twenty First", "One Hundred Twelfth".
    static String from_ordinal_words(int n);
    // "1st", "2nd", "11th".
    static String from_ordinal(int n);
    static String from_ordinal_w(int n);
    // "MCMXCIV"; '-' before a negative number, empty for 0.
    static String from_roman(int n);
    // A number by a short format code, ignoring case: "od" 1st, "ow" First,
    // "r" Roman, "w" "h" "e" "y" number words of styles -1, 1, 2 and 3, a
    // code ending in x hexadecimal padded to the digit count before it
    // ("4x": 00FF), anything else a numeric picture.
    static String format_number_code(const char* code, double v);
    // "1023 bytes", "1.50 KB" (byte_size_format).
    static String from_byte_size(int64_t count);
    static String from_byte_size_w(int64_t count);
    // "12,345 bytes (12.06 KB)"; the size in parentheses only above 1024.
    static String from_byte_count(int64_t count);
    static String from_byte_count_w(int64_t count);
    // Decimal, '-' for negatives.
    static String from_int(int v);
    static String from_int_w(int v);
    static String from_int64(int64_t v);
    static String from_int64_w(int64_t v);
    static String from_uint64(uint64_t v);
    static String from_uint64_w(uint64_t v);
    // With ',' between groups of three digits; four digits stay ungrouped.
    static String from_int64_grouped(int64_t v);
    static String from_int64_grouped_w(int64_t v);
    // Upper-case hexadecimal padded with '0' to at least min_digits.
    static String from_hex(int min_digits, uint64_t v);
    // "%.6f" without trailing zeros or a trailing point (set_double).
    static String from_double(double v);
    static String from_double_precision_w(double v, int decimals);
    static String from_double_grouped_w(double v, int decimals);
    // format_number_picture.
    static String from_number_picture(const char* picture, double v);
    // printf into a new String (the language of format).
    static String from_format(const char* format, ...);
    static String from_vformat(const char* format, va_list args);
    static String from_format_w(const char16_t* format, ...);
    static String from_vformat_w(const char16_t* format, va_list args);

    // --- Formatting: kx_string_format.cpp ---
    // printf into the String in the language of the Windows C run time
    // (core/string/kx_format.h: "%I64d", "%s" UTF-16 in the _w forms). One call
    // yields at most 65,535 bytes (_w: units); a longer result is cut. True
    // when at least one character was added; an invalid format adds nothing.
    // The emptying forms (format, vformat and twins) leave the String empty
    // then; the append forms leave it as it was. An argument may point into
    // this String's own text.
    bool format(const char* fmt, ...);
    bool append_format(const char* fmt, ...);
    bool vformat(const char* fmt, va_list args);
    bool append_vformat(const char* fmt, va_list args);
    bool format_w(const char16_t* fmt, ...);
    bool append_format_w(const char16_t* fmt, ...);
    bool vformat_w(const char16_t* fmt, va_list args);
    bool append_vformat_w(const char16_t* fmt, va_list args);
    // Inserts the formatted text at the start.
    void prepend_format(const char* fmt, ...);

    // Filling to a width (bytes; _w: units). pad: flag 2 first cuts the text
    // to width, then fill bytes go up to width, at the end or, with flag 4,
    // at the start.
    void pad_to_width(int width);
    void pad(int width, char fill, int flags);
    void pad_left_zeros_w(int units);
    // Overwrites the trailing run of '0' with spaces; how many.
    int blank_trailing_zero_digits();

    // Numbers to text.
    void set_int(int v);
    void set_int_w(int v);
    // Upper-case hexadecimal without leading zeros, then '0' in front up to
    // min_digits.
    void set_hex(uint64_t v, int min_digits);
    // Eight random decimal digits; 8, or 0 (text unchanged) without memory.
    int set_random_digits8();
    // v laid out by a numeric picture: an optional leading "0" (zero fill),
    // the width of the integer part, then "." or "," (',' groups thousands;
    // ",," groups four-digit numbers too) and the number of decimals. "5.2"
    // prints like "%8.2f", "08,2" 1234.5 as "00,001,234.50".
    void format_number_picture(const char* picture, double v);

    // Text to numbers (_w: the text read as UTF-16). Parsers never fail:
    // an integer read at an index outside the text is 0x80000000, a decimal
    // number -1.7e308. An in/out index may be null (a local index from 0).
    // The whole text: an optional sign and digits, 0 when there are none.
    int to_int() const;
    int to_int_w() const;
    int64_t to_int64() const;
    uint64_t to_uint64() const;
    double to_double() const;
    // The integer at the first digit, '+', '-' or '.' at or after start
    // (thousands commas allowed); 0 when there is none.
    int number_at(int start) const;
    int number_at_w() const;
    int64_t int64_at() const;
    // The decimal number there (thousands commas, blanks after the sign).
    double parse_number_at(int start) const;
    double parse_number_at_w(int start) const;
    double first_number() const;
    // At *index, which moves past what was read: a signed integer; a sign,
    // digits and optionally a point and digits; hexadecimal digits (0
    // outside or without a digit), wrapping in 32 bits.
    int parse_int_at(int* index) const;
    int parse_int_at_w(int* index) const;
    double parse_double_at(int* index) const;
    double parse_double_at_w(int* index) const;
    uint32_t parse_hex_at(int* index) const;
    uint32_t parse_hex_at_w(int* index) const;
    // A number with an optional unit kb, mb, gb or tb (any case), in bytes;
    // -1.7e308 when the text is empty or blank.
    double parse_byte_size() const;
    double parse_byte_size_w() const;
    // The signed integer at the first digit, '+', '-' or '.', removed with
    // everything before it; 0x80000000 and no change when there is none.
    int take_number();

    // --- Search: kx_string_search.cpp ---
    // Indices are bytes (the _w forms: UTF-16 units); -1 means not found; a
    // start below 0 counts as 0. Blanks are space, tab, CR and LF.

    // The first c at or after start. Flag 1 folds A-Z and a-z (the _w form:
    // wchar_upper), flag 16 skips double-quoted sections, flag 0x2000 gives
    // the length instead of -1.
    int find_char(char c, int start = 0, int flags = 0) const;
    int find_char_w(char16_t c, int start = 0, int flags = 0) const;
    // The first ':', or null.
    const char* find_colon_ptr() const;
    // The last c at or before pos (pos lowered to the last index).
    int find_char_reverse(char c, int pos = KX_ALL) const;
    int find_char_reverse_from(char c, int pos) const;
    int find_char_reverse_w(char16_t c, int pos = KX_ALL) const;
    // The first member of set at or after start; -1 for an empty set.
    int find_any_of(const char* set, int start = 0) const;
    int find_any_of_w(const char16_t* set, int start = 0) const;
    int find_last_of(const char* set) const;
    int find_last_of_w(const char16_t* set) const;
    // The first byte from 0 that is not in set; -1 for a null set.
    int find_not_of(const char* set) const;
    int skip_blanks_w() const;
    int find_blank(int start = 0) const;
    int find_blank_w(int start = 0) const;
    // The last blank at or before pos (pos lowered to the last index).
    int find_blank_reverse(int pos = KX_ALL) const;
    int find_blank_reverse_w(int pos = KX_ALL) const;
    int find_line_break_char(int start = 0) const;
    // The first byte at or after start (the last at or before pos) for which
    // the test fails; -1 when there is none.
    int skip_while(int start, bool (*test)(int)) const;
    int skip_while_reverse(int pos, bool (*test)(int)) const;
    // Over '_', digits and letters (is_identifier_char_w).
    int skip_identifier_chars_w(int start) const;
    int skip_identifier_chars_reverse_w(int pos) const;
    // With a double quote at i: the index of its closing quote (a doubled
    // quote inside is a literal one), or the length when it is not closed.
    // Otherwise i.
    int skip_quoted_at(int i) const;

    int find_digit() const;
    int find_digit_w() const;
    // The first digit, '+', '-' or '.' at or after start.
    int find_number_start(int start = 0) const;
    int find_number_start_w(int start = 0) const;
    // The first digit, '+' or '-' at or after start.
    int find_signed_digit(int start = 0) const;
    // Moves start to the first digit at or after it and stores the length of
    // the run of digits there in count; false when there is none.
    bool find_digit_run_w(int& start, int* count) const;
    // Every number of the text, in order, handed to the consumer's add;
    // returns how many.
    int for_each_double(Container<double>& consumer) const;
    int for_each_number(Container<int>& consumer) const;

    // text_find / wtext_find over the text (flags: the search core's).
    int find(const char* needle, int start = 0, int flags = 0, int needle_len = KX_ALL,
             Vector<WildcardA_Portion, false>* pieces = nullptr) const;
    int find_w(const char16_t* needle, int start = 0, int flags = 0, int needle_len = KX_ALL,
               Vector<WildcardA_Portion, false>* pieces = nullptr) const;
    int find_text_flags(const char* needle, int needle_len, int start, int flags) const;
    int find_text_flags_w(const char16_t* needle, int needle_len, int start, int flags) const;
    // The last exact occurrence of s; -1 for a null or empty s.
    int find_reverse_cstr(const char* s) const;
    int find_reverse_cstr_w(const char16_t* s) const;
    // The first index at or after start where one of the texts occurs.
    int find_any_string(int start, const Container<String>& list) const;
    // The index of the first entry of a null-terminated array equal to the
    // text.
    int index_in_list(const char* const* list) const;
    // The number of the first line equal to s ignoring ASCII case.
    int find_line_i(const char* s) const;
    // From pos, the index just after the next line break (LF, LF CR, CR or
    // CR LF). Flag 16 skips double-quoted sections, 64 gives the index of
    // the break itself, 128 the length instead of -1; the _w form's 0x1000
    // reads every unit byte-swapped.
    int find_next_line(int pos, int flags = 0) const;
    int find_next_line_w(int pos, int flags = 0) const;
    // Where line n (from 0) begins; -1 for a negative n or too few lines.
    int start_of_line_number(int n) const;
    // The last line break before pos; a CR LF or LF CR pair by its first
    // character.
    int find_line_break_reverse(int pos) const;
    // Where the line holding pos begins (after the last CR, LF or zero
    // before pos); -1 for pos below 0 or beyond the length.
    int line_start(int pos) const;
    int line_start_w(int pos) const;

    // Hands every part of the text to the consumer's add; returns how many.
    // Flags: 1 empty parts too, 2 a zero byte ends a part, 4 a line break
    // ends a part, 8 trim blanks, 16 delimiters inside double quotes do not
    // count, 32 a part keeps its delimiter, 0x100 enclosing double quotes
    // removed (0x200: doubled ones inside undoubled), 0x400 a doubled
    // delimiter is a literal one, 0x800 a backslash escapes the next byte.
    int split(Container<String>& consumer, const char* delimiters, int flags = 0) const;
    int split_w(Container<String>& consumer, const char16_t* delimiters, int flags = 0) const;

    // The first and last runs of non-blank bytes.
    String first_word() const;
    String last_word() const;
    // The word (letters, digits, '_') at i or ending just before it; end is
    // the index after it. The _w form's flag 1 takes trailing spaces in.
    bool word_bounds_at(int i, int& start, int& end) const;
    bool word_bounds_at_w(int i, int& start, int& end, int flags = 0) const;
    // Word movement of the editors. Flags: 1 skip blanks first (4: spaces
    // and tabs only); 2 skip blanks after (8: spaces and tabs only).
    bool next_word_end(int& pos, int flags = 0) const;
    bool next_word_end_w(int& pos, int flags = 0) const;
    bool prev_word_start(int& pos, int flags = 0) const;
    bool prev_word_start_w(int& pos, int flags = 0) const;

    // How many bytes at index i form one sequence to step over (0: none),
    // with the columns it takes stored in columns.
    using WrapSequence = int (*)(const String& text, int i, int& columns);
    // For the line starting at pos: true, with pos at the place, when a line
    // break must be inserted to fit width columns; false when the rest of
    // the line fits (pos after its break, or at the end). Flag 1 keeps URLs
    // whole, flag 2 skips leading spaces and tabs.
    bool find_wrap_point(int& pos, int width, int flags = 0, WrapSequence sequence = nullptr) const;
    bool find_wrap_point_w(int& pos, int width, int flags = 0) const;

    // Splits n bytes (units) of a '*' pattern into pieces added to list; "**"
    // is a literal '*'.
    static void wildcard_split(Vector<WildcardA_Portion, false>& list, const char* pattern, int n);
    static void wildcard_split_w(Vector<WildcardA_Portion, false>& list, const char16_t* pattern, int n);

    // --- Replace: kx_replace.cpp ---
    // Search and replace through a ReplaceOptions record (kx_replace.h).
    // Without flag 8 the result is the number of replacements; with it the
    // position of the one replacement, or -1.
    int search_replace_run(ReplaceOptions& options);
    int search_replace_run_w(ReplaceOptions& options);
    int search_replace(const char* find, int find_len, const char* replacement, int replacement_len,
                       uint32_t flags = 0, int start = 0, int max_count = KX_ALL, int skip = 0);
    int search_replace_w(const char16_t* find, int find_len, const char16_t* replacement, int replacement_len,
                         uint32_t flags = 0, int start = 0, int max_count = KX_ALL, int skip = 0);
    int replace_all(const char* find, const char* replacement, uint32_t flags = 0, int start = 0,
                    int max_count = KX_ALL, int skip = 0);
    int replace_all_w(const char16_t* find, const char16_t* replacement, uint32_t flags = 0, int start = 0,
                      int max_count = KX_ALL, int skip = 0);
    int replace_all_with_string(const char* find, const String& replacement, uint32_t flags = 0, int start = 0,
                                int max_count = KX_ALL, int skip = 0);
    int replace_all_with_string_w(const char16_t* find, const String& replacement, uint32_t flags = 0,
                                  int start = 0, int max_count = KX_ALL, int skip = 0);
    int replace_all_strings(const String& find, const String& replacement, uint32_t flags = 0, int start = 0,
                            int max_count = KX_ALL, int skip = 0);
    // Every occurrence of find becomes one '*'.
    int mask_occurrences(const String& find, uint32_t flags = 0, int start = 0, int max_count = KX_ALL,
                         int skip = 0);
    // Every pair of double quotes becomes one.
    int undouble_quotes();
    int undouble_quotes_w();
    // In place; returns how many changed.
    int replace_char(char a, char b);
    int replace_char_w(char16_t a, char16_t b);
    // Every c becomes s; the scan goes on after the inserted text.
    int replace_char_with_cstr(char c, const char* s);
    int replace_char_with_cstr_w(char16_t c, const char16_t* s);
    // Every line break (CR LF, LF CR, CR, LF) becomes s (_w: one space).
    int replace_line_breaks(const char* s);
    int replace_line_breaks_w();
    // The first exact occurrence of find becomes replacement; false when
    // absent.
    bool replace_first(const char* find, const char* replacement);
    bool replace_first_w(const char16_t* find, const char16_t* replacement);
    // The last "%1" becomes s; false when there is none.
    bool replace_percent1_w(const char16_t* s);

    // --- Appending: kx_string_append.cpp ---
    // Appends beyond append and append_bytes. A null C string is empty; a
    // source length of KX_ALL measures up to the source's zero. Sources may
    // lie inside this String. The _w forms count UTF-16 units.
    bool append_cstr_w(const char16_t* s, int n = KX_ALL);
    bool append_char_w(char16_t c)
    {
        char* d = data;
        const int len = length;
        if (capacity - 2 - len >= 2) {
            std::memcpy(d + len, &c, 2);
            d[len + 2] = 0;
            d[len + 3] = 0;
            length = len + 2;
            return true;
        }
        return append_bytes(&c, 2);
    }
    // The text (a negative n counts as 0), then CR LF. The 8-bit forms
    // return the byte index where the appended text begins, the _w forms the
    // unit index where the CR LF stands. The _w forms append after the whole
    // units (an odd last byte is overwritten).
    int append_line_cstr(const char* s, int n = KX_ALL);
    int append_line(const String& s);
    int append_line_cstr_w(const char16_t* s, int n = KX_ALL);
    int append_line_w(const String& s);
    // Decimal; append_double prints as from_double.
    void append_int(int v);
    void append_int64(int64_t v);
    void append_int_w(int v);
    void append_double(double v);
    // Every C string of a null-terminated list, in order, sized once.
    void append_strs(const char* first, ...) __attribute__((sentinel));
    void append_strs_va(va_list args);
    void append_strs_w(const char16_t* first, ...) __attribute__((sentinel));
    void append_strs_va_w(va_list args);
    // a then b (c: a C string, s: a String).
    void append2_cc(const char* a, const char* b);
    void append2_sc(const String& a, const char* b);
    void append2_cs(const char* a, const String& b);
    void append2_ss(const String& a, const String& b);
    void append2_cc_w(const char16_t* a, const char16_t* b);
    void append2_sc_w(const String& a, const char16_t* b);
    void append2_cs_w(const char16_t* a, const String& b);
    // Nothing for an empty s; else end_line (end_line_w), then s.
    void add_line_cstr(const char* s);
    void add_line_cstr_w(const char16_t* s);

    // Line endings and pieces that must stand once; each is true when it
    // added something. A line break character is CR or LF.
    // CR LF unless the text is empty or ends with a zero, CR or LF.
    bool end_line();
    bool end_line_w();
    // CR LF unless the text ends with CR or LF (an empty text gets one).
    bool end_line_always();
    bool end_line_always_w();
    // CR LF at the start unless the text begins with CR or LF.
    bool begin_line();
    // A non-empty text ends with an empty line: CR LF CR LF after no
    // trailing break, CR LF after one, nothing after two or more.
    bool end_with_blank_line();
    bool end_with_blank_line_w();
    // CR LF until two trailing breaks stand (an empty text gets two).
    bool end_with_two_line_breaks();
    bool prepend_char_once(char c);
    bool prepend_char_once_w(char16_t c);
    // s at the start unless the text begins with it (the _w form ignoring
    // case); nothing for an empty s.
    bool prepend_cstr_once(const char* s);
    bool prepend_cstr_once_w(const char16_t* s, int n = KX_ALL);
    bool append_char_once(char c);
    bool append_char_once_w(char16_t c);
    // s at the end unless the text ends with it; nothing for an empty s.
    bool append_cstr_once(const char* s);
    bool append_cstr_once_w(const char16_t* s);

    // An ASCII box around the lines of the text: one of 13 styles (false
    // and no change outside 0..12), or the eight characters themselves.
    // Every row is the longest line's width w + 4 bytes: the top edge, each
    // line as side, space, the line padded to w, space, side, and the bottom
    // edge, joined by CR LF, with no break after the last. False, and no
    // change, for a text without lines or whose lines are all empty.
    bool frame_with_box(int style);
    bool frame_with_chars(char left, char right, char top, char bottom, char top_left, char bottom_left,
                          char top_right, char bottom_right);

    // --- Lines: kx_string_lines.cpp ---
    // The text as lines. A line break is CR LF, LF CR, CR or LF, a pair
    // counting as one. Indices are bytes (the _w forms: units); an index
    // outside is negative or not below the length.

    // Reading and counting.
    // The text before the first line break (all of it when there is none).
    void first_line(String& out) const;
    // A line chosen by random_int over line_count.
    void random_line(String& out) const;
    // Copies from index up to the first CR or LF and moves index past that
    // break (or to the length); false when index is outside.
    bool read_line_at(String& out, int& index) const;
    // From index up to the first CR or LF or the end; empty when outside.
    void line_from(String& out, int index) const;
    // Line n (from 0); false when there is no such line.
    bool line_at(int n, String& out) const;
    // Just after the last CR or LF; 0 when there is none.
    int last_line_start() const;
    // 0 for an empty text; else 1 + the breaks before the first zero.
    int line_count() const;
    int line_count_w() const;
    // The breaks, plus 1 when the text does not end with one; 0 for empty.
    int count_lines() const;
    int count_lines_w() const;
    // The longest line; empty lines do not count.
    int longest_line_length() const;
    int longest_line_length_w() const;
    // The most words (runs of letters, cstr_count_words) in one line.
    int max_words_per_line() const;
    int max_words_per_line_w() const;
    // A break at index: index moves past it, true.
    bool skip_line_break_at(int& index) const;
    bool skip_line_break_at_w(int& index) const;
    // A break ending just before index: index moves back to its first
    // character, true.
    bool skip_line_break_before(int& index) const;
    bool skip_line_break_before_w(int& index) const;

    // Taking lines out.
    // The first line without its break (a zero character also ends it);
    // line and break leave the text. No break: the whole text moves out.
    String take_line();
    String take_line_w();
    // The last line (after the last CR, LF or zero); the text is cut where
    // its break begins. No break: the whole text moves out.
    String take_last_line();
    // The line that holds index, with its break; index moves to where the
    // line began. False when index is outside.
    bool remove_line_at(int& index);
    bool remove_line_at_w(int& index);

    // Editing every line.
    // count > 0: count copies of c before every line; count < 0: up to
    // -count leading spaces and tabs removed from every line.
    void indent_lines(int count, char c);
    void indent_lines_w(int count, char16_t c);
    // "* " at the start and after every line break (a final one too).
    void bullet_lines();
    // Inserts CR LF at every place find_wrap_point reports, for a width of
    // 1 to KX_ALL - 1 (other widths change nothing).
    void wrap(int width, int flags = 0, WrapSequence sequence = nullptr);
    void wrap_w(int width, int flags = 0);
    // Spaces and tabs before every line break and at the end; the number
    // removed.
    int trim_line_ends();
    int trim_line_ends_w();
    // Spaces and tabs at the start of every line; the number removed.
    int trim_line_starts();
    int trim_line_starts_w();
    // Two spaces after a sentence's '.', one space elsewhere in a run of
    // spaces; the number of spaces inserted and removed.
    int normalize_spaces();
    int normalize_spaces_w();
    // n copies of CR LF at pos; false when pos is outside 0..length.
    bool insert_crlfs(int pos, int n);

    // Reordering. A last line without a break borrows the text's first
    // kind of break while lines move, so it never runs into another line,
    // and the text again ends without a break afterwards.
    // The bytes in reverse order.
    void reverse();
    void lines_reversed(String& out) const;
    void lines_reversed_w(String& out) const;
    void reverse_lines();
    void reverse_lines_w();
    // Lines ignoring case, then exactly; the number of lines.
    int sort_lines(bool descending);
    int sort_lines_w(bool descending);
    // A byte-order mark stays in front; FF FE and FE FF texts are shuffled
    // as UTF-16 lines.
    void shuffle_lines();
    void shuffle_lines_w();

    // --- Setters: kx_string_set.cpp ---
    // Setting from other text. A count of KX_ALL measures the source up to
    // its zero (the _w forms: zero unit); a null source or a count below 1
    // frees the text unless noted. Exact capacity: a buffer of the length
    // plus the two zero bytes. A source may lie inside this String.

    // Exact capacity.
    void set_compact(const void* p, int n);
    void assign_compact(const String& other);
    void set_compact_cstr(const char* s);
    void set_compact_w(const char16_t* p, int n);
    void set_compact_cstr_w(const char16_t* s);
    // Exact capacity; false, and the String empty, when memory cannot be
    // had (true for an empty source).
    bool set_exact_or_null(const void* p, int n);
    bool assign_exact_or_null(const String& other);
    void set_exact_cstr(const char* s);
    void set_exact_cstr_w(const char16_t* s);
    // Into the buffer it has, cut to capacity - 2 bytes, never reallocating;
    // a null source empties it; nothing happens with a capacity below 2.
    void set_within_capacity(const void* p, int n);
    void set_within_capacity_from(const String& other);

    // A prefix of a C string.
    // At most n characters.
    void set_cstr_max(const char* s, int n);
    void set_cstr_max_w(const char16_t* s, int n);
    // The part before the first ':'; false, unchanged, when there is none.
    bool set_until_char(const char* s);
    // The part before the first CR or LF (all of it when there is none).
    void set_to_line_end(const char* s);
    void set_to_line_end_w(const char16_t* s);
    // The part before the first double quote, space, CR, LF, ';', '<' or
    // '='; empty, and false, when none occurs.
    bool set_up_to_delimiter(const char* s);
    // The part before the first space, tab, CR, LF, '<', '>', '?' or
    // no-break space (0xA0); all of it when none occurs.
    void set_cstr_until_any_of(const char* s);
    void set_cstr_until_any_of_w(const char16_t* s);

    // Several pieces.
    // The concatenation of a null-terminated list, sized once.
    void set_strs(const char* first, ...) __attribute__((sentinel));
    void set_strs_w(const char16_t* first, ...) __attribute__((sentinel));
    void set_strs_va(va_list args);
    void set_strs_va_w(va_list args);
    // a followed by b (c: a C string, s: a String), exact capacity when both
    // are non-empty.
    void set_concat_cc(const char* a, const char* b);
    void set_concat_sc(const String& a, const char* b);
    void set_concat_cs(const char* a, const String& b);
    void set_concat_ss(const String& a, const String& b);
    void set_concat_cc_w(const char16_t* a, const char16_t* b);
    void set_concat_cs_w(const char16_t* a, const String& b);
    void set_concat_sc_w(const String& a, const char16_t* b);
    // n bytes from a, then m bytes from b.
    void set_concat_bytes(const void* a, int n, const void* b, int m);
    // The two characters "* ".
    void set_repeated();
    void set_char_w(char16_t u);
    static String from_cstr(const char* s);
    static String from_strs(const char* first, ...) __attribute__((sentinel));
    static String from_strs_w(const char16_t* first, ...) __attribute__((sentinel));
    static String from_strs_va_w(va_list args);
    // Exchanges the contents without copying text.
    void swap(String& other);

    // 8-bit and UTF-16.
    // Each byte becomes one unit with a zero high byte.
    void set_widened(const char* s);
    void set_widened_n(const char* s, int n);
    void set_widened_string(const String& s);
    // Each unit becomes its low byte (n units, or a UTF-16 String).
    void set_low_bytes_w(const char16_t* p, int n);
    void set_low_bytes(const String& s);
    // n units with their two bytes exchanged (in place when p is this
    // String's own text).
    void set_swapped_w(const char16_t* p, int n);

    // Byte-order marks: 1 none, 2 FF FE (UTF-16 little-endian), 3 FE FF
    // (UTF-16 big-endian), 4 EF BB BF (UTF-8).
    int bom_kind() const;
    // The mark at index, which moves past it; 1 for none or a negative
    // index.
    int read_bom_at(int& index) const;
    // The mark at the start, removed.
    int strip_bom();
    // Adds a String for each part between zero characters (the end closes
    // the last part; an empty part ends the list); the number added.
    int split_at_zeros(Container<String>& list) const;
    int split_at_zeros_w(Container<String>& list) const;

private:
    void assign_edit(const String& other);
    void terminate_at(int n)
    {
        data[n] = 0;
        data[n + 1] = 0;
    }
};

// Writes the eight upper-case hexadecimal digits of value, most significant
// first, into out (no terminator); value is 0 afterwards.
void hex32_digits(uint32_t& value, char out[8]);

} // namespace kx
