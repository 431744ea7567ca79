# Helpers that keep each module's CMakeLists.txt to a few lines.
set(QUORVEL_SRC ${PROJECT_SOURCE_DIR}/src)
set(QUORVEL_FIXTURES ${PROJECT_SOURCE_DIR}/tests/fixtures)

# Adds every folder below ROOT that has a CMakeLists.txt (leaf modules only; tests/fuzz is
# added by the fuzz build alone).
function(quorvel_add_all root)
  file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    if(l MATCHES "^tests/fuzz/" AND NOT root STREQUAL "tests/fuzz")
      continue()
    endif()
    get_filename_component(dir ${l} DIRECTORY)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
  endforeach()
endfunction()

# quorvel_module(NAME target SOURCES ... DEPS ...): a static library rooted at src/.
function(quorvel_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(exclude "")
  if(QUORVEL_FUZZ)
    set(exclude EXCLUDE_FROM_ALL)  # the fuzz build compiles only what its targets link
  endif()
  if(M_SOURCES)
    add_library(${M_NAME} STATIC ${exclude} ${M_SOURCES})
    target_include_directories(${M_NAME} PUBLIC ${QUORVEL_SRC})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${QUORVEL_SRC})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
  endif()
endfunction()

# quorvel_program(NAME exe SOURCES ... DEPS ... [DESTINATION bin]): an installed program.
function(quorvel_program)
  cmake_parse_arguments(P "" "NAME;DESTINATION" "SOURCES;DEPS" ${ARGN})
  if(NOT P_DESTINATION)
    set(P_DESTINATION bin)
  endif()
  add_executable(${P_NAME} ${P_SOURCES})
  target_include_directories(${P_NAME} PRIVATE ${QUORVEL_SRC})
  target_link_libraries(${P_NAME} PRIVATE ${P_DEPS})
  install(TARGETS ${P_NAME} RUNTIME DESTINATION ${P_DESTINATION})
endfunction()

# quorvel_test(NAME t SOURCES ... DEPS ...): a GoogleTest program registered with CTest. Tests see
# the fixture folder, the build folder and the installed layout (QUORVEL_DIST: dist/ of this build),
# which the "install-dist" test refreshes from the current build before any of them runs.
function(quorvel_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${QUORVEL_SRC} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    QUORVEL_FIXTURES="${QUORVEL_FIXTURES}"
    QUORVEL_DIST="${PROJECT_BINARY_DIR}/dist"
    QUORVEL_BUILD="${PROJECT_BINARY_DIR}")
  # Every scoutd a test starts hands off to fwprep; its rule file goes under the build folder
  # unless the test names its own, never into the account's configuration.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED quorvel_dist
    ENVIRONMENT "QUORVEL_FIREWALL_DIR=${PROJECT_BINARY_DIR}/test-firewall")
endfunction()

# quorvel_bench(NAME b SOURCES ... DEPS ...): a Google Benchmark program.
function(quorvel_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${QUORVEL_SRC})
  target_link_libraries(${B_NAME} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE
    QUORVEL_FIXTURES="${QUORVEL_FIXTURES}"
    QUORVEL_DIST="${PROJECT_BINARY_DIR}/dist")
endfunction()

# quorvel_fuzz(NAME f SOURCE file.cc DEPS ... CORPUS dir...): a libFuzzer target and its smoke
# run: a few seconds over a copy of its seed corpus (the fixtures), as a CTest test.
function(quorvel_fuzz)
  cmake_parse_arguments(F "" "NAME;SOURCE;SECONDS" "DEPS;CORPUS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 5)
  endif()
  add_executable(${F_NAME} ${F_SOURCE})
  target_include_directories(${F_NAME} PRIVATE ${QUORVEL_SRC})
  target_link_libraries(${F_NAME} PRIVATE ${F_DEPS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(work ${PROJECT_BINARY_DIR}/fuzz-corpus/${F_NAME})
  add_test(NAME ${F_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/smoke-run $<TARGET_FILE:${F_NAME}> ${work} ${F_SECONDS} ${F_CORPUS})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 120)
endfunction()
