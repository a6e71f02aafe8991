// What kv-reg does with the registry: apply parsed changes, write keys out as .reg text.
#pragma once

#include <string>
#include <vector>

#include "RegText.h"

namespace kvreg {

struct ImportOptions {
  // Only add what is missing: existing values are never overwritten and nothing is deleted.
  bool missingOnly = false;
};

// Checks, before anything is written, that the store of every key the changes write to takes
// writes (a root that holds no keys, a store locked by another process, damaged or read-only to
// this user does not). Returns false with "line N: key: what" of the first key that could not be
// written and a second line "Nothing was written."; it writes nothing but an empty store where
// none was.
bool CheckChanges(const std::vector<RegKeyChange>& keys, const ImportOptions& options, std::string& error);

// Applies the changes in file order. Returns false with a message on the first registry failure,
// whose second line says what the lines before it wrote (the keys, with the values set and
// deleted) and that the rest of the file was not imported.
bool ApplyChanges(const std::vector<RegKeyChange>& keys, const ImportOptions& options, std::string& error);

// The key (root plus path) and everything below it as REGEDIT4 text, without the header.
bool ExportKey(HKEY root, const std::string& path, std::string& out, std::string& error);

}  // namespace kvreg
