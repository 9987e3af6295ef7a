// The SMTP AUTH exchanges (RFC 4954): PLAIN, LOGIN, CRAM-MD5, CRAM-SHA1,
// DIGEST-MD5 and NTLM, and the order in which connect tries them.
//
// Every command goes through SMTP_Connection::command, so each line and
// each reply lands in the transcript; a line that carries a credential (or
// a blob computed from one, which answers an offline guess at the password)
// is recorded masked.

#include "net/kx_smtp.h"

#include "core/string/kx_secure_clear.h"
#include "core/text/kx_transfer.h"
#include "files/crypto/kx_digest.h"
#include "files/crypto/kx_sasl.h"
#include "message/kx_email.h"
#include "net/kx_mail_auth.h"


namespace kx {

namespace {

const char* cs(const String& s) { return s.data ? s.data : ""; }

// Base64 of text on one line, then CR LF.
String base64_line(const String& text)
{
    String line = text;
    base64_encode(line, false);
    line.append_cstr("\r\n");
    return line;
}

// The text after "334 " of a reply, trimmed; false when the reply does not
// begin so.
bool challenge_of(const String& reply, String& out)
{
    if (!reply.starts_with_cstr("334 "))
        return false;
    out = reply.mid(4, KX_ALL);
    out.trim_left_of(" \t\r\n");
    out.trim_right_of(" \t\r\n");
    return true;
}

// The result of a command status that is no reply code: 3015, 3016, 3008.
bool transport_failed(int32_t status, int32_t& result)
{
    if (status >= 0)
        return false;
    result = smtp_reply_status(status);
    return true;
}

// The NTLM security package's transport over the SMTP dialogue: the
// initial-response form "AUTH NTLM <negotiate>", the server's "334
// <challenge>", then the authenticate message and the verdict.
class SmtpNtlmAdapter : public NtlmAuthenticator {
public:
    SMTP_Connection& connection;
    String transcript; // the exchange; the caller's transcript gets it only on failure
    String replies;    // every reply of the exchange
    String challenge;  // the decoded server challenge
    int32_t status = 0; // of the last command

    explicit SmtpNtlmAdapter(SMTP_Connection& c) : connection(c) {}

    uint32_t send_initial(const uint8_t* token, int length) override
    {
        String blob;
        blob.set(token, length);
        base64_encode(blob, false);
        String reply;
        // The negotiate message carries no secret: it is recorded as sent.
        status = connection.command(&transcript, &reply, "AUTH NTLM %s\r\n", cs(blob));
        replies.append(reply);
        String text;
        if (status != 334 || !challenge_of(reply, text))
            return SEC_E_INTERNAL_ERROR;
        base64_decode(text);
        challenge.take(text);
        return SEC_E_OK;
    }

    uint32_t take_challenge(uint8_t* buffer, int capacity, int& length) override
    {
        return ntlm_challenge_copy(challenge, buffer, capacity, length);
    }

    uint32_t send_final(const uint8_t* token, int length) override
    {
        String blob;
        blob.set(token, length);
        String reply;
        status = connection.command_masked(&transcript, &reply, base64_line(blob), 0);
        replies.append(reply);
        return status == 235 ? SEC_E_OK : SEC_E_INTERNAL_ERROR;
    }
};

} // namespace

const char* smtp_auth_name(uint32_t number)
{
    switch (number) {
    case SMTP_AUTH_PLAIN: return "PLAIN (insecure)";
    case SMTP_AUTH_LOGIN: return "LOGIN (insecure)";
    case SMTP_AUTH_CRAM_MD5: return "CRAM-MD5 (secure)";
    case SMTP_AUTH_NTLM: return "NTLM (secure)";
    case SMTP_AUTH_DIGEST_MD5: return "DIGEST-MD5 (secure)";
    case SMTP_AUTH_CRAM_SHA1: return "CRAM-SHA1 (secure)";
    default: return "";
    }
}

int32_t SMTP_Connection::auth_plain(SMTP_Server* server, String* transcript)
{
    if (!server)
        return SMTP_NO_SERVERS;
    // RFC 4616: authzid (empty) NUL authcid NUL passwd.
    String credentials;
    String line;
    SecretsCleared wipe(credentials, &line);
    credentials.append_bytes("", 1);
    credentials.append(server->user);
    credentials.append_bytes("", 1);
    credentials.append(server->password);
    line.append_cstr("AUTH PLAIN ");
    String encoded = base64_line(credentials);
    line.append(encoded);
    secure_clear(encoded);
    int32_t result = SMTP_OK;
    int32_t status = command_masked(transcript, nullptr, line, 11);
    if (transport_failed(status, result))
        return result;
    if (status == 334) {
        // The server wants the initial response on a line of its own.
        String alone = line.mid(11, KX_ALL);
        SecretsCleared wipe_alone(alone);
        status = command_masked(transcript, nullptr, alone, 0);
        if (transport_failed(status, result))
            return result;
    }
    if (status != 235)
        return SMTP_AUTH_FAILED;
    auth_used = SMTP_AUTH_PLAIN;
    return SMTP_OK;
}

int32_t SMTP_Connection::auth_login(SMTP_Server* server, String* transcript)
{
    if (!server)
        return SMTP_NO_SERVERS;
    int32_t result = SMTP_OK;
    int32_t status = command(transcript, nullptr, "AUTH LOGIN\r\n");
    if (transport_failed(status, result))
        return result;
    if (status != 334)
        return SMTP_AUTH_FAILED;
    status = command_masked(transcript, nullptr, base64_line(server->user), 0);
    if (transport_failed(status, result))
        return result;
    if (status != 334)
        return SMTP_AUTH_FAILED;
    String encoded = base64_line(server->password);
    status = command_masked(transcript, nullptr, encoded, 0);
    secure_clear(encoded);
    if (transport_failed(status, result))
        return result;
    if (status != 235)
        return SMTP_AUTH_FAILED;
    auth_used = SMTP_AUTH_LOGIN;
    return SMTP_OK;
}

// CRAM-MD5 (RFC 2195) and CRAM-SHA1: one challenge, one response.
static int32_t cram_run(SMTP_Connection& c, SMTP_Server* server, String* transcript, bool sha1)
{
    if (!server)
        return SMTP_NO_SERVERS;
    int32_t result = SMTP_OK;
    String reply;
    int32_t status = c.command(transcript, &reply, sha1 ? "AUTH CRAM-SHA1\r\n" : "AUTH CRAM-MD5\r\n");
    if (transport_failed(status, result))
        return result;
    String challenge;
    if (!challenge_of(reply, challenge))
        return SMTP_AUTH_FAILED;
    String decoded = challenge;
    base64_decode(decoded);
    String response;
    SecretsCleared wipe(response);
    const char* user = cs(server->user);
    const bool built = sha1 ? cram_sha1_response(user, response, challenge, server->password)
                            : cram_md5_response(user, response, challenge, server->password);
    if (!built || decoded.length == 0)
        return SMTP_BAD_CHALLENGE;
    response.append_cstr("\r\n");
    status = c.command_masked(transcript, nullptr, response, 0);
    if (transport_failed(status, result))
        return result;
    if (status != 235)
        return SMTP_AUTH_FAILED;
    c.auth_used = sha1 ? SMTP_AUTH_CRAM_SHA1 : SMTP_AUTH_CRAM_MD5;
    return SMTP_OK;
}

int32_t SMTP_Connection::auth_cram_md5(SMTP_Server* server, String* transcript)
{
    return cram_run(*this, server, transcript, false);
}

int32_t SMTP_Connection::auth_cram_sha1(SMTP_Server* server, String* transcript)
{
    return cram_run(*this, server, transcript, true);
}

int32_t SMTP_Connection::auth_digest_md5(SMTP_Server* server, String* transcript)
{
    if (!server)
        return SMTP_NO_SERVERS;
    int32_t result = SMTP_OK;
    String reply;
    int32_t status = command(transcript, &reply, "AUTH DIGEST-MD5\r\n");
    if (transport_failed(status, result))
        return result;
    String challenge;
    if (!challenge_of(reply, challenge))
        return SMTP_AUTH_FAILED;
    base64_decode(challenge);
    // RFC 2831 2.1.2: digest-uri is "smtp/" + the host the account names;
    // no serv-name, since the host is the service's own.
    String response;
    String rspauth;
    SecretsCleared wipe(response, &rspauth);
    if (challenge.length == 0 || !sasl_digest_md5_response(challenge, response, cs(server->user),
                                                           cs(server->password), "smtp", cs(server->host), &rspauth))
        return SMTP_BAD_CHALLENGE;
    reply.clear();
    String encoded = base64_line(response);
    SecretsCleared wipe_encoded(encoded);
    status = command_masked(transcript, &reply, encoded, 0);
    if (transport_failed(status, result))
        return result;
    String proof;
    if (status != 334 || !challenge_of(reply, proof))
        return SMTP_AUTH_FAILED;
    // The server proves that it knows the password too; one that cannot is
    // not the server the account trusts, whatever it answers next, so the
    // exchange is cancelled (RFC 4954 4: a "*" line).
    base64_decode(proof);
    if (!sasl_digest_md5_rspauth_ok(proof, rspauth)) {
        status = command(transcript, nullptr, "*\r\n");
        if (transport_failed(status, result))
            return result;
        return SMTP_AUTH_FAILED;
    }
    status = command(transcript, nullptr, "\r\n");
    if (transport_failed(status, result))
        return result;
    if (status != 235)
        return SMTP_AUTH_FAILED;
    auth_used = SMTP_AUTH_DIGEST_MD5;
    return SMTP_OK;
}

int32_t SMTP_Connection::auth_ntlm(SMTP_Server* server, String* transcript)
{
    if (!server)
        return SMTP_NO_SERVERS;
    SmtpNtlmAdapter adapter(*this);
    if (adapter.authenticate(server->user, server->password) == SEC_E_OK) {
        auth_used = SMTP_AUTH_NTLM;
        return SMTP_OK;
    }
    if (transcript)
        transcript->append(adapter.transcript);
    const int32_t r = smtp_reply_status(adapter.status);
    return r != SMTP_OK ? r : SMTP_AUTH_FAILED;
}

int32_t SMTP_Connection::login_run(SMTP_Server& server, String* transcript)
{
    using AuthStep = int32_t (SMTP_Connection::*)(SMTP_Server*, String*);
    struct Mechanism {
        const char* name;
        AuthStep run;
        bool sends_password; // the password itself crosses the wire (Base64 only)
    };
    static const Mechanism order[] = {
        {"DIGEST-MD5", &SMTP_Connection::auth_digest_md5, false},
        {"NTLM", &SMTP_Connection::auth_ntlm, false},
        {"CRAM-SHA1", &SMTP_Connection::auth_cram_sha1, false},
        {"CRAM-MD5", &SMTP_Connection::auth_cram_md5, false},
        {"LOGIN", &SMTP_Connection::auth_login, true},
        {"PLAIN", &SMTP_Connection::auth_plain, true},
    };
    // A reply that repeats the password shows "*" in its place, for as
    // long as the login runs.
    reply_secret_ = server.password;
    struct SecretForgotten {
        String& secret;
        ~SecretForgotten() { secure_clear(secret); }
    } forget{reply_secret_};
    // Only what the server advertised is tried: a mechanism it never offered
    // cannot succeed and would only hand it the credentials.
    bool tried = false;
    for (const Mechanism& m : order) {
        if (!has_auth_mechanism(m.name))
            continue;
        if (m.sends_password && !tls_active() && !plain_auth_without_tls) {
            if (transcript)
                transcript->append_format(">AUTH %s not used: the connection is not encrypted\r\n", m.name);
            continue;
        }
        tried = true;
        const int32_t r = (this->*m.run)(&server, transcript);
        if (smtp_result_ends_auth(r))
            return r;
    }
    if (!tried && transcript)
        transcript->append_cstr(">The server offers no authentication method that can be used here\r\n");
    return SMTP_AUTH_FAILED;
}

} // namespace kx
