# The framework's VST3 adapter reads the size of its private data from the
# last bytes of a state that the host hands back and subtracts it from the state's size
# without comparing the two. A damaged size field makes it read outside the state and
# can crash the host. The private data is a value tree, and the framework's reader of
# those trusts every count the bytes declare: a damaged count keeps the host waiting for
# minutes. And the adapter copies each block into scratch buffers sized for the block
# size the host announced, so a longer block is written past their end. The installed
# framework stays as it is: the build compiles a copy of the adapter's source, written
# into the build tree, with a bounds check on the size, a well-formedness check on the
# private data (WellFormedValueTree.h) and longer blocks processed in slices
# (LongBlockSlicer.h), in place of the original. If the installed source no longer holds
# the exact text a change goes into, exactly once, configuring stops here, so a framework
# update cannot silently drop it.
#
# Two layouts are known: up to 7.0.5 the module's VST3 source only includes
# VST3/juce_VST3_Wrapper.cpp, which holds the adapter and includes its utilities as
# "../utility/..."; from 7.0.6 on (8.0.4 included) the adapter is that source itself and
# includes everything through the module path.
#
# After including this file, MORVELLE_GUARDED_VST3_SOURCE names the copy; every target
# linking juce::juce_audio_plugin_client_VST3 compiles it instead of the original
# (FrameworkSourcePatch.cmake makes and swaps it).

include("${CMAKE_CURRENT_LIST_DIR}/FrameworkSourcePatch.cmake")

get_target_property(_morvelle_module_parent juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_morvelle_client "${_morvelle_module_parent}/juce_audio_plugin_client")
set(_morvelle_unity "${_morvelle_client}/juce_audio_plugin_client_VST3.cpp")
set(_morvelle_wrapper "${_morvelle_client}/VST3/juce_VST3_Wrapper.cpp")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_morvelle_unity}")
file(READ "${_morvelle_unity}" _morvelle_unity_text)

if(EXISTS "${_morvelle_wrapper}")
    # Older layout: the unity source must still be nothing but the include of the wrapper.
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" _morvelle_unity_code "${_morvelle_unity_text}")
    string(STRIP "${_morvelle_unity_code}" _morvelle_unity_code)
    if(NOT _morvelle_unity_code STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
        morvelle_framework_source_mismatch("VST3 adapter" "${_morvelle_unity} includes more than the wrapper")
    endif()
    set(_morvelle_adapter "${_morvelle_wrapper}")
else()
    string(FIND "${_morvelle_unity_text}" "juce_VST3_Wrapper.cpp" _morvelle_wrapper_include)
    if(NOT _morvelle_wrapper_include EQUAL -1)
        morvelle_framework_source_mismatch("VST3 adapter" "${_morvelle_unity} includes a wrapper source that is not there")
    endif()
    set(_morvelle_adapter "${_morvelle_unity}")
endif()

# The private data and the 8 bytes in front of it must lie inside the state.
set(_morvelle_size_anchor [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])
set(_morvelle_size_check [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Morvelle: the private data and the 8 bytes in front of it must lie inside
                // the state; a size field claiming more means the state is damaged.
                if (const auto room = size - jucePrivDataIdentifierSize - sizeof (uint64);
                    room < sizeof (uint64) || privateDataSize > room - sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])

# The private data itself is a value tree whose reader trusts the counts it declares, so
# damaged bytes can keep it looping for minutes: it is read only when it is well formed.
set(_morvelle_tree_anchor [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])
set(_morvelle_tree_check [=[
                // Morvelle: private data that is not exactly one well-formed tree is damaged.
                if (! ::morvelle::WellFormedValueTree::check (data, static_cast<size_t> (sizeInBytes)))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])

# A host block longer than the announced maximum would be copied past the end of the
# scratch buffers, which preparePlugin sizes with the block size it gives the processor
# just before: the block goes through in slices of at most that size (LongBlockSlicer.h).
# The queued parameter changes are applied once per process call before processAudio,
# so every slice sees them from the block's start, as a block of the announced size would.
set(_morvelle_block_anchor [=[
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=])
set(_morvelle_block_slices [=[
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
       #if JucePlugin_WantsMidiInput || JucePlugin_ProducesMidiOutput
        #error "Morvelle: LongBlockSlicer passes every slice the whole block's MIDI"
       #endif

        // Morvelle: the scratch buffers hold getBlockSize() samples per channel; a longer
        // host block goes through in slices of at most that.
        if (::morvelle::LongBlockSlicer::processLongBlock<FloatType> (data, pluginInstance->getBlockSize(),
                                                                      [this] (Vst::ProcessData& slice) { processAudio<FloatType> (slice); }))
            return;

        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=])

set(MORVELLE_GUARDED_VST3_SOURCE "${PROJECT_BINARY_DIR}/guarded-framework/juce_audio_plugin_client_VST3.cpp")
morvelle_guard_framework_source(
    DESCRIPTION "VST3 adapter"
    SOURCE "${_morvelle_adapter}"
    COPY "${MORVELLE_GUARDED_VST3_SOURCE}"
    TARGET juce_audio_plugin_client_VST3
    REPLACES "${_morvelle_unity}"
    INCLUDES "${CMAKE_CURRENT_LIST_DIR}/WellFormedValueTree.h" "${CMAKE_CURRENT_LIST_DIR}/LongBlockSlicer.h"
    CHANGES
        "the private-data size handling" _morvelle_size_anchor _morvelle_size_check
        "the reading of the private data" _morvelle_tree_anchor _morvelle_tree_check
        "the start of processAudio" _morvelle_block_anchor _morvelle_block_slices)
