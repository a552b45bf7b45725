#include "core/ScriptSource.h"

#include <algorithm>
#include <cstring>

namespace {
FILE* openFile(const std::string& path, const char* mode) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::fopen(p.c_str(), mode);
}
}  // namespace

ScriptSource* ScriptSource::open(const std::string& path) {
  if (!ScriptStore::scriptsFromMemory) {
    if (FILE* f = openFile(path, "r")) return new ScriptSource(f, nullptr);
  }
  if (const ScriptData* data = ScriptStore::instance().find(path)) {
    return new ScriptSource(nullptr, data);
  }
  if (FILE* f = openFile(path, "r")) return new ScriptSource(f, nullptr);
  return nullptr;
}

ScriptSource::~ScriptSource() {
  if (file_) std::fclose(file_);
}

int ScriptSource::getc() {
  if (file_) return std::getc(file_);
  if (!data_ || position_ >= data_->length) return -1;
  return static_cast<unsigned char>(data_->data[position_++]);
}

void ScriptSource::ungetc(int c) {
  if (c == -1) return;
  if (file_) {
    std::ungetc(c, file_);
  } else if (position_ > 0) {
    --position_;
  }
}

int ScriptSource::read(char* buffer) {
  if (file_) return static_cast<int>(std::fread(buffer, 1, kBlockSize, file_));
  if (!data_) return 0;
  int n = std::min(kBlockSize, data_->length - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_->data + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

bool ScriptSource::atEnd() const {
  if (file_) return std::feof(file_) != 0;
  return !data_ || position_ >= data_->length;
}

bool ScriptSource::hasError() const { return file_ && std::ferror(file_) != 0; }

bool ScriptSource::reopenBinary(const std::string& path) {
  if (!file_) {
    position_ = 0;
    return true;
  }
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  file_ = std::freopen(p.c_str(), "rb", file_);
  return file_ != nullptr;
}
