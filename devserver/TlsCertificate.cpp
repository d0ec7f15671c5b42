/*
 * Builds a self-signed certificate with a fresh key through OpenSSL and writes both as PEM files,
 * replacing those of an earlier call. The fields and extensions are filled in first, then the
 * signature is made over them, then the files are written. OpenSSL objects sit in Owned pointers,
 * so a failing check() can throw at any step without leaking them.
 */
#include "TlsCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace devserver {

namespace {

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("TLS certificate: ") + what);
}

void writePem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write a file");
    ::chmod(path.c_str(), mode);
    // The mode is set before this, while the file is still empty. An existing file keeps its old
    // mode when opened, so creation alone would not settle it.
    const int ok = write(f);
    // fclose comes first in the condition so the file is closed even after a failed write; it also
    // reports errors of the buffered data.
    check(std::fclose(f) == 0 && ok == 1, "cannot write a file");
}

} // namespace

TlsFiles makeTlsCertificate(const std::string& dataDir)
{
    const std::string dir = dataDir + "/tls";
    std::filesystem::create_directories(dir);
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation failed");
    Owned<X509, X509_free> cert(X509_new());
    check(cert != nullptr, "no certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    // Certificates of different starts share the issuer name, so the clock's seconds give them
    // different serial numbers.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(std::time(nullptr)));
    // Starting an hour back tolerates a client clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("devserver"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                     std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                                     std::pair{NID_ext_key_usage, "serverAuth"}}) {
        // X509_add_ext stores a copy, so `ext` still frees its own.
        Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        check(ext != nullptr && X509_add_ext(cert.get(), ext.get(), -1) == 1, "extension refused");
    }
    // X509_sign returns the signature's length, not 1, on success.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing failed");

    TlsFiles files{dir + "/cert.pem", dir + "/key.pem"};
    writePem(files.key, 0600, [&key](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    writePem(files.certificate, 0644, [&cert](FILE* f) { return PEM_write_X509(f, cert.get()); });
    return files;
}

} // namespace devserver
