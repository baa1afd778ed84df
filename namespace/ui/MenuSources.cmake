# The context menus inside the namespace's folders.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CContextMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLocalItemMenu.cpp)
