// The base of the program's XML writers: the value-function tags of the template language,
// finding a table by module and table name, the XML escaping of a value and the check of a
// value's character class, with two small text operations of the writers.
//
// Tables are reached through a TAccessoTabelle that the caller supplies (the application's
// data modules, or a test's own tables), so that the writers never depend on the program's
// start-up order.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TDataSet;
class TChiaveDocumento;

// The module and table names the templates may name. Names are compared without regard to
// case.
class TAccessoTabelle {
public:
    virtual ~TAccessoTabelle() = default;
    virtual bool EsisteModulo(std::string_view modulo) const = 0;
    // Null when the module or its table is missing.
    virtual TDataSet* Tabella(std::string_view modulo, std::string_view tabella) const = 0;
};

// A list of modules, each a list of named tables it does not own.
class TElencoModuli : public TAccessoTabelle {
public:
    void AggiungiTabella(std::string modulo, std::string tabella, TDataSet* dataset);
    bool EsisteModulo(std::string_view modulo) const override;
    TDataSet* Tabella(std::string_view modulo, std::string_view tabella) const override;

private:
    // Keyed by module and table name in upper case; the first table added under a name wins. Every
    // placeholder of a walk looks its table up here.
    std::unordered_map<std::string, TDataSet*> tabelle_;
    std::unordered_set<std::string> moduli_;
};

class TTemplaterXML {
public:
    explicit TTemplaterXML(const TAccessoTabelle& tabelle);

    // The 16 tags, in the order in which a line is searched for them.
    std::vector<std::string> ListaFunzioni;

    TDataSet* TrovaTabella(std::string_view modulo, std::string_view tabella) const;
    const TAccessoTabelle& Tabelle() const { return tabelle_; }

    static std::string EscapeXML(std::string_view testo);
    // Empty when the value passes, else the message naming the field.
    static std::string VerificaTipo(std::string_view tipo, std::string_view valore,
                                    std::string_view nomeCampo);
    static bool IsAlfabetico(std::string_view testo);
    static bool IsAlfanumerico(std::string_view testo);
    static bool IsNumerico(std::string_view testo);
    static std::string SostituisciBarre(std::string_view testo);
    // The electronic invoice's text types admit Latin-1 only: the Windows-1252 characters
    // 0x80-0x9F become plain equivalents ("EUR", quotes, "-", "..."), one without becomes
    // "?" and sets `senzaEquivalente`.
    static std::string TestoLatino1(std::string_view testo, bool& senzaEquivalente);

private:
    const TAccessoTabelle& tabelle_;
};

// The output lines joined by CR LF as UTF-8 bytes, without signature and terminating zero.
std::string TestoXmlUtf8(const std::vector<std::string>& righe);

// The electronic-invoice document type of a document: "TD04" for a credit note, else "TD01".
std::string TipoDocumentoFe(const TChiaveDocumento& chiave);
