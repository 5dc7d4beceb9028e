# The framework's VST3 adapter reads the size of its private data from the
# last bytes of a state that the host hands back and subtracts it from the state's size
# without comparing the two. A damaged size field makes it read outside the state and
# can crash the host. The private data is a value tree, and the framework's reader of
# those trusts every count the bytes declare: a damaged count keeps the host waiting for
# minutes. The installed framework stays as it is: the build compiles a copy of the
# adapter's source, written into the build tree, with a bounds check on the size and a
# well-formedness check on the private data (WellFormedValueTree.h), in place of the
# original. If the installed source no longer holds the exact text a check goes into,
# configuring stops here, so a framework update cannot silently drop it.
#
# Two layouts are known: up to 7.0.5 the module's VST3 source only includes
# VST3/juce_VST3_Wrapper.cpp, which holds the adapter and includes its utilities as
# "../utility/..."; from 7.0.6 on (8.0.4 included) the adapter is that source itself and
# includes everything through the module path.
#
# After including this file, MORVELLE_GUARDED_VST3_SOURCE names the copy; every target
# linking juce::juce_audio_plugin_client_VST3 compiles it instead of the original.

get_target_property(_morvelle_module_parent juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_morvelle_client "${_morvelle_module_parent}/juce_audio_plugin_client")
set(_morvelle_unity "${_morvelle_client}/juce_audio_plugin_client_VST3.cpp")
set(_morvelle_wrapper "${_morvelle_client}/VST3/juce_VST3_Wrapper.cpp")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_morvelle_unity}")

function(_morvelle_guard_fail what)
    message(FATAL_ERROR
        "The installed framework's VST3 adapter does not look as expected (${what}).\n"
        "plugin/GuardedVST3Adapter.cmake adds a bounds check to it; check whether this framework "
        "version still needs it and adapt the expected text.")
endfunction()

file(READ "${_morvelle_unity}" _morvelle_unity_text)

if(EXISTS "${_morvelle_wrapper}")
    # Older layout: the unity source must still be nothing but the include of the wrapper.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_morvelle_wrapper}")
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" _morvelle_unity_code "${_morvelle_unity_text}")
    string(STRIP "${_morvelle_unity_code}" _morvelle_unity_code)
    if(NOT _morvelle_unity_code STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
        _morvelle_guard_fail("${_morvelle_unity} includes more than the wrapper")
    endif()
    set(_morvelle_adapter "${_morvelle_wrapper}")
else()
    string(FIND "${_morvelle_unity_text}" "juce_VST3_Wrapper.cpp" _morvelle_wrapper_include)
    if(NOT _morvelle_wrapper_include EQUAL -1)
        _morvelle_guard_fail("${_morvelle_unity} includes a wrapper source that is not there")
    endif()
    set(_morvelle_adapter "${_morvelle_unity}")
endif()

file(READ "${_morvelle_adapter}" _morvelle_text)

set(_morvelle_expected [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])
set(_morvelle_guarded [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Morvelle: the private data and the 8 bytes in front of it must lie inside
                // the state; a size field claiming more means the state is damaged.
                if (const auto room = size - jucePrivDataIdentifierSize - sizeof (uint64);
                    room < sizeof (uint64) || privateDataSize > room - sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])

string(FIND "${_morvelle_text}" "${_morvelle_expected}" _morvelle_first)
string(FIND "${_morvelle_text}" "${_morvelle_expected}" _morvelle_last REVERSE)
if(_morvelle_first EQUAL -1 OR NOT _morvelle_first EQUAL _morvelle_last)
    _morvelle_guard_fail("the private-data size handling in ${_morvelle_adapter} is not there exactly once")
endif()
string(REPLACE "${_morvelle_expected}" "${_morvelle_guarded}" _morvelle_text "${_morvelle_text}")

# The private data itself is a value tree whose reader trusts the counts it declares, so
# damaged bytes can keep it looping for minutes: it is read only when it is well formed.
set(_morvelle_expected [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])
set(_morvelle_guarded [=[
                // Morvelle: private data that is not exactly one well-formed tree is damaged.
                if (! ::morvelle::WellFormedValueTree::check (data, static_cast<size_t> (sizeInBytes)))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])
string(FIND "${_morvelle_text}" "${_morvelle_expected}" _morvelle_first)
string(FIND "${_morvelle_text}" "${_morvelle_expected}" _morvelle_last REVERSE)
if(_morvelle_first EQUAL -1 OR NOT _morvelle_first EQUAL _morvelle_last)
    _morvelle_guard_fail("the reading of the private data in ${_morvelle_adapter} is not there exactly once")
endif()
string(REPLACE "${_morvelle_expected}" "${_morvelle_guarded}" _morvelle_text "${_morvelle_text}")

# The copy lives elsewhere, so its relative includes must point back into the installed
# module: the older layout includes its utilities as "../utility/", the newer has none.
if(_morvelle_adapter STREQUAL _morvelle_wrapper)
    string(FIND "${_morvelle_text}" "#include \"../utility/" _morvelle_relative)
    if(_morvelle_relative EQUAL -1)
        _morvelle_guard_fail("no relative includes of the adapter's utilities")
    endif()
    string(REPLACE "#include \"../utility/" "#include \"${_morvelle_client}/utility/" _morvelle_text "${_morvelle_text}")
    string(FIND "${_morvelle_text}" "#include \"../" _morvelle_relative)
    if(NOT _morvelle_relative EQUAL -1)
        _morvelle_guard_fail("relative includes other than ../utility/")
    endif()
else()
    string(FIND "${_morvelle_text}" "#include \"" _morvelle_relative)
    if(NOT _morvelle_relative EQUAL -1)
        _morvelle_guard_fail("relative includes in ${_morvelle_adapter}")
    endif()
endif()

set(MORVELLE_GUARDED_VST3_SOURCE "${PROJECT_BINARY_DIR}/guarded-framework/juce_audio_plugin_client_VST3.cpp")
set(_morvelle_header "// Generated by plugin/GuardedVST3Adapter.cmake from\n// ${_morvelle_adapter}\n// with two checks added. Do not edit.\n#include \"${CMAKE_CURRENT_LIST_DIR}/WellFormedValueTree.h\"\n")
set(_morvelle_text "${_morvelle_header}${_morvelle_text}")

# Rewrite only when the content changes, so a re-configure does not rebuild the adapter.
set(_morvelle_old "")
if(EXISTS "${MORVELLE_GUARDED_VST3_SOURCE}")
    file(READ "${MORVELLE_GUARDED_VST3_SOURCE}" _morvelle_old)
endif()
if(NOT _morvelle_old STREQUAL _morvelle_text)
    file(WRITE "${MORVELLE_GUARDED_VST3_SOURCE}" "${_morvelle_text}")
endif()

# Swap the original for the copy in the adapter's interface target.
get_target_property(_morvelle_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND _morvelle_sources "${_morvelle_unity}" _morvelle_index)
if(_morvelle_index EQUAL -1)
    _morvelle_guard_fail("juce_audio_plugin_client_VST3 does not compile ${_morvelle_unity}")
endif()
list(REMOVE_AT _morvelle_sources ${_morvelle_index})
list(INSERT _morvelle_sources ${_morvelle_index} "${MORVELLE_GUARDED_VST3_SOURCE}")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_morvelle_sources}")
