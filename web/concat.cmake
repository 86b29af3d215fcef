# Writes OUT, the files PARTS one after the other.
file(WRITE "${OUT}" "")
string(REPLACE "|" ";" PARTS "${PARTS}")
foreach(part IN LISTS PARTS)
  file(READ "${part}" text)
  file(APPEND "${OUT}" "${text}\n")
endforeach()
