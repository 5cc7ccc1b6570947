# Turns a tab-separated rulebook table into rows of a constant C++ array at build time.
#
#   zr2_tsv_table(<folder> <tsv file under data/> <include name> <column types...> [KEYS <count>])
#
# Column types: s = text, i = integer whose "none" value is 0, n = integer whose "none" value is -1.
# A field holding just "?" is not known; the row is then emitted with known = false, its texts empty
# and its numbers at their "none" value. Each emitted row reads {known, field1, field2, ...},
# so the including source declares a struct whose first member is bool.
# In text fields "\n" stands for a line break (CR LF); other backslash escapes pass through.
# With KEYS, a second include <name without .inc>.keys.inc holds the arguments a DataTable (see
# src/text/DataOverlay.h) needs after the rows: the file's shape and every row's key, the first
# <count> fields joined by tabs, so that a game master's file beside the library can be read too.
set(ZR2_TSV_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TsvToInc.cmake)

function(zr2_tsv_table folder tsv name)
  cmake_parse_arguments(PARSE_ARGV 3 TSV "" "KEYS" "")
  set(out ${CMAKE_BINARY_DIR}/generated/${name})
  string(REPLACE ";" "," types "${TSV_UNPARSED_ARGUMENTS}")
  set(keys_out)
  set(keys_args)
  if(TSV_KEYS)
    string(REGEX REPLACE "\\.inc$" ".keys.inc" keys_out ${out})
    set(keys_args -DKEYS=${TSV_KEYS} -DKEYS_OUT=${keys_out} -DFILE=${tsv})
  endif()
  add_custom_command(
    OUTPUT ${out} ${keys_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/data/${tsv} -DOUT=${out} -DTYPES=${types} ${keys_args}
            -P ${ZR2_TSV_SCRIPT}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${tsv} ${ZR2_TSV_SCRIPT}
    COMMENT "Generating ${name} from data/${tsv}"
    VERBATIM)
  target_sources(zr2_${folder}_objects PRIVATE ${out} ${keys_out})
  set_source_files_properties(${out} ${keys_out} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
endfunction()
