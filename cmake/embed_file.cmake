# Turns one template file into a C++ source holding its bytes.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR nbytes "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
"// Generated from ${IN}; do not edit.\n"
"#include \"framework/template_data.h\"\n"
"namespace {\n"
"constexpr unsigned char kBytes[] = {${bytes} 0x00};\n"
"}\n"
"extern const TemplateText TEMPLATE_${NAME}{reinterpret_cast<const char*>(kBytes), ${nbytes}};\n")
