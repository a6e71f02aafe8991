// Windows-style paths of the system's code to Linux paths: the one rule every path-taking call of
// the platform goes through.
#include <platform/codepage.h>
#include <platform/files.h>

#include "files/PathMap.h"

#include <cctype>
#include <cstdlib>

namespace kvp::files {

namespace {

// The Linux folder standing for drive `letter` ($KV_DRIVE_C etc., default "/").
std::string DriveRoot(char letter) {
  const std::string var = std::string("KV_DRIVE_") + static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  const char* root = getenv(var.c_str());
  return root && root[0] ? root : "/";
}

std::string Join(std::string root, const std::string& rest) {
  if (root.empty() || root.back() != '/') root.push_back('/');
  size_t skip = 0;
  while (skip < rest.size() && rest[skip] == '/') ++skip;
  return root + rest.substr(skip);
}

}  // namespace

std::string MapUtf8Path(std::string path) {
  // A path that starts as a Linux path ("/home/u/.local/share" from the folder functions, with
  // "\NORVIK\..." appended by the system) keeps its root; "\NORVIK\..." alone starts at drive C.
  // Backslashes are separators in every form, so a name the system builds never reaches Linux
  // with a backslash in it.
  const bool linuxRoot = !path.empty() && path[0] == '/';
  for (char& c : path)
    if (c == '\\') c = '/';
  if (linuxRoot) return path;
  if (path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0])))
    return Join(DriveRoot(path[0]), path.substr(2));
  if (!path.empty() && path[0] == '/') return Join(DriveRoot('C'), path);
  return path;
}

}  // namespace kvp::files

namespace kvp {

std::string MapPath(const std::string& windowsPath) { return files::MapUtf8Path(ToUtf8(windowsPath, ActiveCodePage())); }

}  // namespace kvp
