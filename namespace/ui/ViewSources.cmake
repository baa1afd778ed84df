# The shell view: its window and list, its commands, and its side in the
# browser's frame (toolbar, menus, status bar).
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellView.cpp)
