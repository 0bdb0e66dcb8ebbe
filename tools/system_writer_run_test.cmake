# Runs the built marcatto-sistema: the demo systems in demo/SISTEMI must be
# what their sources in demo/sources give today; a refused input or a
# missing folder must leave the old files as they were and no temporary
# file behind; a good input must replace an old file.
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
if(NOT (madeCount EQUAL 13))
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
string(FIND "${err}" "line 2: number 91 is out of range" at)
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

# Usage errors end with status 2; --help with 0 and its text.
execute_process(COMMAND ${WRITER} capogioco RESULT_VARIABLE rc ERROR_QUIET)
if(NOT (rc EQUAL 2))
  message(FATAL_ERROR "a short command line should end with status 2, not ${rc}")
endif()
execute_process(COMMAND ${WRITER} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
string(FIND "${help}" "Usage: marcatto-sistema" at)
if(NOT (rc EQUAL 0 AND at EQUAL 0))
  message(FATAL_ERROR "--help: status ${rc}, text ${help}")
endif()
