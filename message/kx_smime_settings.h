#pragma once
// A mailbox's S/MIME signing settings and what the settings group makes of
// them: the signing parameters the sender uses, and the checks behind the
// group's "Test" and "Info" buttons. The group of controls itself lives
// with the dialog kit; it fills SmimeSettings from its controls and shows
// the problem texts as balloons at the control each one names.
//
// The certificate password is kept only in its stored form, encrypted with
// the settings' configuration key (smime_password_store); it is decrypted
// for the moment a PKCS#12 file is opened and wiped after.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class SmimeCertificate;
class SmimeStore;

// The settings keys of the group's values.
constexpr const char* SMIME_KEY_SIGN = "SmimeSign";
constexpr const char* SMIME_KEY_IN_STORE = "SmimeInStore";
constexpr const char* SMIME_KEY_SUBJECT = "SmimeSubject";
constexpr const char* SMIME_KEY_IN_FILE = "SmimeInFile";
constexpr const char* SMIME_KEY_FILE_PATH = "SmimeFP";
constexpr const char* SMIME_KEY_PASSWORD = "SmimePwd";
constexpr const char* SMIME_KEY_ENCRYPT = "SmimeEncrypt";

// The control a problem is shown at.
enum class SmimeSettingsField {
    group,       // the "Sign with S/MIME" check box
    in_store,    // the "in the system store" radio button
    subject,     // the subject name box
    path,        // the certificate file path box
};

struct SmimeSettingsProblem {
    String text;
    SmimeSettingsField field = SmimeSettingsField::group;
};

struct SmimeSettings {
    bool sign = false;        // "SmimeSign"
    bool in_store = false;    // "SmimeInStore"
    String subject;           // "SmimeSubject", ANSI code page
    bool in_file = true;      // "SmimeInFile"
    String path_w;            // "SmimeFP", UTF-16, already resolved
    String password_stored;   // "SmimePwd", as stored: encrypted
    bool encrypt = false;     // "SmimeEncrypt"

    // Opens the stores and finds the signing certificate: from the "MY"
    // store by subject name, or from the PKCS#12 file with the password;
    // the recipient store is "MY" with the address book. flags: 0 when
    // encrypting, else 2 (sign only). False with the problem to show.
    bool signing_parameters(uint32_t& flags, SmimeStore& signing_store, SmimeStore& recipient_store,
                            SmimeCertificate& signer, SmimeSettingsProblem& problem) const;
};

// The password as stored: encrypted with the configuration key. False
// (stored emptied) when there is no key: a password is never kept in the
// clear.
bool smime_password_store(const String& password_w, String& stored);
// The UTF-16 password from its stored form; an unmarked value written
// before encryption is read as it stands.
String smime_password_read(const String& stored);

// The "Test" button's verdict on a certificate: false with "The
// certificate has expired." or "The certificate is not valid until " and
// the date in the user's short date form; true with "No problems
// detected.". The texts are UTF-16.
bool smime_certificate_test(const SmimeCertificate& cert, String& text_w);

// The "Info" button's rows, UTF-16: "Friendly Name", "Email", "Subject",
// "Valid From", "Valid To", "Issuer Name", "Issuer Organization", "Issuer
// Country", "Issuer Province", "Issuer City", "Version", "Serial Number",
// each only when its value is not empty.
struct SmimeInfoRow {
    String field;
    String value;
};
void smime_certificate_info(const SmimeCertificate& cert, Vector<SmimeInfoRow, false>& rows);

// The caption of the "Test" box and the title of the "Info" window.
constexpr const char* SMIME_TEST_TITLE = "Test S/MIME";
constexpr const char* SMIME_INFO_TITLE = "Certificate";

} // namespace kx
