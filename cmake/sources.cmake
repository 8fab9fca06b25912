# The firmware sources and the build settings they are compiled with. Every
# build of the meter (the programs, the tests, the fuzz targets) makes its
# layer libraries from these lists (cmake/layers.cmake).
get_filename_component(METER_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The layers, lowest first, and the ones each links (cmake/layers.txt).
file(STRINGS ${METER_TOP}/cmake/layers.txt METER_LAYER_LINES REGEX "^[a-z_]+:")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${METER_TOP}/cmake/layers.txt)
set(METER_LAYERS)
foreach(line IN LISTS METER_LAYER_LINES)
  string(REGEX MATCH "^([a-z_]+):(.*)$" _ "${line}")
  set(layer ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" below)
  separate_arguments(below UNIX_COMMAND "${below}")
  list(APPEND METER_LAYERS ${layer})
  set(METER_LAYER_BELOW_${layer} ${below})
endforeach()

# The sources that read the variant's switches and capacities (variant.h,
# directly or through a header that includes it): built once per variant.
# Every other source is built once for the three programs, without the
# variant's folder on its include path, so that one that starts to read
# variant.h fails to compile until it is listed here.
set(METER_PER_VARIANT_SOURCES
  framework/facobj.cpp
  framework/man.cpp
  framework/sqr.cpp
  comms/cmmobj.cpp
  comms/modslv.cpp
  measure/calc_JZ.cpp
  measure/en_harm.cpp
  measure/harmonics.cpp
  storage/cmtmap.cpp
  storage/cmtobj.cpp
  storage/dmm.cpp
  storage/dmm_buf.cpp
  storage/dmm_wf.cpp
  storage/flshacct.cpp
  storage/storage_task.cpp
  storage/ufsi.cpp
  storage/wremap.cpp
  modules/hev_Vand.cpp
  modules/hevmap.cpp
  modules/hevobj.cpp
  modules/hme_Vand.cpp
  modules/hmemap.cpp
  modules/hmeobj.cpp
  netmods/mhamap.cpp
  netmods/mhaobj.cpp
  app/main.cpp
  app/startup.cpp)

# Not firmware: the program entry (each program's own) and the panel viewer.
set(METER_NON_FIRMWARE_SOURCES app/main_entry.cpp display/meter_panel.cpp)

# The factory-default passwords, one build setting: the meter user (user 0),
# the factory user (255), then the security users 1 to 16, each a number
# below 100000000, separated by commas.
set(METER_FACTORY_PASSWORDS "0,20250606,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" CACHE STRING
  "Factory-default passwords: user 0, the factory user, users 1 to 16")
set(METER_SOURCE_DEFINITIONS "METER_FACTORY_PASSWORDS=${METER_FACTORY_PASSWORDS}")

# The libraries a layer's sources call, linked by its libraries: for the
# network modules libmicrohttpd (the web server) and expat (the stand-in
# IEC 61850 stack reads configuration files with it); libmicrohttpd-dev and
# libexpat1-dev, installed by scripts/deps.sh.
find_package(PkgConfig REQUIRED)
pkg_check_modules(METER_MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
find_package(EXPAT REQUIRED)
set(METER_LAYER_LIBRARIES_netmods PkgConfig::METER_MICROHTTPD EXPAT::EXPAT)
