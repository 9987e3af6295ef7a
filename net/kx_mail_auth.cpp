// The challenge-response logins of the incoming-mail sessions and the NTLM
// login driver.

#include "net/kx_mail_auth.h"

#include "core/string/kx_secure_clear.h"
#include "core/text/kx_transfer.h"
#include "files/crypto/kx_digest.h"
#include "files/crypto/kx_ntlm.h"
#include "files/crypto/kx_sasl.h"
#include "platform/fs/pf_file.h"
#include "platform/runtime/pf_random.h"

#include <cstring>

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
    (void)session;
    return reply == SaslReply::continuation ? MAIL_OK : MAIL_AUTH_NOT_SUPPORTED;
}

// Sends a mechanism's last line (the first `shown` bytes of it in the
// transcript) and reads the server's verdict; on success the session
// records the method.
uint32_t final_response(MailSession& session, SaslChannel& channel, const String& line, int shown,
                        uint32_t method, String* transcript)
{
    uint32_t r = channel.sasl_send(line, shown, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    SaslReply reply = SaslReply::failure;
    String text;
    r = channel.sasl_read(reply, text, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    if (reply != SaslReply::success)
        return finish(session, MAIL_LOGIN_REJECTED);
    session.auth_method = method;
    return finish(session, MAIL_OK);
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
    SecretsCleared wipe(response);
    const bool built = sha1 ? cram_sha1_response(user.data ? user.data : "", response, challenge, password)
                            : cram_md5_response(user.data ? user.data : "", response, challenge, password);
    if (!built || challenge.length == 0)
        return finish(session, MAIL_AUTH_NOT_SUPPORTED);
    return final_response(session, channel, response, 0, sha1 ? AUTH_METHOD_CRAM_SHA1 : AUTH_METHOD_CRAM_MD5,
                          transcript);
}

uint32_t digest_md5_login(MailSession& session, SaslChannel& channel, const char* service, const String& user,
                          const String& password, String* transcript)
{
    uint32_t r = channel.sasl_start("DIGEST-MD5", transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    String challenge;
    r = read_challenge(session, channel, challenge, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    base64_decode(challenge);
    String response;
    String rspauth;
    SecretsCleared wipe(response, &rspauth);
    const String host = session.server_name;
    if (challenge.length == 0 ||
        !sasl_digest_md5_response(challenge, response, user.data ? user.data : "", password.data ? password.data : "",
                                  service, host.data ? host.data : "", &rspauth))
        return finish(session, MAIL_CHALLENGE_INVALID);
    base64_encode(response, false);
    r = channel.sasl_send(response, 0, transcript);
    if (r != MAIL_OK) {
        const uint32_t code = session.socket_failure_code();
        return finish(session, code == MAIL_LOGIN_REJECTED ? MAIL_SEND_FAILURE : code);
    }
    SaslReply reply = SaslReply::failure;
    String text;
    r = channel.sasl_read(reply, text, transcript);
    if (r != MAIL_OK)
        return finish(session, r);
    if (reply == SaslReply::failure)
        return finish(session, MAIL_LOGIN_REJECTED);
    // The server proves that it knows the password too; a server that
    // cannot is not the one the account trusts, whatever it answers next.
    bool proven = false;
    if (reply == SaslReply::continuation) {
        base64_decode(text);
        proven = sasl_digest_md5_rspauth_ok(text, rspauth);
        String empty;
        String cancel = String::from_cstr("*");
        r = channel.sasl_send(proven ? empty : cancel, 1, transcript);
        if (r != MAIL_OK)
            return finish(session, r);
        r = channel.sasl_read(reply, text, transcript);
        if (r != MAIL_OK)
            return finish(session, r);
    }
    if (reply != SaslReply::success || !proven)
        return finish(session, MAIL_LOGIN_REJECTED);
    session.auth_method = AUTH_METHOD_DIGEST_MD5;
    return finish(session, MAIL_OK);
}

void apop_digest(String& out, const String& timestamp, const String& password)
{
    String text = timestamp;
    SecretsCleared wipe(text);
    text.append(password);
    md5_hex(out, text);
}

uint32_t apop_login(MailSession& session, SaslChannel& channel, const String& timestamp, const String& user,
                    const String& password, String* transcript)
{
    if (timestamp.length == 0)
        return finish(session, MAIL_AUTH_NOT_SUPPORTED);
    String digest;
    String line;
    SecretsCleared wipe(digest, &line);
    apop_digest(digest, timestamp, password);
    line.append_cstr("APOP ");
    line.append(user);
    line.append_cstr(" ");
    // The digest answers an offline guess at the password: it stays out of
    // the transcript like the password itself.
    const int shown = line.length;
    line.append(digest);
    return final_response(session, channel, line, shown, AUTH_METHOD_APOP, transcript);
}

uint32_t ntlm_login(MailSession& session, SaslChannel& channel, const String& user, const String& password,
                    String* transcript)
{
    SaslNtlmAuthenticator adapter(session, channel);
    const uint32_t status = adapter.authenticate(user, password);
    if (status == SEC_E_OK) {
        session.auth_method = AUTH_METHOD_NTLM;
        return finish(session, MAIL_OK);
    }
    if (transcript)
        transcript->append(adapter.transcript);
    if (status == NTLM_E_NOT_OFFERED)
        return finish(session, MAIL_AUTH_NOT_SUPPORTED);
    return finish(session, session.socket_failure_code());
}

bool ntlm_status_ok(uint32_t status)
{
    return status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_I_COMPLETE_NEEDED ||
           status == SEC_I_COMPLETE_AND_CONTINUE;
}

// --- The security package ---
//
// The handles are what the package hands out: the credential handle holds
// the identity, the context handle the state of one exchange. Both are
// objects of this file behind the handle's first word.

namespace {

struct NtlmCredential {
    String user;
    String domain;
    String password;
    ~NtlmCredential() { secure_clear(password); }
};

struct NtlmContext {
    int passes = 0; // challenges answered
};

template <class T>
T* handle_object(const SecurityHandle& h)
{
    return h.is_set() ? reinterpret_cast<T*>(h.lower) : nullptr;
}

template <class T>
void handle_set(SecurityHandle& h, T* object)
{
    h.lower = reinterpret_cast<uintptr_t>(object);
    h.upper = 0;
}

// One step of the package: no input gives the negotiate message; a
// challenge gives the authenticate message.
uint32_t ntlm_step(const NtlmCredential& identity, NtlmContext& context, const uint8_t* input, int input_length,
                   String& token)
{
    token.clear();
    if (!input) {
        ntlm_negotiate_message(token);
        return SEC_I_CONTINUE_NEEDED;
    }
    if (context.passes++ > 0)
        return SEC_E_INTERNAL_ERROR; // NTLM answers one challenge only
    NtlmChallenge challenge;
    if (!ntlm_challenge_parse(input, input_length, challenge))
        return SEC_E_INVALID_TOKEN;
    uint8_t client_challenge[8];
    if (!pf_random_bytes(client_challenge, sizeof client_challenge))
        return SEC_E_INTERNAL_ERROR;
    String workstation; // the machine's name stays private
    if (!ntlm_authenticate_message(challenge, identity.user, identity.domain, identity.password, workstation,
                                   client_challenge, pf_filetime_now(), token))
        return SEC_E_SECPKG_NOT_FOUND;
    return static_cast<int>(token.length) > NTLM_MAX_TOKEN ? SEC_E_INSUFFICIENT_MEMORY : SEC_E_OK;
}

} // namespace

NtlmAuthenticator::~NtlmAuthenticator() { release(); }

void NtlmAuthenticator::release()
{
    delete handle_object<NtlmContext>(context);
    delete handle_object<NtlmCredential>(credential);
    context = SecurityHandle();
    credential = SecurityHandle();
}

uint32_t NtlmAuthenticator::authenticate(const String& user, const String& password)
{
    if (!ntlm_available())
        return SEC_E_SECPKG_NOT_FOUND;
    release();
    max_token = NTLM_MAX_TOKEN;
    if (user.length == 0)
        return SEC_E_NO_CREDENTIALS; // no logged-on Windows user to borrow from

    auto* identity = new NtlmCredential;
    const int slash = user.find_char('\\');
    if (slash >= 0) {
        identity->domain = user.mid(0, slash);
        identity->user = user.mid(slash + 1, KX_ALL);
    } else {
        identity->user = user;
    }
    identity->password = password;
    handle_set(credential, identity);
    auto* state = new NtlmContext;
    handle_set(context, state);

    String token;
    SecretsCleared wipe(token);
    uint32_t status = ntlm_step(*identity, *state, nullptr, 0, token);
    bool complete = status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE;
    if (ntlm_status_ok(status))
        status = send_initial(reinterpret_cast<const uint8_t*>(token.data), token.length);
    String buffer;
    int passes = 0;
    while (ntlm_status_ok(status) && !complete) {
        if (++passes > NTLM_MAX_PASSES) {
            status = SEC_E_INTERNAL_ERROR;
            break;
        }
        char* into = buffer.set_length_or_null(static_cast<int>(max_token));
        if (!into) {
            status = SEC_E_INSUFFICIENT_MEMORY;
            break;
        }
        int length = 0;
        status = take_challenge(reinterpret_cast<uint8_t*>(into), static_cast<int>(max_token), length);
        if (!ntlm_status_ok(status))
            break;
        status = ntlm_step(*identity, *state, reinterpret_cast<const uint8_t*>(into), length, token);
        complete = status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE;
        if (!ntlm_status_ok(status))
            break;
        status = send_final(reinterpret_cast<const uint8_t*>(token.data), token.length);
    }
    release();
    return status;
}

// --- The adapter over a session's exchange framing ---

uint32_t SaslNtlmAuthenticator::send_initial(const uint8_t* token, int length)
{
    session_result = channel.sasl_start("NTLM", &transcript);
    if (session_result != MAIL_OK)
        return SEC_E_INTERNAL_ERROR;
    SaslReply reply = SaslReply::failure;
    String text;
    session_result = channel.sasl_read(reply, text, &transcript);
    if (session_result != MAIL_OK)
        return SEC_E_INTERNAL_ERROR;
    if (reply != SaslReply::continuation)
        return NTLM_E_NOT_OFFERED;
    String line;
    line.set(token, length);
    base64_encode(line, false);
    session_result = channel.sasl_send(line, 0, &transcript);
    if (session_result != MAIL_OK)
        return SEC_E_INTERNAL_ERROR;
    session_result = channel.sasl_read(reply, text, &transcript);
    if (session_result != MAIL_OK || reply != SaslReply::continuation)
        return SEC_E_INTERNAL_ERROR;
    base64_decode(text);
    challenge.take(text);
    return SEC_E_OK;
}

uint32_t ntlm_challenge_copy(const String& challenge, uint8_t* buffer, int capacity, int& length)
{
    length = 0;
    if (challenge.length >= capacity)
        return SEC_E_INSUFFICIENT_MEMORY;
    if (challenge.length > 0)
        std::memcpy(buffer, challenge.data, static_cast<size_t>(challenge.length));
    length = challenge.length;
    return SEC_E_OK;
}

uint32_t SaslNtlmAuthenticator::take_challenge(uint8_t* buffer, int capacity, int& length)
{
    return ntlm_challenge_copy(challenge, buffer, capacity, length);
}

uint32_t SaslNtlmAuthenticator::send_final(const uint8_t* token, int length)
{
    String line;
    SecretsCleared wipe(line);
    line.set(token, length);
    base64_encode(line, false);
    session_result = channel.sasl_send(line, 0, &transcript);
    if (session_result != MAIL_OK)
        return SEC_E_INTERNAL_ERROR;
    SaslReply reply = SaslReply::failure;
    String text;
    session_result = channel.sasl_read(reply, text, &transcript);
    if (session_result != MAIL_OK || reply != SaslReply::success)
        return SEC_E_INTERNAL_ERROR;
    return SEC_E_OK;
}

} // namespace kx
