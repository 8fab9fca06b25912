# The firmware as layer libraries (cmake/layers.txt, cmake/sources.cmake).
#
# Each layer's folder makes up to two static libraries:
#   meter_<layer>       its sources that do not depend on the variant, built
#                       once for the three programs;
#   meter_<layer>_<v>   its sources of METER_PER_VARIANT_SOURCES (and, for the
#                       framework, the variant's template data), built once per
#                       variant, with variants/<v>/ on their include path.
# A layer's libraries link those of the layers right below it, and nothing
# else: a variant-independent library links only variant-independent ones.
# meter_firmware_<v> is the whole firmware of variant <v> (the top layer's
# libraries and all they link), what a program, test or benchmark links.
#
# Every object of every layer is linked (whole archive): a module type or a
# provider is part of the build by its registration alone (framework/modreg.h,
# framework/provided.h), which no other object refers to.
#
#   meter_add_firmware(VARIANTS a b c [OPTIONS <compile options of our code>])
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)

function(meter_add_firmware)
  cmake_parse_arguments(ARG "" "" "VARIANTS;OPTIONS" ${ARGN})
  foreach(layer IN LISTS METER_LAYERS)
    file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${METER_TOP} ${METER_TOP}/${layer}/*.cpp)
    set(once)
    set(per_variant)
    foreach(src IN LISTS sources)
      if(src IN_LIST METER_NON_FIRMWARE_SOURCES)
        continue()
      elseif(src IN_LIST METER_PER_VARIANT_SOURCES)
        list(APPEND per_variant ${METER_TOP}/${src})
      else()
        list(APPEND once ${METER_TOP}/${src})
      endif()
    endforeach()

    if(once)
      add_library(meter_${layer} STATIC ${once})
      target_include_directories(meter_${layer} PUBLIC ${METER_TOP})
      target_compile_definitions(meter_${layer} PUBLIC ${METER_SOURCE_DEFINITIONS})
      target_compile_options(meter_${layer} PRIVATE ${ARG_OPTIONS})
      target_link_libraries(meter_${layer} PUBLIC Threads::Threads rt ${METER_LAYER_LIBRARIES_${layer}})
      foreach(below IN LISTS METER_LAYER_BELOW_${layer})
        if(TARGET meter_${below})
          target_link_libraries(meter_${layer} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${below}>")
        endif()
      endforeach()
    endif()

    foreach(v IN LISTS ARG_VARIANTS)
      set(variant_sources ${per_variant})
      if(layer STREQUAL "framework")
        meter_embed_templates(${v} templates)
        list(APPEND variant_sources ${templates})
      endif()
      if(NOT variant_sources)
        continue()
      endif()
      set(lib meter_${layer}_${v})
      add_library(${lib} STATIC ${variant_sources})
      target_include_directories(${lib} PUBLIC ${METER_TOP} ${METER_TOP}/variants/${v})
      target_compile_definitions(${lib} PUBLIC ${METER_SOURCE_DEFINITIONS})
      target_compile_options(${lib} PRIVATE ${ARG_OPTIONS})
      target_link_libraries(${lib} PUBLIC Threads::Threads rt ${METER_LAYER_LIBRARIES_${layer}})
      if(TARGET meter_${layer})
        target_link_libraries(${lib} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${layer}>")
      endif()
      foreach(below IN LISTS METER_LAYER_BELOW_${layer})
        if(TARGET meter_${below}_${v})
          target_link_libraries(${lib} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${below}_${v}>")
        elseif(TARGET meter_${below})
          target_link_libraries(${lib} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${below}>")
        endif()
      endforeach()
    endforeach()
  endforeach()

  list(GET METER_LAYERS -1 top)
  foreach(v IN LISTS ARG_VARIANTS)
    add_library(meter_firmware_${v} INTERFACE)
    if(TARGET meter_${top}_${v})
      target_link_libraries(meter_firmware_${v} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${top}_${v}>")
    else()
      target_link_libraries(meter_firmware_${v} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,meter_${top}>")
    endif()
  endforeach()
endfunction()
