/*
 * Derives a text that identifies the installation from the file system its program folder lies on.
 * InstallationId caches the result of GetInstallationIdText, which has a TDiskInfo query the
 * folder and puts a prefix before its serial number. SetDrive does the system calls and fills the
 * fields that the accessors return. Exceptions on the way end as "NO_ID", so callers get a text in
 * either case.
 */
#include "Support/InstallationId.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "Support/Cartelle.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"

namespace {

// Names of the common file systems by statfs magic; unknown kinds show the number.
std::string FileSystemName(long type) {
    // Where long has 32 bits, a magic such as 0x9123683E arrives negative; the unsigned cast lets
    // it match its case.
    switch (static_cast<unsigned long>(type)) {
        case 0xEF53:
            return "ext4";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlay";
        case 0x4D44:
            return "vfat";
        case 0x5346544E:
            return "ntfs";
        case 0x2011BAB0:
            return "exfat";
        case 0x6969:
            return "nfs";
        case 0xFF534D42:
            return "cifs";
        case 0x65735546:
            return "fuse";
        case 0x9660:
            return "iso9660";
        default:
            return "0x" + IntToHex(static_cast<unsigned long>(type), 8);
    }
}

std::string DriveTypeOf(long type) {
    switch (static_cast<unsigned long>(type)) {
        case 0x6969:
        case 0xFF534D42:
        case 0x65735546:
            return "Network";
        case 0x01021994:
            return "RAM disk";
        case 0x9660:
            return "CD-ROM";
        default:
            return "Fixed";
    }
}

// The label of the mounted volume holding `path`, when udev names it.
std::string VolumeLabel(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error code the iterator starts at its end when the folder cannot be opened, so a
    // system without udev labels gets an empty label and no exception.
    std::error_code ec;
    struct stat target {};
    if (::stat(SystemPath(path).c_str(), &target) != 0) return "";
    for (const auto& entry : fs::directory_iterator("/dev/disk/by-label", ec)) {
        struct stat device {};
        // stat follows the link to the device node, whose st_rdev is the number of the device
        // itself; a file's st_dev is the number of the device it lies on. Equal numbers mean that
        // this label belongs to the volume of the path.
        if (::stat(entry.path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
            device.st_rdev == target.st_dev)
            return entry.path().filename().string();
    }
    return "";
}

}  // namespace

TDiskInfo::TDiskInfo() {
    SetDrive("/");
}

void TDiskInfo::SetDrive(std::string_view path) {
    drive_ = std::string(path);
    struct statvfs space {};
    if (!drive_.empty() && ::statvfs(drive_.c_str(), &space) == 0) {
        // statvfs counts blocks of f_frsize bytes, so one block stands for a cluster of one
        // sector: 4096 bytes times 1000 blocks gives 4096000 bytes. f_bavail leaves out the blocks
        // reserved for privileged users.
        sectorsPerCluster_ = 1;
        bytesPerSector_ = space.f_frsize;
        freeClusters_ = space.f_bavail;
        clusters_ = space.f_blocks;
        diskFreeSpace_ = bytesPerSector_ * freeClusters_;
        totalDiskSpace_ = bytesPerSector_ * clusters_;
    }
    struct statfs fsInfo {};
    if (drive_.empty() || ::statfs(drive_.c_str(), &fsInfo) != 0) {
        volumeName_.clear();
        serialNumber_.clear();
        fileSystemType_.clear();
        return;
    }
    int words[2];
    // The identifier is copied as raw bytes because its members are not portable to name; the
    // build stops if its size is not two ints.
    static_assert(sizeof words == sizeof fsInfo.f_fsid);
    std::memcpy(words, &fsInfo.f_fsid, sizeof words);
    // Both words take part in the fold: 0x12345678 and 0x0000FFFF give 0x1234A987. Two equal words
    // also fold to zero and count as no identifier.
    auto serial = static_cast<std::uint32_t>(words[0]) ^ static_cast<std::uint32_t>(words[1]);
    // A file system without an identifier reports zero; it cannot tell installations apart.
    serialNumber_ = serial == 0 ? std::string() : FormatSerialNumber(serial);
    fileSystemType_ = FileSystemName(fsInfo.f_type);
    driveType_ = DriveTypeOf(fsInfo.f_type);
    volumeName_ = VolumeLabel(drive_);
}

std::string FormatSerialNumber(std::uint32_t serial) {
    return IntToHex(serial, 8);
}

std::string GetInstallationIdText(std::string_view path) {
    std::string result = "NO_ID";
    try {
        TDiskInfo info;
        info.SetDrive(path);
        if (!info.SerialNumber().empty()) result = "ZV_VANTIX_" + info.SerialNumber();
    } catch (...) {
        result = "NO_ID";
    }
    return result;
}

std::string GetInstallationIdText() {
    try {
        // AppDir runs before the called overload enters its own try block, so its exceptions need
        // this one.
        return GetInstallationIdText(AppDir());
    } catch (...) {
        return "NO_ID";
    }
}

std::string InstallationId() {
    static std::once_flag once;
    static std::string id;
    // The lambda does not let an exception out, so the first call settles the value: a "NO_ID" is
    // kept too and not tried again.
    std::call_once(once, [] { id = GetInstallationIdText(); });
    return id;
}
