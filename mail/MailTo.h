// The compose form of a document mail ("Invio Mail"): sender, receiver, copies, subject, body
// and attachments of a TStrutturaMail, checked and written back on "Conferma". With "Salva
// modello mail" ticked the sender, the copies and the body become the defaults of the next
// mail ("EMail" settings and "Presets/MailText.txt" of the shared data folder).
//
// The form is made for one mail and freed by its caller (ComponiMail reads the controls after
// the modal run, before the form goes).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class QMenu;
class QSplitter;
class QTreeWidgetItem;
class TBitBtn;
class TCheckBox;
class TEdit;
class TFormPlacement;
class TListView;
class TMemo;
class TPanel;
class TStrutturaMail;

// The hidden texts of an attachment item, in their column order after the caption.
enum TColonnaAllegato { ColNome = 0, ColPercorso, ColDimensione, ColTipo, ColAttributi };

// One attachment item of a list with the columns above, for an existing file (read-only ones
// included): its name, the desktop's icon, the full path, the size in whole kilobytes and " KB",
// the type name and the attributes. A missing file or a folder adds nothing; true when added.
bool AggiungiVoceAllegato(TListView* lista, const std::string& percorso);
// The full paths of the list's items, in list order.
std::unique_ptr<TStringList> PercorsiAllegati(const TListView* lista);
// The file the user picks in the open-file dialog "Aggiungi allegato" (any file); nullopt when
// the user cancels or picks none.
std::optional<std::string> ScegliAllegato();
// Removes the list's current attachment; nothing when none is current.
void EliminaAllegatoCorrente(TListView* lista);

// A title written bottom to top along the left edge of its panel.
class TTitoloVerticale : public TantAngleLabel {
    Q_OBJECT
public:
    using TantAngleLabel::TantAngleLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormMailTo : public TModalForm {
    Q_OBJECT
public:
    explicit TFormMailTo(QWidget* owner = nullptr);
    ~TFormMailTo() override;

    // Fills the form from `mail`, shows it modally and, on "Conferma", writes sender,
    // receiver, copies, subject, attachments and body back; false leaves `mail` as it was.
    bool ComponiMail(TStrutturaMail& mail);
    // The form's filling and reading halves of ComponiMail, without the modal run.
    void Carica(const TStrutturaMail& mail);
    void Scrivi(TStrutturaMail& mail) const;
    // One item for an existing file (read-only ones included); a missing file adds nothing.
    // True when added.
    bool AggiungiAllegato(const std::string& percorso);
    // The full paths of the attachments, in list order.
    std::unique_ptr<TStringList> ElencoAllegati() const;
    // The four checks of "Conferma", in order; false at the first that fails (its box shown).
    bool ControllaCampi();

    void FormCreate();
    void FormKeyUp(int tasto);
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnAggiungiAllegatoClick();
    void BtnEliminaAllegatoClick();
    void BtnFastHintClick();
    void BtnSceltaIconeClick();
    void PopVisListaClick();
    void PopVisIconeClick();
    void PopVisIconePiccoleClick();
    void PopVisDettagliClick();

    TPanel* PnlIntestazione;
    TPanel* PnlTtlIntestazione;
    TPanel* PnlCampi;
    TEdit* EditS_Mittente;
    TEdit* EditS_Destinatario;
    TEdit* EditS_CC;
    TEdit* EditS_BCC;
    TEdit* EditS_Oggetto;
    QSplitter* Splitter;
    TPanel* PnlTesto;
    TPanel* PnlTtlTesto;
    TMemo* EditS_Mail;
    TPanel* PnlAllegati;
    TPanel* PnlTtlAllegati;
    TListView* ListaAllegati;
    TBitBtn* BtnAggiungiAllegato;
    TBitBtn* BtnEliminaAllegato;
    TBitBtn* BtnSceltaIcone;
    QMenu* PopupVisualizzaCollegamenti;
    TCheckBox* CheckSalvaMail;
    TBitBtn* BtnFastHint;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TFormPlacement* FormPlacement;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Writes the sender, copies and body as the next mail's defaults.
    void SalvaModello();
};

namespace MailTo {
// A new form; nullptr after "Errore nella creazione della finestra." when it cannot be made.
TFormMailTo* Create(QWidget* owner = nullptr);
}  // namespace MailTo
