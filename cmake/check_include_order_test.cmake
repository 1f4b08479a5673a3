# Shows that check_include_order.cmake refuses what it should: each case lays one small source tree out in a
# temporary folder, runs the check on it and compares the outcome. A check that passed everything would pass on
# the real tree too, so the refusals are what this proves. Run as:
# cmake -DCHECK=<check_include_order.cmake> -DWORK_DIR=<empty folder> -P check_include_order_test.cmake

# Each case: name | file under src/ | the room it includes | "passes" or the words the refusal must name.
set(cases
  "lower room|documents/reader.cpp|media|passes"
  "own room|projects/store.cpp|projects|passes"
  "sibling room|documents/reader.cpp|projects|`projects` is a sibling of `documents`"
  "generation sibling|video/task.cpp|timeline|`timeline` is a sibling of `video`"
  "room above|media/upload.cpp|legacy|`legacy` sits above `media`"
  "far above|storage/task_store.cpp|lib|`lib` sits above `storage`"
  "unknown room|scratch/notes.h|core|the room `scratch` has no place in the order")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 used)
  list(GET parts 3 expected)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/case_${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/${file} "#include \"${used}/header.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
  if(expected STREQUAL "passes")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n  ${name}: refused but should pass:\n${output}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n  ${name}: src/${file} including `${used}` passed")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${name}: refused without naming \"${expected}\":\n${output}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

if(failures)
  message(FATAL_ERROR "The include order check answered wrongly:${failures}")
endif()
