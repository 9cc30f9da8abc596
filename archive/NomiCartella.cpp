/*
 * Finds a folder entry by name in any case, from a map of upper-case spellings that inotify
 * notices keep current. Trova drives it: Aggiorna applies the pending notices, and Osserva starts
 * over when another folder is asked for or the notices no longer suffice. One folder is watched at
 * a time. An empty cartella_ means that none is, and Trova then reads the folder directly.
 */
#include "archive/NomiCartella.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr std::uint32_t kCambi = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// After these the watch no longer stands for the folder's path. The kernel sends IN_IGNORED and
// IN_UNMOUNT unasked, so Osserva does not request them.
constexpr std::uint32_t kFine = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// File systems of this machine's own disks: only there do the change notices see every change.
bool SuDiscoLocale(const std::string& cartella) {
    struct statfs fs {};
    // A folder that cannot be examined counts as not local, which leads to a direct read at each
    // look.
    if (::statfs(EncodeSystemPath(cartella).c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // xfs
        case 0x9123683EUL:  // btrfs
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // f2fs
            return true;
        default:
            return false;
    }
}

// Reads a folder's entries, calling `voce` for each in the program's text.
template <typename F>
void LeggiCartella(const std::string& cartella, F&& voce) {
    DIR* d = ::opendir(EncodeSystemPath(cartella).c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) voce(ProgramPath(e->d_name));
    ::closedir(d);
}

}  // namespace

// Non-blocking, so Aggiorna can empty the queue without waiting for a change. If this fails the
// descriptor is negative and Osserva sets no watch.
TNomiCartella::TNomiCartella() : notifiche_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

TNomiCartella::~TNomiCartella() {
    if (notifiche_ >= 0) ::close(notifiche_);
}

void TNomiCartella::Osserva(const std::string& cartella) {
    if (osservata_ >= 0) ::inotify_rm_watch(notifiche_, osservata_);
    osservata_ = -1;
    // Cleared before the early returns below, so a folder that cannot be watched leaves the object
    // in the direct-read state.
    cartella_.clear();
    nomi_.clear();
    if (notifiche_ < 0 || !SuDiscoLocale(cartella)) return;
    Aggiorna();  // what is left of the folder watched before
    // Watched before it is read: a change made during the read comes as a notice after it.
    osservata_ = ::inotify_add_watch(notifiche_, EncodeSystemPath(cartella).c_str(),
                                     kCambi | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (osservata_ < 0) return;
    cartella_ = cartella;
    LeggiCartella(cartella,
                  [this](const std::string& voce) { nomi_.emplace(AnsiUpperCase(voce), voce); });
}

bool TNomiCartella::Aggiorna() {
    alignas(inotify_event) char buffer[16384];
    bool seguite = true;
    for (;;) {
        const ssize_t n = ::read(notifiche_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Tested before the watch number, because the overflow notice carries -1 there and
            // would be skipped as foreign. Notices were lost, so the map must be rebuilt.
            if (e->mask & IN_Q_OVERFLOW) {
                seguite = false;
                continue;
            }
            // Drops late notices of a removed watch. When Osserva calls with osservata_ at -1, the
            // loop merely empties the queue.
            if (e->wd != osservata_ || osservata_ < 0) continue;
            if (e->mask & kFine) {
                seguite = false;
                continue;
            }
            if (e->len == 0 || !(e->mask & kCambi)) continue;
            const std::string voce = ProgramPath(e->name);
            const std::string chiave = AnsiUpperCase(voce);
            // Entries such as "Nota" and "NOTA" share one key, so the exact spelling picks the one
            // that the notice concerns.
            auto [da, a] = nomi_.equal_range(chiave);
            while (da != a && da->second != voce) ++da;
            if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                // An entry created during the first read can be both in the map and in a notice;
                // this test keeps it from being added twice.
                if (da == a) nomi_.emplace(chiave, voce);
            } else if (da != a) {
                nomi_.erase(da);
            }
        }
    }
    return seguite;
}

std::string TNomiCartella::Trova(const std::string& cartella, const std::string& nome) {
    if (cartella != cartella_ || !Aggiorna()) Osserva(cartella);
    if (cartella_.empty()) {
        std::string trovato = nome;
        bool visto = false;
        LeggiCartella(cartella, [&](const std::string& voce) {
            if (!visto && AnsiSameText(voce, nome)) {
                trovato = voce;
                visto = true;
            }
        });
        return trovato;
    }
    const auto trovato = nomi_.find(AnsiUpperCase(nome));
    return trovato != nomi_.end() ? trovato->second : nome;
}
