// The document model's own operations: construction and reset, the keyed
// look-ups, sections, anchors, topic properties and justification.

#include "core/values/kx_name_value_list.h"
#include "qdf/qdf_document.h"

namespace kx {

// Holds the operations on the document's stored data: it finds and fills the keyed tables, copies
// and resets topics, applies topic properties and places sections. Every table access goes through
// qdf_key, so names that differ only in ASCII case share one entry, while the entry keeps the
// spelling last given. Compiling or loading enters the topic numbers, and layout later adds the y
// positions through section_open and section_close. Before a document is filled again, reset
// clears what the previous content left.
String QDFCommand::literal_text(int i) const
{
    const QDFParameter* p = parameters.get(i);
    if (!p || p->symbol.length > 0)
        return String();
    return p->value.as_string();
}

// A literal may be of any value type, numbers included; only the absence of a symbol is tested.
bool QDFCommand::is_literal(int i) const
{
    const QDFParameter* p = parameters.get(i);
    return p && p->symbol.length == 0;
}

String qdf_key(const String& text)
{
    String key = text;
    for (int i = 0; i < key.length; ++i)
        if (key.data[i] >= 'A' && key.data[i] <= 'Z')
            key.data[i] = static_cast<char>(key.data[i] + 32);
    return key;
}

// --- QDFTopic ---

QDFTopic::QDFTopic(const QDFTopic& other)
{
    *this = other;
}

// Copies member by member because the page needs special handling. A member added to QDFTopic has
// to be added here too, or copies, including those made by the copy constructor, will lose it.
QDFTopic& QDFTopic::operator=(const QDFTopic& other)
{
    if (this == &other)
        return *this;
    first_page = other.first_page;
    justify_y = other.justify_y;
    suppress = other.suppress;
    noprint = other.noprint;
    ofptoc = other.ofptoc;
    commands = other.commands;
    // The page is a display list that is not copied as a whole; its
    // artifacts and extent are.
    static_cast<Vector<Artifact>&>(page) = static_cast<const Vector<Artifact>&>(other.page);
    page.scroll = other.page.scroll;
    page.content_bottom = other.page.content_bottom;
    bgcolor = other.bgcolor;
    links = other.links;
    title = other.title;
    anchors = other.anchors;
    page_heights = other.page_heights;
    property_text = other.property_text;
    printed_height = other.printed_height;
    return *this;
}

bool QDFTopic::properties_apply(String* error_text)
{
    if (property_text.data.length == 0)
        return true;
    NameValueList list;
    list.table.init(7);
    MemoryStream in;
    in.data = property_text.data;
    const int code = list.parse(in);
    const bool ok = code == NAME_VALUE_OK;
    if (!ok && error_text) {
        String marker;
        marker.format(" <-- %s --> ", name_value_error_text(code));
        *error_text = property_text.data;
        // The parser stops at the error, so its position is where the marker goes. It is held
        // within the text before the insertion.
        int at = static_cast<int>(in.position);
        if (at < 0 || at > error_text->length)
            at = error_text->length;
        error_text->replace(at, 0, marker.data, marker.length);
    }
    const HashTable<const QDFTopicProperty*, String>& names = qdf_topic_property_names();
    // Whatever was parsed is applied even after an error. Names missing from the property table
    // are passed over without a warning.
    for (auto* b = list.table.first_bucket(); b; b = b->next)
        if (const QDFTopicProperty* const* row = names.find_value(b->key))
            (*row)->set(*this, b->value);
    return ok;
}

// The prefix keeps kinds of anchor apart in one table: prefix "s:" with name "Intro" is stored as
// "s:intro".
void QDFTopic::anchor_add(const char* prefix, const String& name, int32_t y)
{
    String key(prefix, name);
    anchors.set(qdf_key(key), y);
}

int32_t QDFTopic::justify_offset(int32_t view_height) const
{
    // For a view of 600 and content ending at 400, 200 is spare: justify_y 1 gives 100, 2 gives
    // 200 and any other value 0. Content taller than the view makes the spare negative, and the
    // result is then 0, so the top stays in sight.
    const int64_t spare = int64_t(view_height) - page.content_bottom;
    int64_t offset = 0;
    if (justify_y == 1)
        offset = spare >> 1;
    else if (justify_y == 2)
        offset = spare;
    return offset > 0 ? static_cast<int32_t>(offset) : 0;
}

// The commands, title and properties stay, so the topic can be laid out again without a new
// compile.
void QDFTopic::layout_reset()
{
    page.reset();
    links.clear();
    anchors.init(0);
    page_heights.clear();
    first_page = 0;
    printed_height = 0;
}

// --- QDFDocument ---

QDFDocument::QDFDocument()
{
    qdf_command_names(); // the name tables exist before the first look-up
    default_font.arial_set(10.0);
    index_keywords.init(251);
    toc_keywords.init(251);
    sections.init(251);
    constants.init(126);
    variables.init(251);
}

// Besides the source and device, the load folder, its confinement and the recording and bitmap
// settings survive. compiled_load calls this both before reading and after a failure, so a bad
// file leaves no half-filled document.
void QDFDocument::reset()
{
    not_loaded = 1;
    current_page = nullptr;
    warnings.clear();
    topics.clear();
    // Tangibles hold bare artifact pointers, so they must not outlive the layout they were
    // recorded from.
    tangibles.clear();
    last_error_offset = -1;
    last_error_text.clear();
    default_font = FontDescriptor();
    default_font.arial_set(10.0);
    index_keywords.init(251);
    toc_keywords.init(251);
    sections.init(251);
    laid_out_topic = -1;
    hard_link_text.clear();
    position_stack.clear();
    condition_stack.clear();
    link_stack.clear();
    table_stack.clear();
    list_stack.clear();
    variables.init(251);
    constants.init(126);
    current_source = nullptr;
    // This may point into a topic that has just been cleared; with null here, the command writers
    // do nothing.
    current_commands = nullptr;
    run_start = -1;
    compiled_form = 0;
    nesting = 0;
}

// Inserts an entry when there is none, with its topic set to QDF_NO_TOPIC. For a plain query use
// index_keyword_find, which adds nothing.
QDFIndexKeyword* QDFDocument::index_keyword_get(const String& keyword)
{
    auto* b = index_keywords.find_or_insert(qdf_key(keyword));
    return b ? &b->value : nullptr;
}

QDFIndexKeyword* QDFDocument::index_keyword_set(const String& keyword, int32_t topic)
{
    QDFIndexKeyword* k = index_keyword_get(keyword);
    if (k) {
        // A repeated keyword overwrites the earlier one: "Print" in topic 2 and then "PRINT" in
        // topic 5 leave one entry, spelled "PRINT", at topic 5.
        k->keyword = keyword;
        k->location.topic = topic;
    }
    return k;
}

QDFTOCKeyword* QDFDocument::toc_keyword_get(const String& title)
{
    auto* b = toc_keywords.find_or_insert(qdf_key(title));
    return b ? &b->value : nullptr;
}

QDFTOCKeyword* QDFDocument::toc_keyword_set(const String& title, int32_t topic)
{
    QDFTOCKeyword* k = toc_keyword_get(title);
    if (k) {
        k->title = title;
        k->location.topic = topic;
    }
    return k;
}

// Creates the section if it is new, so a caller fills in the name itself; section_find only looks.
QDFSection* QDFDocument::section_get(const String& name)
{
    auto* b = sections.find_or_insert(qdf_key(name));
    return b ? &b->value : nullptr;
}

QDFIndexKeyword* QDFDocument::index_keyword_find(const String& keyword) const
{
    return index_keywords.find_value(qdf_key(keyword));
}

QDFTOCKeyword* QDFDocument::toc_keyword_find(const String& title) const
{
    return toc_keywords.find_value(qdf_key(title));
}

QDFSection* QDFDocument::section_find(const String& name) const
{
    return sections.find_value(qdf_key(name));
}

int32_t QDFDocument::current_y() const
{
    String key;
    key.set("cy", 2);
    const Var* cy = variables.find_value(key);
    return cy ? cy->as_int() : 0;
}

// Sets the y alone; the topic stays as recorded earlier. Null is passed through.
QDFLocation* QDFDocument::location_set(QDFLocation* location)
{
    if (location)
        location->y = current_y();
    return location;
}

void QDFDocument::section_open(const String& name)
{
    QDFSection* s = section_get(name);
    if (!s)
        return;
    s->name = name;
    location_set(&s->start);
    // Outside a topic's layout there is no page to anchor to, so only the section's own start is
    // updated.
    if (laid_out_topic >= 0)
        if (QDFTopic* t = topics.get(laid_out_topic))
            t->anchor_add("s:", name, s->start.y);
}

void QDFDocument::section_close()
{
    if (!sections.newest)
        return;
    QDFSection& s = sections.newest->value;
    // The compiler records the end topic; the layout of that topic then
    // gives its y.
    if (s.end.topic == QDF_NO_TOPIC || s.end.topic == laid_out_topic)
        s.end.y = current_y();
}

} // namespace kx
