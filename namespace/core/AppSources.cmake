# The application object: settings, session and login, the server-name
# look-up, the installation folder, the class ids and the registration hook
# of the module's COM classes.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CHostLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFAppSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NSFClassIds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NSFRegistry.cpp)
target_include_directories(nsfcore PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../res ${CMAKE_CURRENT_LIST_DIR}/../ui)
target_link_libraries(nsfcore PUBLIC atl ParcClient crypt32 wsock32 shell32 shlwapi ole32 comctl32)

# Stand-ins for pieces that other work completes (jobs, ShellInterface):
# each is used only while its file is here.
foreach(standin CJobQueue.cpp CJobThread.cpp ShellInterface.cpp)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${standin})
    target_sources(nsfcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${standin})
  endif()
endforeach()

# The login dialog needs the framework's window layer.
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/mfc/CDialog.h AND EXISTS ${PROJECT_SOURCE_DIR}/namespace/ui/CLoginDlg.cpp)
  target_compile_definitions(nsfcore PRIVATE PARCELANE_HAVE_DIALOGS)
endif()
