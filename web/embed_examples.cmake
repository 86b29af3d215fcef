# Writes OUT, a script that defines LJ_EXAMPLES: the files EXAMPLES as
# {name, hex} pairs, the bytes as they are, so the page needs no request for them.
set(text "// The shipped examples, byte for byte (generated).\nconst LJ_EXAMPLES = [\n")
string(REPLACE "|" ";" EXAMPLES "${EXAMPLES}")
foreach(path IN LISTS EXAMPLES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(APPEND text "  {name: \"${name}\", hex: \"${hex}\"},\n")
endforeach()
string(APPEND text "];\n")
file(WRITE "${OUT}" "${text}")
