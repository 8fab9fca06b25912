/*
 * Names the overfilled service on stderr, then aborts, so provide() never continues.
 */
#include "framework/provided.h"

#include <cstdio>
#include <cstdlib>

namespace provided_detail {

void too_many(const char* what) {
  std::fprintf(stderr, "provided services: too many providers of %s\n", what);
  std::abort();
}

}  // namespace provided_detail
