# Sourced by the other scripts: makes sure the build tools and libraries are
# installed. As root, missing Debian packages are installed with apt-get;
# otherwise the script says which packages to install and stops.
meter_need_packages() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
  # Modbus peers of the end-to-end tests and the benchmark: the libmodbus C
  # library (found with pkg-config), mbpoll, and pymodbus for the Debian
  # python (not a python that PATH may name first).
  command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
  [ -f /usr/include/modbus/modbus.h ] || missing+=(libmodbus-dev)
  command -v mbpoll >/dev/null 2>&1 || missing+=(mbpoll)
  /usr/bin/python3 -c 'import pymodbus' >/dev/null 2>&1 || missing+=(python3-pymodbus)
  /usr/bin/python3 -c 'import serial' >/dev/null 2>&1 || missing+=(python3-serial)
  # The web server's HTTP library, and its peers in the end-to-end tests:
  # curl and a headless Chromium.
  [ -f /usr/include/microhttpd.h ] || missing+=(libmicrohttpd-dev)
  command -v curl >/dev/null 2>&1 || missing+=(curl)
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  # The SMTP sink of the e-mail tests.
  /usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1 || missing+=(python3-aiosmtpd)
  # The stand-in IEC 61850 stack's configuration-file reader.
  [ -f /usr/include/expat.h ] || missing+=(libexpat1-dev)
  meter_install_packages "${missing[@]}"
}

# Installs the given Debian packages (none: nothing to do).
meter_install_packages() {
  local missing=("$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]} ..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2 && return 0
    echo "apt-get could not install: ${missing[*]}" >&2
    return 1
  fi
  echo "Please install these Debian packages first: ${missing[*]}" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  return 1
}

# The fuzz targets' compiler and libFuzzer runtime, installed the same way.
meter_need_fuzz_packages() {
  local missing=()
  command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
  meter_install_packages "${missing[@]}"
}

# Configures (once) and builds the given targets in the given build folder.
meter_build() {
  local dir=$1; shift
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "${METER_CMAKE_ARGS[@]}" >/dev/null || return 1
  fi
  ninja -C "$dir" "$@"
}

# clang-format 14, the version the tree is formatted with (scripts/format).
meter_need_format_packages() {
  command -v clang-format-14 >/dev/null 2>&1 && return 0
  meter_install_packages clang-format-14
}

# The clang-format of scripts/format.
meter_clang_format() {
  command -v clang-format-14
}
