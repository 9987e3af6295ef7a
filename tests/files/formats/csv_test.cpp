/*
 * Exercises the CSV reader and writer on memory streams, files and purpose-built readers that
 * cannot step back or hand out few bytes at a time. Text has a kind from 0 to 3: 8-bit, UTF-8,
 * UTF-16 little-endian and UTF-16 big-endian; fields read from kinds 1 to 3 come out as UTF-16 in
 * machine order. A normal read calls csv_read_first_record, which consumes a byte-order mark and
 * finds kind and separator, then csv_read_record with those two until it returns false. Results
 * are compared as raw bytes, so that zero bytes and encodings stay visible.
 */
#include "files/formats/kx_csv.h"

#include "core/text/kx_codepage.h"
#include "core/containers/kx_vector.h"
#include "files/io/kx_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string data_path(const char* name)
{
    std::string path = OSTREL_SOURCE_DIR;
    path.append("/tests/files/formats/data/").append(name);
    return path;
}

// Uses the stored length, so zero bytes are kept. A String may have a null data pointer, which
// std::string must not be given, hence the empty literal.
std::string bytes_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// Gives the units in the machine's byte order. The tests use the result both for expected fields
// and as little-endian file content, so they assume a little-endian machine.
std::string u16_bytes(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// The position is left at its initial value, so reading starts with the first byte.
MemoryStream stream_of(const std::string& bytes)
{
    MemoryStream m;
    m.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return m;
}

std::vector<std::string> field_bytes(const Vector<String>& fields)
{
    std::vector<std::string> out;
    for (int i = 0; i < fields.count; ++i)
        out.push_back(bytes_of(*fields.at(i)));
    return out;
}

// The reverse of field_bytes. The length is passed along because UTF-16 fields contain zero bytes.
Vector<String> fields_of(const std::vector<std::string>& v)
{
    Vector<String> out;
    for (const std::string& s : v)
        out.add_new()->set(s.data(), static_cast<int>(s.size()));
    return out;
}

// Every record of a stream after the first, read with the first record's
// kind and separator.
Rows read_all(Reader& r, int flags, int* kind_out = nullptr)
{
    Rows rows;
    Vector<String> fields;
    int kind = -1;
    char separator = 0;
    // A refused first record gives no rows and leaves *kind_out unset, so callers preset it to a
    // value that is no kind.
    if (!csv_read_first_record(r, fields, kind, separator))
        return rows;
    rows.push_back(field_bytes(fields));
    // The readers take a set of separators as a terminated string, so the single character found
    // gets a zero behind it.
    const char set[2] = {separator, 0};
    while (csv_read_record(r, fields, kind, flags, set))
        rows.push_back(field_bytes(fields));
    if (kind_out)
        *kind_out = kind;
    return rows;
}

std::string unhex(const std::string& h)
{
    // The expected files separate fields by blanks, where an empty field would be invisible, so
    // they write it as "-".
    if (h == "-")
        return "";
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// One line is one record and each word on it is one field in hex. A file that cannot be opened
// yields no rows and no error; the corpus test therefore checks the number of rows first.
Rows expected_rows(const char* name)
{
    Rows rows;
    std::ifstream in(data_path(name));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            row.push_back(unhex(w));
        rows.push_back(row);
    }
    return rows;
}

// Every line break of a field (CR LF, LF CR, CR or LF) as CR LF; wide: the
// bytes are UTF-16 little-endian.
std::string crlf_breaks(const std::string& f, bool wide)
{
    const size_t unit = wide ? 2 : 1;
    // Gives the unit at i as a single char. A wide unit counts as a character only if its high
    // byte is zero; otherwise 'x' stands for it. U+010A, whose low byte equals LF, is thus not
    // mistaken for a line break.
    auto at = [&](size_t i) { return wide ? (f[i + 1] == 0 ? f[i] : 'x') : f[i]; };
    const std::string crlf = wide ? std::string("\r\0\n\0", 4) : std::string("\r\n");
    std::string out;
    for (size_t i = 0; i + unit <= f.size(); i += unit) {
        const char c = at(i);
        if (c == '\r' || c == '\n') {
            out += crlf;
            // Two break characters form one break only if they differ: "\r\r" is two breaks. In
            // "a\n\r\nb" the LF and CR are taken together and the second LF stands alone, which
            // gives two CR LF. The size is checked before the second unit is looked at.
            if (i + 2 * unit <= f.size() && (at(i + unit) == '\r' || at(i + unit) == '\n') && at(i + unit) != c)
                i += unit;
        } else {
            out.append(f, i, unit);
        }
    }
    return out;
}

// A reader that can only read forward (a socket), so the record reader takes
// one unit at a time.
class ForwardReader : public Reader {
public:
    explicit ForwardReader(const std::string& bytes) : bytes_(bytes) {}
    bool read(void* buf, int n) override
    {
        // A read is all or nothing: if fewer than n bytes remain, it fails and the position stays.
        // The subtraction cannot wrap, as pos_ never passes the size.
        if (n < 0 || static_cast<size_t>(n) > bytes_.size() - pos_)
            return false;
        std::memcpy(buf, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return true;
    }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

// A writer whose writes fail once `allowed` of them have succeeded.
class FailingWriter : public Writer {
public:
    explicit FailingWriter(int allowed) : allowed_(allowed) {}
    bool write(const void* p, int n) override
    {
        // Counts down on every call. With 2 allowed, the first two writes succeed and the third
        // and all later ones fail, so one failure is never followed by a success.
        if (allowed_-- <= 0)
            return false;
        taken.append(static_cast<const char*>(p), static_cast<size_t>(n));
        return true;
    }
    // Collects the bytes of the successful writes only.
    std::string taken;

private:
    int allowed_;
};

// --- Text kinds and separators ---

TEST(CsvKind, ByteOrderMarksChooseTheKindAndAreConsumed)
{
    // The position is that of the first byte of text: 3 after the UTF-8 mark, 2 after a UTF-16
    // mark. An incomplete mark such as EF BB before "x" is no mark, and the bytes looked at have
    // to be given back, hence position 0.
    static const struct {
        std::string bytes;
        int kind;
        int position;
    } cases[] = {
        {"\xEF\xBB\xBF" "a,b", 1, 3},
        {"\xFF\xFE" "a\0", 2, 2},
        {"\xFE\xFF\0a", 3, 2},
        {"ab,c", 0, 0},
        {"\xEF\xBB" "x", 0, 0},
        {"a", 0, 0}, // one byte: nothing is lost
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        MemoryStream m = stream_of(c.bytes);
        EXPECT_EQ(csv_text_kind(m), c.kind);
        EXPECT_EQ(m.position, c.position);
    }
    EXPECT_TRUE(csv_text_kind_is_wide(2));
    EXPECT_TRUE(csv_text_kind_is_wide(3));
    // UTF-8 is not wide in the file, even though its fields are delivered as 16-bit text.
    EXPECT_FALSE(csv_text_kind_is_wide(1));
}

TEST(CsvKind, FirstRecordOfEachKindGivesItsFields)
{
    // The UTF-8 row expects UTF-16 fields, and the big-endian row expects them in machine order.
    // The third row is separated by semicolons, so finding the separator has to work on wide text
    // too. The big-endian bytes are given with their length, as they contain zeros.
    static const struct {
        std::string bytes;
        int kind;
        std::vector<std::string> fields;
    } cases[] = {
        {"ab,c\r\n", 0, {"ab", "c"}},
        {"\xEF\xBB\xBF" "\xC3\xA9,x\n", 1, {u16_bytes(u"\u00e9"), u16_bytes(u"x")}},
        {"\xFF\xFE" + u16_bytes(u"\u00e9;x;y\r\n"), 2, {u16_bytes(u"\u00e9"), u16_bytes(u"x"), u16_bytes(u"y")}},
        {std::string("\xFE\xFF\x00\xE9\x00,\x00x", 8), 3, {u16_bytes(u"\u00e9"), u16_bytes(u"x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MemoryStream m = stream_of(c.bytes);
        Vector<String> fields;
        int kind = -1;
        char sep = 0;
        ASSERT_TRUE(csv_read_first_record(m, fields, kind, sep));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(field_bytes(fields), c.fields);
    }
}

TEST(CsvSeparator, DetectionCountsOutsideQuotesWithTiesInOrder)
{
    // In "a;b;c,d" the semicolon wins by two to one. "a,b;c" is a tie that goes to the comma, and
    // the three-way tie in "a;b|c\td" goes to the tab. The comma in "\"a,b\";c" is inside quotes
    // and does not count. Without any candidate the result is a comma.
    static const struct {
        const char* line;
        char separator;
    } cases[] = {
        {"a;b;c", ';'},
        {"a;b;c,d", ';'},
        {"a,b;c", ','},
        {"\"a,b\";c", ';'},
        {"a\tb|c\td", '\t'},
        {"a|b|c,d", '|'},
        {"abc", ','},
        {"a;b|c\td", '\t'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        String s;
        s.set(c.line, KX_ALL);
        EXPECT_EQ(csv_detect_separator(s, 0), c.separator);
        String w;
        // The same line as UTF-16 must give the same answer, as must the line read from a stream
        // below.
        multibyte_to_wide(c.line, KX_ALL, w, CP_ANSI_CODEPAGE);
        EXPECT_EQ(csv_detect_separator(w, 2), c.separator);
        MemoryStream m = stream_of(std::string(c.line) + "\r\n");
        Vector<String> fields;
        int kind = -1;
        char sep = 0;
        EXPECT_TRUE(csv_read_first_record(m, fields, kind, sep));
        EXPECT_EQ(sep, c.separator);
    }
}

TEST(CsvSeparator, FirstRecordWithOnlyEmptyFieldsIsRefused)
{
    MemoryStream m = stream_of(" , ,\r\nx\r\n");
    Vector<String> fields;
    int kind = -1;
    char sep = 0;
    // The blanks are trimmed, so all three fields are empty and the record cannot serve as a first
    // one. The fields are filled in even so, which the count shows.
    EXPECT_FALSE(csv_read_first_record(m, fields, kind, sep));
    EXPECT_EQ(fields.count, 3);
}

// --- Reading records ---

TEST(CsvRead, RecordsFromText)
{
    // In the flags column, 1 skips comment lines, 8 turns on backslash escapes and 64 keeps the
    // blanks around fields. A '#' starts a comment only as the first character of a line: "  #b"
    // is data. An unterminated quote runs to the end of the text and keeps its opening quote,
    // while a quote inside an unquoted field is an ordinary character. Empty lines give no record,
    // but a line holding just "\"\"" gives one empty field.
    static const struct {
        const char* name;
        std::string text;
        int flags;
        Rows rows;
    } cases[] = {
        {"quoted CR LF spans lines", "a,\"two\r\nlines\",c\r\nd\r\n", 0, {{"a", "two\r\nlines", "c"}, {"d"}}},
        {"trailing comma", "a,b,\r\n", 0, {{"a", "b", ""}}},
        {"empty lines skipped", "a\r\n\r\n\n\rb\n", 0, {{"a"}, {"b"}}},
        {"comment lines", "#x,y\r\na\r\n  #b\r\n#z", 1, {{"a"}, {"#b"}}},
        {"comments off", "#x\r\n", 0, {{"#x"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\r\n", 0, {{"say \"hi\"", "x"}}},
        {"blanks trimmed", " a , \" b \" ,\tc\t\r\n", 0, {{"a", " b ", "c"}}},
        {"blanks kept", " a , b \r\n", 64, {{" a ", " b "}}},
        {"LF CR pair", "a\n\rb\n\r", 0, {{"a"}, {"b"}}},
        {"bare LF line ends", "a\nb\n", 0, {{"a"}, {"b"}}},
        {"bare CR line ends", "a,b\rc,d\r", 0, {{"a", "b"}, {"c", "d"}}},
        {"bare LF after a closing quote", "\"a\"\nb\n", 0, {{"a"}, {"b"}}},
        {"comment ended by a bare LF", "#x\ny\n#z\rw", 1, {{"y"}, {"w"}}},
        {"unterminated quote runs to the end", "a,\"b\r\nc", 0, {{"a", "\"b\r\nc"}}},
        {"backslash escapes", "a\\,b,c\\nd,\\\"\r\n", 8, {{"a,b", "c\nd", "\""}}},
        {"backslash keeps a line break", "a\\\nb,c\r\n", 8, {{"a\nb", "c"}}},
        {"separator in quotes", "\"a,b\",c\r\n", 0, {{"a,b", "c"}}},
        {"quote inside an unquoted field", "ab\"c,d\r\n", 0, {{"ab\"c", "d"}}},
        {"zero byte ends a record", std::string("a,\0b\r\n", 6), 0, {{"a", ""}, {"b"}}},
        {"no line break at the end", "a,b", 0, {{"a", "b"}}},
        {"one empty field", "\"\"\r\n", 0, {{""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is read twice, from a stream that can step back and from one that cannot, and
        // both must give the same rows.
        for (int forward = 0; forward < 2; ++forward) {
            MemoryStream m = stream_of(c.text);
            ForwardReader f(c.text);
            // The cast makes both arms of the conditional a Reader, as the two classes have no
            // other common type.
            Reader& r = forward ? static_cast<Reader&>(f) : m;
            Rows rows;
            Vector<String> fields;
            while (csv_read_record(r, fields, 0, c.flags, ","))
                rows.push_back(field_bytes(fields));
            EXPECT_EQ(rows, c.rows) << (forward ? "forward-only reader" : "memory stream");
        }
    }
}

TEST(CsvRead, ReadLineKeepsTheRawTextAndTheRestOfTheStream)
{
    MemoryStream m = stream_of("\r\n\"a\"\"\r\nb\",c\r\n\"d\"\r\nnext");
    String line;
    ASSERT_TRUE(csv_read_line(m, line, 0, 0, ","));
    EXPECT_EQ(bytes_of(line), "\"a\"\"\r\nb\",c");
    // The empty line takes bytes 0 and 1. The record takes 2 to 11, including the line break
    // inside its quotes and the doubled quote, and its CR LF takes 12 and 13, so the next one
    // starts at 14.
    EXPECT_EQ(m.position, 14);
    ASSERT_TRUE(csv_read_line(m, line, 0, 0, ","));
    EXPECT_EQ(bytes_of(line), "\"d\"");
    // After a closing quote the partner of the line break stays for the
    // next call, which skips it as an empty line.
    EXPECT_EQ(m.position, 18);
    ASSERT_TRUE(csv_read_line(m, line, 0, 0, ","));
    EXPECT_EQ(bytes_of(line), "next");
    // At the end of the stream the call fails and leaves the line of the call before in place, so
    // callers have to go by the return value.
    EXPECT_FALSE(csv_read_line(m, line, 0, 0, ","));
    EXPECT_EQ(bytes_of(line), "next");

    // Without separators only quotes and line breaks count.
    MemoryStream q = stream_of("x \"a\r\nb\" y\r\nz");
    // Without separators there are no fields, so a quote may open in the middle of the text and
    // protect the line break after it. With separators, the same quote after "x " would be plain
    // text.
    ASSERT_TRUE(csv_read_line(q, line, 0, 0, nullptr));
    EXPECT_EQ(bytes_of(line), "x \"a\r\nb\" y");
    EXPECT_EQ(q.position, 12);

    // A reader that cannot step back keeps every record after a bare line
    // break, in both modes and for 16-bit units.
    for (const char* seps : {",", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(seps ? "separators" : "no separators");
        // After a bare LF or CR such a reader would have to fetch one more unit to look for the
        // partner, and could not give it back. If it tried, the first letter of the next record
        // would be lost.
        ForwardReader f("a\nb\rc\r\nd");
        std::vector<std::string> lines;
        while (csv_read_line(f, line, 0, 0, seps))
            lines.push_back(bytes_of(line));
        // The vector stands in parentheses because the preprocessor would take the commas between
        // the braces as separators of macro arguments.
        EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
    }
    ForwardReader wide(u16_bytes(u"a\nb\rc"));
    std::vector<std::string> lines;
    while (csv_read_line(wide, line, 2, 0, ","))
        lines.push_back(bytes_of(line));
    EXPECT_EQ(lines, (std::vector<std::string>{u16_bytes(u"a"), u16_bytes(u"b"), u16_bytes(u"c")}));
}

// A stream that can step back and hands out its bytes a few at a time:
// through views of at most `piece` bytes, or, without views, through
// read_some, so that every unit of a record can fall at a window's edge.
class PieceReader : public Reader {
public:
    PieceReader(const std::string& bytes, int piece, bool views) : bytes_(bytes), piece_(piece), views_(views) {}
    bool read(void* buf, int n) override
    {
        if (n < 0 || static_cast<size_t>(n) > bytes_.size() - pos_)
            return false;
        std::memcpy(buf, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return true;
    }
    // Returns at most piece_ bytes however many are asked for, and 0 at the end, so the caller has
    // to loop to fill its buffer.
    int read_some(void* buf, int n) override
    {
        n = std::min({n, piece_, static_cast<int>(bytes_.size() - pos_)});
        return n > 0 && read(buf, n) ? n : 0;
    }
    // Goes through seek_to, so that both ways of moving share one range check and a refused move
    // leaves the position alone.
    bool seek_by(int64_t d) override { return seek_to(static_cast<int64_t>(pos_) + d); }
    bool seek_to(int64_t p) override
    {
        // The size itself is a valid target: it is the position at the end of the data.
        if (p < 0 || p > static_cast<int64_t>(bytes_.size()))
            return false;
        pos_ = static_cast<size_t>(p);
        return true;
    }
    int64_t tell() override { return static_cast<int64_t>(pos_); }
    // Shows the next bytes without moving on; read_consume does that for as many as were used.
    // Without views, and at the end of the data, the answer is null with avail 0, and the record
    // reader must turn to read_some.
    const uint8_t* read_view(int& avail) override
    {
        avail = views_ ? std::min(piece_, static_cast<int>(bytes_.size() - pos_)) : 0;
        return avail > 0 ? reinterpret_cast<const uint8_t*>(bytes_.data()) + pos_ : nullptr;
    }
    // Unchecked: n must not be more than the last view offered, or pos_ could pass the end and the
    // subtractions above would wrap.
    void read_consume(int n) override { pos_ += static_cast<size_t>(n); }

private:
    std::string bytes_;
    size_t pos_ = 0;
    int piece_;
    bool views_;
};

// Records whose quotes, doubled quotes, escapes and line-break pairs fall
// at every place of the windows the reader takes its bytes in: the same
// records and the same stream positions as from one piece.
TEST(CsvRead, LinesWithoutSeparatorsAcrossWindowEdges)
{
    // Long runs of plain bytes between quotes, escapes and line breaks,
    // read through windows of every size: the same lines each time.
    const std::string text = "plain.member.1@list1.example.com\r\n"
                             "x \"quoted\r\nbreak\" tail\r\n"
                             "esc\\\"aped \"q\" end\n"
                             "\r\nlast";
    // The flag changes how the third line is read. Without it the quote after the backslash opens
    // a quoted part, the one before q closes it and the one after q opens another that never ends,
    // so the remaining line breaks are text. With CSV_BACKSLASH the first quote is skipped, the
    // pair around q is balanced and the line ends at its LF.
    const struct {
        int flags;
        std::vector<std::string> lines;
    } cases[] = {
        {0,
         {"plain.member.1@list1.example.com", "x \"quoted\r\nbreak\" tail",
          "esc\\\"aped \"q\" end\n\r\nlast"}},
        {CSV_BACKSLASH,
         {"plain.member.1@list1.example.com", "x \"quoted\r\nbreak\" tail", "esc\\\"aped \"q\" end", "last"}},
    };
    for (const auto& c : cases) {
        // A window of 1 puts an edge between all neighbouring bytes, and 4096 holds the whole text
        // at once. The sizes between move the edges through quotes, escapes and line-break pairs.
        for (int piece : {1, 2, 3, 7, 64, 4096}) {
            for (bool views : {true, false}) {
                SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(piece) + (views ? " views" : ""));
                PieceReader r(text, piece, views);
                std::vector<std::string> lines;
                String line;
                while (csv_read_line(r, line, 0, c.flags, nullptr))
                    lines.push_back(bytes_of(line));
                EXPECT_EQ(lines, c.lines);
            }
        }
    }
}

TEST(CsvRead, RecordsAcrossWindowEdges)
{
    // Some rows settle what counts as a record. A line of blanks is not an empty line and gives
    // one empty field. A zero byte ends a record like a line break, and one standing alone gives a
    // record without fields. Text after a closing quote makes the whole field plain, quotes
    // included. Doubled quotes become one even in an unquoted field. The rows apply to whole
    // reads, to reading and splitting separately, and to every window size below.
    static const struct {
        const char* name;
        std::string text;
        int flags;
        const char* separators;
        Rows rows;
    } cases[] = {
        {"quoted CR LF and doubled quotes", "a,\"x\"\"\r\ny\"\"\",z\r\nq\r\n", 0, ",",
         {{"a", "x\"\r\ny\"", "z"}, {"q"}}},
        {"closing quote before the line break", "\"a\"\r\n\"b\"\n\rc", 0, ",", {{"a"}, {"b"}, {"c"}}},
        {"quote after a closing quote", "\"a\"\"\",\"\"\"\"\r\n", 0, ",", {{"a\"", "\""}}},
        {"text after a closing quote", "\"a\"b,c\r\n", 0, ",", {{"\"a\"b", "c"}}},
        {"blanks before a quoted field", "  \"a,b\" ,c\r\n", 0, ",", {{"a,b", "c"}}},
        {"CR LF, LF CR, CR, LF", "a\r\nb\n\rc\rd\ne", 0, ",", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
        {"empty lines and a trailing separator", "\r\n\n,\r\na,b,\r\n\r\n", 0, ",", {{"", ""}, {"a", "b", ""}}},
        // An escape takes one unit: the CR, and the LF ends the record.
        {"escaped line break and separator", "a\\\nb,c\\,d,e\\\"\r\nf\\\r\ng", 8, ",",
         {{"a\nb", "c,d", "e\""}, {"f\\"}, {"g"}}},
        {"escape at the end of the data", "a,b\\", 8, ",", {{"a", "b\\"}}},
        {"zero byte at a field start", std::string("a,\0b\r\n", 6), 0, ",", {{"a", ""}, {"b"}}},
        {"unterminated quote", "a,\"b\r\nc,d", 0, ",", {{"a", "\"b\r\nc,d"}}},
        {"several separators", "a;b,c|\"d;e\"\r\nf\r\n", 0, ";,|", {{"a", "b", "c", "d;e"}, {"f"}}},
        {"comments", "#x,\"y\r\na\r\n#z\n\rb", 1, ",", {{"a"}, {"b"}}},
        // Where the record's end and its fields are found in one pass.
        {"blanks before the end", "a,  \r\nb, \"c\"  \r\n   \r\nx", 0, ",", {{"a", ""}, {"b", "c"}, {""}, {"x"}}},
        {"zero byte after blanks and alone", std::string("a,  \0b\r\n\0c", 10), 0, ",", {{"a", ""}, {"b"}, {}, {"c"}}},
        {"quotes inside an unquoted field", "a\"\"b,c\"d\r\n", 0, ",", {{"a\"b", "c\"d"}}},
        {"tab separator and blanks", "a\t b \t\"c\td\"\r\n", 0, "\t", {{"a", "b", "c\td"}}},
        {"blanks kept", " \"a,b\" ,c\r\n", 64, ",", {{" \"a", "b\" ", "c"}}},
        {"long fields", "alpha beta gamma delta,\"epsilon \"\"zeta\"\" eta theta\",iota kappa\r\n", 0, ",",
         {{"alpha beta gamma delta", "epsilon \"zeta\" eta theta", "iota kappa"}}},
        // The splitter's marks come 64 bytes at a time: a plain field whose
        // first double quote lies beyond the marks its start was found in.
        {"quote far into a plain field", "x," + std::string(80, 'p') + "\"q,z\r\n", 0, ",",
         {{"x", std::string(80, 'p') + "\"q", "z"}}},
        // Longer than the reader's first buffer, so that its chunks grow
        // into a larger one in the middle of a record.
        {"fields longer than the first buffer",
         "a," + std::string(1000, 'q') + ",\"" + std::string(600, 'r') + "\"\"\"\r\nb", 0, ",",
         {{"a", std::string(1000, 'q'), std::string(600, 'r') + "\""}, {"b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Notes the stream position after each record. The same rows could come out with a partner
        // of a line break left unread or a byte too many taken, and the positions would show it.
        auto read = [&](Reader& r, std::vector<int64_t>& positions) {
            Rows rows;
            Vector<String> fields;
            while (csv_read_record(r, fields, 0, c.flags, c.separators)) {
                rows.push_back(field_bytes(fields));
                positions.push_back(r.tell());
            }
            return rows;
        };
        // The positions from the memory stream serve as the reference for the other ways of
        // reading, so the table need not list them.
        std::vector<int64_t> whole_positions;
        MemoryStream m = stream_of(c.text);
        EXPECT_EQ(read(m, whole_positions), c.rows);
        // A record read whole is the record's text read and then split.
        MemoryStream lines = stream_of(c.text);
        Rows split;
        std::vector<int64_t> line_positions;
        String line;
        // csv_read_line followed by csv_tokenize with the same separators and flags must equal
        // csv_read_record, in its rows and in where the stream stands after each one.
        while (csv_read_line(lines, line, 0, c.flags, c.separators)) {
            Vector<String> fields;
            csv_tokenize(line, fields, c.separators, 0, c.flags);
            split.push_back(field_bytes(fields));
            line_positions.push_back(lines.tell());
        }
        EXPECT_EQ(split, c.rows);
        EXPECT_EQ(line_positions, whole_positions);
        for (int piece : {1, 2, 3, 5, 16}) {
            for (bool views : {true, false}) {
                SCOPED_TRACE(testing::Message() << "pieces of " << piece << (views ? " viewed" : " read"));
                PieceReader r(c.text, piece, views);
                std::vector<int64_t> positions;
                EXPECT_EQ(read(r, positions), c.rows);
                EXPECT_EQ(positions, whole_positions);
            }
        }
    }
}

// The same on a file, where a record crosses the refill of the file's read
// buffer (its first fill takes 4 KiB): a quoted field with a doubled quote
// and a CR LF, and a line break pair, at each place around the edge.
TEST(CsvRead, RecordsAcrossTheFileBuffer)
{
    const std::string path = testing::TempDir() + "csv_buffer_edge.csv";
    const std::string record = "a,\"b\"\"\r\nc\",d\r\n";
    // The record has 14 bytes, so the shifts run from 0 to 15. That puts the edge before the first
    // byte, at each place inside, right after the last one and one byte into the second record.
    for (int shift = 0; shift < static_cast<int>(record.size()) + 2; ++shift) {
        SCOPED_TRACE(shift);
        // The record starts at 4096 - shift, so byte number shift is the first one behind the
        // edge. With shift 4 the bytes a,"b end the first fill and the doubled quote begins the
        // second.
        const int head = 4096 - shift;
        // The filler and its CR LF together make up head bytes, and the filler is itself the first
        // record, hence the - 2 here and in the expected rows.
        std::string text(static_cast<size_t>(head - 2), 'x');
        text += "\r\n" + record + record;
        {
            // The inner block closes the stream, which writes out its buffer before File opens the
            // same path. Binary mode keeps the line breaks as they are on every platform.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        File f;
        ASSERT_EQ(f.open(path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE), 0);
        Rows rows;
        Vector<String> fields;
        while (csv_read_record(f, fields, 0, 0, ","))
            rows.push_back(field_bytes(fields));
        const std::vector<std::string> fields_of_record = {"a", "b\"\r\nc", "d"};
        EXPECT_EQ(rows, (Rows{{std::string(static_cast<size_t>(head - 2), 'x')}, fields_of_record, fields_of_record}));
        // Both records and their line breaks are used up, with nothing read ahead left uncounted.
        EXPECT_EQ(f.tell(), static_cast<int64_t>(text.size()));
    }
    std::remove(path.c_str());
}

TEST(CsvRead, AppendFlagKeepsTheFields)
{
    MemoryStream m = stream_of("a,b\r\nc\r\n");
    Vector<String> fields;
    ASSERT_TRUE(csv_read_record(m, fields, 0, 0, ","));
    // Flag 2 adds the new fields behind those already in the list; without it the list is emptied
    // first.
    ASSERT_TRUE(csv_read_record(m, fields, 0, 2, ","));
    EXPECT_EQ(field_bytes(fields), (std::vector<std::string>{"a", "b", "c"}));
    // A read that finds no record still empties the list when the append flag is not given, so old
    // fields cannot be taken for new ones.
    EXPECT_FALSE(csv_read_record(m, fields, 0, 0, ","));
    EXPECT_EQ(fields.count, 0);
    // A record begun in one view and ended in a later one is split again
    // from its text: the fields added meanwhile do not move where the
    // appended ones begin.
    for (int piece : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(piece);
        PieceReader r("a,b\r\nc,d,e\r\n", piece, true);
        Vector<String> kept;
        ASSERT_TRUE(csv_read_record(r, kept, 0, 0, ","));
        ASSERT_TRUE(csv_read_record(r, kept, 0, CSV_APPEND_FIELDS, ","));
        EXPECT_EQ(field_bytes(kept), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    }
}

TEST(CsvRead, TokenizeAndUnquote)
{
    // An empty line has no fields, a line of blanks has one empty field and a lone separator has
    // two. A null separator string still splits at a comma. A single quote character gives an
    // empty field, but an unterminated quote with text behind it keeps the quote.
    static const struct {
        const char* line;
        const char* separators;
        int flags;
        std::vector<std::string> fields;
    } cases[] = {
        {"", ",", 0, {}},
        {"   ", ",", 0, {""}},
        {",", ",", 0, {"", ""}},
        {"a;b,c|d", ";|", 0, {"a", "b,c", "d"}},
        {"a,b", nullptr, 0, {"a", "b"}},
        {"\"a;b\";c", ";", 0, {"a;b", "c"}},
        {"\"x\\\"y\",z", ",", 8, {"x\"y", "z"}},
        {"a\\;b;c", ";", 8, {"a;b", "c"}},
        {"\"", ",", 0, {""}},
        {"\"ab", ",", 0, {"\"ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        String s;
        s.set(c.line, KX_ALL);
        Vector<String> fields;
        csv_tokenize(s, fields, c.separators, 0, c.flags);
        EXPECT_EQ(field_bytes(fields), c.fields);
    }

    // Flag 64 keeps blanks but still removes enclosing quotes, so "\" x \"" becomes " x ". With
    // flag 8, \n and \r turn into LF and CR, a doubled backslash into one and \e into plain e. The
    // backslash at the very end has nothing to escape and stays.
    static const struct {
        const char* in;
        int flags;
        const char* out;
    } cleanings[] = {
        {" \t\"a \"\"b\"\" \"\r\n", 0, "a \"b\" "},
        {" x ", 64, " x "},
        {"\" x \"", 64, " x "},
        {"a\\nb\\rc\\\\d\\e\\", 8, "a\nb\rc\\de\\"},
        {"a\\nb", 0, "a\\nb"},
        {"", 0, ""},
    };
    for (const auto& c : cleanings) {
        SCOPED_TRACE(c.in);
        String s;
        s.set(c.in, KX_ALL);
        csv_field_unquote(s, c.flags);
        EXPECT_EQ(bytes_of(s), c.out);
        String w;
        // The wide version has to give the same results. Its output is converted back for the
        // comparison, which loses nothing because the inputs are plain ASCII.
        multibyte_to_wide(c.in, KX_ALL, w, CP_ANSI_CODEPAGE);
        csv_field_unquote_w(w, c.flags);
        String back;
        wide_string_to_multibyte(w, back, CP_ANSI_CODEPAGE, "?", 0);
        EXPECT_EQ(bytes_of(back), c.out);
    }
}

TEST(CsvRead, BigEndianRecordsComeOutInMachineOrder)
{
    std::string be;
    // Writes the high byte first by arithmetic, so the input is big-endian whatever the machine's
    // order.
    for (char16_t c : std::u16string(u"\"a\r\nb\",\u20ac\r\nz\r\n")) {
        be.push_back(static_cast<char>(c >> 8));
        be.push_back(static_cast<char>(c & 0xFF));
    }
    for (int forward = 0; forward < 2; ++forward) {
        MemoryStream m = stream_of(be);
        ForwardReader f(be);
        Reader& r = forward ? static_cast<Reader&>(f) : m;
        Vector<String> fields;
        ASSERT_TRUE(csv_read_record(r, fields, 3, 0, ","));
        // The line break inside the quotes survives and the units have been swapped, so the fields
        // compare equal to text in machine order.
        EXPECT_EQ(field_bytes(fields), (std::vector<std::string>{u16_bytes(u"a\r\nb"), u16_bytes(u"\u20ac")}));
        ASSERT_TRUE(csv_read_record(r, fields, 3, 0, ","));
        EXPECT_EQ(field_bytes(fields), (std::vector<std::string>{u16_bytes(u"z")}));
        EXPECT_FALSE(csv_read_record(r, fields, 3, 0, ","));
    }
}

// --- Against python's csv module ---

struct CorpusFile {
    const char* name;
    int kind;
    const char* expected;
};

// The three Unicode files share one list of expected rows: whatever the encoding of the file, the
// fields arrive as the same UTF-16 text.
const CorpusFile k_corpus[] = {
    {"csv_ansi.csv", 0, "csv_ansi_expected.txt"},
    {"csv_unicode_utf8.csv", 1, "csv_unicode_expected.txt"},
    {"csv_unicode_utf16le.csv", 2, "csv_unicode_expected.txt"},
    {"csv_unicode_utf16be.csv", 3, "csv_unicode_expected.txt"},
};

TEST(CsvCorpus, ReaderGivesPythonsRows)
{
    for (const CorpusFile& c : k_corpus) {
        SCOPED_TRACE(c.name);
        const Rows expected = expected_rows(c.expected);
        // Without this, an expected file that is missing or cut short could let the comparison run
        // over few rows or none.
        ASSERT_GT(expected.size(), 100u);
        // python does not trim the blanks of unquoted fields: flag 64.
        File f;
        ASSERT_EQ(f.open(data_path(c.name).c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE), 0);
        int kind = -1;
        const Rows rows = read_all(f, 64, &kind);
        EXPECT_EQ(kind, c.kind);
        // ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], expected[i]) << "row " << i;

        // The same through a reader that cannot step back (which needs the
        // byte-order mark: without one, the probe's bytes cannot be put back).
        if (c.kind == 0)
            continue;
        std::ifstream in(data_path(c.name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        ForwardReader forward(all.str());
        // Compared with the rows just read from the file, so both kinds of reader must agree on
        // the whole corpus.
        EXPECT_EQ(read_all(forward, 64), rows);
    }
}

// Writes the corpus rows, reads them back and expects the same fields. The order matters: the
// byte-order mark goes first, then the line end is fetched for the kind, then the rows are
// written, and the stream is rewound so that the reader finds the mark again.
TEST(CsvCorpus, WrittenRowsReadBackTheSame)
{
    for (const CorpusFile& c : k_corpus) {
        SCOPED_TRACE(c.name);
        Rows expected = expected_rows(c.expected);
        MemoryStream out;
        static const char k_marks[4][4] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
        // The length comes from the kind and not from the string: no mark for kind 0, three bytes
        // for UTF-8 and two for UTF-16.
        out.write(k_marks[c.kind], c.kind == 0 ? 0 : c.kind == 1 ? 3 : 2);
        String line_end;
        (void)csv_line_end_of(out, c.kind, line_end); // no line yet: CR LF in the kind's units
        for (const auto& row : expected) {
            Vector<String> fields = fields_of(row);
            if (c.kind == 1) // kind 1 is written from UTF-8
                csv_fields_to_multibyte(fields, true, CP_UTF8_CODEPAGE);
            ASSERT_TRUE(csv_write_line(out, c.kind, 0, fields, ',', line_end.data));
        }
        out.position = 0;
        // Our writer quotes every field with blanks at its ends, so the
        // trimming reader gets them back; line breaks inside fields take the
        // line end's form.
        const Rows rows = read_all(out, 0);
        // The writer replaces breaks inside fields, so the expected text gets the same treatment
        // before the comparison. Fields of kinds 1 to 3 are read back as UTF-16 and need the wide
        // form.
        for (auto& row : expected)
            for (std::string& f : row)
                f = crlf_breaks(f, c.kind >= 1);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    }
}

// --- Writing ---

TEST(CsvWrite, FieldsAreQuotedWhenNeeded)
{
    // A line break inside a field takes the form of the line end, so "e\n\rf" is written with one
    // CR LF. Semicolon, bar, tab and comma cause quotes even when another separator is in use, as
    // do '#' and an apostrophe at the start and blanks at either end. One empty field becomes
    // "\"\"" because readers skip an empty line, while no fields at all write nothing. Flag 32
    // quotes everything and flag 8 doubles backslashes.
    static const struct {
        const char* name;
        std::vector<std::string> fields;
        int flags;
        char separator;
        const char* line_end;
        std::string out;
    } cases[] = {
        {"plain, quote, leading blank", {"plain", "say \"x\"", " lead"}, 0, ',', "\r\n",
         "plain,\"say \"\"x\"\"\",\" lead\"\r\n"},
        {"line break takes the line end", {"a\nb", "c\r\nd", "e\n\rf", "g\rh"}, 0, ',', "\r\n",
         "\"a\r\nb\",\"c\r\nd\",\"e\r\nf\",\"g\r\nh\"\r\n"},
        {"LF line end", {"a\r\nb"}, 0, ';', "\n", "\"a\nb\"\n"},
        {"one empty field", {""}, 0, ',', "\r\n", "\"\"\r\n"},
        {"empty fields", {"", "", ""}, 0, ',', "\r\n", ",,\r\n"},
        {"no fields", {}, 0, ',', "\r\n", ""},
        {"specials", {"a;b", "c|d", "e\tf", "#g", "'h", "i ", "j,k"}, 0, ',', "\n",
         "\"a;b\",\"c|d\",\"e\tf\",\"#g\",\"'h\",\"i \",\"j,k\"\n"},
        {"quote all", {"a", ""}, 32, ';', "\r\n", "\"a\";\"\"\r\n"},
        {"backslashes doubled", {"a\\b"}, 8, ',', "", "a\\\\b"},
        {"backslashes kept", {"a\\b"}, 0, ',', nullptr, "a\\b"},
        {"unusual separator quotes fields holding it", {"a:b", "c"}, 0, ':', "\r\n", "\"a:b\":c\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream m;
        EXPECT_TRUE(csv_write_line(m, 0, c.flags, fields_of(c.fields), c.separator, c.line_end));
        EXPECT_EQ(bytes_of(m.data), c.out);
    }
}

TEST(CsvWrite, WideKindsWriteTheirUnits)
{
    Vector<String> fields;
    fields.add_new()->set_w(u"a\"b", KX_ALL);
    fields.add_new()->set_w(u"\u20ac\nx", KX_ALL);
    const std::u16string le_end = u"\r\n";
    MemoryStream le;
    // The line end is passed as bytes but must consist of the kind's units, its 16-bit terminator
    // included, which c_str of a u16string supplies.
    ASSERT_TRUE(csv_write_line(le, 2, 0, fields, ';', reinterpret_cast<const char*>(le_end.c_str())));
    EXPECT_EQ(bytes_of(le.data), u16_bytes(u"\"a\"\"b\";\"\u20ac\r\nx\"\r\n"));

    // Big-endian: the units of the kind are swapped, the line end is taken
    // as given (csv_line_end_of gives it in the file's order).
    MemoryStream be;
    // The write leaves the position at the end, where csv_line_end_of expects it: it looks at the
    // units just before and finds the big-endian CR LF.
    be.write("\xFE\xFF\0x\0\r\0\n", 8);
    String line_end;
    ASSERT_TRUE(csv_line_end_of(be, 3, line_end));
    EXPECT_EQ(bytes_of(line_end), std::string("\0\r\0\n", 4));
    ASSERT_TRUE(csv_write_line(be, 3, 0, fields, ';', line_end.data));
    std::string expected = std::string("\xFE\xFF\0x\0\r\0\n", 8);
    // Swaps the units by hand. The mark and first line already in the stream stay in front, since
    // the new record is appended.
    for (char16_t u : std::u16string(u"\"a\"\"b\";\"\u20ac\r\nx\"\r\n")) {
        expected.push_back(static_cast<char>(u >> 8));
        expected.push_back(static_cast<char>(u & 0xFF));
    }
    EXPECT_EQ(bytes_of(be.data), expected);

    // And it reads back.
    be.position = 0;
    Vector<String> back;
    int kind = -1;
    char sep = 0;
    ASSERT_TRUE(csv_read_first_record(be, back, kind, sep));
    // The first record is just "x" and tells nothing about the separator, so the semicolon is
    // given here explicitly.
    ASSERT_TRUE(csv_read_record(be, back, kind, 0, ";"));
    EXPECT_EQ(field_bytes(back), (std::vector<std::string>{u16_bytes(u"a\"b"), u16_bytes(u"\u20ac\r\nx")}));
}

TEST(CsvWrite, ValuesForTheAddressBook)
{
    MemoryStream le;
    // The values form an argument list that ends with nullptr. The empty string before it is a
    // real third value, which is why the line ends with a comma.
    EXPECT_TRUE(csv_write_values(le, 2, 0, u"Ann", u"a,b", u"", nullptr));
    EXPECT_EQ(bytes_of(le.data), u16_bytes(u"Ann,\"a,b\",\r\n"));
    MemoryStream be;
    EXPECT_TRUE(csv_write_values(be, 3, 0, u"x\ny", nullptr));
    // The LF inside the value stays a single LF: this function does not adapt breaks to the line
    // end, unlike csv_write_line.
    EXPECT_EQ(bytes_of(be.data), std::string("\0\"\0x\0\n\0y\0\"\0\r\0\n", 14));
    MemoryStream narrow;
    // The values are UTF-16, and 8-bit output is refused.
    EXPECT_FALSE(csv_write_values(narrow, 0, 0, u"x", nullptr));

    // A lone empty value is a record of one empty field, not an empty line
    // that readers skip.
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        MemoryStream one;
        EXPECT_TRUE(csv_write_values(one, kind, 0, u"", nullptr));
        EXPECT_TRUE(csv_write_values(one, kind, 0, u"z", nullptr));
        const std::string le = u16_bytes(u"\"\"\r\nz\r\n");
        std::string expected = le;
        // The expected text is made in little-endian form, and for kind 3 the two bytes of every
        // unit are exchanged.
        if (kind == 3)
            for (size_t i = 0; i + 1 < expected.size(); i += 2)
                std::swap(expected[i], expected[i + 1]);
        EXPECT_EQ(bytes_of(one.data), expected);
        one.position = 0;
        Vector<String> fields;
        ASSERT_TRUE(csv_read_record(one, fields, kind, 0, ","));
        EXPECT_EQ(field_bytes(fields), (std::vector<std::string>{""}));
        ASSERT_TRUE(csv_read_record(one, fields, kind, 0, ","));
        EXPECT_EQ(field_bytes(fields), (std::vector<std::string>{u16_bytes(u"z")}));
    }
}

TEST(CsvWrite, FailedWritesAreReported)
{
    String field;
    field.set("x", 1);
    FailingWriter none(0);
    EXPECT_FALSE(csv_write_record(none, 0, field, 0, nullptr));
    EXPECT_FALSE(csv_write_line(none, 0, 0, fields_of({"a", "b"}), ',', "\r\n"));
    // Two values need exactly four writes, as the success with four below shows. Allowing 0 to 3
    // makes each of the four fail once, and no failure may be swallowed.
    for (int allowed = 0; allowed < 4; ++allowed) {
        SCOPED_TRACE(allowed);
        FailingWriter w(allowed);
        EXPECT_FALSE(csv_write_values(w, 2, 0, u"a", u"b", nullptr));
    }
    FailingWriter enough(4);
    EXPECT_TRUE(csv_write_values(enough, 2, 0, u"a", u"b", nullptr));

    Vector<String> wide;
    wide.add_new()->set_w(u"\u00e9,", KX_ALL);
    wide.add_new()->set_w(u"z", KX_ALL);
    // The UTF-8 writer is checked in the same way: two fields, four writes, and every one of them
    // must be able to stop the line.
    for (int allowed = 0; allowed < 4; ++allowed) {
        SCOPED_TRACE(allowed);
        FailingWriter w(allowed);
        EXPECT_FALSE(csv_write_line_utf8(w, wide, "\r\n"));
    }
    FailingWriter ok(4);
    EXPECT_TRUE(csv_write_line_utf8(ok, wide, "\r\n"));
    // The first field contains the separator and is quoted, and its accented letter is written as
    // two UTF-8 bytes.
    EXPECT_EQ(ok.taken, "\"\xC3\xA9,\",z\r\n");
}

TEST(CsvWrite, Utf8Fields)
{
    String s;
    s.set_w(u"he said \"\U0001F600\"", KX_ALL);
    MemoryStream m;
    EXPECT_TRUE(csv_write_field_utf8(m, s));
    // The emoji is a surrogate pair in UTF-16 and has to be joined into one four-byte sequence;
    // converting its halves separately would give invalid UTF-8. The three quotes at the end are
    // the doubled inner quote and the closing one.
    EXPECT_EQ(bytes_of(m.data), "\"he said \"\"\xF0\x9F\x98\x80\"\"\"");

    Vector<String> one;
    // A single empty field again has to be written as "\"\"", so that the line does not look
    // empty.
    one.add_new();
    MemoryStream e;
    EXPECT_TRUE(csv_write_line_utf8(e, one, "\n"));
    EXPECT_EQ(bytes_of(e.data), "\"\"\n");

    // Blanks at either end, a leading '#' or apostrophe, quotes and line breaks cause quoting,
    // while a backslash does not. An empty field stays empty here: quoting a lone one is left to
    // the functions that write whole lines.
    static const struct {
        const char* in;
        const char* out;
    } quoting[] = {
        {"plain", "plain"}, {"a\"b", "\"a\"\"b\""}, {" x", "\" x\""}, {"x ", "\"x \""}, {"#x", "\"#x\""},
        {"'x", "\"'x\""},   {"a\\b", "a\\b"},       {"", ""},         {"a\r\nb", "\"a\r\nb\""},
    };
    for (const auto& c : quoting) {
        SCOPED_TRACE(c.in);
        String f;
        f.set(c.in, KX_ALL);
        csv_quote_field(f);
        EXPECT_EQ(bytes_of(f), c.out);
    }
}

// --- Line ends of existing files ---

TEST(CsvLineEnd, LineEndOfTheTextBeforeThePosition)
{
    // Looks at the last two units before the position. A pair is taken in the order found, so LF
    // CR stays LF CR, and a text that ends in no break gets CR LF. With fewer than two units the
    // result is false, but the line end is still set to CR LF in the kind's units.
    static const struct {
        std::string text;
        int kind;
        bool ok;
        std::string line_end;
    } cases[] = {
        {"a\r\n", 0, true, "\r\n"},
        {"a\n\r", 0, true, "\n\r"},
        {"ab\n", 0, true, "\n"},
        {"ab\r", 0, true, "\r"},
        {"abc", 0, true, "\r\n"},
        {"a", 0, false, "\r\n"},
        {u16_bytes(u"a\n"), 2, true, u16_bytes(u"\n")},
        {u16_bytes(u"\n"), 2, false, u16_bytes(u"\r\n")},
        {std::string("\0a\0\r", 4), 3, true, std::string("\0\r", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryStream m = stream_of(c.text);
        // The position is moved to the end first because the function examines the text before it;
        // afterwards it must be back there, so that the caller can go on appending.
        m.position = m.data.length;
        String le;
        EXPECT_EQ(csv_line_end_of(m, c.kind, le), c.ok);
        EXPECT_EQ(bytes_of(le), c.line_end);
        EXPECT_EQ(m.position, m.data.length);
    }
}

TEST(CsvLineEnd, EndLineWritesOnlyWhenNeeded)
{
    String crlf;
    crlf.set("\r\n", 2);
    const std::string be_crlf("\0\r\0\n", 4);
    // Any CR or LF at the end counts as a finished line, even if it is not the line end passed in,
    // so "a\r" stays as it is. An empty stream gets nothing, as it has no line to finish.
    static const struct {
        std::string text;
        int kind;
        std::string after;
    } cases[] = {
        {"", 0, ""},
        {"a,b", 0, "a,b\r\n"},
        {"a,b\n", 0, "a,b\n"},
        {"a\r", 0, "a\r"},
        {u16_bytes(u"a"), 2, u16_bytes(u"a\r\n")},
        {u16_bytes(u"a\n"), 2, u16_bytes(u"a\n")},
        {std::string("\0a", 2), 3, std::string("\0a\0\r\0\n", 6)},
        {std::string("\0\n", 2), 3, std::string("\0\n", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The position is still 0 here, so csv_end_line has to find the end of the data by itself.
        MemoryStream m = stream_of(c.text);
        String le;
        if (c.kind == 0)
            le = crlf;
        else if (c.kind == 2)
            le.set_w(u"\r\n", 2);
        else
            le.set(be_crlf.data(), 4);
        EXPECT_TRUE(csv_end_line(m, c.kind, le));
        EXPECT_EQ(bytes_of(m.data), c.after);
    }

    // On a file, then a row appended with the file's own line end.
    const std::string path = testing::TempDir() + "csv_end_line.csv";
    {
        File f;
        ASSERT_EQ(f.open(path.c_str(), FILE_CREATE_ALWAYS), 0);
        ASSERT_TRUE(f.write("a;b\nc;d", 7));
        ASSERT_TRUE(csv_end_line(f, 0, crlf));
        String le;
        // csv_line_end_of works from the current position, so the file is first moved to its end.
        // The last line decides: the answer is CR LF although the line before ends in a bare LF.
        ASSERT_TRUE(f.seek_to(f.size()));
        ASSERT_TRUE(csv_line_end_of(f, 0, le));
        EXPECT_EQ(bytes_of(le), "\r\n");
    }
    {
        // The first File closed at the end of its block, so this one reads what actually reached
        // the disk.
        File f;
        ASSERT_EQ(f.open(path.c_str(), FILE_OPEN_EXISTING), 0);
        String all;
        ASSERT_TRUE(f.read_all(all));
        EXPECT_EQ(bytes_of(all), "a;b\nc;d\r\n");
    }
    std::remove(path.c_str());
}

// --- Whole lists ---

TEST(CsvLists, ConversionsForEachKind)
{
    // In code page 1252 these bytes are an accented e and the euro sign. Decoding leaves the list
    // unchanged for kind 0, turns it into UTF-8 for kind 1 and into UTF-16 for kind 2.
    const std::vector<std::string> ansi = {"caf\xE9", "\x80"};
    Vector<String> k0 = fields_of(ansi), k1 = fields_of(ansi), k2 = fields_of(ansi);
    csv_fields_decode(k0, 0);
    csv_fields_decode(k1, 1);
    csv_fields_decode(k2, 2);
    EXPECT_EQ(field_bytes(k0), ansi);
    EXPECT_EQ(field_bytes(k1), (std::vector<std::string>{"caf\xC3\xA9", "\xE2\x82\xAC"}));
    EXPECT_EQ(field_bytes(k2), (std::vector<std::string>{u16_bytes(u"caf\u00e9"), u16_bytes(u"\u20ac")}));

    // The flag tells whether the fields hold UTF-16 at present. With false, a conversion to
    // multibyte has nothing to do and leaves the list alone; in the wide direction below, true
    // does the same.
    csv_fields_to_multibyte(k2, false, 1252);
    EXPECT_EQ(field_bytes(k2)[0], u16_bytes(u"caf\u00e9"));
    csv_fields_to_multibyte(k2, true, 1252);
    EXPECT_EQ(field_bytes(k2), ansi);
    csv_fields_to_wide(k2, true, 1252);
    EXPECT_EQ(field_bytes(k2), ansi);
    csv_fields_to_wide(k2, false, 1252);
    EXPECT_EQ(field_bytes(k2)[1], u16_bytes(u"\u20ac"));

    Vector<String> cjk;
    cjk.add_new()->set_w(u"\u4e2d", KX_ALL);
    // The character has no place in code page 1252, so it is replaced by a question mark and the
    // field is not dropped.
    csv_fields_to_multibyte(cjk, true, 1252);
    EXPECT_EQ(field_bytes(cjk)[0], "?");
}

TEST(CsvLists, TextToUtf16WithMark)
{
    // A mark in the input outranks the code page: after the UTF-8 mark the bytes E2 82 AC are one
    // euro sign, although 1252 is passed. Big-endian input is swapped, and its mark is replaced by
    // the little-endian one. Empty input gives empty output, without a mark.
    static const struct {
        std::string in;
        int code_page;
        std::string out;
    } cases[] = {
        {"", 1252, ""},
        {"caf\xE9", 1252, "\xFF\xFE" + u16_bytes(u"caf\u00e9")},
        {"\xEF\xBB\xBF\xE2\x82\xAC", 1252, "\xFF\xFE" + u16_bytes(u"\u20ac")},
        {"\xFF\xFE" + u16_bytes(u"x"), 1252, "\xFF\xFE" + u16_bytes(u"x")},
        {std::string("\xFE\xFF\0x", 4), 1252, "\xFF\xFE" + u16_bytes(u"x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        String in, out;
        in.set(c.in.data(), static_cast<int>(c.in.size()));
        // Old content shows that the result replaces what was there, which matters most in the row
        // that expects nothing.
        out.set("junk", 4);
        EXPECT_TRUE(text_to_utf16_with_bom(in, out, c.code_page));
        EXPECT_EQ(bytes_of(out), c.out);
    }
    String in, out;
    in.set("x", 1);
    // A code page that does not exist is reported as a failure.
    EXPECT_FALSE(text_to_utf16_with_bom(in, out, 99999));
}

} // namespace
