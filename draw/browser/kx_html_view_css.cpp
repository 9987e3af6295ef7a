// The view's master style sheet: how HTML's elements look before a
// document's own styles, written for what mail uses. The layout engine
// ships none.

#include "draw/browser/kx_html_view.h"

namespace kx {

const char* html_view_master_css()
{
    return R"CSS(
html { display: block; }
head, title, style, script, meta, link, base { display: none; }
body { display: block; margin: 8px; }

p, dl, multicol { display: block; margin-top: 1em; margin-bottom: 1em; }
div, address, article, aside, footer, header, hgroup, main, nav, section, figure, figcaption, details, summary,
center, form, fieldset, legend { display: block; }
center { text-align: center; }
address { font-style: italic; }
blockquote { display: block; margin: 1em 40px; }
figure { margin: 1em 40px; }
dd { display: block; margin-left: 40px; }
dt { display: block; }

h1 { display: block; font-size: 2em; font-weight: bold; margin: 0.67em 0; }
h2 { display: block; font-size: 1.5em; font-weight: bold; margin: 0.83em 0; }
h3 { display: block; font-size: 1.17em; font-weight: bold; margin: 1em 0; }
h4 { display: block; font-weight: bold; margin: 1.33em 0; }
h5 { display: block; font-size: 0.83em; font-weight: bold; margin: 1.67em 0; }
h6 { display: block; font-size: 0.67em; font-weight: bold; margin: 2.33em 0; }

ul, menu, dir { display: block; list-style-type: disc; margin: 1em 0; padding-left: 40px; }
ol { display: block; list-style-type: decimal; margin: 1em 0; padding-left: 40px; }
li { display: list-item; }
ul ul, ol ul, ul ol, ol ol, ul menu, ul dir { margin-top: 0; margin-bottom: 0; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ol ul ul, ul ol ul, ol ol ul { list-style-type: square; }
/* A list's indent is on its start side: the right in a right-to-left one. */
[dir=rtl] ul, [dir=rtl] ol, [dir=rtl] menu, [dir=rtl] dir,
ul[dir=rtl], ol[dir=rtl], menu[dir=rtl], dir[dir=rtl] { padding-left: 0; padding-right: 40px; }
[dir=rtl] [dir=ltr] ul, [dir=rtl] [dir=ltr] ol, [dir=rtl] [dir=ltr] menu, [dir=rtl] [dir=ltr] dir,
[dir=rtl] ul[dir=ltr], [dir=rtl] ol[dir=ltr], [dir=rtl] menu[dir=ltr], [dir=rtl] dir[dir=ltr] {
    padding-left: 40px; padding-right: 0; }

pre, xmp, plaintext, listing { display: block; font-family: monospace; white-space: pre; margin: 1em 0; }
code, kbd, samp, tt { font-family: monospace; }

b, strong { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: 1.17em; }
small { font-size: 0.83em; }
sub { position: relative; top: 0.25em; font-size: 0.83em; }
sup { position: relative; top: -0.45em; font-size: 0.83em; }
mark { background-color: yellow; color: black; }
abbr, acronym { }
q:before { content: '"'; }
q:after { content: '"'; }
nobr { white-space: nowrap; }

a:link, a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
a:visited { color: #551A8B; }

hr { display: block; border: 1px inset #808080; margin: 0.5em auto; color: #808080; }
br { display: block; }
img { display: inline-block; }

table { display: table; border-collapse: separate; border-spacing: 2px; text-align: left; box-sizing: border-box; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
table[dir="rtl"], td[dir="rtl"], div[dir="rtl"] { text-align: right; }

@media print { a { color: black; } }
)CSS";
}

} // namespace kx
