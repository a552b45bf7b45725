#include "GLObjects.h"

#include <algorithm>
#include <cstring>

namespace d3d9gl {

namespace {

GLenum compressedFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

UINT fullChain(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

}  // namespace

// ---- GLTracked ----

GLTracked::GLTracked(GLDevice* device) : mDevice(device)
{
    if (mDevice)
        mDevice->track(this);
}

GLTracked::~GLTracked()
{
    if (mDevice)
        mDevice->untrack(this);
}

// ---- GLSurface ----

GLSurface::GLSurface(GLTexture* container, GLDevice* device, UINT level, UINT width, UINT height)
    : GLTracked(device),
      mKind(Kind::TextureLevel),
      mContainer(container),
      mLevel(level),
      mWidth(width),
      mHeight(height),
      mFormat(container->format()),
      mPool(container->pool())
{
}

GLSurface::GLSurface(GLDevice* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : GLTracked(device), mKind(kind), mWidth(width), mHeight(height), mFormat(format), mPool(pool)
{
    allocateRenderbuffer();
}

GLSurface::~GLSurface()
{
    if (mDevice)
        mDevice->forgetSurface(this);
    releaseGL();
}

void GLSurface::allocateRenderbuffer()
{
    if (!mRenderbuffer)
        glGenRenderbuffers(1, &mRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, mKind == Kind::DepthStencil ? GL_DEPTH24_STENCIL8 : GL_RGBA8,
                          GLsizei(mWidth), GLsizei(mHeight));
    // New storage holds nothing known until it is cleared.
    mDepthAtFarPlane = false;
    checkGLError("renderbuffer storage");
}

void GLSurface::releaseGL()
{
    if (mRenderbuffer && mDevice)
        glDeleteRenderbuffers(1, &mRenderbuffer);
    mRenderbuffer = 0;
}

void GLSurface::resize(UINT width, UINT height)
{
    mWidth = width;
    mHeight = height;
    if (mKind != Kind::TextureLevel && mDevice)
        allocateRenderbuffer();
}

ULONG GLSurface::AddRef()
{
    return mContainer ? mContainer->AddRef() : ++mRefs;
}

ULONG GLSurface::Release()
{
    if (mContainer)
        return mContainer->Release();
    ULONG left = --mRefs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = mFormat;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = mContainer ? mContainer->usage()
                             : (mKind == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET);
    desc->Pool = mPool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = mWidth;
    desc->Height = mHeight;
    return D3D_OK;
}

std::vector<std::uint8_t>* GLSurface::systemBits()
{
    if (mContainer && mPool == D3DPOOL_SYSTEMMEM && mLevel == 0)
        return &mContainer->systemBits();
    return nullptr;
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || mLocked || !mContainer)
        return D3DERR_INVALIDCALL;
    if (mPool == D3DPOOL_DEFAULT && (mContainer->usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    UINT pitch = rowPitch(mFormat, mWidth);
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > LONG(mWidth) || rect->bottom > LONG(mHeight) ||
                 rect->left > rect->right || rect->top > rect->bottom))
        return D3DERR_INVALIDCALL;
    if (rect && isBlockFormat(mFormat) && ((rect->left | rect->top) & 3))
        return D3DERR_INVALIDCALL;
    std::uint8_t* bits;
    mLockReadBack = false;
    if (std::vector<std::uint8_t>* system = systemBits()) {
        bits = system->data();
    } else {
        mLockBuffer.resize(std::size_t(pitch) * rowCount(mFormat, mHeight));
        if (mBitsOnGPU) {
            // The last unlock let the copy go: the lock reads what it wrote
            // from the texture.
            readBackLevel0();
            mBitsOnGPU = false;
            mLockReadBack = true;
        }
        bits = mLockBuffer.data();
    }
    mLockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    mLockedWhole =
        !rect || (rect->left == 0 && rect->top == 0 && rect->right == LONG(mWidth) && rect->bottom == LONG(mHeight));
    if (!mLockedWhole)
        mLockedRect = *rect;
    if (rect) {
        if (isBlockFormat(mFormat)) {
            // Block data is addressed a whole 4 x 4 block at a time.
            bits +=
                std::size_t(rect->top / 4) * pitch + std::size_t(rect->left / 4) * (mFormat == D3DFMT_DXT1 ? 8 : 16);
        } else {
            bits += std::size_t(rect->top) * pitch + std::size_t(rect->left) * 4;
        }
    }
    locked->Pitch = INT(pitch);
    locked->pBits = bits;
    mLocked = true;
    return D3D_OK;
}

HRESULT GLSurface::UnlockRect()
{
    if (!mLocked)
        return D3DERR_INVALIDCALL;
    mLocked = false;
    // Only level 0 reaches the GPU: samplers never read lower levels.
    if (mContainer && mPool == D3DPOOL_DEFAULT && mLevel == 0 && mDevice && mContainer->name()) {
        if (mLockReadOnly) {
            // Nothing changed: a copy read back for the lock alone goes again.
            if (mLockReadBack) {
                std::vector<std::uint8_t>().swap(mLockBuffer);
                mBitsOnGPU = true;
            }
            return D3D_OK;
        }
        if (!mLockedWhole && !isBlockFormat(mFormat)) {
            // A texture written a rectangle at a time (a page of small
            // pictures) sends that rectangle alone and keeps its copy: the
            // next rectangle would otherwise read the whole level back and
            // send it all again.
            mContainer->uploadLevel0Rect(mLockBuffer.data(), rowPitch(mFormat, mWidth), mLockedRect);
            return D3D_OK;
        }
        mContainer->uploadLevel0(mLockBuffer.data());
        // The texture holds the bits now. Every image and text texture kept
        // a second, CPU-side copy of itself for its whole life, and the
        // copies of short-lived text pictures (a megabyte or more each) left
        // holes in the heap that never went back to the system. A later
        // lock reads the bits back instead.
        std::vector<std::uint8_t>().swap(mLockBuffer);
        mBitsOnGPU = true;
    }
    return D3D_OK;
}

void GLSurface::readBackLevel0()
{
    if (mDevice)
        mDevice->makeCurrent();
    bindWorkTexture(mContainer->name());
    if (isBlockFormat(mFormat)) {
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, mLockBuffer.data());
    } else {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, mLockBuffer.data());
    }
    checkGLError("texture lock read-back");
}

void GLSurface::noteSentWhole()
{
    if (mLocked || systemBits())
        return;
    std::vector<std::uint8_t>().swap(mLockBuffer);
    mBitsOnGPU = true;
}

void GLSurface::keepBitsFromGPU()
{
    if (!mBitsOnGPU || !mContainer || !mContainer->name())
        return;
    mLockBuffer.resize(std::size_t(rowPitch(mFormat, mWidth)) * rowCount(mFormat, mHeight));
    readBackLevel0();
    mBitsOnGPU = false;
}

// ---- GLTexture ----

GLTexture::GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : GLTracked(device),
      mWidth(width),
      mHeight(height),
      mLevels(levels == 0 ? fullChain(width, height) : std::min(levels, fullChain(width, height))),
      mUsage(usage),
      mFormat(format),
      mPool(pool)
{
    if (mPool == D3DPOOL_SYSTEMMEM) {
        mSystem.assign(std::size_t(rowPitch(mFormat, mWidth)) * rowCount(mFormat, mHeight), 0);
    } else {
        glGenTextures(1, &mTexture);
        bindWorkTexture(mTexture);
        // Lower levels are never filled; capping the chain at level 0 keeps the
        // texture complete so sampling is not black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (isBlockFormat(mFormat)) {
            std::vector<std::uint8_t> zeros(std::size_t(rowPitch(mFormat, mWidth)) * rowCount(mFormat, mHeight));
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, compressedFormat(mFormat), GLsizei(mWidth), GLsizei(mHeight), 0,
                                   GLsizei(zeros.size()), zeros.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(mWidth), GLsizei(mHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
            if (mFormat == D3DFMT_X8R8G8B8)
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        checkGLError("CreateTexture");
    }
    UINT w = mWidth, h = mHeight;
    for (UINT i = 0; i < mLevels; ++i) {
        mSurfaces.emplace_back(new GLSurface(this, device, i, w, h));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

GLTexture::~GLTexture()
{
    if (mDevice)
        mDevice->forgetTexture(this);
    mSurfaces.clear();
    releaseGL();
}

void GLTexture::releaseGL()
{
    // The device goes first: what level 0 last received stays readable by
    // later locks (the destructor has already let the levels go).
    if (mTexture && mDevice && !mSurfaces.empty())
        mSurfaces[0]->keepBitsFromGPU();
    if (mTexture && mDevice)
        glDeleteTextures(1, &mTexture);
    mTexture = 0;
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= mLevels)
        return D3DERR_INVALIDCALL;
    return mSurfaces[level]->GetDesc(desc);
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= mLevels)
        return D3DERR_INVALIDCALL;
    AddRef();
    *surface = mSurfaces[level].get();
    return D3D_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= mLevels)
        return D3DERR_INVALIDCALL;
    return mSurfaces[level]->LockRect(locked, rect, flags);
}

HRESULT GLTexture::UnlockRect(UINT level)
{
    if (level >= mLevels)
        return D3DERR_INVALIDCALL;
    return mSurfaces[level]->UnlockRect();
}

void GLTexture::uploadLevel0(const std::uint8_t* bits)
{
    if (mPool == D3DPOOL_SYSTEMMEM) {
        std::memcpy(mSystem.data(), bits, mSystem.size());
        return;
    }
    if (!mTexture)
        return;
    bindWorkTexture(mTexture);
    if (isBlockFormat(mFormat)) {
        glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(mWidth), GLsizei(mHeight), compressedFormat(mFormat),
                                  GLsizei(rowPitch(mFormat, mWidth) * rowCount(mFormat, mHeight)), bits);
    } else {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(mWidth), GLsizei(mHeight), GL_BGRA, GL_UNSIGNED_BYTE, bits);
    }
    checkGLError("texture upload");
}

void GLTexture::uploadLevel0Rect(const std::uint8_t* bits, UINT pitch, const RECT& rect)
{
    if (!mTexture || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    bindWorkTexture(mTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, GL_BGRA,
                    GL_UNSIGNED_BYTE, bits + std::size_t(rect.top) * pitch + std::size_t(rect.left) * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    checkGLError("texture rectangle upload");
}

bool GLTexture::readLevel0(std::vector<std::uint8_t>* bgra)
{
    bgra->resize(std::size_t(mWidth) * mHeight * 4);
    if (mPool == D3DPOOL_SYSTEMMEM) {
        if (isBlockFormat(mFormat))
            return false;
        std::memcpy(bgra->data(), mSystem.data(), bgra->size());
        return true;
    }
    if (!mTexture)
        return false;
    bindWorkTexture(mTexture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra->data());
    checkGLError("texture read-back");
    return true;
}

// ---- buffers ----

GLBuffer::GLBuffer(GLDevice* device, UINT length) : GLTracked(device), mLength(length)
{
    glGenBuffers(1, &mBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, mBuffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
    checkGLError("buffer creation");
}

GLBuffer::~GLBuffer()
{
    if (mDevice)
        mDevice->forgetBuffer(this);
    if (mBuffer && mDevice)
        glDeleteBuffers(1, &mBuffer);
    mBuffer = 0;
}

void GLBuffer::releaseGL()
{
    if (mBuffer && mDevice) {
        // The device goes first: what was written stays readable by later
        // locks, which then work on a copy here.
        glBindBuffer(GL_COPY_WRITE_BUFFER, mBuffer);
        if (mMapped) {
            glUnmapBuffer(GL_COPY_WRITE_BUFFER);
            mMapped = false;
        }
        mShadow.assign(mWritten, 0);
        if (mWritten > 0)
            glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(mWritten), mShadow.data());
        glDeleteBuffers(1, &mBuffer);
    }
    mBuffer = 0;
}

HRESULT GLBuffer::lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data || mLocked || offset > mLength)
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = mLength - offset;
    if (size > mLength - offset)
        return D3DERR_INVALIDCALL;
    const UINT end = offset + size;
    if (mBuffer && mDevice) {
        // The lock writes straight into the buffer's storage: no second copy
        // of a large batch buffer is kept, and nothing is copied on unlock.
        // A mapping that reads keeps what was written last.
        glBindBuffer(GL_COPY_WRITE_BUFFER, mBuffer);
        if (offset > mWritten) {
            // A lock past the furthest byte written skips bytes no lock has
            // reached: they read as zero too, whatever GL left there.
            const std::vector<std::uint8_t> zeros(offset - mWritten, 0);
            glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(mWritten), GLsizeiptr(zeros.size()), zeros.data());
            mWritten = offset;
        }
        // A plain lock may read, so it waits for the draws that use the
        // buffer. A discarding one lets the driver give the buffer (or the
        // range) fresh storage instead of waiting; a no-overwrite one writes
        // where no waiting draw reads, so it need not wait at all.
        GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
        if (flags & D3DLOCK_DISCARD)
            access = GL_MAP_WRITE_BIT |
                     (offset == 0 && end == mLength ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT);
        else if (flags & D3DLOCK_NOOVERWRITE)
            access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        void* mapped = glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), access);
        if (!mapped) {
            checkGLError("buffer lock");
            return D3DERR_INVALIDCALL;
        }
        // Bytes never written read as zero, as a new buffer's do; GL leaves a
        // new buffer's contents undefined, so the bytes a lock reaches for the
        // first time are cleared then, and a buffer filled with less than it
        // holds never touches the rest.
        if (end > mWritten) {
            const UINT from = std::max(offset, mWritten);
            std::memset(static_cast<std::uint8_t*>(mapped) + (from - offset), 0, end - from);
            mWritten = end;
        }
        *data = mapped;
        mMapped = true;
    } else {
        // Without GL storage (its device is gone) the bytes live here.
        if (mShadow.size() < std::size_t(end))
            mShadow.resize(std::size_t(end), 0);
        *data = mShadow.data() + offset;
        mMapped = false;
    }
    mLocked = true;
    return D3D_OK;
}

HRESULT GLBuffer::unlock()
{
    if (!mLocked)
        return D3DERR_INVALIDCALL;
    mLocked = false;
    if (!mMapped)
        return D3D_OK;
    mMapped = false;
    if (!mBuffer || !mDevice)
        return D3D_OK;
    glBindBuffer(GL_COPY_WRITE_BUFFER, mBuffer);
    if (glUnmapBuffer(GL_COPY_WRITE_BUFFER) != GL_TRUE) {
        checkGLError("buffer unlock");
        return D3DERR_INVALIDCALL;
    }
    checkGLError("buffer upload");
    return D3D_OK;
}

GLVertexBuffer::~GLVertexBuffer() = default;
GLIndexBuffer::~GLIndexBuffer() = default;

GLDeclaration::~GLDeclaration()
{
    if (mDevice)
        mDevice->forgetDeclaration(this);
}

}  // namespace d3d9gl
