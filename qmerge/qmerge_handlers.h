/*
 * Declares the functions that carry out the merge language's built-ins, one group per source file,
 * so that the table in qmerge_builtins.cpp can name them all. A handler gets its arguments in one
 * vector, writes its value to result, reaches the running merge through interp and hands back an
 * int as a second channel beside that value. As the handlers share one signature, the compiler
 * cannot tell them apart: a table row that names the wrong one still compiles. Two functions of
 * the word censor, censor_words_load and censor_text, have signatures of their own and so cannot
 * stand in a table row.
 */
#pragma once
// The handlers of the built-in table (qmerge_builtins.cpp), by family.
// Each follows the calling convention of QMergeHandler.

#include "qmerge/qmerge_interpreter.h"

namespace ostrel::QMerge {

// Every row whose family is not in this build.
int not_available(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Conversions (qmerge_convert.cpp).
int convert_from_base64(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The definition must repeat this parameter list exactly, inside the same namespace. If it took,
// say, a const Vector<Var>& instead, C++ would see a second overload rather than an error; the
// function declared here would stay undefined, and the table row that names it would fail only at
// link time.
int convert_from_hex(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_qp(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_utf7(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_from_uuencode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_html_to_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_lower_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_title_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_base64(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_hex(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_number(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Needs a name of its own beside convert_to_number: with identical parameter lists the two could
// not be overloads, so a variant of a handler always has to differ in name.
int convert_to_number2(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_qp(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_uuencode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_upper_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Dates and times (qmerge_dates.cpp).
int date_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The number of arguments is not part of the C++ type, because they all arrive in one vector.
// Calling a handler directly with too few or too many elements therefore compiles, and the count
// has to be checked at run time.
int datetime_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int day_of_month(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Even a handler with no use for its arguments must keep the args parameter, since a function
// pointer converts only to a pointer type with exactly the same parameters.
int date_current(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_current_utc(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_days(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_months(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_years(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_hours(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_minutes(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_add_seconds(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_seconds_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_minutes_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_hours_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_days_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_weeks_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_months_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_years_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_weekdays_between(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_day_of_year(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_valid(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int datetime_valid(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_format(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int date_format_regional(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Numbers, random values, times of day and the zone offset (qmerge_numbers.cpp).
int round_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int round_down(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int round_up(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int round_to(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sqrt_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// A varying number of operands needs no C varargs here: the vector carries its own size, so two
// values and ten values come in through the same signature.
int largest(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int smallest(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The underscore is required: xor is an alternative spelling of the ^ operator in C++ and cannot
// be used as a function name.
int xor_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int number_format(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_digits(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_switch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_order(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The extract_ prefix does not tell the source file. The date and time parts from here to
// extract_seconds belong to qmerge_numbers.cpp, not to qmerge_dates.cpp, while extract_simple,
// extract_domain and the address fields belong to qmerge_mime.cpp.
int extract_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_time(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_year(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_month(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_day(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_day_of_week(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_week_of_month(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_week_of_year(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_hours(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_minutes(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_seconds(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The time_ handlers are grouped with the numbers, apart from date_build and datetime_build in
// qmerge_dates.cpp, so a change to how dates and times are built or checked has to look at both
// files.
int time_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_valid(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_compare(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_zone_bias_minutes(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_zone_bias_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// The prompt dialog, the message windows and the pause
// (qmerge_interaction.cpp).
int prompt(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mw_ok(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mw_ok_long(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mw_ok_cancel(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mw_retry_cancel(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int report_variables(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sleep_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Listed with the dialogs in qmerge_interaction.cpp, although the other mime_ handlers are in
// qmerge_mime.cpp.
int mime_print(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// An image file as a data URL, and sound files played (qmerge_files.cpp).
int texture_file_to_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// qmerge_files.cpp has two groups in this header: the images and sounds here, and the file, INI,
// log and template handlers at the end.
int texture_stock_to_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sound_play(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sound_loop(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sound_stop(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Code pages, UTF-8, UTF-16 and HTML, and digests (qmerge_texts.cpp).
int convert_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// This one and convert_from_unicode belong to qmerge_texts.cpp, unlike the other convert_
// handlers, which are in qmerge_convert.cpp.
int convert_to_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int utf8_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int utf8_to_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int unicode_to_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int unicode_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Not the same function as unicode_to_html above, though the two names can be read as the same
// direction. Check which one a table row means before merging or swapping them, as the compiler
// accepts either.
int html_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int html_from_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int hash_md5(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int hash_sha1(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int hash_sha256(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Header texts, MIME messages, addresses and the recipient (qmerge_mime.cpp).
int decode_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int encode_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int header_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int header_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int unicode_to_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_get_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_get_html_body(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_get_text_body(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_get_text_body_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_content(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_change_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_delete_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_delete_headers(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_text_set(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_text_append(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_text_prepend(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_html_set(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_html_append(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_html_prepend(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_convert_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_convert_to_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mime_strip_attachments(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_simple(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_domain(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int is_address_valid(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_first_name(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_last_name(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_city(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_state(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_zip(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int extract_url_field(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Grouped with the message and address handlers in qmerge_mime.cpp rather than with the file_
// handlers.
int extract_filename(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int build_email_list(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int is_aol(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int recipient(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int field_exists(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int get_recipient_list(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int get_recipient_filename(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Numbers, characters, colours, Blowfish, system actions and CSV rows (qmerge_other.cpp).
int abs_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The underscore is required, as char is a keyword. The name charw below is free of that clash and
// goes without one.
int char_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int charw(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// A separate function from str_compare and str_compare_i, which are in qmerge_strings.cpp;
// time_compare, in qmerge_numbers.cpp, is a third place where comparing is done.
int compare(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int color_scale(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int color_saturation_scale(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Its near namesake build_email_list is in qmerge_mime.cpp, so the two do not share a source file.
int build_email_address(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blowfish_encrypt(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blowfish_decrypt(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int batch_run(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int cs_enter(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int cs_leave(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int adapter_ip_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blacklist_check(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int csv_append(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// As with convert_to_number2, the digit is what keeps this apart from csv_append, whose parameter
// list is the same.
int csv_append2(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Sending and the network (qmerge_network.cpp).
int email_send(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// A declaration needs no definition as long as nothing refers to it. When a family is left out of
// the build, its names can stay in this header, but its table rows must point to not_available; a
// single row that still names the real handler breaks the link.
int smtp_select(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int send_delay_local(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int send_delay_utc(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mailbox_count(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int http_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int http_post(Vector<Var>& args, Var& result, QMergeInterpreter& interp);


// Strings: searching, cutting, editing variables, choosing, quoting, regular
// expressions, boxes and the word censor (qmerge_strings.cpp).
int str_length(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The variants with an i at the end are functions in their own right, not a flag passed to the
// plain one. A change to the arguments of str_find therefore does not show up here by itself, and
// both declarations and both table rows have to be kept in step.
int str_find_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find_last(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find_last_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find_any(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find_member(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_find_ws(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains_any(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains_any_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_prefix(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_prefix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_suffix(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_suffix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains_lower_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_contains_upper_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_case_homogenous(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_compare(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_compare_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_first_filled(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int equals_any(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int equals_any_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// args is a reference that is not const, so a handler that cuts or trims an element in place
// changes the caller's vector, and the change outlasts the call. Work on a copy, and put the value
// in result, unless the caller is meant to see the edit.
int str_left(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_right(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_substring(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_chop_at(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_chop_after(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_trim(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_trim_front(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_trim_end(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_discard_ws(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_reduce(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_pad(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_pad_r(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_replace(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_replace_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_line_break(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_censor(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch_n(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch_ni(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch_until(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int latch_until_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int promptify(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int sqlize(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Sits with the quoting handlers in qmerge_strings.cpp, not with the date handlers.
int sqlize_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int enbox(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_discard_prefix(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_discard_prefix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_discard_suffix(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_discard_suffix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_put(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_remove(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_remove_find(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_remove_line(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int str_remove_line_last(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The underscore is required, as switch is a keyword; switchi and switchr are ordinary names and
// need none.
int switch_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int switchi(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int switchr(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int regex_find(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The word censor's list: the file's lines, trimmed, without empty ones
// and ';' comments (null or a missing file: no words). str_censor reads
// "profanity.txt" in the program's folder on first use.
void censor_words_load(const char* path);
// Changes the caller's string in place and returns nothing, so keep a copy first if the uncensored
// text is still needed. It takes no interpreter and no word list as a parameter, and so does not
// say which list applies; censor_words_load is the call that names a list file.
void censor_text(String& text);


// Files, command lines, INI values, the log, the environment, templates run
// from a file or a value, and the mailing's project (qmerge_files.cpp).
int file_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// The rest of qmerge_files.cpp, after the image and sound handlers declared further up.
int file_fetch_line(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_save(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_append(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_save_temp(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_exists(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_contains(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_contains_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Belongs to the file handlers, although what it concerns is a date; the handlers that format and
// compare dates are in qmerge_dates.cpp.
int file_date_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_copy(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_move(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_delete(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_copy_m(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_move_m(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_delete_m(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_find_first(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_find_next(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_archive(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_run(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int file_start(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_get_number(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_get_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_set(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_increment(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int ini_decrement(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Inside this namespace the plain name log means this handler and hides the C library's logarithm.
// Code here that needs the logarithm must write std::log or ::log: a call such as log(2.0) finds
// this function first and fails to compile, since it expects three arguments of other types.
int log(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int log_open(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int log_close(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int log_banner(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int envvar(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// An ordinary identifier: include has a special meaning only in a preprocessor directive after #,
// so it needs no underscore.
int include(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// Differs only in case from the enclosing namespace QMerge. C++ names are case-sensitive, so the
// full name is ostrel::QMerge::qmerge and the two do not clash.
int qmerge(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int project_name(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int project_filepath(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
// A new handler of this family goes before the closing brace: declared outside the namespace, it
// would be a different function from one defined inside it. It also needs its definition in
// qmerge_files.cpp and a row in the built-in table, because declaring it here does not register
// it.
int write_filepath(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

} // namespace ostrel::QMerge
