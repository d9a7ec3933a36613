# qv_add_test(NAME [SERIAL] SOURCES... LIBS lib...): one GoogleTest binary registered with CTest.
# SERIAL keeps its tests from running beside others (real-time end-to-end timing).
# Not built in the fuzz configuration; without QV_TESTS the target exists (so that its module can
# still add definitions and dependencies) but is never built.
function(qv_add_test name)
  if(QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()

# qv_add_fuzzer(NAME SOURCES... LIBS lib...): a libFuzzer target, built only with QV_FUZZ.
function(qv_add_fuzzer name)
  if(NOT QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# Sanitizer builds: the system's font and GL libraries keep caches alive until exit.
set(QV_QT_TEST_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/ui/testing/lsan.supp")

# qv_add_qt_test(NAME SOURCES... LIBS lib...): a GoogleTest binary with a QApplication
# (qv_qt_test_main), run on the offscreen platform so it needs no display. The calling folder
# must have found Qt6. Without QV_TESTS the target exists but is never built, as qv_add_test.
function(qv_add_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_qt_test_main Qt6::Test GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${QV_QT_TEST_ENV}")
endfunction()
