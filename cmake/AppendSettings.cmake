# Makes VELLOBOX.EXE: the linked program followed by its three settings records.
# Each record is a six-character marker and its default value; the program finds them again in
# the last 6,000 bytes of the file, never in the last 150, so a tail of padding follows them.
file(COPY_FILE "${INPUT}" "${OUTPUT}")
string(REPEAT " " 19 dial_pad)
string(REPEAT " " 35 hangup_pad)
string(REPEAT "." 256 tail)
set(records "\nVELLOBOX settings:DATA0911DATA10AT L3 M1 S11=75 H1 DT${dial_pad}DATA11AT H0${hangup_pad}\n${tail}\n")
file(APPEND "${OUTPUT}" "${records}")

# No other copy of a marker may lie in the searched region, or the reader would find it first.
file(SIZE "${OUTPUT}" size)
math(EXPR offset "${size} - 6000")
if(offset LESS 0)
  set(offset 0)
endif()
file(READ "${OUTPUT}" region OFFSET ${offset} HEX)
foreach(marker DATA09 DATA10 DATA11)
  string(HEX "${marker}" hex)
  string(REGEX MATCHALL "${hex}" hits "${region}")
  list(LENGTH hits count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "VELLOBOX.EXE holds ${count} copies of ${marker} in its last 6000 bytes")
  endif()
endforeach()
