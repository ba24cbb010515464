/*
 * Builds X.509 certificates and keys with OpenSSL and hands them back as PEM bytes: a self-signed
 * authority, server certificates signed by that authority, and an Ed25519 key pair that signs
 * data. Every OpenSSL object is held in a unique_ptr with its matching free function, so an
 * exception thrown part-way releases whatever was made so far. MakeServerCertificate needs an
 * authority pair such as MakeCertificateAuthority returns, and Sign needs the private half
 * MakeSigningKey writes. Any failed OpenSSL step becomes a std::runtime_error naming that step.
 */
#include "Certificates.h"

#include <QHostAddress>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

// Deleter that calls the given OpenSSL free function, so unique_ptr can own objects that must not
// be released with delete.
template <class T, void (*Free)(T*)> struct TFree {
    void operator()(T* p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TBignum = std::unique_ptr<BIGNUM, TFree<BIGNUM, BN_free>>;

// Turns a failed step into a runtime_error reading "certificate: <what> failed"; DocServer's Start
// and SendSignature catch it and pass e.what() on.
void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate: ") + what + " failed");
}

// Copies the bytes a memory BIO holds into a QByteArray, which keeps its own copy, so the BIO may
// be freed right after.
QByteArray BioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

QByteArray Pem(X509* cert) {
    TBio bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), cert) == 1, "writing the certificate");
    return BioBytes(bio.get());
}

// The key is written without encryption: no cipher and no pass phrase are given.
QByteArray Pem(EVP_PKEY* key) {
    TBio bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing the key");
    return BioBytes(bio.get());
}

// Reads the first PEM certificate found in the bytes; a null result is turned into an exception by
// Check.
TCert ReadCert(const QByteArray& pem) {
    TBio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    TCert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    Check(bool(cert), "reading the authority's certificate");
    return cert;
}

// Reads a PEM private key with no pass phrase callback, of whatever type it is;
// MakeServerCertificate uses it for the authority's EC key and Sign for the Ed25519 key.
TKey ReadKey(const QByteArray& pem) {
    TBio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    TKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Check(bool(key), "reading the authority's key");
    return key;
}

// Builds one extension from OpenSSL's configuration-string syntax and appends it at the end. The
// context names issuer and subject so that values such as "hash" and "keyid" can be computed: the
// subject's public key must already be set, and for "keyid" the issuer must carry a subject key
// identifier. X509_add_ext stores its own copy, so the local extension is freed.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "making an extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate with a random serial, the key, the subject and the validity, not yet signed.
TCert NewCertificate(EVP_PKEY* key, const QString& commonName, long fromSeconds, long toSeconds) {
    TCert cert(X509_new());
    // The value 2 means an X.509 version 3 certificate, which extensions require.
    Check(X509_set_version(cert.get(), 2) == 1, "setting the version");
    TBignum serial(BN_new());
    // 63 random bits with no top bit forced, so the serial is always positive and fits in eight
    // bytes; it may come out shorter.
    Check(BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "making a serial");
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    // The bounds are offsets in seconds from now: -kDay and 3650 * kDay give from one day ago to
    // about ten years ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
    Check(X509_set_pubkey(cert.get(), key) == 1, "setting the key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    // The subject gets a fixed organization and the given common name; length -1 lets OpenSSL
    // measure the NUL-terminated text.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Folioview docserver"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    return cert;
}

// Seconds in one day, the unit of every validity offset here.
constexpr long kDay = 24L * 3600;

} // namespace

// Self-signed: the issuer name is copied from the subject and the certificate is signed with its
// own new P-256 key. The extensions mark it as an authority able to sign certificates and CRLs,
// and its subject key identifier is what server certificates later point to through
// authorityKeyIdentifier.
TPemPair MakeCertificateAuthority(const QString& commonName) {
    TKey key(EVP_EC_gen("P-256"));
    Check(bool(key), "making the authority's key");
    TCert cert = NewCertificate(key.get(), commonName, -kDay, 3650 * kDay);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the authority");
    return {Pem(cert.get()), Pem(key.get())};
}

TPemPair MakeServerCertificate(const TPemPair& authority, const QStringList& names, bool expired) {
    const TCert caCert = ReadCert(authority.certificate);
    const TKey caKey = ReadKey(authority.key);
    TKey key(EVP_EC_gen("P-256"));
    Check(bool(key), "making the server's key");
    TCert cert = expired ? NewCertificate(key.get(), names.value(0), -30 * kDay, -kDay)
                         : NewCertificate(key.get(), names.value(0), -kDay, 397 * kDay);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    QStringList alternatives;
    for (const QString& name : names)
        alternatives << (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name;
    AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, alternatives.join(u',').toStdString());
    AddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid");
    Check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");
    return {Pem(cert.get()), Pem(key.get())};
}

// Ed25519 pair: the public half as a SubjectPublicKeyInfo PEM, the private half as an unencrypted
// PEM.
TSigningKey MakeSigningKey() {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Check(bool(key), "making the signing key");
    TBio publicBio(BIO_new(BIO_s_mem())), privateBio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PUBKEY(publicBio.get(), key.get()) == 1, "writing the public key");
    Check(PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing the signing key");
    return {BioBytes(publicBio.get()), BioBytes(privateBio.get())};
}

// Ed25519 signs the message in one pass with no separate digest, hence the null digest at init and
// the single EVP_DigestSign call. The buffer starts at 64 bytes, the Ed25519 signature size; size
// comes back as the length written and the array is trimmed to it.
QByteArray Sign(const QByteArray& privateKeyPem, const QByteArray& data) {
    const TKey key = ReadKey(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, TFree<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    Check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1, "starting a signature");
    size_t size = 64;
    QByteArray signature(int(size), '\0');
    Check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1,
          "signing");
    signature.resize(int(size));
    return signature;
}
