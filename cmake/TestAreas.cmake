# The areas of the documentation's topics as CTest labels, so that `ctest -L voice` runs what the
# voice pages describe. A test carries the label of every area whose pattern matches its name
# (GameHostWeb is both "browser" and "page-channel"); the tests of a whole program carry its area.
# Read at configure time (tests added by name) and by ctest (tests GoogleTest discovery adds).
set(TALVOR_TEST_AREAS
    csharp "^CSharp\\."
    host "^(HostTest|DesktopHost|SdlHost)\\.|HostTimers\\.|SdlHostKeys\\.|^CSharp\\.Host"
    device "^(DeviceIdentifier|VendorIdentifier|Version|Clipboard|KeyStore|SafeArea|ActiveController|ViewModel)"
    ui "^(Splash|Dialog|UpdatePrompt|GameHostUi|Presentation|Alerts|Windows|ImageViews|Images|OpeningAddresses|EndingTheProcess|DispatchTimerSource|ImageCodec|PngLayouts|JpegLayouts)"
    voice "^Voice|^CSharp\\.Voice"
    browser "^(BrowserTest|BrowserCharacterTest|Table/SchemePolicy|WebViewTest|LayoutTest|ViewAnimation|ScreenTest|GameHostWeb|Table/URLParse)"
    page-channel "^(PageChannel|GameHostWeb|WebChannel)|^CSharp\\.WebPageChannel"
    pictures "^(ImagePicker|PickOrientation|PhotoLibrary|SystemBrowser|Resample|GameHostPicture|CrashSafety.Album)"
    channel "^GameHostChannel\\.|^Exports/ExportFailure\\."
    abi "^Abi\\.")
# Every test of these programs.
set(TALVOR_PROGRAM_AREAS channel_tests channel network_tests network audio_tests voice)

# `out`: the areas of test `name` (of test program `program`, empty for a test added by name).
function(talvor_test_areas out name program)
    set(areas)
    set(pairs ${TALVOR_TEST_AREAS})
    while(pairs)
        list(POP_FRONT pairs area pattern)
        if(name MATCHES "${pattern}")
            list(APPEND areas ${area})
        endif()
    endwhile()
    set(pairs ${TALVOR_PROGRAM_AREAS})
    while(pairs)
        list(POP_FRONT pairs test_program area)
        if(program STREQUAL test_program)
            list(APPEND areas ${area})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES areas)
    set(${out} ${areas} PARENT_SCOPE)
endfunction()

# Configure time: gives the area labels to every test added so far in the calling directory.
function(talvor_label_tests_here)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test ${tests})
        talvor_test_areas(areas "${test}" "")
        if(areas)
            set_property(TEST ${test} APPEND PROPERTY LABELS ${areas})
        endif()
    endforeach()
endfunction()
