/*
 * Lists a folder's files and shows them in a list view, either at once through RiempiElencoFile or
 * from the event loop through FileLister. ElencaFile reads the disk into plain records and touches
 * no widget; RiempiElencoFile turns those records into rows. For the queued way, set Lista,
 * Cartella and Maschera on a heap-allocated FileLister, then call Resume.
 */
#include "registries/FileLister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTreeWidgetItem>

#include "Support/Controlli.h"
#include "Support/ImmaginiSistema.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"

std::string DimensioneKB(long long byte) {
    // Integer division: 1023 bytes give "0 KB", 2560 give "2 KB".
    return std::to_string(byte / 1024) + " KB";
}

std::string CartellaElenco(std::string_view cartella) {
    std::string pulita = Trim(std::string(cartella));
    if (!pulita.empty() && pulita.back() != '/') pulita += '/';
    return pulita;
}

std::vector<TFileElencato> ElencaFile(std::string_view cartella, std::string_view maschera) {
    std::vector<TFileElencato> file;
    const std::string pulita = CartellaElenco(cartella);
    // Has to come before QDir is built, since QDir takes an empty path as the current directory.
    if (pulita.empty()) return file;
    QDir dir(Cp1252::ToQString(pulita));
    if (!dir.exists()) return file;
    // "*.*" stands for every file, with or without an extension, as the desktop reads it.
    const std::string m = maschera.empty() || maschera == "*.*" ? "*" : std::string(maschera);
    dir.setNameFilters({Cp1252::ToQString(m)});
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QMimeDatabase mime;
    for (const QFileInfo& info : dir.entryInfoList()) {
        TFileElencato f;
        f.nome = Cp1252::FromQString(info.fileName());
        f.byte = info.size();
        const QMimeType tipo = mime.mimeTypeForFile(info);
        // A type without a readable description shows its MIME name, such as "application/pdf".
        f.tipo = Cp1252::FromQString(tipo.comment().isEmpty() ? tipo.name() : tipo.comment());
        f.attributi = faArchive | (info.isWritable() ? 0 : faReadOnly);
        file.push_back(std::move(f));
    }
    return file;
}

void RiempiElencoFile(TListView& lista, std::string_view cartella, std::string_view maschera) {
    lista.clear();
    const std::vector<TFileElencato> file = ElencaFile(cartella, maschera);
    // A blank folder stops here with the columns untouched; a named folder that is missing or has
    // no matching files still gets its headings and sorting.
    if (file.empty() && CartellaElenco(cartella).empty()) return;
    if (lista.columnCount() < 4) {
        QStringList titoli;
        for (int i = 0; i < 4; ++i) {
            // Headings the view already has are kept; only blank ones take the built-in title.
            const QString esistente = lista.headerItem() ? lista.headerItem()->text(i) : QString();
            static const char* const kTitoli[] = {"Nome", "Dimensione", "Tipo", "Attributi"};
            titoli << (esistente.isEmpty() ? Cp1252::ToQString(kTitoli[i]) : esistente);
        }
        lista.setColumnCount(4);
        lista.setHeaderLabels(titoli);
    }
    // With sorting on, a row could move as soon as its text is set, and the view would sort again
    // for each file.
    lista.setSortingEnabled(false);
    const TImageList* icone = SystemImagesSmall();
    for (const TFileElencato& f : file) {
        auto* item = new QTreeWidgetItem(&lista);
        item->setText(0, Cp1252::ToQString(f.nome));
        item->setText(1, Cp1252::ToQString(DimensioneKB(f.byte)));
        item->setText(2, Cp1252::ToQString(f.tipo));
        item->setText(3, QString::number(f.attributi));
        // Index 2 of the desktop's pictures is a file.
        if (icone) item->setIcon(0, icone->Icon(2));
    }
    lista.setSortingEnabled(true);
}

void FileLister::Resume() {
    // Owned by its list: a list freed first takes the lister, and its turn, with it.
    if (Lista) setParent(Lista.data());
    // The lister is also the call's context object, so Qt drops the queued call if the lister is
    // destroyed first. deleteLater is used because the lambda still runs on behalf of this object.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Execute();
            deleteLater();
        },
        Qt::QueuedConnection);
}

void FileLister::Execute() {
    // Lista is a QPointer and reads as null once the view is gone.
    if (Lista) RiempiElencoFile(*Lista, Cartella, Maschera);
}
