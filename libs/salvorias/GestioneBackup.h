// The library's backup management window: the set's archives in the backup folder, newest
// first, and the commands to make one, restore one, delete one and change the folder. Its boxes
// and its folder choice go through the platform's UI service, so tests answer them.
//
// The window works on its own copy of the set. A restore that succeeds closes the window with
// mrOk, so that the program can restart on the restored data; otherwise it ends with mrCancel.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "libs/salvorias/Backup.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TFormGestioneBackup : public QDialog {
public:
    explicit TFormGestioneBackup(salvorias::Impostazioni set, QWidget* parent = nullptr);

    QLabel* LblCartella;
    QTreeWidget* ListaBackup;
    QLabel* LblStato;
    QPushButton* BtnCrea;
    QPushButton* BtnRipristina;
    QPushButton* BtnElimina;
    QPushButton* BtnCambiaCartella;
    QPushButton* BtnChiudi;

    void BtnCreaClick();
    void BtnRipristinaClick();
    void BtnEliminaClick();
    void BtnCambiaCartellaClick();
    void BtnChiudiClick();

    const std::string& Cartella() const { return cartella_; }
    bool Ripristinato() const { return ripristinato_; }
    // Reads the folder again; selects the archive named `scelto` when listed.
    void Aggiorna(const std::string& scelto = {});

private:
    // The selected archive, nullptr when none.
    const salvorias::VoceBackup* Selezionato() const;
    void AggiornaPulsanti();
    void MostraErrore(const std::string& testo);
    bool Conferma(const std::string& testo);

    salvorias::Impostazioni set_;
    std::string cartella_;
    std::vector<salvorias::VoceBackup> voci_;
    bool ripristinato_ = false;
};

// Shows the window modally through the UI service; true when a backup was restored.
bool MostraGestioneBackup(const salvorias::Impostazioni& set);
