// The help viewer's page history and help folder, kept apart from the window so they are
// tested alone. The history behaves as a browser's: opening a page after going back drops the
// entries after the current one, so Reload and Forward always agree with what is shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The page path with "\" read as "/", up to and including its last "/", blanks removed at both
// ends and a final "/" added; "" when the path names no folder.
std::string HelpFolderOf(std::string_view pagePath);
// The path with every "\" turned into "/".
std::string HelpPagePath(std::string_view pagePath);

class TCronologiaHelp {
public:
    // A page shown by opening it (first page, link, search result): it becomes the newest entry.
    void Apri(const std::string& page);
    // The page to show for Back / Forward / Reload, and the index moved; "" when there is none
    // (nothing shown, or already at that end), with nothing changed.
    std::string Indietro();
    std::string Avanti();
    std::string Corrente() const;
    int Indice() const { return index_; }
    const std::vector<std::string>& Voci() const { return pages_; }

private:
    std::vector<std::string> pages_;
    int index_ = -1;
};
