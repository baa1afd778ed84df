# Drag and drop and the clipboard: drop target, data object, file stream,
# format enumerator and drop source, and their calls into the folder.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CDropTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEnumFormatEtc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDropSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDragDropFolder.cpp)
