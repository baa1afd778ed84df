# Drag and drop and the clipboard: drop target, data object, file stream,
# format enumerator and drop source.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CDropTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDropSource.cpp)
