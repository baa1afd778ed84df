# The application object: settings, session and login, the server-name
# look-up, the installation folder, the class ids and the registration hook
# of the module's COM classes.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CCodePageConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHostLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFAppSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NSFClassIds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NSFRegistry.cpp)
target_include_directories(nsfcore PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../res)
target_link_libraries(nsfcore PUBLIC atl ParcClient crypt32 wsock32 shell32 shlwapi ole32 comctl32)
