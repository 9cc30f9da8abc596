#include "mail/CodaMail.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>
#include <set>

#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace codamail {

namespace {

constexpr const char* kEstensione = ".mail";

std::string Protetto(const std::string& valore) {
    std::string out;
    out.reserve(valore.size());
    for (char c : valore) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Libero(std::string_view valore) {
    std::string out;
    out.reserve(valore.size());
    for (std::size_t i = 0; i < valore.size(); ++i) {
        if (valore[i] != '\\' || i + 1 == valore.size()) {
            out += valore[i];
            continue;
        }
        const char dopo = valore[++i];
        out += dopo == 'r' ? '\r' : dopo == 'n' ? '\n' : dopo;
    }
    return out;
}

template <typename T>
bool Numero(const std::string& testo, T& valore) {
    const char* fine = testo.data() + testo.size();
    const auto [dove, errore] = std::from_chars(testo.data(), fine, valore);
    return errore == std::errc() && dove == fine;
}

template <typename T>
std::string Testo(T valore) {
    char buffer[64];
    const auto [fine, errore] = std::to_chars(buffer, buffer + sizeof buffer, valore);
    return errore == std::errc() ? std::string(buffer, fine) : std::string("0");
}

// The text fields of the record, by key.
struct CampoTesto {
    const char* chiave;
    std::string TStrutturaMail::*campo;
};
constexpr CampoTesto kCampi[] = {
    {"Stato", &TStrutturaMail::Stato},
    {"Mittente", &TStrutturaMail::Mittente},
    {"Denominazione", &TStrutturaMail::Denominazione},
    {"Destinatario", &TStrutturaMail::Destinatario},
    {"CC", &TStrutturaMail::CC},
    {"BCC", &TStrutturaMail::BCC},
    {"Documento", &TStrutturaMail::Documento},
    {"Tipologia", &TStrutturaMail::Tipologia},
    {"Modificatore", &TStrutturaMail::Modificatore},
    {"Oggetto", &TStrutturaMail::Oggetto},
};

void AggiungiLista(std::string& testo, const char* conteggio, const char* voce,
                   const TStringList* lista) {
    if (!lista) return;
    testo += std::string(conteggio) + "=" + Testo(lista->Count()) + "\r\n";
    for (int i = 0; i < lista->Count(); ++i)
        testo += voce + Testo(i + 1) + "=" + Protetto((*lista)[i]) + "\r\n";
}

bool LeggiLista(const std::map<std::string, std::string>& valori, const char* conteggio,
                const char* voce, std::unique_ptr<TStringList>& lista) {
    const auto trovato = valori.find(conteggio);
    if (trovato == valori.end()) return true;
    int quante = 0;
    if (!Numero(trovato->second, quante) || quante < 0) return false;
    lista = std::make_unique<TStringList>();
    for (int i = 1; i <= quante; ++i) {
        const auto riga = valori.find(voce + Testo(i));
        if (riga == valori.end()) return false;
        lista->Add(riga->second);
    }
    return true;
}

long long Adesso() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ETemporaneo(const std::string& nome) {
    const std::size_t segno = nome.rfind(".~");
    return segno != std::string::npos && nome.size() == segno + 2 + 16 &&
           std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(segno) + 2, nome.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string PostazioneCorrente() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string utente;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) utente = pw->pw_name;
    return ProgramPath(host) + "/" + ProgramPath(utente);
}

std::string FileRecord(const std::string& fileAllegato) {
    return ChangeFileExt(fileAllegato, kEstensione);
}

std::string Componi(const TStrutturaMail& mail, const std::string& postazione, bool inComposizione,
                    long long ordine) {
    std::string testo = "Postazione=" + Protetto(postazione) + "\r\nOrdine=" + Testo(ordine) +
                        "\r\nInComposizione=" + (inComposizione ? "1" : "0") +
                        "\r\nStatoInvio=" + Testo(static_cast<int>(mail.StatoInvio)) + "\r\n";
    for (const CampoTesto& c : kCampi)
        testo += std::string(c.chiave) + "=" + Protetto(mail.*c.campo) + "\r\n";
    testo += "FileAllegato=" + Protetto(ExtractFileName(mail.FileAllegato)) + "\r\n";
    testo += "Numero=" + Testo(mail.Numero) + "\r\nData=" + Testo(mail.Data) + "\r\n";
    AggiungiLista(testo, "Allegati", "Allegato", mail.Allegati.get());
    AggiungiLista(testo, "Righe", "Riga", mail.Testo.get());
    return testo;
}

bool Leggi(const std::string& testo, const std::string& cartella, TRecordLetto& letto) {
    std::map<std::string, std::string> valori;
    std::size_t at = 0;
    while (at < testo.size()) {
        std::size_t fine = testo.find('\n', at);
        if (fine == std::string::npos) fine = testo.size();
        std::string_view riga(testo.data() + at, fine - at);
        if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
        at = fine + 1;
        const std::size_t uguale = riga.find('=');
        if (uguale == std::string_view::npos) continue;
        valori[std::string(riga.substr(0, uguale))] = Libero(riga.substr(uguale + 1));
    }
    auto mail = std::make_unique<TStrutturaMail>();
    int stato = -1;
    const auto valore = [&](const char* chiave) -> const std::string* {
        const auto trovato = valori.find(chiave);
        return trovato == valori.end() ? nullptr : &trovato->second;
    };
    const std::string* postazione = valore("Postazione");
    const std::string* allegato = valore("FileAllegato");
    const std::string* statoInvio = valore("StatoInvio");
    if (!postazione || !allegato || allegato->empty() || !statoInvio ||
        !Numero(*statoInvio, stato) || stato < MailInAttesa || stato > MailFallita)
        return false;
    // The name alone: a record names no file outside its folder.
    if (ExtractFileName(*allegato) != *allegato || *allegato == "..") return false;
    mail->StatoInvio = static_cast<uint8_t>(stato);
    mail->FileAllegato = IncludeTrailingPathDelimiter(cartella) + *allegato;
    for (const CampoTesto& c : kCampi)
        if (const std::string* v = valore(c.chiave)) mail.get()->*c.campo = *v;
    if (const std::string* v = valore("Numero"); v && !Numero(*v, mail->Numero)) return false;
    if (const std::string* v = valore("Data"); v && !Numero(*v, mail->Data)) return false;
    if (!LeggiLista(valori, "Allegati", "Allegato", mail->Allegati) ||
        !LeggiLista(valori, "Righe", "Riga", mail->Testo))
        return false;
    letto.Ordine = 0;
    if (const std::string* v = valore("Ordine")) Numero(*v, letto.Ordine);
    letto.InComposizione = valore("InComposizione") && *valore("InComposizione") == "1";
    letto.Postazione = *postazione;
    letto.Mail = std::move(mail);
    return true;
}

void Salva(const TStrutturaMail& mail, bool inComposizione) {
    const std::string record = FileRecord(mail.FileAllegato);
    long long ordine = Adesso();
    if (FileExists(record)) {
        TRecordLetto vecchio;
        try {
            if (Leggi(ReadFileBytes(record), ExtractFilePath(record), vecchio))
                ordine = vecchio.Ordine;
        } catch (const std::exception&) {
            // Unreadable: the mail takes its place from now.
        }
    }
    WriteFileAtomically(record, Componi(mail, PostazioneCorrente(), inComposizione, ordine));
}

void Elimina(const TStrutturaMail& mail) {
    FileLayer& layer = CurrentFileLayer();
    if (!mail.FileAllegato.empty() && FileExists(mail.FileAllegato))
        layer.Remove(ResolvePath(mail.FileAllegato));
    const std::string record = FileRecord(mail.FileAllegato);
    if (FileExists(record)) layer.Remove(ResolvePath(record));
}

std::vector<std::unique_ptr<TStrutturaMail>> Riprendi(const std::string& cartella,
                                                      int staleAfterSeconds) {
    const std::string base = IncludeTrailingPathDelimiter(cartella);
    const std::string postazione = PostazioneCorrente();
    std::vector<TRecordLetto> nostri;
    // Every file a record names, of this workstation or another, or that is unreadable.
    std::set<std::string> presi;
    for (const std::string& nome : ListFolder(base, std::string("*") + kEstensione)) {
        TRecordLetto letto;
        bool valido = false;
        try {
            valido = Leggi(ReadFileBytes(base + nome), base, letto);
        } catch (const std::exception&) {
        }
        presi.insert(nome);
        if (!valido) continue;
        presi.insert(ExtractFileName(letto.Mail->FileAllegato));
        if (letto.Postazione == postazione) nostri.push_back(std::move(letto));
    }
    std::stable_sort(
        nostri.begin(), nostri.end(),
        [](const TRecordLetto& a, const TRecordLetto& b) { return a.Ordine < b.Ordine; });

    std::vector<std::unique_ptr<TStrutturaMail>> coda;
    for (TRecordLetto& letto : nostri) {
        TStrutturaMail& mail = *letto.Mail;
        if (letto.InComposizione || mail.StatoInvio == MailInviata) {
            Elimina(mail);
            presi.erase(ExtractFileName(mail.FileAllegato));
            presi.erase(ExtractFileName(FileRecord(mail.FileAllegato)));
            continue;
        }
        if (mail.StatoInvio == MailInInvio) {
            mail.StatoInvio = MailFallita;
            mail.Stato = mail.Documento +
                         ": Invio mail interrotto\nIl programma si è chiuso durante l'invio: la "
                         "mail potrebbe non essere arrivata. Se necessario, inviare di nuovo il "
                         "documento.";
            try {
                Salva(mail);
            } catch (const std::exception&) {
                // Shown as failed now; the record says "being sent" until the next write.
            }
        }
        coda.push_back(std::move(letto.Mail));
    }

    for (const std::string& nome : ListFolder(base, "*")) {
        if (presi.count(nome)) continue;
        if (ETemporaneo(nome)) {
            const std::string di = nome.substr(0, nome.rfind(".~"));
            RemoveStaleTemporaryFiles(base + di, staleAfterSeconds);
            continue;
        }
        CurrentFileLayer().Remove(ResolvePath(base + nome));
    }
    return coda;
}

}  // namespace codamail
