# Windows cross build (toolchain plugin/windows/mingw-w64-x86_64.cmake).
#
# Debian's framework package is the module source here too; its juceaide is a
# build-machine program and runs as such.
find_package(JUCE CONFIG REQUIRED
    PATHS /usr/lib/x86_64-linux-gnu/cmake /usr/lib/cmake
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# Debian's framework has its bundled zlib, libpng and libjpeg removed and
# expects the system's. For Windows they are static builds made by
# scripts/windows/build-deps.sh (zlib from libz-mingw-w64-dev), as is expat.
set(MORVELLE_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Prefix of the Windows libpng, libjpeg, expat and GoogleTest builds")
foreach(required lib/libpng16.a lib/libjpeg.a include/jpegint.h
                 lib/libexpat.a include/expat.h include/expat_external.h lib/cmake/GTest)
    if(NOT EXISTS "${MORVELLE_WINDOWS_DEPS}/${required}")
        message(FATAL_ERROR "${MORVELLE_WINDOWS_DEPS}/${required} is missing: "
            "run scripts/windows/build-deps.sh ${MORVELLE_WINDOWS_DEPS}/.. first")
    endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH "${MORVELLE_WINDOWS_DEPS}")

find_library(MORVELLE_WINDOWS_ZLIB NAMES libz.a REQUIRED)

# plugin/CMakeLists.txt's find_package(EXPAT) takes these as found (CMP0125), so it
# gets the static library of the prefix and never a DLL's import library.
set(EXPAT_INCLUDE_DIR "${MORVELLE_WINDOWS_DEPS}/include")
set(EXPAT_LIBRARY "${MORVELLE_WINDOWS_DEPS}/lib/libexpat.a")

# The framework compiles its image loaders and gzip streams into every target
# that uses these modules, so the libraries go on the modules themselves.
target_include_directories(juce_graphics INTERFACE "${MORVELLE_WINDOWS_DEPS}/include")
target_link_libraries(juce_graphics INTERFACE
    "${MORVELLE_WINDOWS_DEPS}/lib/libpng16.a"
    "${MORVELLE_WINDOWS_DEPS}/lib/libjpeg.a"
    "${MORVELLE_WINDOWS_ZLIB}")
target_link_libraries(juce_core INTERFACE "${MORVELLE_WINDOWS_ZLIB}")
