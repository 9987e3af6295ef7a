/*
 * Turns a mailbox's S/MIME settings into an opened signing store, a signer certificate and a
 * recipient store, and produces the texts shown for a certificate. The password travels between
 * its stored form and UTF-16 through UTF-8, and the working copies made here are overwritten once
 * they have been used. Failures in choosing the signer carry a text and the control it belongs to,
 * while the certificate test and the info rows only read a certificate that the caller has already
 * obtained.
 */
#include "message/kx_smime_settings.h"

#include "message/kx_smime.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "core/time/kx_locale.h"
#include "files/ops/kx_file_ops.h"
#include "system/config/kx_setting.h"

namespace kx {

namespace {

// Returns false in every case, so a caller can record the problem and leave with a single return
// statement.
bool fail(SmimeSettingsProblem& problem, SmimeSettingsField field, const String& text)
{
    problem.field = field;
    problem.text = text;
    return false;
}

bool fail(SmimeSettingsProblem& problem, SmimeSettingsField field, const char* text)
{
    String s;
    s.set(text, KX_ALL);
    return fail(problem, field, s);
}

String wide(const char* text)
{
    String out;
    multibyte_to_wide(text, KX_ALL, out, ANSI_CODEPAGE);
    return out;
}

// The characters are overwritten while the length still covers them; after the clear there would
// be no length left to fill by. An empty or null string skips the fill.
void wipe(String& s)
{
    if (s.data && s.length > 0)
        s.fill('\0');
    s.clear();
}

void datetime_text(const DateTime& dt, String& out_w)
{
    locale_datetime_text(out_w, dt.date.year, dt.date.month, dt.date.day, dt.time.hour, dt.time.minute,
                         dt.time.second, nullptr, nullptr, LOCALE_UTF16_FLAG);
}

// Leaves out empty values, so callers can pass every certificate field without testing it first.
void row_add(Vector<SmimeInfoRow, false>& rows, const char* field, const String& value_w)
{
    if (value_w.length == 0)
        return;
    SmimeInfoRow row;
    row.field = wide(field);
    row.value = value_w;
    rows.add(row);
}

} // namespace

// The store takes precedence when both in_store and in_file are set. The sign setting is not
// consulted here, so the caller decides whether to sign at all. flags is written only on success,
// but the stores and signer may already have been changed when a later step fails.
bool SmimeSettings::signing_parameters(uint32_t& flags, SmimeStore& signing_store, SmimeStore& recipient_store,
                                       SmimeCertificate& signer, SmimeSettingsProblem& problem) const
{
    if (in_store) {
        if (!signing_store.open_my())
            return fail(problem, SmimeSettingsField::subject, "Failed to open the system certificate store.");
        if (subject.length == 0)
            return fail(problem, SmimeSettingsField::subject, "You must specify the subject name.");
        if (!smime_certificate_find(signing_store, subject, signer)) {
            String text;
            text.set("Failed to find the subject \"", KX_ALL);
            text.append(subject);
            text.append_cstr("\" in the system certificate store.");
            return fail(problem, SmimeSettingsField::subject, text);
        }
    } else if (in_file) {
        // Works on a copy because this method is const and the path has to be terminated before
        // data_w is handed on as a plain pointer.
        String path = path_w;
        path.terminate_w();
        if (path.length == 0 || !path_exists_w(path.data_w()))
            return fail(problem, SmimeSettingsField::path, "The S/MIME certificate file does not exist.");
        String password = smime_password_read(password_stored);
        const bool loaded = signing_store.load_pfx(path, password);
        // Wiped before the result is looked at, so the clear password is gone on the failure path
        // as well.
        wipe(password);
        if (!loaded)
            // clang-format off
        return fail(problem, SmimeSettingsField::path, "Failed to load the S/MIME certificate.  Either the file is not a valid certificate, or the password is incorrect.");
        // clang-format on
        if (!smime_first_private_key_certificate(signing_store, signer))
            return fail(problem, SmimeSettingsField::path, "Failed to find the S/MIME certificate.");
    } else {
        return fail(problem, SmimeSettingsField::in_store,
                    "You must choose which method is used to obtain the signing certificate.");
    }
    // Opened last, once a signer is known; a failure here concerns neither the subject nor the
    // file, so it is shown at the group itself.
    if (!recipient_store.open_recipients())
        return fail(problem, SmimeSettingsField::group, "Failed to open the system certificate store.");
    flags = encrypt ? 0u : uint32_t{SMIME_FLAG_NO_ENCRYPT};
    return true;
}

bool smime_password_store(const String& password_w, String& stored)
{
    String utf8;
    // 65001 is the UTF-8 code page. A failed conversion empties stored, so no earlier password
    // remains there.
    if (!wide_string_to_multibyte(password_w, utf8, 65001, nullptr, 0)) {
        stored.clear();
        return false;
    }
    // Encryption happens in place: the same buffer holds the clear text before this call and
    // supplies the stored value after it.
    const bool ok = config_encrypt(utf8, 0);
    stored = utf8;
    wipe(utf8);
    return ok;
}

// The result is the clear password, so the caller should wipe it after use, as signing_parameters
// does.
String smime_password_read(const String& stored)
{
    // A value without the encryption marker was written before passwords
    // were encrypted: it is the password itself.
    String utf8 = stored;
    // Decrypts a local copy, which leaves the caller's stored value untouched.
    config_decrypt(utf8, 0);
    String out;
    if (utf8.length > 0)
        multibyte_to_wide(utf8.data, utf8.length, out, 65001);
    wipe(utf8);
    return out;
}

// The verdict rests on the two validity dates alone, with expiry tested first. A date the
// certificate does not yield skips its test.
bool smime_certificate_test(const SmimeCertificate& cert, String& text_w)
{
    DateTime moment;
    if (cert.valid_to(moment) && moment.is_past()) {
        text_w = wide("The certificate has expired.");
        return false;
    }
    // A certificate is valid from the second its period starts: one made
    // this very second already holds.
    if (cert.valid_from(moment) && moment.compare(DateTime(DateTime::now)) > 0) {
        text_w = wide("The certificate is not valid until ");
        String date;
        locale_date_text(date, moment.date.year, moment.date.month, moment.date.day, nullptr, LOCALE_UTF16_FLAG);
        text_w.append(date);
        return false;
    }
    text_w = wide("No problems detected.");
    return true;
}

// Rows are appended in display order and existing rows are not cleared here. The display name
// serves both the friendly name and the subject.
void smime_certificate_info(const SmimeCertificate& cert, Vector<SmimeInfoRow, false>& rows)
{
    const String display = cert.display_name_w();
    row_add(rows, "Friendly Name", display);
    row_add(rows, "Email", cert.email_w());
    row_add(rows, "Subject", display);
    DateTime moment;
    String text;
    if (cert.valid_from(moment)) {
        datetime_text(moment, text);
        row_add(rows, "Valid From", text);
    }
    if (cert.valid_to(moment)) {
        datetime_text(moment, text);
        row_add(rows, "Valid To", text);
    }
    row_add(rows, "Issuer Name", cert.issuer_name_w());
    row_add(rows, "Issuer Organization", cert.issuer_organization_w());
    row_add(rows, "Issuer Country", cert.issuer_country_w());
    row_add(rows, "Issuer Province", cert.issuer_province_w());
    row_add(rows, "Issuer City", cert.issuer_city_w());
    // A version of zero or below gives no row; version 3 becomes the text "3", formatted as bytes
    // and then widened like the field names.
    if (cert.version() > 0) {
        String number;
        number.format("%d", cert.version());
        row_add(rows, "Version", wide(number.data));
    }
    row_add(rows, "Serial Number", cert.serial_hex_w());
}

} // namespace kx
