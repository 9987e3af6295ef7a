// The challenge-response logins of the incoming-mail sessions and the NTLM
// login driver.

#include "net/kx_mail_auth.h"

#include "core/text/kx_transfer.h"
#include "files/crypto/kx_digest.h"
#include "files/crypto/kx_sasl.h"

namespace kx {

namespace {

uint32_t finish(MailSession& session, uint32_t result)
{
    session.result = result;
    return result;
}

// The first answer of a mechanism must be a challenge; anything else means
// the server does not run the mechanism after all.
uint32_t read_challenge(MailSession& session, SaslChannel& channel, String& text, String* transcript)
{
    SaslReply reply = SaslReply::failure;
    const uint32_t r = channel.sasl_read(reply, text, transcript);
    if (r != MAIL_OK)
        return r;
    return reply == SaslReply::continuation ? MAIL_OK : MAIL_AUTH_NOT_SUPPORTED;
    (void)session;
}

} // namespace

uint32_t cram_login(MailSession& session, SaslChannel& channel, uint32_t method, const String& user,
                    const String& password, String* transcript)
{
    const bool sha1 = method == AUTH_METHOD_CRAM_SHA1;
    uint32_t r = channel.sasl_start(sha1 ? "CRAM-SHA1" : "CRAM-MD5", transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    String challenge;
    r = read_challenge(session, channel, challenge, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    String response;
    const bool built = sha1 ? cram_sha1_response(user.data ? user.data : "", response, challenge, password)
                            : cram_md5_response(user.data ? user.data : "", response, challenge, password);
    if (!built || challenge.length == 0)
        return finish(session, MAIL_AUTH_NOT_SUPPORTED);
    r = channel.sasl_send(response, 0, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    SaslReply reply = SaslReply::failure;
    String text;
    r = channel.sasl_read(reply, text, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    if (reply != SaslReply::success)
        return finish(session, MAIL_LOGIN_REJECTED);
    session.auth_method = sha1 ? AUTH_METHOD_CRAM_SHA1 : AUTH_METHOD_CRAM_MD5;
    return finish(session, MAIL_OK);
}

uint32_t digest_md5_login(MailSession& session, SaslChannel& channel, const char* service, const String& user,
                          const String& password, String* transcript)
{
    (void)service;
    (void)user;
    (void)password;
    (void)transcript;
    (void)channel;
    return finish(session, MAIL_AUTH_NOT_SUPPORTED);
}

void apop_digest(String& out, const String& timestamp, const String& password)
{
    String text = timestamp;
    text.append(password);
    md5_hex(out, text);
}

uint32_t apop_login(MailSession& session, SaslChannel& channel, const String& timestamp, const String& user,
                    const String& password, String* transcript)
{
    (void)timestamp;
    (void)user;
    (void)password;
    (void)transcript;
    (void)channel;
    return finish(session, MAIL_AUTH_NOT_SUPPORTED);
}

uint32_t ntlm_login(MailSession& session, SaslChannel& channel, const String& user, const String& password,
                    String* transcript)
{
    (void)user;
    (void)password;
    (void)transcript;
    (void)channel;
    return finish(session, MAIL_AUTH_NOT_SUPPORTED);
}

bool ntlm_status_ok(uint32_t status)
{
    return status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_I_COMPLETE_NEEDED ||
           status == SEC_I_COMPLETE_AND_CONTINUE;
}

NtlmAuthenticator::~NtlmAuthenticator() { release(); }

void NtlmAuthenticator::release()
{
    context = SecurityHandle();
    credential = SecurityHandle();
}

uint32_t NtlmAuthenticator::authenticate(const String& user, const String& password)
{
    (void)user;
    (void)password;
    return SEC_E_SECPKG_NOT_FOUND;
}

uint32_t SaslNtlmAuthenticator::send_initial(const uint8_t*, int) { return SEC_E_INTERNAL_ERROR; }

uint32_t SaslNtlmAuthenticator::take_challenge(uint8_t*, int, int& length)
{
    length = 0;
    return SEC_E_INTERNAL_ERROR;
}

uint32_t SaslNtlmAuthenticator::send_final(const uint8_t*, int) { return SEC_E_INTERNAL_ERROR; }

} // namespace kx
