// The one way a file is replaced: the new bytes go to a temporary file in the same folder,
// are flushed to disk and renamed over the old file, so that a failed or interrupted write
// never loses the previous content. The file operations go through a replaceable layer so that
// tests can make the N-th write or rename fail, or end the process just before or after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Creates `path` (which must not exist), writes `bytes`, flushes its data and closes it;
    // while a SyncGroup::Deferring stands in the thread, the flush is left to the group.
    virtual bool WriteNew(const std::string& path, std::string_view bytes, std::string& error);
    // Flushes the data of files already written, all at once: the writing out of every one
    // is started before any is waited for.
    virtual bool SyncData(const std::vector<std::string>& paths, std::string& error);
    virtual bool Rename(const std::string& from, const std::string& to, std::string& error);
    // A second name `to` (which must not exist) for the file `from`.
    virtual bool Link(const std::string& from, const std::string& to, std::string& error);
    virtual bool Remove(const std::string& path);
    // Makes a folder's entries durable (quietly nothing where the file system cannot).
    virtual void SyncFolder(const std::string& folder);
    // Whether a file can be created in the folder (a read-only mount or folder cannot).
    virtual bool CanWrite(const std::string& folder);
};

FileLayer& CurrentFileLayer();

// New files whose data is made durable together, before anything names them: a disk then
// takes a change's files in one go rather than with a flush each.
class SyncGroup {
public:
    // While it stands, WriteNew in this thread leaves its file's flush to `group`.
    class Deferring {
    public:
        explicit Deferring(SyncGroup& group);
        ~Deferring();
        Deferring(const Deferring&) = delete;
        Deferring& operator=(const Deferring&) = delete;

    private:
        SyncGroup* previous_;
    };
    // Flushes every file the group was left, through the current layer; false, with the
    // reason, when one could not be flushed.
    bool Sync(std::string& error);
    void Add(const std::string& path) { paths_.push_back(path); }

private:
    std::vector<std::string> paths_;
};

// Installs a layer for the life of the object (tests).
class ScopedFileLayer {
public:
    explicit ScopedFileLayer(FileLayer& layer);
    ~ScopedFileLayer();
    ScopedFileLayer(const ScopedFileLayer&) = delete;
    ScopedFileLayer& operator=(const ScopedFileLayer&) = delete;

private:
    FileLayer* previous_;
};

// A layer that fails its N-th write or rename (counting from 1; 0 never fails).
class FailingFileLayer : public FileLayer {
public:
    FailingFileLayer(int failingWrite, int failingRename)
        : failingWrite_(failingWrite), failingRename_(failingRename) {}
    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override;
    bool Rename(const std::string& from, const std::string& to, std::string& error) override;
    int Writes() const { return writes_; }
    int Renames() const { return renames_; }

private:
    int failingWrite_;
    int failingRename_;
    int writes_ = 0;
    int renames_ = 0;
};

// 16 hexadecimal digits no other process or earlier call gets (with overwhelming likelihood),
// for the names of temporary files: a process made by fork draws its own.
std::string UniqueSuffix();

// Replaces (or creates) `path` with `bytes`; creates missing folders. Raises EFCreateError
// "Cannot create file \"%s\". %s" and leaves any old file as it was. The file is synced before
// the rename and its folder after it, so a completed write survives a power cut.
void WriteFileAtomically(std::string_view path, std::string_view bytes);
// Syncs a folder's entries to disk through the current layer.
void SyncFolder(const std::string& folder);

// Removes the temporary files a write of `path` left behind when it was killed: files named
// as WriteFileAtomically names them ("<path>.~" and 16 hexadecimal digits) and not written to
// for `staleAfterSeconds` (a younger one may belong to a write still running in another
// program). Returns how many went.
int RemoveStaleTemporaryFiles(std::string_view path, int staleAfterSeconds = 600);
