# Win32 build: the shipped DLL, the reference host and the tests that CTest runs under Wine.
enable_language(RC)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# The static runtime: the DLL and the test programs import Windows system DLLs only.
add_link_options(-static -static-libgcc -static-libstdc++)

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The DLL comes from the win32 thread-model compilers (cmake/mingw-*-dll.cmake), whose runtime
# keeps it within what XP exports. The POSIX ones build the host and the tests (std::thread), and
# those link a DLL built so: the i686 build the shipped DLL itself, the x86_64 build its twin.
option(BRENVO_RUN_SHIPPED_DLL "Load BRENVO_SHIPPED_DLL in the tests instead of building the DLL"
       OFF)
set(BRENVO_TWIN_DLL "" CACHE FILEPATH "The x86_64 DLL the tests load, from `make twin-dll`")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE compilerVersion OUTPUT_QUIET)
string(REGEX MATCH "Thread model: [a-z0-9]+" threadModel "${compilerVersion}")
if(threadModel STREQUAL "Thread model: win32")
  # The DLL's builds: paths baked into it are relative to the source root, so that two builds
  # repeat byte for byte. Elsewhere they stay whole, for the debugger and the sanitizers.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>")
endif()

add_library(brenvo_code STATIC ${BRENVO_PORTABLE_SOURCES} ${BRENVO_WIN32_SOURCES})
target_include_directories(brenvo_code PUBLIC ${CMAKE_SOURCE_DIR}/src ${BRENVO_GENERATED_DIR}
                           PRIVATE ${CMAKE_SOURCE_DIR}/resources) # the resource ids
# The UTF-8 converter, which the DLL has no use for: the reference host and the tests link it.
add_library(brenvo_utf8 STATIC ${CMAKE_SOURCE_DIR}/src/files/Utf8.cpp)
target_include_directories(brenvo_utf8 PUBLIC ${CMAKE_SOURCE_DIR}/src)
if(NOT threadModel STREQUAL "Thread model: win32" OR BRENVO_RUN_SHIPPED_DLL)
  set(loadedDll "${BRENVO_TWIN_DLL}")
  if(BRENVO_RUN_SHIPPED_DLL)
    set(loadedDll "${BRENVO_SHIPPED_DLL}")
  endif()
  if(NOT EXISTS "${loadedDll}")
    message(FATAL_ERROR "${threadModel}: this compiler builds no DLL; give the one to load as "
                        "BRENVO_TWIN_DLL, or BRENVO_SHIPPED_DLL with BRENVO_RUN_SHIPPED_DLL")
  endif()
  # Every build of a test program builds the loaded DLL's own folder first (a custom target is
  # always run), so that a change in src/ is never tested on an older DLL.
  get_filename_component(loadedDllBin "${loadedDll}" DIRECTORY)
  get_filename_component(loadedDllBuild "${loadedDllBin}" DIRECTORY)
  set(buildLoadedDll)
  if(EXISTS "${loadedDllBuild}/CMakeCache.txt")
    # A make of its own, not a child of this one's job server, which it cannot reach
    # (CMAKE_BUILD_PARALLEL_LEVEL sets its jobs).
    set(buildLoadedDll COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS=--no-print-directory
                               ${CMAKE_COMMAND} --build ${loadedDllBuild} --target BrenvoExport)
  else()
    message(WARNING "${loadedDll} is not in a build folder: the tests load it as it is")
  endif()
  add_custom_target(BrenvoExport ALL
    ${buildLoadedDll}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${loadedDll}
            ${CMAKE_BINARY_DIR}/bin/BrenvoExport.dll)
else()
  add_library(BrenvoExport SHARED ${CMAKE_SOURCE_DIR}/resources/BrenvoExport.rc
                                  ${CMAKE_SOURCE_DIR}/resources/BrenvoExport.def)
  set_target_properties(BrenvoExport PROPERTIES PREFIX "" OUTPUT_NAME BrenvoExport)
  target_link_libraries(BrenvoExport PRIVATE -Wl,--whole-archive brenvo_code -Wl,--no-whole-archive
                        -Wl,--no-insert-timestamp comdlg32 shell32 ole32 user32 kernel32)
  # Release builds of the DLL carry no symbols: smaller, and nothing of the build machine.
  target_link_options(BrenvoExport PRIVATE $<$<CONFIG:Release>:-s>)
  # The version record is generated (VersionRecord.rc, from the project's version).
  target_include_directories(BrenvoExport PRIVATE ${BRENVO_GENERATED_DIR})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/BrenvoExport.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/BrenvoExport.manifest;\
${CMAKE_SOURCE_DIR}/resources/ConfigDialog.rc;${CMAKE_SOURCE_DIR}/resources/ResourceIds.h")
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/resources/BrenvoExport.rc APPEND PROPERTY
    OBJECT_DEPENDS ${BRENVO_GENERATED_DIR}/VersionRecord.rc)
endif()

option(BRENVO_TESTS "Build the reference host and the tests that run under Wine" ON)
if(NOT BRENVO_TESTS)
  return()
endif()
if(threadModel STREQUAL "Thread model: win32")
  message(FATAL_ERROR "The win32 thread model has no std::thread: it builds the DLL only "
                      "(-DBRENVO_TESTS=OFF); the tests take the POSIX toolchain files")
endif()

add_subdirectory(tools/refhost)

# A program that dies under Wine can still end with status 0, so a test passes on gtest's word
# only: its summary line, and no failure line.
function(brenvo_judge_by_gtest_output)
  set_tests_properties(${ARGN} PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test")
endfunction()

# Each test case of a Win32 test program gets its own CTest entry and so its own process: the
# plug-in keeps module-level state that one case must not leave to the next.
function(brenvo_win32_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE win32_test_support GTest::gtest_main)
  # The generated Version.h: what the version record and the display name must say.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win32
                                             ${BRENVO_GENERATED_DIR})
  add_dependencies(${name} BrenvoExport)
  gtest_add_tests(TARGET ${name} TEST_PREFIX win32. SOURCES ${ARGN} TEST_LIST cases)
  brenvo_judge_by_gtest_output(${cases})
endfunction()

# The portable tests once more, built for Windows and run whole under Wine.
function(brenvo_portable_test name)
  add_executable(win32_${name} ${ARGN})
  target_link_libraries(win32_${name} PRIVATE brenvo_code brenvo_utf8 GTest::gtest_main)
  target_include_directories(win32_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/portable
                                              ${CMAKE_SOURCE_DIR}/tools/refhost) # Track
  add_test(NAME portable.${name} COMMAND win32_${name})
  brenvo_judge_by_gtest_output(portable.${name})
endfunction()

function(brenvo_posix_test name)
endfunction()

add_subdirectory(tests/portable)
add_subdirectory(tests/win32)
add_subdirectory(tests/consumer)
add_subdirectory(bench/win32)

if(BRENVO_SHIPPED_DLL AND NOT BRENVO_RUN_SHIPPED_DLL)
  # Relinks the twin, which only this build's tests load: nothing else may run meanwhile.
  add_test(NAME dll.TestProgramsBuildRebuildsAnOlderTwin
           COMMAND ${CMAKE_SOURCE_DIR}/tests/stale-dll-rebuilt.sh ${CMAKE_BINARY_DIR}
                   lifecycle_test)
  set_tests_properties(dll.TestProgramsBuildRebuildsAnOlderTwin PROPERTIES RUN_SERIAL TRUE)
  add_test(NAME dll.ReproducibleBuild
           COMMAND ${CMAKE_SOURCE_DIR}/tests/reproducible-dll.sh ${CMAKE_SOURCE_DIR}
                   ${BRENVO_SHIPPED_DLL})
  # The zip of `make dist`, packed from the shipped DLL.
  add_test(NAME dist.ZipHoldsEveryTextWithCrlfLineEndsAndTheGuideItsVersion
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/consumer/read_dist_zip.py
                   --root ${CMAKE_SOURCE_DIR}
                   --dll ${BRENVO_SHIPPED_DLL} --version ${PROJECT_VERSION}
                   --work ${CMAKE_BINARY_DIR}/dist-out)
endif()
