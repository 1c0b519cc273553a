#pragma once
// The directories the client works from, and the conversion of the paths the logic builds in
// their Windows form ("\" as separator) into the platform's own form.

#include <string>
#include <string_view>

namespace velmora {

// The directory of the running executable, with its trailing separator. The program's path is
// the one it was started by, so a symbolic link to the program stands for the link's directory
// (the per-user launcher relies on this); without one, the program file's own directory.
std::string executableDirectory();
// The process's current directory, taken at each call, without a trailing separator (the root
// directory stays "/").
std::string currentDirectory();
// The path with every "\" turned into the platform's separator; nothing else changes.
std::string nativePath(std::string_view windowsPath);

}  // namespace velmora
