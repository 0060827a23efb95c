# Lists the desktop test program's cases and writes the CTest file that runs each of them, one
# case per process, each on a desktop of its own (xvfb.sh), so that a new case cannot be left out.
# CTest includes it as it starts (tests/CMakeLists.txt), with:
#   PROGRAM   the desktop test program
#   WRAPPER   xvfb.sh
#   SESSIONS  a CMake file setting the table below (tests/CMakeLists.txt writes it)
#   LSAN_SUPPRESSIONS  LeakSanitizer's suppressions for the desktop
#   OUTPUT    the CTest file to write
#   AREAS     cmake/TestAreas.cmake: each case also carries its area labels (`ctest -L browser`)
# The table, regular expressions over the cases' full names:
#   desktop_without_display  run with no server at all (and nowhere else)
#   desktop_also_wm          run again under a window manager, as NAME@wm
#   desktop_also_wayland     run again on a Wayland compositor, as NAME@wayland
#   desktop_not_bare         not run on the bare X server (they show only elsewhere)
#   desktop_no_leak_check    run without LeakSanitizer's exit check
include(${SESSIONS})
include(${AREAS})

execute_process(COMMAND ${PROGRAM} --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
endif()

set(script "# Written by DiscoverCases.cmake from ${PROGRAM}; do not edit.\n")
set(count 0)
macro(add_case name session filter)
    if("${session}" STREQUAL "none")
        set(command "[==[${PROGRAM}]==]")
    else()
        set(command "[==[${WRAPPER}]==] --session=${session} [==[${PROGRAM}]==]")
    endif()
    set(environment "LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0")
    if("${filter}" MATCHES "${desktop_no_leak_check}")
        string(APPEND environment ";ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    endif()
    talvor_test_areas(areas "${filter}" "")
    string(JOIN ";" labels desktop ${areas})
    # Exactly the one case ran and passed (a filter that matches nothing must not pass).
    string(APPEND script
        "add_test([==[${name}]==] ${command} [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==] RESOURCE_LOCK xvfb"
        " TIMEOUT 60 SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION [==[^skipped: ]==]"
        " PASS_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 1 test\\.]==]"
        " FAIL_REGULAR_EXPRESSION [==[\\[  FAILED  \\]]==]"
        " ENVIRONMENT [==[${environment}]==])\n")
    math(EXPR count "${count} + 1")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
    # "Suite." (or "Prefix/Suite.  # TypeParam = ...") starts a suite; "  Case" (or
    # "  Case/Param  # GetParam() = ...") is one case of it.
    string(REGEX REPLACE "  #.*" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
        set(suite "${CMAKE_MATCH_1}")
        continue()
    endif()
    if(NOT line MATCHES "^  ([^ ]+)$" OR suite STREQUAL "")
        continue()
    endif()
    set(name "${suite}${CMAKE_MATCH_1}")
    if(name MATCHES "(^|[./])DISABLED_")
        continue()
    endif()
    if(NOT desktop_without_display STREQUAL "" AND name MATCHES "${desktop_without_display}")
        add_case("${name}" none "${name}")
        continue()
    endif()
    if(desktop_not_bare STREQUAL "" OR NOT name MATCHES "${desktop_not_bare}")
        add_case("${name}" x11 "${name}")
    endif()
    if(NOT desktop_also_wm STREQUAL "" AND name MATCHES "${desktop_also_wm}")
        add_case("${name}@wm" wm "${name}")
    endif()
    if(NOT desktop_also_wayland STREQUAL "" AND name MATCHES "${desktop_also_wayland}")
        add_case("${name}@wayland" wayland "${name}")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} listed no cases:\n${listing}")
endif()
file(WRITE ${OUTPUT} "${script}")
