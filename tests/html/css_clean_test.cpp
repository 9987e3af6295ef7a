// Inline styles and style sheets cleaned: what fetches or runs and is not
// allowed goes a declaration (or an at-rule) at a time, as CSS reads the
// text; what stays keeps its bytes.

#include "html/kx_css_clean.h"
#include "html/kx_html_allow.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::str;

namespace {

const unsigned S = HTML_URL_SCHEMES;
const unsigned R = HTML_URL_NO_REMOTE;

struct Row {
    std::string css;
    unsigned rules;
    std::string out;
    const char* note;
};

} // namespace

TEST(CssClean, Declarations)
{
    const Row rows[] = {
        {"color:red; width:expression(alert(1))", S, "color:red;", "an expression goes, the rest stays"},
        {"a:url(cid:x);b:url(http://x.test/y)", S | R, "a:url(cid:x);", "a remote url() goes when remote content is blocked"},
        {"a:url(http://x.test/y)", S, "a:url(http://x.test/y)", "and stays when it is not"},
        {"a:url( 'javascript:x' )", S, "", "a quoted script address"},
        {"a:\\75rl(javascript:x)", S, "", "an escaped function name"},
        {"a:url(j\\61vascript:x)", S, "", "an escaped scheme"},
        {"a:ur/**/l(javascript:x)", S, "", "a comment inside a name decides for more, not less"},
        {"content:'a;b';color:red", S, "content:'a;b';color:red", "a ';' inside a string splits nothing"},
        {"content:'/*';b:url(javascript:x);c:'*/'", S, "content:'/*';c:'*/'", "a string's \"/*\" opens no comment"},
        {"a:b{c:d};e:f", S, "e:f", "a declaration holding a block goes"},
        {"behavior:url(x.htc)", S, "", "Internet Explorer's behaviours"},
        {"-moz-binding:url(x.xml#b)", S, "", "Gecko's bindings"},
        {"filter:progid:DXImageTransform.Microsoft.AlphaImageLoader(src=x)", S, "", "IE's filters, which fetch"},
        {"width:expression(1)", R, "width:expression(1)", "without the allow-list scripts are the caller's choice"},
        {"a:image-set('x.png' 1x)", R, "", "image-set()'s addresses are strings"},
        {"a:url(data:image/png;base64,AA)", S | R, "a:url(data:image/png;base64,AA)", "a data: image"},
        {"x:1;/* a */;y:2", S, "x:1;/* a */;y:2", "comments and empty declarations stay"},
        {"width:expression(1)", 0, "width:expression(1)", "no rules: nothing goes"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        CssRanges kept;
        const bool changed = css_declarations_clean(r.css.data(), static_cast<int>(r.css.size()), r.rules, kept);
        std::string out;
        for (const auto& k : kept)
            out += r.css.substr(static_cast<size_t>(k.first), static_cast<size_t>(k.second - k.first));
        EXPECT_EQ(out, r.out);
        EXPECT_EQ(changed, out != r.css);
    }
}

TEST(CssClean, Sheets)
{
    const Row rows[] = {
        {"p{color:red;background:url(javascript:x)}", S, "p{color:red;}", "a rule keeps its selector"},
        {"@import 'x.css';p{a:b}", S, "p{a:b}", "@import goes"},
        {"@\\69mport 'x.css';p{a:b}", S, "p{a:b}", "however it is written"},
        {"@charset \"utf-8\";p{a:b}", S, "@charset \"utf-8\";p{a:b}", "@charset stays"},
        {"@media screen{p{a:url(javascript:x)}q{b:c}}", S, "@media screen{p{}q{b:c}}", "@media is cleaned inside"},
        {"@font-face{font-family:f;src:url(http://x.test/f.woff)}", S,
         "@font-face{font-family:f;src:url(http://x.test/f.woff)}", "fonts from the web"},
        {"@font-face{font-family:f;src:url(http://x.test/f.woff)}", S | R, "@font-face{font-family:f;}",
         "... not when remote content is blocked"},
        {"@keyframes k{from{a:b}to{c:url(javascript:x)}}", S, "@keyframes k{from{a:b}to{}}", "keyframes"},
        {"@unknown{p{a:b}}q{c:d}", S, "q{c:d}", "an at-rule the cleaner does not know goes whole"},
        {"<!--\np{a:b}\n-->", S, "<!--\np{a:b}\n-->", "HTML comment marks around a sheet"},
        {"p{a:b", S, "p{a:b", "a block the sheet's end closes"},
        {"p{a:b}q", S, "p{a:b}", "a selector without its block"},
        {"p{a:'}';b:url(javascript:x)}", S, "p{a:'}';}", "a '}' inside a string closes nothing"},
        {"p[title=\"url(javascript:x)\"]{a:b}", S, "", "what the whole text holds decides last: nothing stays"},
        {"p{a:url(javascript:x)}", 0, "p{a:url(javascript:x)}", "no rules"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        String out;
        const bool changed = css_sheet_clean(r.css.data(), static_cast<int>(r.css.size()), r.rules, out);
        EXPECT_EQ(str(out), r.out);
        EXPECT_EQ(changed, str(out) != r.css);
    }
}

TEST(CssClean, TextAllowed)
{
    const Row rows[] = {
        {"a:b;c:url(cid:x)", S | R, "yes", "clean"},
        {"a:b}c{d:url(javascript:x)", S, "no", "read as one piece, whatever its structure"},
        {"a:\"\\\n\"url(javascript:x)", S, "no", "an escaped line break inside a string"},
        {"a:exp\\72 ession(1)", S, "no", "an escaped letter with the blank that ends its escape"},
        {"a:url(http://x.test/)", S, "yes", "the web"},
        {"a:url(http://x.test/)", R, "no", "the web, blocked"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(css_text_allowed(r.css.data(), static_cast<int>(r.css.size()), r.rules) ? "yes" : "no", r.out);
    }
}
