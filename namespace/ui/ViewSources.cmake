# The shell view: its window and list, its commands, and its side in the
# browser's frame (toolbar, menus, status bar); the New Folder and Share
# prompts of its commands.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNewFolderDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CShareUserDlg.cpp)
