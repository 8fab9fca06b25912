// The user folders of the build (storage/ufsi.h): three, and the two
// COMTRADE folders where the variant has COMTRADE (variant.h), so that only
// the files that need the table include it.
#pragma once
#include <array>
#include <cstddef>

#include "storage/ufsi.h"
#include "variant.h"

inline constexpr std::size_t UFSI_NUM_DIRS = variant::kHasComtrade ? 5 : 3;

extern std::array<UfsiDir, UFSI_NUM_DIRS> ufsi_theUfsiDirs;
