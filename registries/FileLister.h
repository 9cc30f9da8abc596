// The list of the files linked to a customer or an item: the plain files of its folder (no
// sub-folders, no hidden files), each with its size in whole KB rounded down, the type name the
// MIME database gives and its attribute number (32 for a file, 33 for a read-only one).
//
// FileLister fills a list view after the current event has finished, on the main thread: the
// listing is quick and touches widgets, so a worker thread would gain nothing. Refreshes started
// in a row run in order, each clearing the list first. A lister frees itself when done; it
// belongs to its list view meanwhile, so a list view freed first takes it along unrun.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

class TListView;

// The file-search attribute bits of the class library.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faArchive = 0x20;

struct TFileElencato {
    std::string nome;
    long long byte = 0;
    std::string tipo;
    int attributi = faArchive;
};

// "<bytes / 1024> KB".
std::string DimensioneKB(long long byte);
// The folder text trimmed, with a final "/" unless empty.
std::string CartellaElenco(std::string_view cartella);
// The plain files of the folder matching the mask ("*.*" is every file), by name. An empty or
// missing folder gives nothing.
std::vector<TFileElencato> ElencaFile(std::string_view cartella, std::string_view maschera);
// Empties the list, then adds one item per file: the name and three sub-items (size, type,
// attributes); sorting is off while it fills and on (name and sub-items) afterwards.
void RiempiElencoFile(TListView& lista, std::string_view cartella, std::string_view maschera);

class FileLister : public QObject {
    Q_OBJECT
public:
    FileLister() = default;
    QPointer<TListView> Lista;
    std::string Cartella;
    std::string Maschera;
    // Queues the listing on the main thread; the lister is freed once it ran.
    void Resume();
    // The listing itself.
    void Execute();
};
