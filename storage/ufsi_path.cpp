// User-file paths made canonical.
#include "storage/ufsi_path.h"

#include <array>
#include <cstring>

namespace {

// Turns a caller's path into a folder row plus, for a file, its name, by joining it to the working
// folder and splitting it into at most two segments. UFSI_canonicalPath starts from a Refused
// result and leaves early with it, so a path counts only once kind is set at the end. The helpers
// check one segment, look up a folder and copy text out.
bool sound_segment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

// The row of a folder named by its path, or `folders.size()`.
std::size_t folder_row(std::string_view path, std::span<const char* const> folders) {
  for (std::size_t k = 0; k < folders.size(); ++k)
    if (path == folders[k]) return k;
  return folders.size();
}

// The caller must keep `from` within UFSI_MAX_PATH; the pieces passed here lie inside the joined
// path, which append has bounded.
void copy(char (&to)[UFSI_MAX_PATH + 1], std::string_view from) {
  std::memcpy(to, from.data(), from.size());
  to[from.size()] = '\0';
}

}  // namespace

UfsiPath UFSI_canonicalPath(std::string_view cwd, std::string_view path, std::span<const char* const> folders) {
  UfsiPath out;
  if (path.empty() || path.find('\0') != std::string_view::npos || folders.empty()) return out;

  // The path joined to the working folder, in a buffer of the longest size
  // accepted.
  std::array<char, UFSI_MAX_PATH + 1> joined{};
  std::size_t n = 0;
  auto append = [&](std::string_view s) {
    // Exactly 235 characters still fit, which leaves the last byte of the result for the NUL.
    if (n + s.size() > UFSI_MAX_PATH) return false;
    std::memcpy(joined.data() + n, s.data(), s.size());
    n += s.size();
    return true;
  };
  if (path.front() != '/') {
    if (cwd.empty() || cwd.front() != '/' || !append(cwd)) return out;
    if (cwd != "/" && !append("/")) return out;
  }
  if (!append(path)) return out;
  const std::string_view full(joined.data(), n);
  if (full.front() != '/') return out;

  std::array<std::string_view, 2> segments{};
  std::size_t count = 0;
  std::string_view rest = full.substr(1);
  if (!rest.empty()) {
    for (;;) {
      const std::size_t cut = rest.find('/');
      const std::string_view s = rest.substr(0, cut);
      if (!sound_segment(s) || count == segments.size()) return out;
      segments[count++] = s;
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
      if (rest.empty()) return out;  // a trailing "/"
    }
  }

  if (count == 0) {
    out.kind = UfsiPathKind::Folder;
    out.folder = 0;
    copy(out.path, "/");
    return out;
  }
  // The leading "/" is kept because the table rows carry it.
  const std::string_view first = full.substr(0, segments[0].size() + 1);  // "/IEC61850"
  const std::size_t row = folder_row(first, folders);
  if (count == 1) {
    copy(out.path, full);
    if (row != 0 && row < folders.size()) {
      out.kind = UfsiPathKind::Folder;
      out.folder = row;
    } else {
      out.kind = UfsiPathKind::File;
      out.folder = 0;
      copy(out.name, segments[0]);
    }
    return out;
  }
  // Two segments need a folder other than the root in front: "/x/a.cid" is refused unless "/x" is
  // in the table.
  if (row == 0 || row >= folders.size()) return out;
  out.kind = UfsiPathKind::File;
  out.folder = row;
  copy(out.path, full);
  copy(out.name, segments[1]);
  return out;
}
