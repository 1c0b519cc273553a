/*
 * Saves the current directory, switches to another, and switches back on destruction; two helpers
 * read or write whole files in binary mode.
 */
#include "support/ScopedCurrentDirectory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::test {

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
  // Throws when the directory cannot be entered; no destructor then runs, so nothing is restored.
  std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code ec;
  // The error_code form never throws; if the old directory is gone, the current one stays.
  std::filesystem::current_path(previous_, ec);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace velmora::test
