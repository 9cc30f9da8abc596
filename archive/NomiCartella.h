// The entries of a document folder found without regard to case, as ResolvePath finds them,
// without reading the folder at every look: a save looks for a name that is usually new in a
// folder that holds a year of documents. On a disk of this machine the names are read once
// and then follow the system's change notices, which see every program's change; a folder on
// another machine's disk (a shared folder) is read at each look, since no notice reports the
// other workstations' changes.
#pragma once

#include <string>
#include <unordered_map>

class TNomiCartella {
public:
    TNomiCartella();
    ~TNomiCartella();
    TNomiCartella(const TNomiCartella&) = delete;
    TNomiCartella& operator=(const TNomiCartella&) = delete;

    // The name of the entry of `cartella` (ending in "/") spelled as `nome` in any case;
    // `nome` when there is none.
    std::string Trova(const std::string& cartella, const std::string& nome);

private:
    void Osserva(const std::string& cartella);
    // Applies the notices that came since the last look; false when the names cannot follow
    // them (too many, or the folder itself moved or went).
    bool Aggiorna();

    int notifiche_ = -1;
    int osservata_ = -1;
    std::string cartella_;
    // By their upper-case spelling; two entries may differ in case only.
    std::unordered_multimap<std::string, std::string> nomi_;
};
