# The framework's standalone program reads its settings file with the framework's XML
# reader when it opens its window, before anything of the system runs: a file nested tens
# of thousands of levels deep or with a self-referencing entity crashes it at every start,
# one with tens of thousands of entries delays its window by many seconds. The build
# compiles a copy of the program's source with one check added right after it names the
# settings file: a file that SettingsFileCheck.h finds unreadable is moved aside as
# <name>.settings.unreadable, and the program starts with default settings. If the
# installed source no longer holds the exact text the check goes into, configuring stops.
#
# Two layouts are known: up to 7.0.5 the module's standalone source includes
# Standalone/juce_StandaloneFilterApp.cpp, which holds the program class; from 7.0.6 on
# (8.0.4 included) the class is in that source itself.

include("${CMAKE_CURRENT_LIST_DIR}/FrameworkSourcePatch.cmake")

get_target_property(_morvelle_module_parent juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_morvelle_client "${_morvelle_module_parent}/juce_audio_plugin_client")
set(_morvelle_standalone_unity "${_morvelle_client}/juce_audio_plugin_client_Standalone.cpp")
set(_morvelle_standalone_app "${_morvelle_client}/Standalone/juce_StandaloneFilterApp.cpp")
set(_morvelle_standalone_copies "${PROJECT_BINARY_DIR}/guarded-framework")

set(_morvelle_settings_anchor [=[
        appProperties.setStorageParameters (options);
    }
]=])
set(_morvelle_settings_check [=[
        appProperties.setStorageParameters (options);

        // Morvelle: a settings file that the framework's XML reader cannot read safely
        // would crash or stall the program at every start; it is set aside instead. If it
        // cannot be, this run keeps its settings in a new file of its own and leaves it be.
        if (const auto settingsFile = options.getDefaultFile(); settingsFile.existsAsFile())
        {
            MemoryBlock settingsText;

            if ((settingsFile.getSize() > (int64) ::morvelle::SettingsFileCheck::limits.textBytes
                 || ! settingsFile.loadFileAsData (settingsText)
                 || ! ::morvelle::SettingsFileCheck::isReadable (settingsText.getData(), settingsText.getSize()))
                && ! settingsFile.moveFileTo (settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable")))
            {
                const auto fresh = File::createTempFile (options.filenameSuffix); // no file has this name yet
                auto elsewhere = options;
                elsewhere.folderName = fresh.getParentDirectory().getFullPathName();
                elsewhere.applicationName = fresh.getFileNameWithoutExtension();
                appProperties.setStorageParameters (elsewhere);
            }
        }
    }
]=])

if(EXISTS "${_morvelle_standalone_app}")
    set(_morvelle_app_copy "${_morvelle_standalone_copies}/juce_StandaloneFilterApp.cpp")
    morvelle_guard_framework_source(
        DESCRIPTION "standalone program"
        SOURCE "${_morvelle_standalone_app}"
        COPY "${_morvelle_app_copy}"
        INCLUDES "${CMAKE_CURRENT_LIST_DIR}/SettingsFileCheck.h"
        CHANGES "the naming of the settings file" _morvelle_settings_anchor _morvelle_settings_check)

    # The module's source then includes the copy instead of the original.
    set(_morvelle_app_include_anchor "#include \"Standalone/juce_StandaloneFilterApp.cpp\"")
    set(_morvelle_app_include "#include \"${_morvelle_app_copy}\"")
    set(_morvelle_unity_includes "")
    set(_morvelle_unity_changes "the include of the program's source" _morvelle_app_include_anchor _morvelle_app_include)
else()
    set(_morvelle_unity_includes "${CMAKE_CURRENT_LIST_DIR}/SettingsFileCheck.h")
    set(_morvelle_unity_changes "the naming of the settings file" _morvelle_settings_anchor _morvelle_settings_check)
endif()

morvelle_guard_framework_source(
    DESCRIPTION "standalone program"
    SOURCE "${_morvelle_standalone_unity}"
    COPY "${_morvelle_standalone_copies}/juce_audio_plugin_client_Standalone.cpp"
    TARGET juce_audio_plugin_client_Standalone
    REPLACES "${_morvelle_standalone_unity}"
    INCLUDES ${_morvelle_unity_includes}
    CHANGES ${_morvelle_unity_changes})
