# cmake -DIN=panel.jpg -DOUT=panel_jpg.cpp -P embed.cmake
# Writes the bytes of IN as the constant array ZLPANEL_JPG.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR len "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row) # CMake regexes have no {n}
string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}
  "// Generated from editor/panel/panel.jpg; do not edit.\n"
  "#include \"editor/panel/panel_jpg.h\"\n\n"
  "const unsigned char ZLPANEL_JPG[] = {\n${bytes}\n};\n"
  "const unsigned int ZLPANEL_JPG_LEN = ${len};\n")
