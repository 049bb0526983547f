/*
 * Creates a private certificate authority and a server certificate signed by it, and stores them
 * as PEM files for later starts to reuse. ensureTls makes a key and a certificate for each, the
 * authority first because the server certificate needs its name, key identifier and signature. The
 * authority's key exists only during that call, so if one file is missing the whole set is made
 * anew and clients have to load the new authority.
 */
#include "core/tls.h"

#include "core/crypto.h"
#include "core/log.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace sim {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Any failure of stat counts as absent, not just a missing file.
bool fileExists(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

KeyPtr makeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make an EC key");
    return key;
}

// The value is in OpenSSL's configuration syntax. The context supplies the certificates from which
// "hash" and "keyid" are computed, so the subject's public key must be set before this is called.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1))
        throw std::runtime_error(std::string("cannot add certificate extension ") + value);
    // X509_add_ext stored a copy, so this one still has to be released.
    X509_EXTENSION_free(ext);
}

// With a null issuer and issuerKey it makes a self-signed authority, otherwise a server
// certificate; both must be given or both left null.
CertPtr makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                 long days)
{
    CertPtr cert(X509_new(), X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, for example 0xf3 becomes 0x73, so the encoded serial stays positive
    // without an extra leading byte.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past tolerates client clocks that run slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Mirasim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // A self-signed certificate is its own issuer, so its subject name must be complete before it
    // is copied as the issuer name below.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        // Copies the issuer's subject key identifier, which the authority received when it passed
        // through this function earlier.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients connect by IP address and match it against this entry, so the common name alone
        // wouldn't be enough.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Must come last, because the signature covers every field and extension set above.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("cannot sign a certificate");
    return cert;
}

std::string certPem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer refers to the BIO's own memory, so it is copied before the BIO is freed.
    std::string out(data, size_t(size));
    BIO_free(bio);
    return out;
}

std::string keyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // No cipher or passphrase is given, so the key comes out unencrypted and depends on the 0600
    // mode of its file.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, size_t(size));
    BIO_free(bio);
    return out;
}

} // namespace

TlsFiles ensureTls(const std::string &dir)
{
    TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    // All three are needed, since a new certificate wouldn't match a key or authority left from an
    // earlier set.
    if (fileExists(files.caCert) && fileExists(files.serverCert) && fileExists(files.serverKey))
        return files;

    KeyPtr caKey = makeKey();
    CertPtr ca = makeCert(caKey.get(), "Mirasim local authority", nullptr, nullptr, 3650);
    KeyPtr serverKey = makeKey();
    CertPtr server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 825);

    // The authority's key is not kept: nothing else is ever signed with it.
    if (!writeFileAtomic(files.serverKey, keyPem(serverKey.get()), 0600) ||
        !writeFileAtomic(files.serverCert, certPem(server.get()) + certPem(ca.get())) ||
        !writeFileAtomic(files.caCert, certPem(ca.get())))
        throw std::runtime_error("cannot write the certificates in " + dir);
    logLine("made a certificate authority and a server certificate for 127.0.0.1 in " + dir);
    return files;
}

} // namespace sim
