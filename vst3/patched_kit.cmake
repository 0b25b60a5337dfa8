# The kit as the build uses it: a copy of CLAP_WRAPPER_ROOT in the build tree with the
# project's fixes (patches/*.patch, one per fault, made against kit v0.13.0) applied to it.
# The sources under CLAP_WRAPPER_ROOT are only read. Sets ZV_KIT_DIR to the copy.
set(ZV_KIT_VERSION v0.13.0)
set(ZV_KIT_DIR ${CMAKE_CURRENT_BINARY_DIR}/clap-wrapper-patched)
file(GLOB kit_patches ${CMAKE_CURRENT_LIST_DIR}/patches/*.patch)
list(SORT kit_patches)
file(GLOB_RECURSE kit_files ${CLAP_WRAPPER_ROOT}/*)
list(FILTER kit_files EXCLUDE REGEX "/\\.git/") # a clone's history is no source
list(SORT kit_files)
# A changed patch or kit file configures again; the copy is made anew only when one changed.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kit_patches} ${kit_files})
set(stamp_text "${CLAP_WRAPPER_ROOT}\n")
foreach(f ${kit_files})
  file(TIMESTAMP ${f} t "%s")
  string(APPEND stamp_text "${f} ${t}\n")
endforeach()
foreach(p ${kit_patches})
  file(SHA256 ${p} h)
  string(APPEND stamp_text "${p} ${h}\n")
endforeach()
set(stamp ${ZV_KIT_DIR}.stamp)
set(old_stamp_text "")
if(EXISTS ${stamp})
  file(READ ${stamp} old_stamp_text)
endif()
if(NOT old_stamp_text STREQUAL stamp_text)
  find_program(ZV_PATCH patch)
  if(NOT ZV_PATCH)
    message(FATAL_ERROR "ZV_VST3 needs the program 'patch' to apply vst3/patches to the kit")
  endif()
  file(REMOVE_RECURSE ${ZV_KIT_DIR} ${stamp})
  # Writable whatever the source's modes: a read-only kit gives a copy that can be patched
  # and replaced.
  file(COPY ${CLAP_WRAPPER_ROOT}/ DESTINATION ${ZV_KIT_DIR} NO_SOURCE_PERMISSIONS
    PATTERN .git EXCLUDE)
  foreach(p ${kit_patches})
    # Exact context only, and no backup or reject files: a patch applies as made or not at all.
    execute_process(COMMAND ${ZV_PATCH} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
      --reject-file=- --input=${p}
      WORKING_DIRECTORY ${ZV_KIT_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      get_filename_component(name ${p} NAME)
      file(REMOVE_RECURSE ${ZV_KIT_DIR})
      message(FATAL_ERROR "vst3/patches/${name} does not apply to the kit in "
        "'${CLAP_WRAPPER_ROOT}': the patches are for clap-wrapper ${ZV_KIT_VERSION}.\n${out}")
    endif()
  endforeach()
  file(WRITE ${stamp} "${stamp_text}")
endif()
