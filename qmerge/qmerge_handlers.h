#pragma once
// The handlers of the built-in table (qmerge_builtins.cpp), by family.
// Each follows the calling convention of QMergeHandler.

#include "qmerge/qmerge_interpreter.h"

namespace ostrel::QMerge {

// Every row whose family is not in this build.
int not_available(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int log_banner(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Conversions (qmerge_convert.cpp).
int convert_from_base64(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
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
int convert_to_number2(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_qp(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_to_uuencode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int convert_upper_case(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Dates and times (qmerge_dates.cpp).
int date_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int datetime_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int day_of_month(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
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
int largest(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int smallest(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int xor_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int number_format(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_digits(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_switch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int random_order(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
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
int time_build(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_valid(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_compare(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_zone_bias_minutes(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int time_zone_bias_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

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
int extract_filename(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int build_email_list(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int is_aol(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int recipient(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int field_exists(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int get_recipient_list(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int get_recipient_filename(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Numbers, characters, colours, Blowfish, system actions and CSV rows (qmerge_other.cpp).
int abs_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int char_(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int charw(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int compare(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int color_scale(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int color_saturation_scale(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int build_email_address(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blowfish_encrypt(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blowfish_decrypt(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int batch_run(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int cs_enter(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int cs_leave(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int adapter_ip_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int blacklist_check(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int csv_append(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int csv_append2(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// Sending and the network (qmerge_network.cpp).
int email_send(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int smtp_select(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int send_delay_local(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int send_delay_utc(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int mailbox_count(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int http_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int http_post(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

} // namespace ostrel::QMerge
