# Windows test set-up, included by tests/CMakeLists.txt in the cross build.
#
# CTest starts the Windows test programs through the toolchain's emulator
# (Wine), headless, in a Wine prefix of their own inside the build tree. The
# prefix is made once by the `wine_prefix` fixture.
set(MORVELLE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
set(MORVELLE_WINE_ENVIRONMENT
    "WINEPREFIX=${MORVELLE_WINEPREFIX}"
    "WINEDEBUG=-all"
    # No .NET or browser runtime to install: they are neither needed nor reachable.
    "WINEDLLOVERRIDES=mscoree,mshtml=")

add_test(NAME wine_prefix COMMAND "${CMAKE_CURRENT_LIST_DIR}/init_wine_prefix.sh")
set_tests_properties(wine_prefix PROPERTIES
    FIXTURES_SETUP wine
    ENVIRONMENT "${MORVELLE_WINE_ENVIRONMENT}"
    TIMEOUT 600)

# Nothing beyond the system's DLLs may be needed, and the host's entry points
# must be there.
add_test(NAME windows_imports
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/check_windows_imports.sh" "${CMAKE_OBJDUMP}"
        "$<TARGET_FILE:Morvelle_VST3>" "$<TARGET_FILE:Morvelle_Standalone>")

# The standalone program needs a display: it gets a virtual one of its own.
add_test(NAME windows_standalone
    COMMAND "${PROJECT_SOURCE_DIR}/tests/standalone/run_windows_standalone_under_wine.sh"
        "$<TARGET_FILE:Morvelle_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/artefacts")
set_tests_properties(windows_standalone PROPERTIES TIMEOUT 300)

# And with a crafted settings file where Windows keeps it: one holding a plug-in state
# that would crash the framework's reader, one whose own XML would. As on Linux, a case
# named xml-* or binary-* is one the program must set aside as unreadable.
add_test(NAME windows_crafted_settings_files
    COMMAND MorvelleCraftedSettings "${CMAKE_CURRENT_BINARY_DIR}/crafted-settings")
set_tests_properties(windows_crafted_settings_files PROPERTIES FIXTURES_SETUP crafted_settings)
foreach(crafted state-nesting-inside-an-entity xml-nested-50000-levels xml-instruction-followed-by-text
                xml-overlong-nesting-40000-levels xml-state-claiming-a-negative-size binary-properties-100000-entries)
    set(expectation "")
    if(crafted MATCHES "^(xml|binary)-")
        set(expectation set-aside)
    endif()
    add_test(NAME windows_standalone_${crafted}
        COMMAND "${PROJECT_SOURCE_DIR}/tests/standalone/run_windows_standalone_under_wine.sh"
            "$<TARGET_FILE:Morvelle_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/artefacts/${crafted}"
            "${CMAKE_CURRENT_BINARY_DIR}/crafted-settings/${crafted}.settings" ${expectation})
    set_tests_properties(windows_standalone_${crafted} PROPERTIES FIXTURES_REQUIRED crafted_settings TIMEOUT 300)
endforeach()

# Every test of this directory, wherever in the file it was added, runs in
# the prefix, with no display of the session's (the unit tests start a
# virtual one of their own).
function(morvelle_run_tests_under_wine)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        if(test STREQUAL "wine_prefix" OR test STREQUAL "windows_imports")
            continue()
        endif()
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${MORVELLE_WINE_ENVIRONMENT}")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine)
    endforeach()
endfunction()
cmake_language(DEFER CALL morvelle_run_tests_under_wine)
