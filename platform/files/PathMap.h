// The path mapping on a name already in UTF-8, for the platform's calls that get names in another
// form than the system's code page (the compound-file API takes UTF-16 names).
#pragma once

#include <string>

namespace kvp::files {

// The rule of kvp::MapPath, after the code-page conversion.
std::string MapUtf8Path(std::string path);

}  // namespace kvp::files
