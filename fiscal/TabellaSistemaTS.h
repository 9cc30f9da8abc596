// The health-expense settings: the one row of TabellaSistemaTS (shared by all companies), which
// the export, the sending and the archive's requests read. The row can only be modified: the
// base's add and delete stay disabled, and a row without an environment or with a Java path
// that leads to no launcher is refused with its text in the info line.
//
// The three secrets (password, PIN, passphrase of the certificate) are "EditPW_" editors: the
// table holds them enciphered, the editors in clear; a value written in clear by an earlier file
// is shown as it is and goes enciphered at the next save of the row.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "registries/TabellaBase.h"

class TFormTabellaSistemaTS : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaSistemaTS(QWidget* owner = nullptr);
    static TFormTabellaSistemaTS* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    void AllaVisualizzazione() override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void SalvaTabella(TDataSet& tabella) override;
    void RipristinaTabella() override;

    void EditB_EsportaTotaleClick();
    void BtnResistraCerificatoClick();
    void BtnCercaJavaClick();

    TGroupBox* GrpDatiListino = nullptr;
    TComboBox* EditKS_TipoSpesa = nullptr;
    TComboBox* EditKS_FlagTipoSpesa = nullptr;
    TCheckBox* EditB_EsportaTotale = nullptr;
    TCheckBox* EditB_IncludiContributi = nullptr;
    TCheckBox* EditB_IncludiIva = nullptr;
    TEdit* EditS_Utente = nullptr;
    TEdit* EditPW_Password = nullptr;
    TEdit* EditPW_Pincode = nullptr;
    TEdit* EditS_CodiceRegione = nullptr;
    TEdit* EditS_CodiceAsl = nullptr;
    TEdit* EditS_CodiceSsa = nullptr;
    TDirectoryEdit* EditS_PathJava = nullptr;
    TBitBtn* BtnCercaJava = nullptr;
    TEdit* EditPW_CertPassphrase = nullptr;
    TComboBox* EditKS_Ambiente = nullptr;
    TBitBtn* BtnResistraCerificato = nullptr;
};

// Opens the settings modally over `owner`.
void ApriParametriSistemaTS(QWidget* owner);
