# cp437-text end to end: a good source gives the CP437 bytes; a bad one gives
# file:line:column, exit status 1 and no output, and leaves an earlier output
# as it was. Run as: cmake -DTOOL=<cp437-text> -DWORK=<scratch folder> -P ...

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run source output)
  execute_process(COMMAND "${TOOL}" "${source}" "${output}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# UTF-8 accents and the print glyph become CP437 bytes, LF becomes CR LF.
file(WRITE "${WORK}/good.hlg" "Perché è così\n♫Stampa")
run("${WORK}/good.hlg" "${WORK}/GOOD.HLG")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good source refused (${rc}): ${err}")
endif()
file(READ "${WORK}/GOOD.HLG" bytes HEX)
string(TOUPPER "${bytes}" bytes)
set(expected "506572636882208A20636F738D0D0A0E5374616D70610D0A")
if(NOT bytes STREQUAL expected)
  message(FATAL_ERROR "good.hlg gave ${bytes}, expected ${expected}")
endif()

# A line of 38 characters in an error text: refused at line 2, column 37,
# with no new output and the earlier output untouched.
file(WRITE "${WORK}/bad.erg" "ok\n12345678901234567890123456789012345678\n")
run("${WORK}/bad.erg" "${WORK}/NEW.ERG")
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "bad source gave exit status ${rc}")
endif()
if(NOT err MATCHES "bad\\.erg:2:37: error: line longer than 36")
  message(FATAL_ERROR "unexpected message: ${err}")
endif()
if(EXISTS "${WORK}/NEW.ERG")
  message(FATAL_ERROR "an output was written for a bad source")
endif()
file(WRITE "${WORK}/OLD.ERG" "old")
run("${WORK}/bad.erg" "${WORK}/OLD.ERG")
file(READ "${WORK}/OLD.ERG" old)
if(NOT old STREQUAL "old")
  message(FATAL_ERROR "a failed conversion changed the earlier output")
endif()
file(GLOB leftovers "${WORK}/*.tmp")
if(leftovers)
  message(FATAL_ERROR "temporary files left: ${leftovers}")
endif()

# The kind comes from the extension, and a missing source is reported:
# neither gives an output.
file(WRITE "${WORK}/note.txt" "ok\n")
foreach(source note.txt missing.hlg)
  run("${WORK}/${source}" "${WORK}/OUT")
  if(NOT rc EQUAL 1 OR EXISTS "${WORK}/OUT")
    message(FATAL_ERROR "${source}: exit status ${rc}, output written or not: ${err}")
  endif()
endforeach()
