# Runs the built marcatto-sistema: the demo systems in demo/SISTEMI must be
# what their sources in demo/sources (and the generated ones) give today; a refused input, a missing
# folder or a folder where a file should go must leave the old files as they
# were and no temporary file behind; a good input must replace an old file;
# a bad command line ends with status 2 before any input is read; messages
# never carry raw control bytes.
#   cmake -DWRITER=... -DSOURCES=demo/sources -DDEMO=demo/SISTEMI -DWORK=... -P this
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/demo ${WORK}/out)


# The committed demo systems are current.
execute_process(COMMAND sh ${SOURCES}/regenerate.sh ${WRITER} ${WORK}/demo RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT (rc EQUAL 0))
  message(FATAL_ERROR "regenerate.sh failed: ${err}")
endif()
file(GLOB made RELATIVE ${WORK}/demo ${WORK}/demo/*)
list(LENGTH made madeCount)
if(NOT (madeCount EQUAL 25))
  message(FATAL_ERROR "regenerate.sh made only: ${made}")
endif()
foreach(name IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/demo/${name} ${DEMO}/${name} RESULT_VARIABLE differ)
  if(NOT (differ EQUAL 0))
    message(FATAL_ERROR "demo/SISTEMI/${name} is missing or stale: run the target regenerate_demo_systems")
  endif()
endforeach()

# A refused input names the line and leaves the old file alone.
file(WRITE ${WORK}/bad.txt "1 2\n3 91\n")
file(WRITE ${WORK}/out/CAPO.GI "old")
execute_process(COMMAND ${WRITER} capogioco ${WORK}/out/CAPO ${WORK}/bad.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT (rc EQUAL 1))
  message(FATAL_ERROR "a bad input should end with status 1, not ${rc}")
endif()
string(FIND "${err}" "riga 2: il numero 91 e' fuori dai limiti" at)
if(NOT (at GREATER -1))
  message(FATAL_ERROR "the error should name line 2: ${err}")
endif()
file(READ ${WORK}/out/CAPO.GI old)
if(NOT (old STREQUAL "old"))
  message(FATAL_ERROR "a refused input changed CAPO.GI")
endif()

# A good input replaces the file; nothing else stays in the folder.
file(WRITE ${WORK}/good.txt "5 17\n7\n")
execute_process(COMMAND ${WRITER} capogioco ${WORK}/out/capo ${WORK}/good.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT (rc EQUAL 0))
  message(FATAL_ERROR "a good input failed: ${err}")
endif()
file(READ ${WORK}/out/CAPO.GI bytes HEX)
if(NOT (bytes STREQUAL "0511fe07fe63"))
  message(FATAL_ERROR "CAPO.GI holds ${bytes}")
endif()
file(GLOB left RELATIVE ${WORK}/out LIST_DIRECTORIES true ${WORK}/out/* ${WORK}/out/.*)
if(NOT (left STREQUAL "CAPO.GI"))
  message(FATAL_ERROR "the folder holds ${left}")
endif()

# A Ridotto is both files or neither: a folder that cannot be written gets none.
execute_process(COMMAND ${WRITER} ridotto ${WORK}/missing/RID ${WORK}/good.txt --numbers 20 --guarantee 2
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT (rc EQUAL 1))
  message(FATAL_ERROR "writing into a missing folder should fail, status ${rc}")
endif()
if(EXISTS ${WORK}/missing)
  message(FATAL_ERROR "a missing folder was created")
endif()

# A folder where the header should go: refused before anything is renamed,
# so the old index stays and no new one appears beside the folder.
file(MAKE_DIRECTORY ${WORK}/half/R2.RH)
file(WRITE ${WORK}/half/R2.RI "old")
file(WRITE ${WORK}/positions.txt "0 1\n")
execute_process(COMMAND ${WRITER} ridotto ${WORK}/half/R2 ${WORK}/positions.txt --numbers 3 --guarantee 2
                RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${err}" "R2.RH: e' una cartella" at)
if(NOT (rc EQUAL 1 AND at GREATER -1))
  message(FATAL_ERROR "a folder in the header's place: status ${rc}, ${err}")
endif()
file(READ ${WORK}/half/R2.RI old)
file(GLOB left RELATIVE ${WORK}/half LIST_DIRECTORIES true ${WORK}/half/* ${WORK}/half/.*)
if(NOT (old STREQUAL "old" AND left STREQUAL "R2.RH;R2.RI"))
  message(FATAL_ERROR "a refused place changed the folder: R2.RI holds '${old}', the folder ${left}")
endif()

# An input that is a folder is a read error, not an empty input.
execute_process(COMMAND ${WRITER} capogioco ${WORK}/out/CAPO ${WORK}/half RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${err}" "e' una cartella" at)
if(NOT (rc EQUAL 1 AND at GREATER -1))
  message(FATAL_ERROR "a folder as the input: status ${rc}, ${err}")
endif()

# A value out of range is a bad command line (status 2), found before the
# standard input is read: here it is a pipe that never ends.
execute_process(COMMAND sh -c "mkfifo \"$0\" && exec 0<>\"$0\" && exec \"$1\" n \"$2\" --guarantee 10"
                        ${WORK}/never-ends ${WRITER} ${WORK}/out/NX
                TIMEOUT 20 RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${err}" "--guarantee 10 e' fuori dai limiti" at)
if(NOT (rc STREQUAL "2" AND at GREATER -1))
  message(FATAL_ERROR "--guarantee 10 on a waiting input: status ${rc}, ${err}")
endif()

# Control bytes in the input reach the message escaped.
string(ASCII 27 esc)
file(WRITE ${WORK}/esc.txt "1 2\n${esc}[2J3\n")
execute_process(COMMAND ${WRITER} capogioco ${WORK}/out/ESC ${WORK}/esc.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${err}" "riga 2: \"\\x1B[2J3\" non e' un numero" at)
string(FIND "${err}" "${esc}" raw)
if(NOT (rc EQUAL 1 AND at GREATER -1 AND raw EQUAL -1))
  message(FATAL_ERROR "an escape in the input: status ${rc}, ${err}")
endif()

# Usage errors end with status 2; --help with 0 and its text.
execute_process(COMMAND ${WRITER} capogioco RESULT_VARIABLE rc ERROR_QUIET)
if(NOT (rc EQUAL 2))
  message(FATAL_ERROR "a short command line should end with status 2, not ${rc}")
endif()
execute_process(COMMAND ${WRITER} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
string(FIND "${help}" "Uso: marcatto-sistema" at)
if(NOT (rc EQUAL 0 AND at EQUAL 0))
  message(FATAL_ERROR "--help: status ${rc}, text ${help}")
endif()
execute_process(COMMAND ${WRITER} --version RESULT_VARIABLE rc OUTPUT_VARIABLE version)
if(NOT (rc EQUAL 0 AND version MATCHES "^marcatto-sistema [0-9]+\\.[0-9]+\n$"))
  message(FATAL_ERROR "--version: status ${rc}, text ${version}")
endif()

# A written system is told in one line: its files and how many combinations.
file(WRITE ${WORK}/two.txt "1 2 3\n4 5 6\n")
execute_process(COMMAND ${WRITER} condizionato ${WORK}/out/DUE ${WORK}/two.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
if(NOT (rc EQUAL 0 AND said STREQUAL "marcatto-sistema: scritti ${WORK}/out/DUE.CI e ${WORK}/out/DUE.CH (2 combinazioni)\n"))
  message(FATAL_ERROR "a written system: status ${rc}, said '${said}', ${err}")
endif()

# A generated Ridotto: refused parameters end with status 2 and write
# nothing; a good one writes both files, says in its last line that its size
# is the least, and verifica finds its guarantee kept.
file(MAKE_DIRECTORY ${WORK}/gen)
foreach(bad "--numbers;91;--per-slip;3;--guarantee;2" "--numbers;5;--per-slip;6;--guarantee;2"
            "--numbers;9;--per-slip;2;--guarantee;3" "--numbers;9;--per-slip;3;--guarantee;4")
  execute_process(COMMAND ${WRITER} ridotto ${WORK}/gen/BAD --generate ${bad} RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(GLOB left ${WORK}/gen/*)
  if(NOT (rc EQUAL 2 AND err MATCHES "fuori dai limiti|supera i" AND left STREQUAL ""))
    message(FATAL_ERROR "generate ${bad}: status ${rc}, ${err}, the folder holds ${left}")
  endif()
endforeach()
execute_process(COMMAND ${WRITER} ridotto ${WORK}/gen/R19 --generate --numbers 19 --per-slip 4 --guarantee 2
                        --threads 1 --date 01/01/2027
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
if(NOT (rc EQUAL 0 AND said MATCHES "\\(31 combinazioni\\)\nmarcatto-sistema: 31 combinazioni, limite inferiore 31 \\(Schoenheim 29\\): e' la misura piu' piccola possibile \\([^\n]*\\)\n$"))
  message(FATAL_ERROR "generate 19/4/2: status ${rc}, said '${said}', ${err}")
endif()
execute_process(COMMAND ${WRITER} verifica ${WORK}/gen/r19 RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
string(FIND "${said}" "Ridotto, 31 combinazioni su 19 numeri (posizioni 0-18), garanzia dichiarata Ambo" at)
string(FIND "${said}" "2 estratti tra i numeri del sistema: conto esatto su tutte le 171 estrazioni\n  ambi      minimo 1 " exact)
string(FIND "${said}" "Garanzia Ambo: mantenuta" kept)
if(NOT (rc EQUAL 0 AND at GREATER -1 AND exact GREATER -1 AND kept GREATER -1))
  message(FATAL_ERROR "verifica of 19/4/2: status ${rc}, ${said}, ${err}")
endif()

# The demo's RID12 keeps its Ambo; a Condizionato is read over the numbers
# it uses; a missing system is status 1, a bad command line status 2.
execute_process(COMMAND ${WRITER} verifica ${DEMO}/RID12.RH RESULT_VARIABLE rc OUTPUT_VARIABLE said)
string(FIND "${said}" "Garanzia Ambo: mantenuta" kept)
if(NOT (rc EQUAL 0 AND kept GREATER -1))
  message(FATAL_ERROR "verifica RID12: status ${rc}, ${said}")
endif()
execute_process(COMMAND ${WRITER} verifica ${DEMO}/COND15 RESULT_VARIABLE rc OUTPUT_VARIABLE said)
string(FIND "${said}" "Condizionato" named)
if(NOT (rc EQUAL 0 AND named GREATER -1))
  message(FATAL_ERROR "verifica COND15: status ${rc}, ${said}")
endif()
execute_process(COMMAND ${WRITER} verifica ${WORK}/gen/NONE RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT (rc EQUAL 1 AND err MATCHES "non trovo un sistema"))
  message(FATAL_ERROR "verifica of a missing system: status ${rc}, ${err}")
endif()
execute_process(COMMAND ${WRITER} verifica RESULT_VARIABLE rc ERROR_QUIET)
if(NOT (rc EQUAL 2))
  message(FATAL_ERROR "verifica without a system: status ${rc}")
endif()

# An integral system: every combination, the same header.
execute_process(COMMAND ${WRITER} ridotto ${WORK}/gen/INT --integral --numbers 7 --per-slip 3 --guarantee 3
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
file(READ ${WORK}/gen/INT.RH header HEX)
string(SUBSTRING "${header}" 80 24 fields)
if(NOT (rc EQUAL 0 AND said MATCHES "\\(35 combinazioni\\)" AND fields STREQUAL "030001000700000023000000"))
  message(FATAL_ERROR "integral 7/3: status ${rc}, ${said}, ${err}, header fields ${fields}")
endif()
