# Helpers for the Win32 tree. Every module and test program lands in one
# folder (the "installation folder"), beside a copy of the native ParcClient,
# which the modules find through an RPATH of $ORIGIN.
set(PARCELANE_BIN ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PARCELANE_BIN})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PARCELANE_BIN})
set(CMAKE_BUILD_RPATH "\$ORIGIN")
set(CMAKE_SKIP_BUILD_RPATH OFF)

set(PARCELANE_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build/native CACHE PATH
    "Native build tree that holds libParcClient.so")
set(PARCELANE_WINERUN ${CMAKE_SOURCE_DIR}/scripts/winerun.sh)

# Native libraries the Win32 modules link (ParcClient, ParcTrust), copied
# beside the modules that load them.
function(parcelane_import_native name subdir includedir)
  set(lib lib${name}.so)
  add_custom_command(
    OUTPUT ${PARCELANE_BIN}/${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PARCELANE_BIN}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${PARCELANE_NATIVE_BUILD}/${subdir}/${lib} ${PARCELANE_BIN}/${lib}
    DEPENDS ${PARCELANE_NATIVE_BUILD}/${subdir}/${lib}
    COMMENT "Copying native ${name} beside the Win32 modules")
  add_custom_target(${name}Copy DEPENDS ${PARCELANE_BIN}/${lib})
  add_library(${name} SHARED IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${PARCELANE_BIN}/${lib}
    IMPORTED_NO_SONAME ON
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/${includedir})
  add_dependencies(${name} ${name}Copy)
endfunction()
parcelane_import_native(ParcClient ParcClient ParcClient/include)
parcelane_import_native(ParcTrust platform/trust platform/trust/include)

# parcelane_resources(<target> <file.rc> [INCLUDES dir...])
# Compiles a resource script with wrc and links the .res into <target>.
function(parcelane_resources target rc)
  cmake_parse_arguments(PR "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(rcabs ${rc} ABSOLUTE)
  get_filename_component(rcname ${rc} NAME_WE)
  get_filename_component(rcdir ${rcabs} DIRECTORY)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rcname}.res)
  set(incs -I${rcdir})
  foreach(i ${PR_INCLUDES})
    list(APPEND incs -I${i})
  endforeach()
  file(GLOB rcdeps ${rcdir}/*.h ${rcdir}/*.rgs ${rcdir}/*.ico ${rcdir}/*.bmp ${rcdir}/*.avi)
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${PARCELANE_WRC} ${incs} -o ${res} ${rcabs}
    DEPENDS ${rcabs} ${rcdeps} ${PR_DEPENDS}
    COMMENT "wrc ${rc}")
  target_sources(${target} PRIVATE ${res})
  set_source_files_properties(${res} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
endfunction()

# parcelane_winelib_dll(<target> SPEC <file.spec> SOURCES ...)
# A Winelib DLL: <target>.dll.so with the exports of its .spec file.
function(parcelane_winelib_dll target)
  cmake_parse_arguments(PD "" "SPEC" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${PD_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll.so")
  get_filename_component(spec ${PD_SPEC} ABSOLUTE)
  target_link_options(${target} PRIVATE ${spec})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${spec})
endfunction()
