# Native build: the portable code and its tests, under AddressSanitizer and UBSan.
option(BRENVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(BRENVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(brenvo_portable STATIC ${BRENVO_PORTABLE_SOURCES} ${BRENVO_POSIX_SOURCES})
target_include_directories(brenvo_portable PUBLIC ${CMAKE_SOURCE_DIR}/src
                           PRIVATE ${CMAKE_SOURCE_DIR}/resources) # the resource ids

# One native test program per source file, run whole by CTest.
function(brenvo_portable_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE brenvo_portable GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/portable
                                              ${CMAKE_SOURCE_DIR}/tools/refhost) # Track
  add_test(NAME native.${name} COMMAND ${name})
endfunction()

# Tests of POSIX-only behaviour (the POSIX file calls); the win32 build skips them.
function(brenvo_posix_test name)
  brenvo_portable_test(${name} ${ARGN})
endfunction()

add_subdirectory(tests/portable)

if(BRENVO_FUZZ)
  add_subdirectory(fuzz)
endif()
if(BRENVO_BENCH)
  add_subdirectory(bench)
endif()
