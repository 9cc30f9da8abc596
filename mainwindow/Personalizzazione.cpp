/*
 * Reads and writes the branding file with two functions that mirror each other, so the line order,
 * the key and the cipher must change in both together. The reader returns null when there is no
 * readable file, and an empty list when the second line is absent.
 */
#include "mainwindow/Personalizzazione.h"

#include "Support/Cifratura.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

std::unique_ptr<TStringList> LeggiPersonalizzazione(std::string_view percorso,
                                                    std::string* primaRiga) {
    if (!FileExists(percorso)) return nullptr;
    std::string testo;
    try {
        testo = ReadFileBytes(percorso);
    } catch (const std::exception&) {
        return nullptr;
    }
    TStringList righe;
    righe.SetText(testo);
    // An empty file gives an empty identifier; on the null returns above, `primaRiga` keeps its
    // old value.
    if (primaRiga) *primaRiga = righe.Count() > 0 ? Trim(righe[0]) : std::string();
    auto voci = std::make_unique<TStringList>();
    if (righe.Count() > 1) {
        const std::string cifrato = Trim(righe[1]);
        TSimpleCrypt cifra;
        voci->SetText(cifra.Decrypt(FixedCipherKey(), cifrato, static_cast<int>(cifrato.size())));
    }
    return voci;
}

void ScriviPersonalizzazione(std::string_view percorso, std::string_view identificativo,
                             const TStringList& voci) {
    std::string chiaro;
    for (int i = 0; i < voci.Count(); ++i) chiaro += voci[i] + "\r\n";
    TSimpleCrypt cifra;
    WriteFileAtomically(
        percorso, std::string(identificativo) + "\r\n" +
                      cifra.Encrypt(FixedCipherKey(), chiaro, static_cast<int>(chiaro.size())) +
                      "\r\n");
}
