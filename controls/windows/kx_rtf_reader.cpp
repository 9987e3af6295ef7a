// The RTF reader: one pass over the bytes with a stack of group states.
//
// Text bytes (plain and \'hh) collect in a pending run that is decoded in
// the code page of the current font when anything else comes (a control
// word, a brace, the end): so a double-byte character written as two \'hh
// stays whole. Decoded text goes to the plain text and, escaped, into the
// HTML through the open paragraph and run; a run is a stretch of one
// character format and one link.

#include "controls/windows/kx_rtf_reader.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

// Caps on what an RTF may ask for. Real documents nest a few dozen groups
// and name a few dozen fonts and colours.
constexpr size_t k_max_depth = 512;
// One entry more ends the read with an error; what was read before it is kept.
constexpr size_t k_max_fonts = 4096;
// Checked in byte(), which can only raise a flag; run() turns that flag into the failure.
constexpr size_t k_max_colors = 4096;
// Characters past this length are dropped and the read goes on.
constexpr size_t k_max_instruction = 8192; // UTF-16 units of one field instruction
constexpr int k_max_uc = 64;
// A run of this size gets no font-size in the HTML and takes the size of whatever surrounds it.
constexpr int k_default_fs = 24; // half-points: 12 pt

// Where the bytes of the current group go. It is part of State, so a destination ends by itself
// when its group closes.
enum class Dest : uint8_t {
    text,        // shown
    skip,        // read for its braces and \bin only
    font_table,  // \fonttbl
    color_table, // \colortbl
    field_inst,  // \fldinst: collected, never shown
};

// The character format of a run. The defaults here are also what \plain restores.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    uint8_t vertical = 0; // 1 subscript, 2 superscript
    int fs = k_default_fs;
    int fg = 0; // colour-table index; 0 the automatic colour
    int bg = 0;

    // open_run() uses this to decide whether the open run can go on. A field left out of the
    // comparison would let text with a different look join the run before it.
    bool operator==(const CharFormat& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline && strike == o.strike &&
               vertical == o.vertical && fs == o.fs && fg == o.fg && bg == o.bg;
    }
    bool operator!=(const CharFormat& o) const { return !(*this == o); }
};

// Paragraph format, read by open_para() when a paragraph's first output comes. A change made while
// a paragraph is open shows from the next one on.
struct ParaFormat {
    uint8_t align = 0; // 0 left, 1 centre, 2 right, 3 justified
    bool intbl = false;
    int li = 0; // twips
    int ri = 0;
    int fi = 0;
};

// Everything that a group restores at its end. A '{' saves a copy and the inner group starts from
// the same values. What must outlive a group, such as the font and colour tables or the document's
// code page, is kept in Reader instead.
struct State {
    Dest dest = Dest::text;
    CharFormat cf;
    ParaFormat pf;
    // The number is not checked against the font table; codepage_now() handles a number that the
    // table lacks.
    int font = -1; // -1: the document's default font
    int uc = 1;
    int link = -1;  // index into links, or -1
    int field = -1; // index into fields of the field this group belongs to
};

// What the font table says about a font's encoding. Names and families are not kept, so a font
// affects how bytes are decoded and not how the text looks.
struct Font {
    int charset_cp = -1; // from \fcharset; -1 none
    int cpg = -1;        // from \cpg; -1 none
};

// One colour-table entry. An entry without components, such as the empty first one in
// "{\colortbl;\red255;}", keeps set at false and produces no CSS.
struct Color {
    bool set = false;
    uint8_t r = 0, g = 0, b = 0;
};

// The instruction fills up while the \fldinst group is read and is emptied when \fldrslt takes the
// link address from it.
struct Field {
    std::u16string instruction;
};

// The code page that Windows uses for a font character set.
int codepage_of_charset(int charset, int document_cp)
{
    // A character set that is not listed falls back to the document's code page, the same as
    // character set 1.
    switch (charset) {
    case 0: return 1252;
    case 1: return document_cp;
    case 2: return 1252; // Symbol: its bytes read as Windows-1252
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return document_cp;
    }
}

bool is_multibyte_codepage(int cp)
{
    // Pages listed here are converted a whole pending run at a time, because one character can
    // take several bytes. Every other page goes through a 256-entry table, one byte to one UTF-16
    // unit, so a multibyte page missing from this list would be split into wrong characters.
    switch (cp) {
    case 932: case 936: case 949: case 950: case 1361: case 10001: case 10002: case 10003: case 10008:
    case 20932: case 20936: case 20949: case 51932: case 51936: case 51949: case 54936: case 65000:
    case 65001:
        return true;
    default:
        return false;
    }
}

// The map has no initial values; CodepageTables::table() fills all 256 entries before it hands a
// table out.
struct ByteTable {
    std::array<char16_t, 256> map;
    bool ascii_identity = false; // bytes below 0x80 are their own characters
};

// Single-byte code pages as 256-entry tables, built once per page and
// reading.
class CodepageTables {
public:
    // Returns the table for a code page, building it on first use. The tables are held by
    // unique_ptr, so a returned pointer stays good when the map grows, for as long as this object
    // lives.
    const ByteTable* table(int cp)
    {
        // Successive runs mostly share a page, so the last table is tried first. The null test
        // matters before the first table exists, when last_cp_ is 0 without standing for a real
        // page.
        if (cp == last_cp_ && last_)
            return last_;
        auto it = tables_.find(cp);
        if (it == tables_.end()) {
            auto t = std::make_unique<ByteTable>();
            bool known = true;
            String out;
            for (int b = 0; b < 256 && known; ++b) {
                char byte = static_cast<char>(b);
                // One byte that fails to convert marks the whole page as unknown.
                if (!multibyte_to_wide(&byte, 1, out, cp)) {
                    known = false;
                    break;
                }
                // The length counts bytes, so 2 means at least one UTF-16 unit. A byte that
                // converts to nothing becomes U+FFFD.
                t->map[b] = out.length >= 2 ? out.data_w()[0] : u'\xFFFD';
            }
            // The fallback calls table() again for page 1252. That cannot recurse further, because
            // a failing 1252 fills its own table with each byte as its own value.
            if (!known) {
                // A code page the platform does not know reads as Windows-1252.
                if (cp == 1252)
                    for (int b = 0; b < 256; ++b)
                        t->map[b] = static_cast<char16_t>(b);
                else
                    *t = *table(1252);
            }
            // Tested on the finished map and not assumed from the page number, since flush_bytes()
            // copies ASCII bytes straight into the HTML on the strength of this flag.
            t->ascii_identity = true;
            for (int b = 0; b < 0x80; ++b)
                t->ascii_identity = t->ascii_identity && t->map[b] == b;
            // The nested call for 1252 may have added to the map, so the iterator is taken afresh
            // from this insertion.
            it = tables_.emplace(cp, std::move(t)).first;
        }
        // Set after any nested call, which leaves its own page in these two fields.
        last_cp_ = cp;
        last_ = it->second.get();
        return last_;
    }

private:
    // Owns the tables.
    std::unordered_map<int, std::unique_ptr<ByteTable>> tables_;
    int last_cp_ = 0;
    const ByteTable* last_ = nullptr;
};

void append_utf8(std::string& out, char32_t c)
{
    // Standard UTF-8: U+2022 is below 0x10000 and gives E2 80 A2. A surrogate half would be
    // encoded as it stands, so callers replace lone halves with U+FFFD first.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One character into HTML text or an attribute value.
void append_html_char(std::string& out, char32_t c)
{
    // Both kinds of quote are escaped because the same function builds href values, which stand
    // between double quotes.
    switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
    }
    // Control characters other than tab and line feed have no place in HTML.
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFE ||
        c == 0xFFFF) {
        // The replacement affects the HTML alone; the plain text keeps the original character.
        append_utf8(out, 0xFFFD);
        return;
    }
    append_utf8(out, c);
}

void append_points(std::string& out, const char* property, int twips)
{
    // A twip is a twentieth of a point: 720 twips for margin-left give "margin-left:36pt;".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s:%gpt;", property, twips / 20.0);
    out += buf;
}

// The meaning of a control word, apart from its spelling: several words can share one value, and
// control_word() switches on it.
enum class Word : uint8_t {
    none,
    // destinations
    rtf, fonttbl, colortbl, skip_dest, field, fldinst, fldrslt, shown_dest,
    // document
    ansi, mac, pc, pca, ansicpg, deff,
    // fonts and colours
    f, fcharset, cpg, red, green, blue,
    // character format
    plain, b, i, ul, ulnone, strike, sub, super, nosupersub, fs, cf, cb, highlight,
    // paragraph format
    pard, ql, qc, qr, qj, li, ri, fi, intbl,
    // breaks and tables
    par, line, tab, trowd, cell, row,
    // characters
    u, uc, bin, character,
};

struct WordInfo {
    Word word;
    char16_t ch; // for Word::character
};

// Maps a control word to its meaning, built once on first use. The keys are views of string
// literals, which live as long as the program. Lookup is case-sensitive, so a word in other letter
// case counts as unknown.
const std::unordered_map<std::string_view, WordInfo>& word_table()
{
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        auto add = [&](std::string_view name, Word w, char16_t ch = 0) { t.emplace(name, WordInfo{w, ch}); };
        add("rtf", Word::rtf);
        add("fonttbl", Word::fonttbl);
        add("colortbl", Word::colortbl);
        add("field", Word::field);
        add("fldinst", Word::fldinst);
        add("fldrslt", Word::fldrslt);
        // Destinations that hold nothing to show. The embedded picture and
        // object ones are here: their data is skipped, never shown.
        for (std::string_view d :
             {"stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr", "headerf",
              "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "revtbl",
              "rsidtbl", "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "filetbl",
              "pgdsctbl", "shp", "shpinst", "shppict", "nonshppict", "private", "pn", "ftnsep", "ftnsepc",
              "aftnsep", "aftnsepc", "txe", "xe", "tc", "bkmkstart", "bkmkend", "userprops", "docvar", "template",
              "generator", "title", "subject", "author", "operator", "keywords", "comment", "doccomm", "company",
              "atnid", "atnauthor", "annotation", "atrfstart", "atrfend", "mmathPr", "panose", "falt",
              "blipuid", "passwordhash", "protusertbl", "wgrffmtfilter", "pgptbl", "listpicture", "datafield",
              "formfield", "ffname", "fftitle", "shpgrp", "do", "wbitmap", "wmetafile", "sp", "sn", "sv"})
            add(d, Word::skip_dest);
        // Shown: the list labels written for readers that do not number lists.
        add("pntext", Word::shown_dest);
        add("listtext", Word::shown_dest);
        add("ansi", Word::ansi);
        add("mac", Word::mac);
        add("pc", Word::pc);
        add("pca", Word::pca);
        add("ansicpg", Word::ansicpg);
        add("deff", Word::deff);
        add("f", Word::f);
        add("fcharset", Word::fcharset);
        add("cpg", Word::cpg);
        add("red", Word::red);
        add("green", Word::green);
        add("blue", Word::blue);
        add("plain", Word::plain);
        add("b", Word::b);
        add("i", Word::i);
        // All underline styles are shown as one plain underline, and a parameter of 0 turns each
        // of them off.
        for (std::string_view d : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                                   "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                                   "ululdbwave", "ulw", "ulwave"})
            add(d, Word::ul);
        add("ulnone", Word::ulnone);
        add("strike", Word::strike);
        add("striked", Word::strike);
        add("sub", Word::sub);
        add("super", Word::super);
        add("nosupersub", Word::nosupersub);
        add("fs", Word::fs);
        add("cf", Word::cf);
        add("cb", Word::cb);
        add("highlight", Word::highlight);
        add("pard", Word::pard);
        add("ql", Word::ql);
        add("qc", Word::qc);
        add("qr", Word::qr);
        add("qj", Word::qj);
        // Distributed text is shown as justified.
        add("qd", Word::qj);
        add("li", Word::li);
        // Both spellings write the same field, so the later one in the text wins. The same holds
        // for ri and rin.
        add("lin", Word::li);
        add("ri", Word::ri);
        add("rin", Word::ri);
        add("fi", Word::fi);
        add("intbl", Word::intbl);
        add("par", Word::par);
        // Section and page breaks simply end the paragraph; the HTML has no pages.
        add("sect", Word::par);
        add("page", Word::par);
        add("line", Word::line);
        add("tab", Word::tab);
        add("trowd", Word::trowd);
        add("cell", Word::cell);
        // Nested cells and rows are treated like outer ones, so a nested table is flattened into
        // the table around it.
        add("nestcell", Word::cell);
        add("row", Word::row);
        add("nestrow", Word::row);
        add("u", Word::u);
        add("uc", Word::uc);
        add("bin", Word::bin);
        add("bullet", Word::character, u'\x2022');
        add("endash", Word::character, u'\x2013');
        add("emdash", Word::character, u'\x2014');
        add("lquote", Word::character, u'\x2018');
        add("rquote", Word::character, u'\x2019');
        add("ldblquote", Word::character, u'\x201C');
        add("rdblquote", Word::character, u'\x201D');
        add("enspace", Word::character, u'\x2002');
        add("emspace", Word::character, u'\x2003');
        add("qmspace", Word::character, u'\x2005');
        add("zwj", Word::character, u'\x200D');
        add("zwnj", Word::character, u'\x200C');
        add("ltrmark", Word::character, u'\x200E');
        add("rtlmark", Word::character, u'\x200F');
        return t;
    }();
    return table;
}

// Printable ASCII that HTML text and attribute values take as it is.
bool html_plain(unsigned char c)
{
    // Must accept nothing that append_html_char() would change, because flush_bytes() copies these
    // bytes without calling it.
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c)
{
    // Takes both letter cases; -1 tells run() that the \'hh escape is broken.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the URL of a HYPERLINK instruction; empty when the instruction is
// not one. A \l switch names a place in the document, kept as "#place".
std::u16string hyperlink_target(const std::u16string& inst)
{
    // The position shared by the two lambdas and the loops below; nothing moves it back.
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < inst.size() && (inst[i] == u' ' || inst[i] == u'\t' || inst[i] == u'\n' || inst[i] == u'\r'))
            ++i;
    };
    // Reads one argument: the text between quotes, without them, or else everything up to the next
    // blank. A quoted argument without its closing quote runs to the end of the instruction.
    auto read_arg = [&]() -> std::u16string {
        std::u16string arg;
        skip_blanks();
        if (i < inst.size() && inst[i] == u'"') {
            ++i;
            while (i < inst.size() && inst[i] != u'"') {
                // A backslash escapes the next character inside a quoted argument.
                if (inst[i] == u'\\' && i + 1 < inst.size() && (inst[i + 1] == u'"' || inst[i + 1] == u'\\'))
                    ++i;
                // A backslash before any other character is kept, so "a\b" stays a\b while "a\\b"
                // also becomes a\b.
                arg.push_back(inst[i++]);
            }
            if (i < inst.size())
                ++i;
        } else {
            while (i < inst.size() && inst[i] != u' ' && inst[i] != u'\t' && inst[i] != u'\n' && inst[i] != u'\r')
                arg.push_back(inst[i++]);
        }
        return arg;
    };
    skip_blanks();
    // Compared without regard to ASCII letter case: a small letter is 32 above its capital, so 'h'
    // (104) becomes 'H' (72).
    static const char16_t k_name[] = u"HYPERLINK";
    for (size_t k = 0; k < 9; ++k, ++i) {
        if (i >= inst.size())
            return {};
        char16_t c = inst[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        if (c != k_name[k])
            return {};
    }
    // The name must end here, so that a longer word starting with HYPERLINK is not taken for it. A
    // quote may follow directly.
    if (i < inst.size() && inst[i] != u' ' && inst[i] != u'\t' && inst[i] != u'"')
        return {};
    std::u16string url;
    std::u16string place;
    bool have_url = false;
    // Reads switches and arguments in any order. After the blanks at least one character is left
    // and gets consumed, so the loop ends. HYPERLINK "a" \o "tip" \l "b" gives a#b, and HYPERLINK
    // \l "b" gives #b.
    while (true) {
        skip_blanks();
        if (i >= inst.size())
            break;
        if (inst[i] == u'\\' && i + 1 < inst.size()) {
            char16_t sw = inst[i + 1];
            i += 2;
            // The arguments of \o and \t are read and thrown away; left in place, they could be
            // taken for the address. Other switches are assumed to have no argument.
            if (sw == u'l')
                place = read_arg();
            else if (sw == u'o' || sw == u't')
                read_arg();
            continue;
        }
        std::u16string arg = read_arg();
        // The first argument that belongs to no switch is the address; later ones are ignored.
        if (!have_url) {
            url = std::move(arg);
            have_url = true;
        }
    }
    if (!place.empty())
        url += u"#" + place;
    return url;
}

// Holds all state of one read. run() splits the input into braces, control words, symbols and
// text, and the handlers change st_ or add output. Text passes from bytes_ through flush_bytes(),
// put_unit() and put_char() to emit_char(), with a shortcut for single-byte text. HTML elements
// are opened when something needs them and closed from the inside out. An object serves for one
// run(), which moves the result out.
class Reader {
public:
    // Keeps a view, not a copy: the bytes must stay alive until run() returns.
    explicit Reader(std::string_view rtf) : in_(rtf) {}

    RtfReadResult run();

private:
    // Input.
    std::string_view in_;
    // The next byte to read. Both run() and the \bin handling move it.
    size_t pos_ = 0;

    // Groups.
    std::vector<State> stack_;
    // The state of the group being read; stack_ holds the states to return to.
    State st_;
    bool star_ = false;  // \* seen: the next control word's destination may be skipped
    int uc_skip_ = 0;    // characters left to skip after \u
    bool ended_ = false; // the outermost group closed

    // Document.
    int document_cp_ = 1252;
    // The font number used wherever State::font is -1.
    int deff_ = 0;
    // Keyed by the number after \f, which need not be dense or in order.
    std::unordered_map<int, Font> fonts_;
    int font_now_ = 0; // the font the font table is describing
    // In table order, since \cf and \cb name a colour by its position.
    std::vector<Color> colors_;
    Color color_now_;
    // Grows by one per shown field and never shrinks, so the indexes held in saved states stay
    // valid.
    std::vector<Field> fields_;
    std::vector<std::string> links_; // hrefs, escaped for an attribute

    // Pending text bytes and the code page tables.
    std::string bytes_;
    // Kept for the whole read, so a document that switches fonts back and forth builds each table
    // once.
    CodepageTables tables_;
    char16_t high_ = 0; // a high surrogate waiting for its low half

    // Output.
    RtfReadResult res_;
    // The open HTML elements, from the outside in: table, row, cell, paragraph. A paragraph can
    // also be open without a table. para_empty_ has a meaning only while para_ is true.
    bool table_ = false, row_ = false, cell_ = false, para_ = false, para_empty_ = true;
    // span_ tells whether the open run wrote a <span>, as a run in default format has none to
    // close.
    bool run_ = false, span_ = false;
    // The format the open run was started with; st_.cf may have moved on since.
    CharFormat run_cf_;
    int run_link_ = -1;

    bool fail(const char* why)
    {
        // Returns false so that a handler can fail and stop run() in one statement. Output made so
        // far is left alone.
        res_.error = why;
        return false;
    }

    int codepage_now()
    {
        // Looks for the most specific answer first: the font's \cpg, then its \fcharset, then the
        // document's page. A font with \fcharset204 and no \cpg reads as 1251.
        int f = st_.font < 0 ? deff_ : st_.font;
        auto it = fonts_.find(f);
        if (it == fonts_.end())
            return document_cp_;
        if (it->second.cpg > 0)
            return it->second.cpg;
        // Zero is a real character set here, while for \cpg it would not be a page, hence the
        // different comparisons.
        if (it->second.charset_cp >= 0)
            return codepage_of_charset(it->second.charset_cp, document_cp_);
        return document_cp_;
    }

    // HTML structure.
    void close_run()
    {
        // The span was opened inside the link, so it is closed before it.
        if (!run_)
            return;
        if (span_)
            res_.html += "</span>";
        if (run_link_ >= 0)
            res_.html += "</a>";
        run_ = span_ = false;
        run_link_ = -1;
    }
    void close_para()
    {
        // Runs even when no paragraph is open, so callers need not check first.
        close_run();
        if (!para_)
            return;
        // An HTML paragraph without content collapses to no height; the <br> keeps the blank line
        // visible.
        if (para_empty_)
            res_.html += "<br>";
        res_.html += "</p>";
        para_ = false;
    }
    void close_cell()
    {
        // Each closer calls the one for the level inside it first, so closing any level leaves
        // well-nested HTML and is harmless when nothing is open.
        close_para();
        if (cell_) {
            res_.html += "</td>";
            cell_ = false;
        }
    }
    void close_row()
    {
        close_cell();
        if (row_) {
            res_.html += "</tr>";
            row_ = false;
        }
    }
    void close_table()
    {
        close_row();
        if (table_) {
            res_.html += "</table>";
            table_ = false;
        }
    }
    void open_cell()
    {
        // Opens just the levels that are missing. After a \row the table is still open, so the
        // next cell adds a row to the same table.
        if (!table_) {
            res_.html += "<table>";
            table_ = true;
        }
        if (!row_) {
            res_.html += "<tr>";
            row_ = true;
        }
        if (!cell_) {
            res_.html += "<td>";
            cell_ = true;
        }
    }
    void open_para()
    {
        // Does nothing inside an open paragraph, so callers can ask before each output.
        if (para_)
            return;
        // The table state is settled here: a paragraph with \intbl goes into a cell, and the first
        // one without it ends the table.
        if (st_.pf.intbl)
            open_cell();
        else
            close_table();
        std::string style;
        const ParaFormat& pf = st_.pf;
        // Indexed by ParaFormat::align; the null entry for left is never read because of the test
        // below.
        static const char* const k_align[] = {nullptr, "center", "right", "justify"};
        if (pf.align > 0 && pf.align < 4) {
            style += "text-align:";
            style += k_align[pf.align];
            style += ';';
        }
        if (pf.li != 0)
            append_points(style, "margin-left", pf.li);
        if (pf.ri != 0)
            append_points(style, "margin-right", pf.ri);
        if (pf.fi != 0)
            append_points(style, "text-indent", pf.fi);
        if (style.empty()) {
            res_.html += "<p>";
        } else {
            res_.html += "<p style=\"";
            res_.html += style;
            res_.html += "\">";
        }
        para_ = true;
        para_empty_ = true;
    }
    void append_color(std::string& style, const char* property, int index)
    {
        // Index 0, an index past the table and an entry without components all mean the automatic
        // colour, so no CSS is written. The lookup happens when a run opens, so the colour table
        // must have been read by then.
        if (index <= 0 || static_cast<size_t>(index) >= colors_.size() || !colors_[index].set)
            return;
        const Color& c = colors_[index];
        char buf[48];
        // Two hex digits per component: 255, 128, 0 gives #ff8000.
        std::snprintf(buf, sizeof buf, "%s:#%02x%02x%02x;", property, c.r, c.g, c.b);
        style += buf;
    }
    void open_run()
    {
        // The paragraph comes first, as it may close a table or open a cell, and the run belongs
        // inside it.
        open_para();
        para_empty_ = false;
        // Formatting words do not touch the HTML themselves; the change shows up here, when the
        // next text arrives. Words that cancel out, such as \b\b0, therefore leave no trace.
        if (run_ && run_cf_ == st_.cf && run_link_ == st_.link)
            return;
        close_run();
        const CharFormat& cf = st_.cf;
        // The link goes outside the span, so the closing order in close_run() depends on this. A
        // format change inside a link ends the <a> and starts another with the same address.
        if (st_.link >= 0) {
            res_.html += "<a href=\"";
            res_.html += links_[st_.link];
            res_.html += "\">";
        }
        std::string style;
        if (cf.bold)
            style += "font-weight:bold;";
        if (cf.italic)
            style += "font-style:italic;";
        // Both effects use one CSS property, and a second declaration would replace the first, so
        // they are written together.
        if (cf.underline && cf.strike)
            style += "text-decoration:underline line-through;";
        else if (cf.underline)
            style += "text-decoration:underline;";
        else if (cf.strike)
            style += "text-decoration:line-through;";
        if (cf.vertical == 1)
            style += "vertical-align:sub;";
        else if (cf.vertical == 2)
            style += "vertical-align:super;";
        // Sizes are in half-points: \fs28 gives 14pt.
        if (cf.fs != k_default_fs) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "font-size:%gpt;", cf.fs / 2.0);
            style += buf;
        }
        append_color(style, "color", cf.fg);
        append_color(style, "background-color", cf.bg);
        // Remembered for close_run(), which must write an end tag only for a span that exists.
        span_ = !style.empty();
        if (span_) {
            res_.html += "<span style=\"";
            res_.html += style;
            res_.html += "\">";
        }
        run_ = true;
        run_cf_ = cf;
        run_link_ = st_.link;
    }

    // Characters.
    void emit_char(char32_t c)
    {
        // The plain text is UTF-16, so a character above U+FFFF becomes two units: U+1F600 gives
        // D83D DE00.
        if (c < 0x10000) {
            res_.text.push_back(static_cast<char16_t>(c));
        } else {
            res_.text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            res_.text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        // After the plain text is written, the HTML side makes sure that a run in the current
        // format is open.
        open_run();
        // HTML folds a tab into a single space unless white-space says otherwise, so each tab gets
        // a small span of its own.
        if (c == '\t')
            res_.html += "<span style=\"white-space:pre\">\t</span>";
        else
            append_html_char(res_.html, c);
    }
    void flush_high()
    {
        // Writes a waiting half as U+FFFD. It must be called before the destination or group
        // changes, since put_char() writes to the destination in force at that moment.
        if (high_) {
            high_ = 0;
            put_char(0xFFFD);
        }
    }
    // One UTF-16 unit into the current destination; surrogates pair up,
    // a lone half becomes U+FFFD.
    void put_unit(char16_t u)
    {
        if (u >= 0xD800 && u < 0xDC00) {
            // A second high half in a row: the earlier one can no longer find its partner.
            flush_high();
            high_ = u;
            return;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            if (!high_) {
                put_char(0xFFFD);
                return;
            }
            // The reverse of the split in emit_char(): D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            char32_t c = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00);
            high_ = 0;
            put_char(c);
            return;
        }
        // An ordinary unit after a waiting half: the half is settled first, so the order of the
        // text is kept.
        flush_high();
        put_char(u);
    }
    void put_char(char32_t c)
    {
        // Characters arriving in a skipped group, a font table or a colour table are dropped.
        switch (st_.dest) {
        case Dest::text:
            emit_char(c);
            break;
        case Dest::field_inst:
            if (st_.field >= 0) {
                std::u16string& inst = fields_[st_.field].instruction;
                // Tested before a whole character, so a surrogate pair is never cut at the limit.
                if (inst.size() < k_max_instruction) {
                    if (c < 0x10000) {
                        inst.push_back(static_cast<char16_t>(c));
                    } else {
                        inst.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                        inst.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    // Decodes the pending text bytes in the current font's code page.
    void flush_bytes()
    {
        // Must run before anything that changes the font, the destination or the output order,
        // because the bytes are decoded with the state in force at the time of the call.
        if (bytes_.empty())
            return;
        if (st_.dest == Dest::text || st_.dest == Dest::field_inst) {
            int cp = codepage_now();
            if (is_multibyte_codepage(cp)) {
                // The whole run goes through in one conversion, so that a lead byte and its trail
                // byte are seen together.
                String out;
                if (multibyte_to_wide(bytes_.data(), static_cast<int>(bytes_.size()), out, cp)) {
                    const char16_t* w = out.data_w();
                    // The length is in bytes, two for each UTF-16 unit.
                    for (int k = 0; k < out.length / 2; ++k)
                        put_unit(w[k]);
                    bytes_.clear();
                    return;
                }
                // A failed conversion does not lose the text; its bytes are read one by one as
                // Windows-1252.
                cp = 1252;
            }
            const ByteTable& t = *tables_.table(cp);
            // With a high surrogate waiting, the slower path is taken, because put_unit() knows
            // how to settle it before the new text.
            if (st_.dest == Dest::text && !high_) {
                // The common case: a run of single-byte text in one format.
                open_run();
                const size_t n = bytes_.size();
                const size_t base = res_.text.size();
                // One byte gives one UTF-16 unit, so the text grows once by the number of bytes.
                // Nothing in the loop resizes it again, which keeps the pointer below valid.
                res_.text.resize(base + n);
                char16_t* out = res_.text.data() + base;
                const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes_.data());
                size_t i = 0;
                while (i < n) {
                    if (t.ascii_identity) {
                        // Printable ASCII that needs no escaping goes over as it is.
                        size_t j = i;
                        // Fills the plain text while measuring the stretch, which then goes into
                        // the HTML in one append. For "a&b" the a and b are copied this way and
                        // the & goes through the escaping below.
                        while (j < n && html_plain(b[j])) {
                            out[j] = b[j];
                            ++j;
                        }
                        res_.html.append(bytes_.data() + i, j - i);
                        i = j;
                        if (i == n)
                            break;
                    }
                    char16_t u = t.map[b[i]];
                    // A lone surrogate in the table would make invalid UTF-8.
                    if (u >= 0xD800 && u < 0xE000)
                        u = 0xFFFD;
                    out[i] = u;
                    if (u == '\t')
                        res_.html += "<span style=\"white-space:pre\">\t</span>";
                    else
                        append_html_char(res_.html, u);
                    ++i;
                }
            } else {
                // Field instructions and text after a waiting surrogate go unit by unit.
                for (unsigned char b : bytes_)
                    put_unit(t.map[b]);
            }
        }
        // Bytes for a destination that takes no text are discarded here.
        bytes_.clear();
    }

    void byte(char c)
    {
        if (uc_skip_ > 0) {
            --uc_skip_;
            return;
        }
        switch (st_.dest) {
        case Dest::text:
        case Dest::field_inst:
            // Only collected: decoding waits for flush_bytes(), since the next byte may complete
            // this character.
            bytes_.push_back(c);
            break;
        // Font names and the ';' after them are not needed.
        case Dest::font_table:
            break;
        case Dest::color_table:
            // The entry is stored even when no component was set, so that positions match the
            // document's numbering. "{\colortbl;\red255;}" gives an unset entry 0 and red as entry
            // 1.
            if (c == ';') {
                if (colors_.size() >= k_max_colors) {
                    too_many_colors_ = true;
                    return;
                }
                colors_.push_back(color_now_);
                color_now_ = Color{};
            }
            break;
        case Dest::skip:
            break;
        }
    }
    // Lets byte(), which returns nothing, report the limit; run() looks at it before the next item
    // and again after the loop.
    bool too_many_colors_ = false;

    // Breaks.
    void paragraph_end()
    {
        // Before the destination test and the break, so that a waiting half lands in the paragraph
        // it belongs to.
        flush_high();
        if (st_.dest != Dest::text)
            return;
        // Opening before closing makes a \par without text produce an empty paragraph of its own.
        open_para();
        close_para();
        res_.text.push_back(u'\n');
    }
    void line_break()
    {
        flush_high();
        if (st_.dest != Dest::text)
            return;
        // Opening a run also marks the paragraph as not empty, which keeps close_para() from
        // adding a <br> of its own.
        open_run();
        res_.html += "<br>";
        res_.text.push_back(u'\n');
    }
    void cell_end()
    {
        flush_high();
        if (st_.dest != Dest::text)
            return;
        // Makes an empty cell appear as <td></td>; without it the cells after it would move one
        // column to the left.
        open_cell();
        close_cell();
        res_.text.push_back(u'\t');
    }
    void row_end()
    {
        flush_high();
        if (st_.dest != Dest::text)
            return;
        // The table itself stays open for a following row. In plain text a row of two cells a and
        // b reads "a", tab, "b", tab, line feed.
        close_cell();
        if (row_)
            close_row();
        res_.text.push_back(u'\n');
    }

    bool control_word(std::string_view name, bool has_param, int param);
    bool control_symbol(char c);
    bool group_open();
    void group_close();
};

bool Reader::group_open()
{
    flush_bytes();
    flush_high();
    uc_skip_ = 0;
    // The depth is bounded because each level stores a full State.
    if (stack_.size() >= k_max_depth)
        return fail("groups nested too deeply");
    // st_ itself is left as it is: the inner group inherits font, format, link and destination.
    stack_.push_back(st_);
    // A \* counts for a word in its own group and not for one inside a nested group.
    star_ = false;
    return true;
}

// The pending bytes and surrogate are written before the outer state returns: they belong to the
// inner font and destination.
void Reader::group_close()
{
    flush_bytes();
    flush_high();
    uc_skip_ = 0;
    star_ = false;
    // An unset colour is not added, as usually nothing but the closing brace follows the last ';'.
    if (st_.dest == Dest::color_table && !too_many_colors_ && color_now_.set && colors_.size() < k_max_colors) {
        // A last entry without its ';'.
        colors_.push_back(color_now_);
        color_now_ = Color{};
    }
    if (stack_.empty()) {
        ended_ = true;
        return;
    }
    st_ = stack_.back();
    stack_.pop_back();
    // The document's own group has closed. run() stops here, and bytes after it are not read.
    if (stack_.empty())
        ended_ = true;
}

bool Reader::control_symbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        byte(c);
        return true;
    case '~':
        // This character does not go through the pending bytes, so they must be written first to
        // keep the order.
        flush_bytes();
        // A symbol counts as one character of the fallback and is not shown then.
        if (uc_skip_ > 0) {
            --uc_skip_;
            return true;
        }
        // The no-break space.
        put_unit(u'\xA0');
        return true;
    case '_':
        flush_bytes();
        if (uc_skip_ > 0) {
            --uc_skip_;
            return true;
        }
        // The non-breaking hyphen.
        put_unit(u'\x2011');
        return true;
    case '*':
        flush_bytes();
        star_ = true;
        return true;
    // A backslash at the end of a line means the same as \par. With CR LF the CR ends the
    // paragraph and run() drops the LF.
    case '\n':
    case '\r':
        flush_bytes();
        if (uc_skip_ > 0) {
            --uc_skip_;
            return true;
        }
        paragraph_end();
        return true;
    default:
        // \- (optional hyphen), \: and \| show nothing.
        flush_bytes();
        if (uc_skip_ > 0)
            --uc_skip_;
        return true;
    }
}

bool Reader::control_word(std::string_view name, bool has_param, int param)
{
    const auto& table = word_table();
    auto it = table.find(name);
    Word w = it == table.end() ? Word::none : it->second.word;
    // Taken and cleared at once, so that \* affects no word but the one right after it.
    bool star = star_;
    star_ = false;

    // Comes before the test for skipped groups: the raw bytes may contain braces or backslashes,
    // which would upset the group count if they were read as RTF.
    if (w == Word::bin) {
        // Binary data follows the word: skipped wherever it is, never shown.
        flush_bytes();
        if (!has_param || param <= 0)
            return true;
        // pos_ already stands behind the word and its delimiting space, so this compares with what
        // is really left.
        if (static_cast<size_t>(param) > in_.size() - pos_)
            return fail("binary data runs past the end");
        pos_ += static_cast<size_t>(param);
        if (uc_skip_ > 0)
            --uc_skip_;
        return true;
    }
    // Nothing but \bin matters in a skipped group. A destination word in it cannot make it visible
    // again.
    if (st_.dest == Dest::skip)
        return true;
    flush_bytes();
    if (uc_skip_ > 0 && w != Word::u) {
        --uc_skip_;
        return true;
    }

    switch (w) {
    case Word::none:
        // An unknown destination marked \* is skipped whole; an unknown word
        // is ignored.
        if (star)
            st_.dest = Dest::skip;
        return true;
    case Word::rtf:
        return true;
    case Word::skip_dest:
        // Lasts until the group closes, when the saved state brings the earlier destination back.
        st_.dest = Dest::skip;
        return true;
    case Word::fonttbl:
        st_.dest = Dest::font_table;
        return true;
    case Word::colortbl:
        st_.dest = Dest::color_table;
        color_now_ = Color{};
        return true;
    // The destination does not change, so the label is read as ordinary text.
    case Word::shown_dest:
        return true;
    case Word::field:
        // A field inside something not shown, or inside another field's instruction, is skipped
        // whole.
        if (st_.dest != Dest::text) {
            st_.dest = Dest::skip;
            return true;
        }
        fields_.push_back(Field{});
        // The groups for the instruction and the result lie inside this one and inherit the index,
        // which is how they find the same Field.
        st_.field = static_cast<int>(fields_.size()) - 1;
        return true;
    case Word::fldinst:
        // An instruction outside a field has nowhere to go and is skipped. The word repeated
        // inside an instruction changes nothing.
        if (st_.dest == Dest::text && st_.field >= 0)
            st_.dest = Dest::field_inst;
        else if (st_.dest != Dest::field_inst)
            st_.dest = Dest::skip;
        return true;
    case Word::fldrslt: {
        // A result outside any field is shown as plain text; inside a group that is not shown, it
        // is skipped.
        if (st_.dest != Dest::text || st_.field < 0) {
            if (st_.dest != Dest::text)
                st_.dest = Dest::skip;
            return true;
        }
        // The instruction must have been read by now. If it is empty or no HYPERLINK, the result
        // is shown without a link.
        Field& field = fields_[st_.field];
        std::u16string url = hyperlink_target(field.instruction);
        // The text is not needed again, so its memory is released now and not at the end of the
        // read.
        field.instruction.clear();
        field.instruction.shrink_to_fit();
        if (!url.empty()) {
            std::string href;
            // Pairs surrogates as put_unit() does, but writes to the address instead of the
            // current destination. Halves without a partner become U+FFFD.
            char16_t pending = 0;
            for (char16_t u : url) {
                if (u >= 0xD800 && u < 0xDC00) {
                    if (pending)
                        append_html_char(href, 0xFFFD);
                    pending = u;
                    continue;
                }
                if (u >= 0xDC00 && u < 0xE000 && pending) {
                    append_html_char(href, 0x10000 + ((static_cast<char32_t>(pending) - 0xD800) << 10) + (u - 0xDC00));
                    pending = 0;
                    continue;
                }
                if (pending) {
                    append_html_char(href, 0xFFFD);
                    pending = 0;
                }
                append_html_char(href, (u >= 0xDC00 && u < 0xE000) ? 0xFFFD : u);
            }
            if (pending)
                append_html_char(href, 0xFFFD);
            links_.push_back(std::move(href));
            // The link is part of the group's state, so it covers the whole result, nested groups
            // included, and ends with it.
            st_.link = static_cast<int>(links_.size()) - 1;
        }
        // The result belongs to no further field of its own.
        st_.field = -1;
        return true;
    }
    case Word::ansi:
        // This and the words below change the page for fonts that name none, from here on and
        // across groups. An \ansicpg after \ansi replaces its page.
        document_cp_ = 1252;
        return true;
    case Word::mac:
        document_cp_ = 10000;
        return true;
    case Word::pc:
        document_cp_ = 437;
        return true;
    case Word::pca:
        document_cp_ = 850;
        return true;
    case Word::ansicpg:
        if (has_param && param > 0)
            document_cp_ = param;
        return true;
    case Word::deff:
        if (has_param)
            deff_ = param;
        return true;
    case Word::f:
        if (!has_param)
            return true;
        // The word has two meanings: in the font table it starts or resumes an entry, elsewhere it
        // selects a font.
        if (st_.dest == Dest::font_table) {
            // A number listed again goes on with its existing entry, and just new numbers count
            // towards the limit.
            if (fonts_.find(param) == fonts_.end()) {
                if (fonts_.size() >= k_max_fonts)
                    return fail("too many fonts");
                fonts_.emplace(param, Font{});
            }
            font_now_ = param;
        } else {
            // Accepted even when the table lacks the number; the text then decodes in the
            // document's page.
            st_.font = param;
        }
        return true;
    case Word::fcharset:
        if (st_.dest == Dest::font_table && has_param) {
            // Finds nothing when no \f has named an entry yet, and the word is then ignored.
            auto f = fonts_.find(font_now_);
            if (f != fonts_.end())
                f->second.charset_cp = param;
        }
        return true;
    case Word::cpg:
        if (st_.dest == Dest::font_table && has_param && param > 0) {
            auto f = fonts_.find(font_now_);
            if (f != fonts_.end())
                f->second.cpg = param;
        }
        return true;
    case Word::red:
    case Word::green:
    case Word::blue:
        if (st_.dest == Dest::color_table) {
            // Clamped to one byte: -5 gives 0 and 300 gives 255. A word without a number arrives
            // with 0.
            uint8_t v = static_cast<uint8_t>(param < 0 ? 0 : param > 255 ? 255 : param);
            (w == Word::red ? color_now_.r : w == Word::green ? color_now_.g : color_now_.b) = v;
            // Marks the entry as a real colour, which separates black (all components 0) from the
            // automatic colour.
            color_now_.set = true;
        }
        return true;
    default:
        break;
    }

    if (st_.dest == Dest::field_inst) {
        // Formatting inside an instruction does not matter; characters do.
        if (w == Word::u || w == Word::character || w == Word::tab || w == Word::uc)
            ;
        else
            return true;
    }
    // The words below change text format or produce output, which has no meaning in the font and
    // colour tables.
    if (st_.dest != Dest::text && st_.dest != Dest::field_inst)
        return true;

    // Toggle words: \b and \b1 switch on, \b0 switches off.
    bool on = !has_param || param != 0;
    CharFormat& cf = st_.cf;
    ParaFormat& pf = st_.pf;
    switch (w) {
    case Word::plain:
        cf = CharFormat{};
        st_.font = -1;
        return true;
    case Word::b:
        cf.bold = on;
        return true;
    case Word::i:
        cf.italic = on;
        return true;
    case Word::ul:
        cf.underline = on;
        return true;
    case Word::ulnone:
        cf.underline = false;
        return true;
    case Word::strike:
        cf.strike = on;
        return true;
    case Word::sub:
        cf.vertical = on ? 1 : 0;
        return true;
    case Word::super:
        cf.vertical = on ? 2 : 0;
        return true;
    case Word::nosupersub:
        cf.vertical = 0;
        return true;
    case Word::fs:
        // A missing, zero or negative size gives the default, and large ones are capped at 3276
        // half-points, which is 1638 points.
        cf.fs = !has_param || param <= 0 ? k_default_fs : param > 3276 ? 3276 : param;
        return true;
    case Word::cf:
        // Stored unchecked: append_color() ignores an index that the table lacks.
        cf.fg = has_param ? param : 0;
        return true;
    case Word::cb:
    // Both words set the same background, so the later one wins.
    case Word::highlight:
        cf.bg = has_param ? param : 0;
        return true;
    case Word::pard:
        // Also clears intbl, so the next paragraph leaves the table unless \intbl comes again.
        pf = ParaFormat{};
        return true;
    case Word::ql:
        pf.align = 0;
        return true;
    case Word::qc:
        pf.align = 1;
        return true;
    case Word::qr:
        pf.align = 2;
        return true;
    case Word::qj:
        pf.align = 3;
        return true;
    case Word::li:
        pf.li = has_param ? param : 0;
        return true;
    case Word::ri:
        pf.ri = has_param ? param : 0;
        return true;
    case Word::fi:
        pf.fi = has_param ? param : 0;
        return true;
    case Word::intbl:
        pf.intbl = on;
        return true;
    case Word::par:
        paragraph_end();
        return true;
    case Word::line:
        line_break();
        return true;
    case Word::tab:
        put_unit(u'\t');
        return true;
    case Word::trowd:
        // Row definitions are not used; rows and cells open when their content or their \cell
        // comes.
        return true;
    case Word::cell:
        cell_end();
        return true;
    case Word::row:
        row_end();
        return true;
    case Word::uc:
        st_.uc = !has_param || param < 0 ? 0 : param > k_max_uc ? k_max_uc : param;
        return true;
    case Word::u: {
        if (!has_param)
            return true;
        char16_t unit;
        // The number is a signed 16-bit value, so units above 32767 usually come as negatives:
        // -10179 + 65536 = 55357, which is 0xD83D. The unsigned form up to 65535 is accepted too.
        if (param < -32768 || param > 65535)
            unit = u'\xFFFD';
        else
            unit = static_cast<char16_t>(param < 0 ? param + 65536 : param);
        put_unit(unit);
        uc_skip_ = st_.uc;
        return true;
    }
    case Word::character:
        put_unit(it->second.ch);
        return true;
    default:
        return true;
    }
}

RtfReadResult Reader::run()
{
    // Leading blanks are allowed; then the document must open with "{\rtf".
    while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\r' || in_[pos_] == '\n'))
        ++pos_;
    // Tests the opening alone; the brace and the word are then read again by the loop.
    if (in_.substr(pos_, 5) != "{\\rtf") {
        res_.error = "not RTF";
        return std::move(res_);
    }
    bool ok = true;
    bool first_brace = true;
    // Sized from the input to save reallocations; both strings can still grow beyond it.
    res_.text.reserve(in_.size());
    res_.html.reserve(in_.size() + in_.size() / 4);
    const char* p = in_.data();
    const size_t n = in_.size();
    // Stops at a failure, at the end of the outermost group or at the end of the input. Input that
    // ends with groups still open does not count as a failure.
    while (ok && !ended_ && pos_ < n) {
        if (too_many_colors_) {
            ok = fail("too many colours");
            break;
        }
        unsigned char c = static_cast<unsigned char>(p[pos_]);
        switch (c) {
        case '{':
            ++pos_;
            if (first_brace) {
                // Saving the base state gives the document's closing brace something to take off
                // the stack, which is how group_close() recognises the end.
                first_brace = false; // the document's own group: the base state
                stack_.push_back(st_);
                break;
            }
            ok = group_open();
            break;
        case '}':
            ++pos_;
            group_close();
            break;
        case '\\': {
            ++pos_;
            if (pos_ >= n)
                break;
            unsigned char d = static_cast<unsigned char>(p[pos_]);
            if (is_letter(d)) {
                size_t start = pos_;
                // A word is cut at 32 letters, and the letters after that are read as content.
                while (pos_ < n && is_letter(static_cast<unsigned char>(p[pos_])) && pos_ - start < 32)
                    ++pos_;
                std::string_view name(p + start, pos_ - start);
                bool has_param = false;
                bool negative = false;
                int64_t value = 0;
                // A minus belongs to the word only when a digit follows; otherwise it is text.
                if (pos_ < n && p[pos_] == '-' && pos_ + 1 < n && is_digit(static_cast<unsigned char>(p[pos_ + 1]))) {
                    negative = true;
                    ++pos_;
                }
                while (pos_ < n && is_digit(static_cast<unsigned char>(p[pos_]))) {
                    has_param = true;
                    // Further digits are consumed but no longer added, so value cannot overflow.
                    // The clamp below then brings it into the range of int.
                    if (value < 10000000000LL)
                        value = value * 10 + (p[pos_] - '0');
                    ++pos_;
                }
                if (negative)
                    value = -value;
                int param = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
                // One space ends the word and is part of it; a second space is text.
                if (pos_ < n && p[pos_] == ' ')
                    ++pos_;
                // pos_ must already be past the word, its number and the space, because \bin skips
                // its data from there.
                ok = control_word(name, has_param, param);
            } else if (d == '\'') {
                ++pos_;
                // Two hex digits make a byte: \'e9 gives 14 * 16 + 9 = 233. At a wrong digit the
                // escape is dropped and that character is read again as ordinary input.
                int hi = pos_ < n ? hex_value(static_cast<unsigned char>(p[pos_])) : -1;
                if (hi < 0)
                    break;
                ++pos_;
                int lo = pos_ < n ? hex_value(static_cast<unsigned char>(p[pos_])) : -1;
                if (lo < 0)
                    break;
                ++pos_;
                // A zero byte would end the text early for whoever reads it as a C string.
                if (st_.dest != Dest::skip && hi * 16 + lo != 0)
                    byte(static_cast<char>(hi * 16 + lo));
            } else {
                ++pos_;
                // In a skipped group the symbol is just stepped over. Consuming an escaped brace
                // here keeps it from being counted as a group brace.
                if (st_.dest == Dest::skip) {
                    if (d == '*')
                        star_ = false;
                    break;
                }
                ok = control_symbol(static_cast<char>(d));
            }
            break;
        }
        case '\r':
        case '\n':
        case 0:
            // Line breaks in the file are layout, not text. The pending bytes are not flushed, so
            // a double-byte character written across two lines stays whole.
            ++pos_;
            break;
        case '\t':
            ++pos_;
            if (st_.dest == Dest::text || st_.dest == Dest::field_inst) {
                flush_bytes();
                if (uc_skip_ > 0)
                    --uc_skip_;
                else
                    put_unit(u'\t');
            }
            break;
        default: {
            if (st_.dest == Dest::skip) {
                // Picture and object data: on to the next special byte.
                ++pos_;
                // Stops at braces and backslashes because nested groups and \bin must still be
                // followed to find the end of the skipped group.
                while (pos_ < n) {
                    char e = p[pos_];
                    if (e == '{' || e == '}' || e == '\\')
                        break;
                    ++pos_;
                }
                break;
            }
            // Outside shown text, or while a fallback is being skipped, each byte has to be judged
            // by byte().
            if (uc_skip_ > 0 || st_.dest != Dest::text) {
                ++pos_;
                byte(static_cast<char>(c));
                break;
            }
            // A run of plain text.
            size_t start = pos_;
            // Takes ordinary characters in one go. It must stop at every character that has a case
            // of its own in the switch above.
            while (pos_ < n) {
                char e = p[pos_];
                if (e == '{' || e == '}' || e == '\\' || e == '\r' || e == '\n' || e == '\t' || e == 0)
                    break;
                ++pos_;
            }
            // Joins the pending run undecoded, so it can complete a character begun by a \'hh.
            bytes_.append(p + start, pos_ - start);
            break;
        }
        }
    }
    // Catches a limit reached by the last item, after which the loop did not come round to its own
    // test.
    if (ok && too_many_colors_)
        ok = fail("too many colours");
    // What was read is kept, also after a failure.
    flush_bytes();
    flush_high();
    // Closes whatever is still open, from the run outwards, so the HTML is well nested even when
    // the input stops in the middle of a paragraph or cell.
    close_table();
    res_.ok = ok;
    // Moves the strings out, after which this Reader has nothing left to give.
    return std::move(res_);
}

} // namespace

RtfReadResult rtf_read(std::string_view rtf)
{
    // A fresh Reader for each call, so fonts, colours and formats never carry over from one
    // document to the next.
    Reader reader(rtf);
    return reader.run();
}

} // namespace kx
