# Runs zr2tables as a game master would: counts with and without a folder of rows, the check of a
# folder, and the usage errors, each with its exit status.
function(run expected_status)
  execute_process(COMMAND ${TABLES} ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "zr2tables ${ARGN} exited ${status} (expected ${expected_status}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${text}")
  endif()
endfunction()

# The fixture gives LL-B2 row 23 in full. Where the built-in data lacks it, the folder counts one real
# row more than the built-in rows, taken from the missing ones; where the built-in data has it, the
# same counts.
file(STRINGS "${DATA}/ll_treasure.tsv" builtin_row REGEX "^B2\t23\t")
if(builtin_row MATCHES "^B2\t23(\t\\?)+$")
  set(gained 1)
else()
  set(gained 0)
endif()

# A row is counted where its table is, and the total counts it too.
function(expect_gained output table)
  set(number "([0-9]+)")
  if(NOT output MATCHES "\n${table}\t${number}\t${number}\t${number}\t${number}\t${number}\t${number}\n")
    message(FATAL_ERROR "no counts of ${table} beside its built-in ones in:\n${output}")
  endif()
  math(EXPR real "${CMAKE_MATCH_4} + ${gained}")
  math(EXPR missing "${CMAKE_MATCH_6} - ${gained}")
  if(NOT CMAKE_MATCH_1 EQUAL real OR NOT CMAKE_MATCH_2 EQUAL CMAKE_MATCH_5 OR NOT CMAKE_MATCH_3 EQUAL missing)
    message(FATAL_ERROR "${table}: ${CMAKE_MATCH_0} is not ${gained} real row(s) more than built in")
  endif()
endfunction()

run(0)
expect("${output}" "^table\treal\tpartial\tmissing\n")
expect("${output}" "\nLL-B2\t[0-9]+\t[0-9]+\t[0-9]+\n")
expect("${output}" "\ntotal\t[0-9]+\t[0-9]+\t[0-9]+\n$")

run(0 "${FIXTURES}/good")
expect("${output}" "^table\treal\tpartial\tmissing\tbuilt-in real\tbuilt-in partial\tbuilt-in missing\n")
expect_gained("${output}" "LL-B2")
expect_gained("${output}" "total")

run(0 --check "${FIXTURES}/good")
expect("${output}" "^no problems\n$")

run(1 --check "${FIXTURES}/bad")
expect("${output}" "^ll_treasure.tsv:3: 3 fields, expected 8")
expect("${output}" "\nnonsense.tsv: not a table this library reads from the folder")
if(output MATCHES "no problems")
  message(FATAL_ERROR "a folder with problems said 'no problems':\n${output}")
endif()

foreach(arguments "--check" "a;b" "-x" "--check;a;b")
  run(2 ${arguments})
  expect("${errors}" "^usage: zr2tables")
endforeach()
run(2 "${FIXTURES}/missing-folder")
expect("${errors}" "is not a folder")
