/*
 * Turns page paths into forward-slash form, derives their folder, and walks a list of opened pages
 * through one index that stays -1 until the first Apri.
 */
#include "viewers/lumetto/Cronologia.h"

#include <algorithm>

#include "platform/base/SysUtils.h"

std::string HelpPagePath(std::string_view pagePath) {
    std::string path(pagePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string HelpFolderOf(std::string_view pagePath) {
    const std::string path = HelpPagePath(pagePath);
    const std::size_t slash = path.rfind('/');
    std::string folder =
        Trim(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

void TCronologiaHelp::Apri(const std::string& page) {
    // With A, B, C and the index back on A (0), the list is cut to one entry and D then makes it
    // A, D with index 1; an index of -1 cuts it to empty.
    pages_.resize(static_cast<std::size_t>(index_ + 1));
    pages_.push_back(page);
    index_ = static_cast<int>(pages_.size()) - 1;
}

std::string TCronologiaHelp::Indietro() {
    if (index_ <= 0) return {};
    --index_;
    return Corrente();
}

std::string TCronologiaHelp::Avanti() {
    if (index_ < 0 || index_ + 1 >= static_cast<int>(pages_.size())) return {};
    ++index_;
    return Corrente();
}

std::string TCronologiaHelp::Corrente() const {
    return index_ < 0 ? std::string() : pages_[static_cast<std::size_t>(index_)];
}
