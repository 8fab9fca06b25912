# The firmware sources: every .cpp of the subsystem folders and variants/,
# less the program entry and the panel viewer's, and the build settings they are compiled with.
# Every build of the meter (the programs, the tests, the fuzz targets)
# compiles this one list with these definitions.
get_filename_component(METER_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

file(GLOB_RECURSE METER_SOURCES CONFIGURE_DEPENDS
  ${METER_TOP}/framework/*.cpp
  ${METER_TOP}/host/*.cpp
  ${METER_TOP}/comms/*.cpp
  ${METER_TOP}/measure/*.cpp
  ${METER_TOP}/storage/*.cpp
  ${METER_TOP}/modules/*.cpp
  ${METER_TOP}/display/*.cpp
  ${METER_TOP}/netmods/*.cpp
  ${METER_TOP}/variants/*.cpp)
list(FILTER METER_SOURCES EXCLUDE REGEX "/host/main_entry\\.cpp$|/display/meter_panel\\.cpp$")

# The factory-default passwords, one build setting: the meter user (user 0),
# the factory user (255), then the security users 1 to 16, each a number
# below 100000000, separated by commas.
set(METER_FACTORY_PASSWORDS "0,20250606,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" CACHE STRING
  "Factory-default passwords: user 0, the factory user, users 1 to 16")
set(METER_SOURCE_DEFINITIONS "METER_FACTORY_PASSWORDS=${METER_FACTORY_PASSWORDS}")

# The libraries the firmware sources call: libmicrohttpd for the web server
# (libmicrohttpd-dev, installed by scripts/deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(METER_MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
set(METER_SOURCE_LIBRARIES PkgConfig::METER_MICROHTTPD)
