#pragma once
// QDFDocument: one help document in memory. The compiler fills it from
// ".qdf" source or a ".qdfc" file; the layout engine lays its topics out;
// the viewer, search, links and printing read it.
//
// Every record is held by value in the core containers; copying one copies
// all its members deeply. Keyed look-ups (index keywords, contents entries,
// sections) lower the ASCII letters A to Z only and then compare bytes;
// command and property names compare exactly.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"
#include "draw/kx_font.h"
#include "draw/kx_rendition.h"

#include <cstdint>

namespace kx {

class DeviceContext;
class QDFDocument;
struct QDFCommand;
struct QDFTopic;
struct QDFList;
struct QDFTable;

// A topic index that points nowhere.
constexpr int32_t QDF_NO_TOPIC = 0x7fffffff;
// Nested compiles (load, literal parse) deeper than this are refused.
constexpr int QDF_NESTING_MAX = 32;
// What all the loaded and parsed texts of one compile may add up to; each
// nested compile counts at least QDF_NESTED_CHARGE_MIN bytes, so that a
// text that includes itself twice over stops long before its 2^32 copies.
constexpr int64_t QDF_NESTED_BYTES_MAX = int64_t(64) << 20;
constexpr int64_t QDF_NESTED_CHARGE_MIN = 4096;
// The most parameters one command record can carry (a u8 count).
constexpr int QDF_PARAMETERS_MAX = 255;
// What an embedded zlib picture may inflate to.
constexpr int64_t QDF_INFLATE_MAX = int64_t(64) << 20;

// Warning codes of the compiler (1-13 the tokenizer's).
enum : int32_t {
    QDF_WARN_COMMAND_EXPECTED = 1,
    QDF_WARN_UNKNOWN_COMMAND = 2,
    QDF_WARN_COMMA_EXPECTED = 3,
    QDF_WARN_SYMBOL_EXPECTED = 4,
    QDF_WARN_UNTERMINATED_STRING = 5,
    QDF_WARN_ILLEGAL_CHARACTER = 6,
    QDF_WARN_PARAMETER_COUNT = 7,
    QDF_WARN_NOT_NUMERIC = 8,
    QDF_WARN_NOT_STRING = 9,
    QDF_WARN_NOT_BOOLEAN = 10,
    QDF_WARN_NOT_DATE = 11,
    QDF_WARN_NOT_VARIABLE = 12,
    QDF_WARN_BAD_SIGNATURE = 13,
    QDF_WARN_PROPERTIES = 14,
    QDF_WARN_LINK_TERMINATION = 15,
    QDF_WARN_LINK_OPEN = 16,
    QDF_WARN_BITMAP_OPEN = 17,
    QDF_WARN_BITMAP_PNG = 18,
    QDF_WARN_NESTING = 19,
};

// Command ids the compiler and the stream walkers name.
enum : uint8_t {
    QDF_CMD_CR = 16,
    QDF_CMD_FF = 17,
    QDF_CMD_LB = 18,
    QDF_CMD_TAB = 24,
    QDF_CMD_PARA = 30,
    QDF_CMD_INDEX = 31,
    QDF_CMD_LINK = 32,
    QDF_CMD_TOPIC = 33,
    QDF_CMD_SECTION = 34,
    QDF_CMD_TOC = 35,
    QDF_CMD_TC = 37,
    QDF_CMD_GET = 43,
    QDF_CMD_PARSE = 64,
    QDF_CMD_BITMAP = 65,
    QDF_CMD_LI = 76,
    QDF_CMD_CONST = 80,
    QDF_CMD_LOAD = 81,
    QDF_CMD_SOURCE_OFFSET = 85,
    QDF_CMD_COUNT = 87,
};

struct QDFLocation {
    int32_t y = 0;
    int32_t topic = QDF_NO_TOPIC;
};

struct QDFLink {
    String target;
    String argument;
    int32_t page_reference_artifact = -1;
    int32_t first_artifact = -1;
    int32_t last_artifact = -1;
};

struct QDFLinkStart {
    int32_t first_artifact = 0;
    String target;
    String argument;
    uint8_t saved_underline = 0;
    uint32_t saved_colour = 0xFFFFFFFF;
};

struct QDFCompilerWarning {
    int32_t topic = 0;
    int32_t code = 0;
    int32_t source_offset = -1;
    String message;
};

struct QDFParameter {
    Var value;
    String symbol; // a variable reference's name; empty for a literal
};

struct QDFCommand {
    String name;
    uint8_t command_id = 0;
    Vector<QDFParameter> parameters;

    // The parameter's text when it exists and is a literal; else empty.
    String literal_text(int i) const;
    bool is_literal(int i) const;
};

struct QDFIndexKeyword {
    QDFLocation location;
    String keyword;
    String sort_key;
};

struct QDFTOCKeyword {
    QDFLocation location;
    String title;
};

struct QDFSection {
    String name;
    QDFLocation start;
    QDFLocation end;
};

struct QDFHistoryItem {
    QDFLocation location;
    String document;
};

struct Tangible {
    int32_t source_offset = 0;
    Artifact* artifact = nullptr;
};

struct QDFWidthSpec {
    int32_t minimum = 0;
    int32_t maximum = 0x7fffffff;
    int32_t minimum_percentage = 0;
    int32_t maximum_percentage = 100;
    int32_t current_percentage = 100;
    int32_t minimum_characters = 0;
    int32_t maximum_characters = 0;
};

struct QDFCell {
    MemoryStream content;
    int32_t span_x = 1;
    int32_t span_y = 1;
    int32_t background = -1;
};

struct QDFRow {
    int32_t height = 0;
    Vector<QDFCell> cells;
};

struct QDFColumn {
    int32_t width = 0;
    int32_t lowest = 0;
    int32_t highest = 0;
    QDFWidthSpec width_spec;
    MemoryStream default_content;
    MemoryStream header_cell;
    MemoryStream footer_cell;
};

// Four sides: left, top, right, bottom.
struct QDFSides {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct QDFTable {
    Vector<QDFRow> rows;
    Vector<QDFColumn> columns;
    QDFWidthSpec width;
    QDFSides margin;
    QDFSides spacing;
    QDFSides padding;
    int32_t resolution = 96;
    int32_t divider_x = 0;
    int32_t divider_y = 0;
    QDFSides border;
    int32_t nc = -1;
    uint32_t border_colour[4] = {0, 0, 0, 0}; // x1, y1, x2, y2
    uint8_t has_footer = 0;
    uint8_t has_header = 0;
};

struct QDFList {
    int32_t kind = 0;
    int32_t bullet_width = INT32_MIN;
    int32_t font_height = 0;
    int32_t outer_indent = 0;
    int32_t item_number = 1;
    int32_t left_edge = 0;
    int32_t spacing = 30;
};

struct QDFTopic {
    int32_t first_page = 0;
    int32_t justify_y = 0;
    uint8_t suppress = 0;
    uint8_t noprint = 0;
    uint8_t ofptoc = 0;
    MemoryStream commands;
    Rendition page;
    uint32_t bgcolor = 0xFFFFFF;
    Vector<QDFLink> links;
    String title;
    HashTable<int, String> anchors;
    Vector<int> page_heights;
    MemoryStream property_text;
    int32_t printed_height = 0;

    QDFTopic() = default;
    QDFTopic(const QDFTopic& other);
    QDFTopic& operator=(const QDFTopic& other);

    // Applies the property text (name=value pairs) to the topic. False on a
    // syntax error; the pairs before it are applied all the same, and
    // error_text (when given) is the text marked at the error.
    bool properties_apply(String* error_text = nullptr);
    // The anchor prefix + name, lowered A-Z, := y.
    void anchor_add(const char* prefix, const String& name, int32_t y);
    // Where the page is drawn in a view of that height.
    int32_t justify_offset(int32_t view_height) const;
    // Forgets what layout and printing made (page, links, anchors, pages).
    void layout_reset();
};

// The built-in state variables, in the order of their table.
enum QDFStateVariable : int {
    QDF_SV_ALIGNY,
    QDF_SV_B,
    QDF_SV_CHARSET,
    QDF_SV_CELLB,
    QDF_SV_COLORB,
    QDF_SV_COLORF,
    QDF_SV_CX,
    QDF_SV_CY,
    QDF_SV_FACE,
    QDF_SV_FS,
    QDF_SV_HIDE,
    QDF_SV_IH,
    QDF_SV_IL,
    QDF_SV_IR,
    QDF_SV_IT,
    QDF_SV_J,
    QDF_SV_LINKCOLOR,
    QDF_SV_LS,
    QDF_SV_PRINTING,
    QDF_SV_STRIKE,
    QDF_SV_TABD,
    QDF_SV_TABI,
    QDF_SV_UL,
    QDF_SV_DOCTOPIC,
    QDF_SV_DOCPARA,
    QDF_SV_DOCLINE,
    QDF_SV_DOCCHAR,
    QDF_SV_TOPICPARA,
    QDF_SV_TOPICLINE,
    QDF_SV_TOPICCHAR,
    QDF_SV_PARALINE,
    QDF_SV_PARACHAR,
    QDF_SV_LINECHAR,
    QDF_SV_TAB0,
    QDF_SV_COUNT = QDF_SV_TAB0 + 10,
};
// The variable's name ("tab0".."tab9" for the stops).
const char* qdf_state_variable_name(int which);

// Condition entry flags.
enum : int32_t {
    QDF_COND_ACTIVE = 1,
    QDF_COND_ENCLOSING = 2,
    QDF_COND_PLAIN = 4,
    QDF_COND_PENDING = 8,
};

// Layout runs (parse of a variable, nested tables) deeper than this stop
// with a layout error.
constexpr int QDF_LAYOUT_DEPTH_MAX = 32;
// What one topic layout may lay out as text in all, and the longest text a
// variable may grow to by add: the variable commands can double a text
// with every command.
constexpr int64_t QDF_LAYOUT_TEXT_MAX = int64_t(64) << 20;
constexpr int32_t QDF_VARIABLE_TEXT_MAX = 16 << 20;

// A (x, y) pair of the \pushxy stack.
struct QDFPosition {
    int32_t x = 0;
    int32_t y = 0;
};

// The static name rows.
using QDFLayoutHandler = bool (*)(QDFDocument&, QDFCommand&);
struct QDFCommandInfo {
    const char* name;
    uint32_t id;
    QDFLayoutHandler layout;
    const char* signature;
};
struct QDFTopicProperty {
    const char* name;
    void (*set)(QDFTopic&, const Var&);
};
struct QDFListProperty {
    const char* name;
    void (*set)(QDFList&, const Var&);
};
struct QDFTableProperty {
    const char* name;
    void (*set)(QDFTable&, const Var&);
};

// The four program-wide name tables, built once per process.
const HashTable<const QDFCommandInfo*, String>& qdf_command_names();
const HashTable<const QDFTopicProperty*, String>& qdf_topic_property_names();
const HashTable<const QDFListProperty*, String>& qdf_list_property_names();
const HashTable<const QDFTableProperty*, String>& qdf_table_property_names();
// The row of an id (1 to 87); null for any other.
const QDFCommandInfo* qdf_command_by_id(int id);
const QDFCommandInfo* qdf_command_by_name(const String& name);

// Lowers A-Z only, as every keyed look-up of the document does.
String qdf_key(const String& text);

class QDFDocument {
public:
    uint32_t not_loaded = 1;
    Rendition* current_page = nullptr;
    DeviceContext* layout_device = nullptr;
    MemoryStream* source = nullptr;
    int32_t position_recording = 0;
    Vector<QDFCompilerWarning> warnings;
    Vector<QDFTopic> topics;
    Vector<Tangible> tangibles;
    int32_t last_error_offset = -1;
    String last_error_text;
    FontDescriptor default_font;
    HashTable<QDFIndexKeyword, String> index_keywords;
    HashTable<QDFTOCKeyword, String> toc_keywords;
    HashTable<QDFSection, String> sections;
    int32_t laid_out_topic = -1;
    String hard_link_text;
    List<QDFPosition> position_stack;
    List<int32_t> condition_stack;
    List<QDFLinkStart> link_stack;
    List<QDFTable> table_stack;
    List<QDFList> list_stack;
    HashTable<Var, String> variables;
    HashTable<Var, String> constants;

    // --- The compiler's own state ---
    MemoryStream* current_source = nullptr;
    MemoryStream* current_commands = nullptr;
    String folder;                 // where load looks for relative names
    int32_t run_start = -1;        // the pending text run's start offset
    uint8_t keep_raw_bitmaps = 0;
    uint8_t compiled_form = 0;     // loaded from a ".qdfc" file
    int32_t nesting = 0;           // nested compiles running
    int64_t nested_bytes = 0;      // counted against QDF_NESTED_BYTES_MAX
    uint8_t nesting_reported = 0;  // 1 depth, 2 size: each warned once a compile
    // When not empty, load and pictures read only files inside this folder
    // (a name outside it reads as empty text, or as a missing picture).
    String load_confine;

    QDFDocument();
    QDFDocument(const QDFDocument&) = delete;
    QDFDocument& operator=(const QDFDocument&) = delete;

    // Back to a new document's state (the source and device stay).
    void reset();

    // --- Look-ups ---
    QDFIndexKeyword* index_keyword_get(const String& keyword);
    QDFIndexKeyword* index_keyword_set(const String& keyword, int32_t topic);
    QDFTOCKeyword* toc_keyword_get(const String& title);
    QDFTOCKeyword* toc_keyword_set(const String& title, int32_t topic);
    QDFSection* section_get(const String& name);
    QDFIndexKeyword* index_keyword_find(const String& keyword) const;
    QDFTOCKeyword* toc_keyword_find(const String& title) const;
    QDFSection* section_find(const String& name) const;
    QDFLocation* location_set(QDFLocation* location);
    void section_open(const String& name);
    void section_close();
    // The current layout y (the variable "cy"; 0 while there is none).
    int32_t current_y() const;

    // --- Compiling ---
    bool compile_source();
    bool compile();
    void compile_nested(MemoryStream& stream);
    bool compile_into(MemoryStream& stream, MemoryStream& commands);
    bool compiled_load(MemoryStream& stream);
    // True at once when there are topics; else compile_source.
    bool compile_if_needed();
    void warning_add(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void warning_add_at(int32_t offset, int32_t code, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Reads one command after a backslash from the current source.
    bool command_read(QDFCommand& command);
    // Writes a command record to the current command stream.
    void command_write(const QDFCommand& command);
    void command_write_text(const char* bytes, int n);
    void command_write_bare(uint8_t id);

    // The topic's text: every get parameter, CR LF for each line-ending
    // command.
    static void topic_plain_text(const QDFTopic& topic, String& out);
    // The text a search reads: every get command's text followed by a line
    // feed, up to the end of the stream or the first unreadable command.
    static void topic_search_text(const QDFTopic& topic, String& out);
    // Appends "toc:" + title for every titled topic (in document order)
    // whose search text satisfies the expression; false when none did, the
    // expression parsed to nothing or the document does not compile.
    bool search(const String& expression, Vector<String>& links);

private:
    void compile_prepare();
    void compile_finish();
    bool command_act(QDFCommand& command, int32_t command_offset, Vector<int32_t>& links);
    void bitmap_normalize(QDFCommand& command);
    void load_file(const String& name);
    bool parameter_read(QDFCommand& command, int c);
    bool number_read(Var& out);
    bool signature_check(QDFCommand& command, const char* signature);
    bool nested_allowed(int64_t length);
    void run_flush(int32_t end);

public:
    // --- Layout (qdf_layout.cpp, qdf_layout_control.cpp) ---
    int32_t layout_width = 0;        // 0 or less: no layout
    MemoryStream* layout_stream = nullptr; // the command stream being run
    Var* state[QDF_SV_COUNT] = {};   // the built-ins, by address
    String pending_text;             // get output not yet laid out
    int32_t line_first = 0;          // the current line's first artifact
    int32_t line_break_after = -1;   // the artifact after the line's last break opportunity
    uint8_t line_start_needed = 1;
    uint8_t line_wrapped = 0;
    uint8_t item_begun = 0;          // a list item waits for its bullet
    int32_t list_indent = 0;
    int32_t extra_right_indent = 0;
    FontDescriptor last_font;        // the font of the last font artifact emitted
    uint8_t last_font_emitted = 0;
    uint32_t last_text_colour = 0;
    uint32_t last_background = 0xFFFFFFFF;
    int32_t pending_source_offset = -1;
    int32_t layout_depth = 0;
    int64_t layout_text_total = 0;   // counted against QDF_LAYOUT_TEXT_MAX
    int32_t default_indent_left = 30;
    int32_t default_indent_right = 30;
    // Artifact index and source offset of each text emitted in position-
    // recording mode; made into the Tangible records when the topic ends
    // (artifact addresses move while the list grows).
    Vector<int32_t> tangible_indexes;
    Vector<int32_t> tangible_offsets;

    bool topic_layout(int32_t topic, bool printing);
    bool stream_execute();
    bool command_execute();
    // Reads one command from the layout stream, variable references
    // resolved; false at the end, on bad bytes or an unknown variable.
    bool stream_command_read(QDFCommand& command);
    void layout_error(const char* message);
    void layout_error_format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The layout state as the handlers use it.
    int64_t sv_int(int which) const;
    void sv_set_int(int which, int64_t value); // clamped to 32 bits
    bool gated() const;
    FontDescriptor font_current() const;
    int32_t right_limit() const;
    int32_t left_edge() const;
    void text_append(const Var& value);
    void text_flush();
    void line_start();
    void line_end(bool wrapped);
    void paragraph_end();
    void line_reset();
    int32_t font_height_current();
    void inline_shape(int kind, int64_t width, int64_t height);
    // A font artifact when the font differs from the last one emitted.
    void font_emit(const FontDescriptor& f);
    bool run_stream(MemoryStream& commands);
    void state_create(bool printing, int32_t topic);

private:
    void text_emit(const char* text, int n, const int32_t* advances, int32_t height);
    void text_run_emit(const char* text, int n, const int32_t* advances, int32_t height);
    void line_finish(int32_t end, bool wrapped);
};

} // namespace kx
