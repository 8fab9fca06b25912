# Template data lives in plain text files under variants/<v>/ and is compiled
# into the program as byte arrays, so nothing is hand-escaped.
#
# Each file variants/<v>/templates/<name>.tpl becomes a symbol
#   const TemplateText TEMPLATE_<name>   (see framework/template_data.h)
# holding the file's lines.

set(METER_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
get_filename_component(METER_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(meter_embed_templates variant out_var)
  file(GLOB tpl_files CONFIGURE_DEPENDS ${METER_TOP}/variants/${variant}/templates/*.tpl)
  set(outputs)
  foreach(tpl IN LISTS tpl_files)
    get_filename_component(name ${tpl} NAME_WE)
    set(out ${CMAKE_BINARY_DIR}/generated/${variant}/tpl_${name}.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${tpl} -DOUT=${out} -DNAME=${name} -P ${METER_EMBED_SCRIPT}
      DEPENDS ${tpl} ${METER_EMBED_SCRIPT}
      COMMENT "Embedding template ${variant}/${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
