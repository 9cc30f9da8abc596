// The installation identifier, which tells one installation from another in support requests
// and error-report mails: "ZV_VANTIX_" and the serial number of the volume holding the program
// folder, or "NO_ID". On Linux the serial number is the file system's identifier as statfs
// reports it (for ext4, XFS and Btrfs the kernel derives it from the volume's UUID, so it stays
// the same across restarts), folded to 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Information on the file system holding a path. Sizes are 64-bit: volumes of today overflow
// the 32-bit products of the cluster geometry.
class TDiskInfo {
public:
    TDiskInfo();

    // Reads the information of the file system holding `path`. The free-space figures keep their
    // old values when the query fails; the volume texts become empty.
    void SetDrive(std::string_view path);
    const std::string& Drive() const { return drive_; }

    std::uint64_t SectorsPerCluster() const { return sectorsPerCluster_; }
    std::uint64_t BytesPerSector() const { return bytesPerSector_; }
    std::uint64_t FreeClusters() const { return freeClusters_; }
    std::uint64_t Clusters() const { return clusters_; }
    std::uint64_t DiskFreeSpace() const { return diskFreeSpace_; }
    std::uint64_t TotalDiskSpace() const { return totalDiskSpace_; }
    const std::string& DriveType() const { return driveType_; }
    const std::string& VolumeName() const { return volumeName_; }
    // Eight upper-case hexadecimal digits; empty when the file system gives no identifier.
    const std::string& SerialNumber() const { return serialNumber_; }
    const std::string& FileSystemType() const { return fileSystemType_; }

private:
    std::string drive_;
    std::uint64_t sectorsPerCluster_ = 0, bytesPerSector_ = 0, freeClusters_ = 0, clusters_ = 0;
    std::uint64_t diskFreeSpace_ = 0, totalDiskSpace_ = 0;
    std::string driveType_, volumeName_, serialNumber_, fileSystemType_;
};

// The serial number as the identifier writes it: eight upper-case digits with leading zeros.
std::string FormatSerialNumber(std::uint32_t serial);

// The identifier for the volume holding `path`, computed anew; "NO_ID" on any failure.
std::string GetInstallationIdText(std::string_view path);
// The same for the program folder.
std::string GetInstallationIdText();
// Computed once on first use and kept for the rest of the run; thread-safe.
std::string InstallationId();
