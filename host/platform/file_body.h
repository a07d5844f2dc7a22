// An open regular file answered as a response body. The web view reads it piece by piece while the
// response goes out, so an answer never holds a whole copy of the file in memory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <utility>

namespace lumenfall::host::platform {

// Owns the descriptor: closed when the body is dropped, unless `release` handed it on.
class FileBody {
 public:
  FileBody(int descriptor, std::uint64_t size) noexcept : descriptor_(descriptor), size_(size) {}
  FileBody(FileBody&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), size_(std::exchange(other.size_, 0)) {}
  FileBody& operator=(FileBody&& other) noexcept {
    if (this != &other) {
      close();
      descriptor_ = std::exchange(other.descriptor_, -1);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  ~FileBody() { close(); }

  int descriptor() const { return descriptor_; }
  // The file's length when it was opened: the response's announced length.
  std::uint64_t size() const { return size_; }
  // Hands the descriptor to a new owner.
  int release() noexcept { return std::exchange(descriptor_, -1); }

 private:
  void close() noexcept {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  }

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace lumenfall::host::platform
