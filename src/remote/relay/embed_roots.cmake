# Writes OUTPUT, a C++ file holding the PEM bundle INPUT as one string.
file(READ ${INPUT} pem HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${pem}")
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace velmaro::remote::relay {\n"
  "static const char kRoots[] = {${bytes} 0};\n"
  "std::string_view built_in_web_roots() { return {kRoots, sizeof(kRoots) - 1}; }\n}\n")
