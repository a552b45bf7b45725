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
    // is untouched until commit.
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
    // target's folder).
    static bool replace(const std::string& path, const std::string& tempPath, const std::vector<uint8_t>& bytes,
                        std::string& error);

    // The name of a target's temporary: beside it, so the rename never
    // crosses file systems; a later save writes over one a kill left behind.
    static std::string temporaryPath(const std::string& path) { return path + ".tmp"; }

    // Writes all of the bytes to an open descriptor, retrying short writes
    // and interrupted calls; false (errno set) when the file took fewer.
    static bool writeAll(int fd, const void* data, size_t size);
    // Appends a record whole to the file, or leaves the file at its old
    // length: a record cut short (a full disk, a limit on the size) is cut
    // off again so that a later record never lands behind a torn one.
    // `oldLength`, when given, receives the length before the append.
    static bool appendWhole(const std::string& path, const void* data, size_t size, std::string& error,
                            uint64_t* oldLength = nullptr);
    // The same on a descriptor the caller keeps open for appending (a log
    // file): `oldLength` receives the length the file was cut back to, or -1
    // when the append landed or the cut could not be made.
    static bool appendWhole(int fd, const void* data, size_t size, int64_t* oldLength = nullptr);

private:
    struct Staged {
        std::string path;
        std::string temp;
    };
    bool writeTemp(const std::string& path, const std::string& temp, const void* data, size_t size);
    static void syncFolderOf(const std::string& path);

    std::vector<Staged> mStaged;
    std::string mError;
};
