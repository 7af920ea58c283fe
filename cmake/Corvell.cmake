# Build conventions shared by every component.
#
#   build/stage/          the staged installation: Corvell, shared libraries, module
#                         libraries in their folders, and the files of install/
#   build/tests/          test programs (not staged)
#   build/bench/          benchmark programs (not staged)

set(CORVELL_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
set(CORVELL_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${CORVELL_STAGE_DIR} ${CORVELL_TEST_DIR})

# Shared libraries and the program are found beside each other.
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(CMAKE_BUILD_RPATH_USE_ORIGIN OFF)

# corvell_shared_library(<target> <output name> SOURCES ... [LIBS ...])
# A library several deliverables link; built once and staged beside the program.
function(corvell_shared_library target)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CORVELL_STAGE_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(A_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(A_INCLUDES)
    target_include_directories(${target} PUBLIC ${A_INCLUDES})
  endif()
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# corvell_module(<target> NAME <file name without suffix> DEST <folder under the stage>
#                SOURCES ... [LIBS ...])
# A module library loaded at run time: no "lib" prefix, suffix ".so", staged where the
# installation expects it ("M7", "AppModules/DUNLIN/Common", or "." beside the program).
function(corvell_module target)
  cmake_parse_arguments(A "" "NAME;DEST" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  if(NOT A_DEST)
    set(A_DEST ".")
  endif()
  file(RELATIVE_PATH back ${CORVELL_STAGE_DIR}/${A_DEST} ${CORVELL_STAGE_DIR})
  if(back STREQUAL "")
    set(rp "$ORIGIN")
  else()
    set(rp "$ORIGIN/${back}")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${A_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CORVELL_STAGE_DIR}/${A_DEST}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "${rp}"
    INSTALL_RPATH "${rp}")
  target_link_libraries(${target} PRIVATE ${A_LIBS})
endfunction()

# corvell_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest program; every TEST becomes one ctest case.
function(corvell_test name)
  if(NOT CORVELL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVELL_TEST_DIR}/${name})
  target_compile_definitions(${name} PRIVATE
    CORVELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVELL_STAGE_DIR="${CORVELL_STAGE_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CORVELL_TEST_DIR}/${name}
    PROPERTIES LABELS "${A_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# corvell_stage_tree(<folder> [DEST <folder>] [TARGET <name>]): copies a folder's contents
# into the stage (or DEST) at build time, under the target stage_install (or TARGET).
# "<name>.xlsx.tpl" files are workbook templates in text form: xlsxtemplate builds each
# into "<name>.xlsx".
function(corvell_stage_tree dir)
  cmake_parse_arguments(A "" "DEST;TARGET" "" ${ARGN})
  if(NOT A_DEST)
    set(A_DEST ${CORVELL_STAGE_DIR})
  endif()
  if(NOT A_TARGET)
    set(A_TARGET stage_install)
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  # "<name>.plain" files are staged enciphered as "<name>" by their own rule.
  list(FILTER files EXCLUDE REGEX "\\.plain$")
  set(outs)
  foreach(f IN LISTS files)
    if(f MATCHES "\\.xlsx\\.tpl$")
      string(REGEX REPLACE "\\.tpl$" "" out ${f})
      get_filename_component(out_dir ${A_DEST}/${out} DIRECTORY)
      add_custom_command(OUTPUT ${A_DEST}/${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND $<TARGET_FILE:xlsxtemplate> ${dir}/${f} ${A_DEST}/${out}
        DEPENDS ${dir}/${f} xlsxtemplate
        COMMENT "Building template ${out}" VERBATIM)
      list(APPEND outs ${A_DEST}/${out})
      continue()
    endif()
    add_custom_command(OUTPUT ${A_DEST}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dir}/${f} ${A_DEST}/${f}
      DEPENDS ${dir}/${f}
      COMMENT "Staging ${f}" VERBATIM)
    list(APPEND outs ${A_DEST}/${f})
  endforeach()
  add_custom_target(${A_TARGET} ALL DEPENDS ${outs})
endfunction()

# corvell_add_subdirectories([FIRST a b ...])
# Adds every subfolder of the current folder that has a CMakeLists.txt: those named
# after FIRST in that order, then the others alphabetically. A new subfolder is picked
# up by the next build without re-running cmake by hand.
function(corvell_add_subdirectories)
  cmake_parse_arguments(A "" "" "FIRST" ${ARGN})
  file(GLOB found CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(dirs)
  foreach(f IN LISTS found)
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(SORT dirs)
  foreach(d IN LISTS A_FIRST)
    if(d IN_LIST dirs)
      add_subdirectory(${d})
      list(REMOVE_ITEM dirs ${d})
    endif()
  endforeach()
  foreach(d IN LISTS dirs)
    if(NOT d STREQUAL "tests")
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# A module library built for tests: OUTPUT_NAME + ".so" in DIR, hidden visibility, as the
# portal's own module libraries are built.
function(corvell_test_module target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;DIR" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${A_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${A_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
