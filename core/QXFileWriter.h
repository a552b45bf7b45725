#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one way the engine replaces a file: the new bytes go to a temporary
// file beside the target, every write and the close are checked, the data
// are flushed to the disk, and only then is the temporary renamed over the
// target (and the folder synced so the rename itself is kept). Whatever
// fails on the way, the temporary is removed and the target keeps its old
// content, so a reader only ever sees the old file or the new one whole.
//
// Each save makes a temporary of its own (created exclusively, so two
// copies of the game saving one file never write into each other's), and a
// target that is a link is written through to the file it names. While a
// writer has temporaries in a folder it holds a shared advisory lock on the
// folder; temporaries a killed save left behind are removed only under the
// folder's exclusive lock, when no writer of any process is at work there.
//
// A set of files that name each other (a scene and its map, a mesh and its
// material file) is staged file by file and renamed only when all were
// written, in the order they were staged: stage the file that names the
// others last.
class QXFileWriter {
public:
    QXFileWriter() = default;
    // Removes the temporaries of a set that was not committed.
    ~QXFileWriter();
    QXFileWriter(const QXFileWriter&) = delete;
    QXFileWriter& operator=(const QXFileWriter&) = delete;

    // Writes the bytes to the target's temporary and flushes them; the target
    // is untouched until commit. A target the process may not write is
    // refused here, as a plain open for writing would be.
    bool stage(const std::string& path, const void* data, size_t size);
    bool stage(const std::string& path, const std::string& text) { return stage(path, text.data(), text.size()); }
    // Renames every staged temporary over its target. A rename that fails
    // stops there (the later targets keep their old content) and removes the
    // remaining temporaries.
    bool commit();
    // Removes the staged temporaries.
    void discard();

    // What failed last: the path and the system's reason.
    const std::string& error() const { return mError; }

    // One file, staged and committed.
    static bool replace(const std::string& path, const void* data, size_t size, std::string& error);
    static bool replace(const std::string& path, const std::string& text, std::string& error)
    {
        return replace(path, text.data(), text.size(), error);
    }
    // With the caller's own name for the temporary (it must lie in the
    // target's folder). The caller makes sure no other writer uses that name
    // at the same time; a file a kill left there is written over.
    static bool replace(const std::string& path, const std::string& tempPath, const std::vector<uint8_t>& bytes,
                        std::string& error);

    // The name the first temporary of a target takes: hidden, beside it (so
    // the rename never crosses file systems), and of a fixed length whatever
    // the target's name. Later temporaries of the same target, while the
    // first is in use, differ in the number before ".tmp".
    static std::string temporaryPath(const std::string& path);
    // Whether a file name (without its folder) is one of the writer's
    // temporaries.
    static bool isTemporaryName(const std::string& name);

    // Writes all of the bytes to an open descriptor, retrying short writes
    // and interrupted calls; false (errno set) when the file took fewer.
    static bool writeAll(int fd, const void* data, size_t size);
    // Appends a record whole to the end of the file (opened for appending,
    // so bytes another writer added are never written over), or leaves the
    // file at its old length: a record cut short (a full disk, a limit on
    // the size) is cut off again so that a later record never lands behind a
    // torn one. `oldLength`, when given, receives the length before the
    // append; it is where the record landed when no other writer appends to
    // the file meanwhile (the resource cache holds its folder's lock).
    static bool appendWhole(const std::string& path, const void* data, size_t size, std::string& error,
                            uint64_t* oldLength = nullptr);
    // The same on a descriptor the caller keeps open for appending (a log
    // file): `oldLength` receives the length the file was cut back to, or -1
    // when the append landed or the cut could not be made; errno tells why
    // the write failed.
    static bool appendWhole(int fd, const void* data, size_t size, int64_t* oldLength = nullptr);

private:
    // A folder this writer has temporaries in, held open and under a shared
    // lock until the writer is done with it.
    struct Folder {
        std::string path;
        int fd = -1;
        // A temporary name of a target was taken: a kill may have left it,
        // so the folder is swept when the writer is done, if no one else is
        // writing there then.
        bool sawTaken = false;
    };
    struct Staged {
        std::string path;    // as the caller named it, for messages
        std::string target;  // the file replaced: the path, or the file a link names
        size_t folder = 0;   // index into mFolders
        std::string name;    // the target's name in its folder
        std::string temp;    // the temporary's name in the same folder
    };
    bool writeTemp(const std::string& path, const std::string& temp, const void* data, size_t size);
    bool openFolder(const std::string& path, const std::string& folderPath, const std::string& name, size_t& index);
    bool makeTemp(const Staged& staged, int& fd, std::string& temp);
    bool writeOpenTemp(const std::string& path, int fd, int folderFd, const std::string& name, const void* data,
                       size_t size);
    void release();
    static void syncFolderOf(const std::string& path);

    std::vector<Folder> mFolders;
    std::vector<Staged> mStaged;
    std::string mError;
};
