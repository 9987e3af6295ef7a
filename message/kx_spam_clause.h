#pragma once
// Spam clauses: the rules the user writes in the spam settings' clause
// table, and the field lists of a message that they look at.
//
// A clause (SpamClause, message/kx_spam.h) names where to look (a location
// code), how to compare (a method code), a text and a score added when it
// holds. One scoring run builds the message's field lists once
// (SpamFilter::fields_build) and tries every clause on them in list order
// (SpamFilter::clause_test); a clause fires at most once per message and
// writes one "X-Spam-Clause" line naming the list where it matched.

#include "core/string/kx_string.h"
#include "message/kx_spam.h"

namespace kx {

// Location codes (the "Where" column). Each names a field list, except
// SPAM_WHERE_ANYWHERE and SPAM_WHERE_BODY (ranges of lists) and
// SPAM_WHERE_HEADER_EXISTS (a header's name).
enum : int {
    SPAM_WHERE_ANYWHERE = 0,
    SPAM_WHERE_BODY = 1,
    SPAM_WHERE_BODY_TEXT = 2,
    SPAM_WHERE_BODY_HTML = 3,
    SPAM_WHERE_SUBJECT = 4,
    SPAM_WHERE_FROM = 5,
    SPAM_WHERE_TO = 6,
    SPAM_WHERE_CC = 7,
    SPAM_WHERE_IP_ADDRESS = 8,
    SPAM_WHERE_ATTACHMENT_NAME = 9,
    SPAM_WHERE_ATTACHMENT_EXTENSION = 10,
    SPAM_WHERE_ATTACHMENT_CONTENTS = 11,
    SPAM_WHERE_HEADER_EXISTS = 12,
    SPAM_WHERE_LINK_EXTENSION = 13,
    SPAM_WHERE_REPLY_TO = 14,
    SPAM_WHERE_COUNT = SPAM_FIELD_LISTS,
};

// Method codes (the "How" column).
enum : int {
    SPAM_HOW_EXACT = 0,
    SPAM_HOW_ADDRESS = 1,
    SPAM_HOW_CONTAINS = 2,
    SPAM_HOW_PREFIX = 3,
    SPAM_HOW_SUFFIX = 4,
    SPAM_HOW_DOMAIN = 5,
    SPAM_HOW_COUNT = 6,
};

// Why a clause can never fire, as a sentence for the settings page: a code
// out of range, or an empty text. True, error untouched, when it can.
bool spam_clause_check(const SpamClause& clause, String& error);

// One row of a clause table as text ("Where", "How", "What", "Score",
// "Case sensitive"): Where and How by display name (ASCII case ignored) or
// by code number, the score a signed decimal number, the case flag "1",
// "0", "yes", "no", "true", "false" or empty (no). False, with the reason
// in error and out untouched, when a column does not read or the clause
// could never fire.
bool spam_clause_from_columns(const String& where, const String& how, const String& what, const String& score,
                              const String& case_flag, SpamClause& out, String& error);

// Whether one clause holds for the run's message and field lists: on true,
// found_list receives the list where it matched (SPAM_WHERE_HEADER_EXISTS
// for that location).
bool spam_clause_matches(const SpamClause& clause, const SpamRun& run, int& found_list);

// The clause text as the header line shows it: at most 40 bytes (a longer
// text becomes its first 37 and "..."), CR and LF trimmed from the ends,
// every other line break one blank.
String spam_clause_shown_text(const String& text);

// The one text of a single-text field list (2-8, 14); empty when absent.
const String& spam_field_text(const SpamRun& run, int list);

} // namespace kx
