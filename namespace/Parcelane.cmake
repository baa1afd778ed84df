# The Parcelane module: Parcelane.dll.so, the in-process COM server that
# Explorer loads, made of nsfcore (session, catalogue, jobs), nsfui (shell
# namespace and dialogs), the module file and the resources.
#
# parcelane_link_module(<target>) gives another target (a test program) the
# same module code: the application object, the object map and the
# resources, with every library the module links.
function(parcelane_link_module target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_sources(${target} PRIVATE ${dir}/Parcelane.cpp)
  # Each area keeps its resources in its own res/<Area>.rc. They are compiled
  # as one unit: wrc numbers the images of icons from 1 in every unit, so
  # two units with icons would clash.
  set(module_rc)
  foreach(area Icons Jobs Menus Parcelane Properties Root Version View)
    list(APPEND module_rc ${dir}/res/${area}.rc)
  endforeach()
  # What the scripts take in (headers, icons, bitmaps, registry scripts).
  file(GLOB module_res_files CONFIGURE_DEPENDS ${dir}/res/*)
  set(text "// Generated from namespace/res/*.rc: the module's resources in one unit.\n")
  foreach(rc ${module_rc})
    get_filename_component(rcfile ${rc} NAME)
    string(APPEND text "#include \"${rcfile}\"\n")
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_Module.rc)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
  parcelane_resources(${target} ${unit} INCLUDES ${dir}/res DEPENDS ${module_res_files})
  # The ui builds on the core, never the other way round: the archives go
  # in that order, once.
  target_link_libraries(${target} PRIVATE
    nsfui nsfcore
    atl comsupport mfc ParcClient
    ole32 oleaut32 uuid shell32 shlwapi comctl32 crypt32 wsock32 user32 gdi32 advapi32)
endfunction()

parcelane_winelib_dll(Parcelane SPEC ${CMAKE_CURRENT_LIST_DIR}/Parcelane.spec SOURCES)
parcelane_link_module(Parcelane)
