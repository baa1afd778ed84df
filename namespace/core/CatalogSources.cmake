# The XML catalogue: document services, the catalogue file and its accessors.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CCatalogAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCatalogDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCatalogFileLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CatalogAccessors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CatalogFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComErrorReport.cpp)
target_link_libraries(nsfcore PUBLIC comsupport ole32 oleaut32)
