// User-file paths made canonical. An input is a working-folder choice (its
// first byte, a row of variant A's folder table) and the path (the rest,
// NUL bytes included).
#pragma once
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "storage/ufsi.h"
#include "storage/ufsi_path.h"

namespace fuzz {

inline void ufsi_path_input(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The first byte modulo 5 picks the working folder, so 7 gives index 2, "/COMTRADE_1". The root
  // must stay at index 0, because the last check on file names takes folder 0 for the root.
  const std::array<const char*, 5> folders = {"/", "/IEC61850", "/COMTRADE_1", "/COMTRADE_2", "/CALIBRATION"};
  const std::string_view cwd = folders[data[0] % folders.size()];
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  const UfsiPath p = UFSI_canonicalPath(cwd, path, folders);
  // Refusal is an allowed result for any input; the rules below bind accepted paths only.
  if (p.kind == UfsiPathKind::Refused) return;

  const std::string out(p.path);
  check(out.size() <= UFSI_MAX_PATH, "a canonical path longer than 235 characters");
  check(!out.empty() && out.front() == '/', "a canonical path that is not absolute");
  check(
      out.find("//") == std::string::npos && out.find('\\') == std::string::npos && out.find(':') == std::string::npos,
      "an empty segment, a backslash or a colon in a canonical path");
  // The last segment has no slash after it, so the two searches miss it and the ends_with tests
  // cover it.
  check(out.find("/./") == std::string::npos && out.find("/../") == std::string::npos && !out.ends_with("/.") &&
            !out.ends_with("/.."),
        "a dot segment in a canonical path");
  check(p.folder < folders.size(), "no folder of the table");
  const std::string folder = folders[p.folder];
  if (p.kind == UfsiPathKind::Folder) {
    check(out == folder, "a folder path that is not its folder's");
  } else {
    const std::string name(p.name);
    check(!name.empty() && name.find('/') == std::string::npos, "a file name that is no single segment");
    // The root already ends in its slash: name "A" gives "/A" there, but "/IEC61850/A" in a
    // subfolder.
    check(out == (folder == "/" ? "/" : folder + "/") + name, "a file that is not directly in its folder");
    // "/CALIBRATION" read as file "CALIBRATION" of the root would pass the check above, so it is
    // caught here.
    for (const char* f : folders) check(p.folder != 0 || out != f, "a folder taken for a file of the root");
  }
  // Canonical paths stay as they are.
  const UfsiPath again = UFSI_canonicalPath("/", out, folders);
  // The second pass starts from "/" instead of cwd, so the result must not depend on the working
  // folder either.
  check(again.kind == p.kind && again.folder == p.folder && std::string(again.path) == out,
        "a canonical path that does not come back as itself");
}

}  // namespace fuzz
