# The shell folder, its enumerator and its operations.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CCatalogEnum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFolderJobOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolderOps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompareItemData.cpp)
