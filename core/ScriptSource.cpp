/*
 * Reads a script as a stream of bytes, from a disk file when mFile is set and otherwise from a
 * store entry through mPosition. open picks the source once, and the reading calls branch on it.
 * An entry's bytes stay owned by the store, so they must outlive the reader.
 */
#include "core/ScriptSource.h"

#include <algorithm>
#include <cstring>

#include "core/NativePath.h"

namespace {
FILE* openFile(const std::string& path, const char* mode)
{
    return std::fopen(NativePath::of(path).c_str(), mode);
}
}  // namespace

ScriptSource* ScriptSource::open(const std::string& path)
{
    if (!ScriptStore::scriptsFromMemory) {
        if (FILE* f = openFile(path, "r"))
            return new ScriptSource(f, nullptr);
    }
    if (const ScriptData* data = ScriptStore::instance().find(path)) {
        return new ScriptSource(nullptr, data);
    }
    if (FILE* f = openFile(path, "r"))
        return new ScriptSource(f, nullptr);
    return nullptr;
}

ScriptSource::~ScriptSource()
{
    if (mFile)
        std::fclose(mFile);
}

int ScriptSource::getc()
{
    if (mFile)
        return std::getc(mFile);
    if (!mData || mPosition >= mData->length)
        return -1;
    // The cast keeps high bytes positive: 0xFF reads as 255, not as the -1 that means the end.
    return static_cast<unsigned char>(mData->data[mPosition++]);
}

void ScriptSource::ungetc(int c)
{
    // getc did not advance at the end, so stepping back would hand out the last byte again.
    if (c == -1)
        return;
    if (mFile) {
        std::ungetc(c, mFile);
    } else if (mPosition > 0) {
        --mPosition;
    }
}

int ScriptSource::read(char* buffer)
{
    if (mFile)
        return static_cast<int>(std::fread(buffer, 1, kBlockSize, mFile));
    if (!mData)
        return 0;
    int n = std::min(kBlockSize, mData->length - mPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, mData->data + mPosition, static_cast<std::size_t>(n));
    mPosition += n;
    return n;
}

bool ScriptSource::atEnd() const
{
    if (mFile)
        return std::feof(mFile) != 0;
    return !mData || mPosition >= mData->length;
}

bool ScriptSource::hasError() const
{
    return mFile && std::ferror(mFile) != 0;
}

bool ScriptSource::reopenBinary(const std::string& path)
{
    if (!mFile) {
        mPosition = 0;
        return true;
    }
    // freopen closes the old stream even when it fails; the null stored then keeps the destructor
    // from closing it again.
    mFile = std::freopen(NativePath::of(path).c_str(), "rb", mFile);
    return mFile != nullptr;
}
