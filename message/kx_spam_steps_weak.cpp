// Until the clause and message tests are linked in, each of their steps is a
// weak definition that leaves the run as it is; the real ones replace them.

#include "message/kx_spam.h"

#define KX_SPAM_WEAK_STEP(name) \
    __attribute__((weak)) void SpamFilter::name(SpamRun&) {}

namespace kx {

KX_SPAM_WEAK_STEP(fields_build)
KX_SPAM_WEAK_STEP(test_date)
KX_SPAM_WEAK_STEP(test_no_content)
KX_SPAM_WEAK_STEP(test_subject_case)
KX_SPAM_WEAK_STEP(test_image_spam)
KX_SPAM_WEAK_STEP(test_one_line_html)
KX_SPAM_WEAK_STEP(all_text_build)
KX_SPAM_WEAK_STEP(test_attachment_hiding)
KX_SPAM_WEAK_STEP(test_html_links)
KX_SPAM_WEAK_STEP(test_text_links)
KX_SPAM_WEAK_STEP(test_curses)
KX_SPAM_WEAK_STEP(clause_test)
KX_SPAM_WEAK_STEP(test_foreign_charset)
KX_SPAM_WEAK_STEP(test_return_path)
KX_SPAM_WEAK_STEP(test_symbols)
KX_SPAM_WEAK_STEP(test_ip_link)
KX_SPAM_WEAK_STEP(test_base64)
KX_SPAM_WEAK_STEP(test_leading_image)
KX_SPAM_WEAK_STEP(test_to_different)
KX_SPAM_WEAK_STEP(test_no_to)
KX_SPAM_WEAK_STEP(test_route_blacklists)
KX_SPAM_WEAK_STEP(test_link_hosts)

} // namespace kx
