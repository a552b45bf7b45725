#include "GLObjects.h"

#include <algorithm>
#include <cstring>

namespace d3d9gl {

namespace {

GLenum compressedFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

UINT fullChain(UINT width, UINT height) {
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

GLTracked::GLTracked(GLDevice* device) : device_(device) {
  if (device_) device_->track(this);
}

GLTracked::~GLTracked() {
  if (device_) device_->untrack(this);
}

// ---- GLSurface ----

GLSurface::GLSurface(GLTexture* container, GLDevice* device, UINT level, UINT width,
                     UINT height)
    : GLTracked(device),
      kind_(Kind::TextureLevel),
      container_(container),
      level_(level),
      width_(width),
      height_(height),
      format_(container->format()),
      pool_(container->pool()) {}

GLSurface::GLSurface(GLDevice* device, Kind kind, UINT width, UINT height, D3DFORMAT format,
                     D3DPOOL pool)
    : GLTracked(device), kind_(kind), width_(width), height_(height), format_(format),
      pool_(pool) {
  allocateRenderbuffer();
}

GLSurface::~GLSurface() {
  if (device_) device_->forgetSurface(this);
  releaseGL();
}

void GLSurface::allocateRenderbuffer() {
  if (!renderbuffer_) glGenRenderbuffers(1, &renderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER,
                        kind_ == Kind::DepthStencil ? GL_DEPTH24_STENCIL8 : GL_RGBA8,
                        GLsizei(width_), GLsizei(height_));
  checkGLError("renderbuffer storage");
}

void GLSurface::releaseGL() {
  if (renderbuffer_ && device_) glDeleteRenderbuffers(1, &renderbuffer_);
  renderbuffer_ = 0;
}

void GLSurface::resize(UINT width, UINT height) {
  width_ = width;
  height_ = height;
  if (kind_ != Kind::TextureLevel && device_) allocateRenderbuffer();
}

ULONG GLSurface::AddRef() { return container_ ? container_->AddRef() : ++refs_; }

ULONG GLSurface::Release() {
  if (container_) return container_->Release();
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = container_ ? container_->usage()
                           : (kind_ == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                                                          : D3DUSAGE_RENDERTARGET);
  desc->Pool = pool_;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = width_;
  desc->Height = height_;
  return D3D_OK;
}

std::vector<std::uint8_t>* GLSurface::systemBits() {
  if (container_ && pool_ == D3DPOOL_SYSTEMMEM && level_ == 0) return &container_->systemBits();
  return nullptr;
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (!locked || locked_ || !container_) return D3DERR_INVALIDCALL;
  if (pool_ == D3DPOOL_DEFAULT && (container_->usage() & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  UINT pitch = rowPitch(format_, width_);
  std::uint8_t* bits;
  if (std::vector<std::uint8_t>* system = systemBits()) {
    bits = system->data();
  } else {
    lockBuffer_.resize(std::size_t(pitch) * rowCount(format_, height_));
    bits = lockBuffer_.data();
  }
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > LONG(width_) ||
        rect->bottom > LONG(height_) || rect->left > rect->right || rect->top > rect->bottom)
      return D3DERR_INVALIDCALL;
    if (isBlockFormat(format_)) {
      // Block data is addressed a whole 4 x 4 block at a time.
      if ((rect->left | rect->top) & 3) return D3DERR_INVALIDCALL;
      bits += std::size_t(rect->top / 4) * pitch +
              std::size_t(rect->left / 4) * (format_ == D3DFMT_DXT1 ? 8 : 16);
    } else {
      bits += std::size_t(rect->top) * pitch + std::size_t(rect->left) * 4;
    }
  }
  locked->Pitch = INT(pitch);
  locked->pBits = bits;
  locked_ = true;
  return D3D_OK;
}

HRESULT GLSurface::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // Only level 0 reaches the GPU: samplers never read lower levels.
  if (container_ && pool_ == D3DPOOL_DEFAULT && level_ == 0 && device_)
    container_->uploadLevel0(lockBuffer_.data());
  return D3D_OK;
}

// ---- GLTexture ----

GLTexture::GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool)
    : GLTracked(device),
      width_(width),
      height_(height),
      levels_(levels == 0 ? fullChain(width, height) : std::min(levels, fullChain(width, height))),
      usage_(usage),
      format_(format),
      pool_(pool) {
  if (pool_ == D3DPOOL_SYSTEMMEM) {
    system_.assign(std::size_t(rowPitch(format_, width_)) * rowCount(format_, height_), 0);
  } else {
    glGenTextures(1, &texture_);
    bindWorkTexture(texture_);
    // Lower levels are never filled; capping the chain at level 0 keeps the
    // texture complete so sampling is not black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (isBlockFormat(format_)) {
      std::vector<std::uint8_t> zeros(std::size_t(rowPitch(format_, width_)) *
                                      rowCount(format_, height_));
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, compressedFormat(format_), GLsizei(width_),
                             GLsizei(height_), 0, GLsizei(zeros.size()), zeros.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width_), GLsizei(height_), 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, nullptr);
      if (format_ == D3DFMT_X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    checkGLError("CreateTexture");
  }
  UINT w = width_, h = height_;
  for (UINT i = 0; i < levels_; ++i) {
    surfaces_.emplace_back(new GLSurface(this, device, i, w, h));
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
}

GLTexture::~GLTexture() {
  if (device_) device_->forgetTexture(this);
  surfaces_.clear();
  releaseGL();
}

void GLTexture::releaseGL() {
  if (texture_ && device_) glDeleteTextures(1, &texture_);
  texture_ = 0;
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_) return D3DERR_INVALIDCALL;
  return surfaces_[level]->GetDesc(desc);
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (!surface || level >= levels_) return D3DERR_INVALIDCALL;
  AddRef();
  *surface = surfaces_[level].get();
  return D3D_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_) return D3DERR_INVALIDCALL;
  return surfaces_[level]->LockRect(locked, rect, flags);
}

HRESULT GLTexture::UnlockRect(UINT level) {
  if (level >= levels_) return D3DERR_INVALIDCALL;
  return surfaces_[level]->UnlockRect();
}

void GLTexture::uploadLevel0(const std::uint8_t* bits) {
  if (pool_ == D3DPOOL_SYSTEMMEM) {
    std::memcpy(system_.data(), bits, system_.size());
    return;
  }
  if (!texture_) return;
  bindWorkTexture(texture_);
  if (isBlockFormat(format_)) {
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_),
                              compressedFormat(format_),
                              GLsizei(rowPitch(format_, width_) * rowCount(format_, height_)),
                              bits);
  } else {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), GL_BGRA,
                    GL_UNSIGNED_BYTE, bits);
  }
  checkGLError("texture upload");
}

bool GLTexture::readLevel0(std::vector<std::uint8_t>* bgra) {
  bgra->resize(std::size_t(width_) * height_ * 4);
  if (pool_ == D3DPOOL_SYSTEMMEM) {
    if (isBlockFormat(format_)) return false;
    std::memcpy(bgra->data(), system_.data(), bgra->size());
    return true;
  }
  if (!texture_) return false;
  bindWorkTexture(texture_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra->data());
  checkGLError("texture read-back");
  return true;
}

// ---- buffers ----

GLBuffer::GLBuffer(GLDevice* device, UINT length) : GLTracked(device), shadow_(length) {
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
  checkGLError("buffer creation");
}

GLBuffer::~GLBuffer() {
  if (device_) device_->forgetBuffer(this);
  releaseGL();
}

void GLBuffer::releaseGL() {
  if (buffer_ && device_) glDeleteBuffers(1, &buffer_);
  buffer_ = 0;
}

HRESULT GLBuffer::lock(UINT offset, UINT size, void** data) {
  if (!data || locked_ || offset > shadow_.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = UINT(shadow_.size()) - offset;
  if (size > shadow_.size() - offset) return D3DERR_INVALIDCALL;
  // The shadow copy keeps the contents, so a lock sees what was written last.
  *data = shadow_.data() + offset;
  dirtyBegin_ = offset;
  dirtyEnd_ = offset + size;
  locked_ = true;
  return D3D_OK;
}

HRESULT GLBuffer::unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (!buffer_ || dirtyEnd_ <= dirtyBegin_) return D3D_OK;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(dirtyBegin_), GLsizeiptr(dirtyEnd_ - dirtyBegin_),
                  shadow_.data() + dirtyBegin_);
  checkGLError("buffer upload");
  return D3D_OK;
}

GLVertexBuffer::~GLVertexBuffer() = default;
GLIndexBuffer::~GLIndexBuffer() = default;

GLDeclaration::~GLDeclaration() {
  if (device_) device_->forgetDeclaration(this);
}

}  // namespace d3d9gl
