// The CAdES-BES signature of one invoice file: an attached CMS SignedData over the file's bytes,
// SHA-256, with the signing-certificate-v2 attribute that CAdES asks for, written in DER.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/base/Paths.h"
#include "platform/fiscaltool/Strumento.h"

namespace fiscaltool {
namespace {

// The release function is a template argument, so the deleter holds no state. It must return void,
// which is why BIO_free_all fits here and BIO_free would not.
template <typename T, void (*F)(T*)>
struct Libera {
    void operator()(T* p) const { F(p); }
};
using Bio = std::unique_ptr<BIO, Libera<BIO, BIO_free_all>>;
using P12 = std::unique_ptr<PKCS12, Libera<PKCS12, PKCS12_free>>;
using Chiave = std::unique_ptr<EVP_PKEY, Libera<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Libera<X509, X509_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Libera<CMS_ContentInfo, CMS_ContentInfo_free>>;

// Frees the certificates together with the stack that holds them.
void LiberaCatena(STACK_OF(X509) * s) {
    sk_X509_pop_free(s, X509_free);
}
using Catena = std::unique_ptr<STACK_OF(X509), Libera<STACK_OF(X509), LiberaCatena>>;

[[noreturn]] void Fallisci(int codice, const std::string& testo) {
    // Empties the thread's OpenSSL error queue, so this failure is not mistaken for one of a later
    // call.
    ERR_clear_error();
    throw Errore{codice, testo};
}

}  // namespace

std::string FirmaCades(const std::string& contenuto, const std::string& p12,
                       const std::string& pin) {
    Bio file(BIO_new_file(SystemPath(p12).c_str(), "rb"));
    if (!file)
        Fallisci(CertificatoOPin, "Impossibile leggere il certificato di firma " + p12 + ".");
    P12 archivio(d2i_PKCS12_bio(file.get(), nullptr));
    if (!archivio)
        Fallisci(CertificatoOPin, "Il file " + p12 + " non è un certificato di firma PKCS#12.");
    // The archive's MAC is keyed from the PIN, so a wrong PIN shows before anything is decrypted.
    if (!PKCS12_verify_mac(archivio.get(), pin.c_str(), static_cast<int>(pin.size())))
        Fallisci(CertificatoOPin, "Il PIN indicato non è corretto per il certificato di firma.");
    EVP_PKEY* k = nullptr;
    X509* c = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (!PKCS12_parse(archivio.get(), pin.c_str(), &k, &c, &ca))
        Fallisci(CertificatoOPin, "Il PIN indicato non è corretto per il certificato di firma.");
    // The raw results get their owners before the next check can throw.
    Chiave chiave(k);
    Cert cert(c);
    Catena catena(ca);
    // PKCS12_parse also succeeds on an archive without a key or its matching certificate and then
    // leaves the pointer null.
    if (!chiave || !cert)
        Fallisci(CertificatoOPin,
                 "Il certificato di firma non contiene una chiave e un certificato.");
    // A negative result means that the end date has passed.
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) < 0)
        Fallisci(CertificatoOPin, "Il certificato di firma è scaduto.");

    // The BIO reads the caller's bytes in place, without a copy.
    Bio dati(BIO_new_mem_buf(contenuto.data(), static_cast<int>(contenuto.size())));
    // CMS_BINARY prevents the conversion of line ends, so the signature covers the file's exact
    // bytes. Without CMS_DETACHED the content is embedded.
    const unsigned flags = CMS_BINARY | CMS_CADES;
    // CMS_PARTIAL leaves the structure open so that the signer can be added with SHA-256 chosen
    // explicitly; CMS_final then digests the data and signs. The archive's other certificates
    // travel along in the structure.
    Cms cms(CMS_sign(nullptr, nullptr, catena.get(), nullptr, flags | CMS_PARTIAL));
    if (!cms || !CMS_add1_signer(cms.get(), cert.get(), chiave.get(), EVP_sha256(), flags) ||
        !CMS_final(cms.get(), dati.get(), nullptr, flags))
        Fallisci(CertificatoOPin, "La firma del file non è riuscita con il certificato indicato.");
    Bio uscita(BIO_new(BIO_s_mem()));
    if (!i2d_CMS_bio(uscita.get(), cms.get()))
        Fallisci(ErroreInterno, "Impossibile scrivere il file firmato.");
    char* p = nullptr;
    // The bytes belong to the BIO and may contain zeros, so they are copied by length before it is
    // freed.
    long n = BIO_get_mem_data(uscita.get(), &p);
    return std::string(p, static_cast<std::size_t>(n));
}

}  // namespace fiscaltool
