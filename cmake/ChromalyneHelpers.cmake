# Helpers shared by every area, test folder and benchmark folder.
# Areas and tests are collected by glob so that adding a file needs no edit here.

set(CHROMALYNE_WARNINGS -Wall -Wextra -Wpedantic -Wno-deprecated-declarations)

# chromalyne_area(<name> [DEPS <targets>...] [EXTRA_LIBS <libs>...])
# Builds the static library chromalyne_<name> from every source of src/<name> (recursively).
function(chromalyne_area name)
  cmake_parse_arguments(A "" "" "DEPS;EXTRA_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(chromalyne_${name} STATIC ${srcs})
  target_include_directories(chromalyne_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(chromalyne_${name} PRIVATE ${CHROMALYNE_WARNINGS})
  set_target_properties(chromalyne_${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/src/forms)
  target_link_libraries(chromalyne_${name} PUBLIC ${A_DEPS} ${A_EXTRA_LIBS}
    Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Concurrent Qt5::Xml Qt5::PrintSupport)
endfunction()

# chromalyne_tests(<area> LIBS <targets>... [LABELS <labels>...] [RESOURCE_LOCK <locks>...] [TIMEOUT <s>])
# One executable and one CTest test per tests/<area>/tst_*.cpp.
function(chromalyne_tests area)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS;RESOURCE_LOCK;ONLY" ${ARGN})
  if(T_ONLY)
    set(files)
    foreach(f ${T_ONLY})
      list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  else()
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    set(tgt ${area}_${n})
    add_executable(${tgt} ${f})
    target_compile_options(${tgt} PRIVATE ${CHROMALYNE_WARNINGS})
    target_link_libraries(${tgt} PRIVATE ${T_LIBS} chromalyne_testsupport Qt5::Test)
    set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    add_test(NAME ${area}.${n} COMMAND ${tgt})
    set_tests_properties(${area}.${n} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;CHROMALYNE_SOURCE_DIR=${CMAKE_SOURCE_DIR};CHROMALYNE_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(T_LABELS)
      set_tests_properties(${area}.${n} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_RESOURCE_LOCK)
      set_tests_properties(${area}.${n} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
  endforeach()
endfunction()

# chromalyne_benchmarks(<area> LIBS <targets>...)
# One executable per bench/<area>/bench_*.cpp, linked with Google Benchmark. Not registered with CTest.
function(chromalyne_benchmarks area)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    add_executable(${area}_${n} ${f})
    target_compile_options(${area}_${n} PRIVATE ${CHROMALYNE_WARNINGS})
    target_link_libraries(${area}_${n} PRIVATE ${B_LIBS} benchmark::benchmark Qt5::Test)
    set_target_properties(${area}_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()
