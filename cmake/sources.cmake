# The firmware sources: every .cpp of the subsystem folders and variants/,
# less the program entry. Every build of the meter (the programs, the tests,
# the fuzz targets) compiles this one list.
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
list(FILTER METER_SOURCES EXCLUDE REGEX "/host/main_entry\\.cpp$")
