// User-file paths made canonical. A user path names one of the user folders
// ("/", "/IEC61850", ...) or a file directly in one ("/IEC61850/a.cid",
// "/x" in the root); a relative path starts at the caller's working folder.
//
// Refused: an empty path, a NUL, an empty segment ("//x", a trailing "/"),
// "." and "..", a segment holding "\" or ":", a path longer than 235
// characters once joined to the working folder, and anything deeper than a
// file in a folder of the table.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

inline constexpr std::size_t UFSI_MAX_PATH = 235;

enum class UfsiPathKind { Refused, Folder, File };

struct UfsiPath {
  UfsiPathKind kind = UfsiPathKind::Refused;
  std::size_t folder = 0;             // row of the folder (the file's folder for a file)
  char path[UFSI_MAX_PATH + 1] = {};  // the canonical user path
  char name[UFSI_MAX_PATH + 1] = {};  // the file's name (File only)
};

// The canonical form of `path` from the working folder `cwd` (itself a
// canonical folder path), against the folder paths of the table (row 0 is
// the root "/").
UfsiPath UFSI_canonicalPath(std::string_view cwd, std::string_view path, std::span<const char* const> folders);
