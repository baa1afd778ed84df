# The shell view: its window and list, its commands, and its side in the
# browser's frame (toolbar, menus, status bar); the New Folder and Share
# prompts of its commands.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewLinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNewFolderDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CShareUserDlg.cpp)

# The view's links reach what the neighbouring areas provide once it is there.
set(view_link_defs "")
file(READ ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h view_folder_h)
string(FIND "${view_folder_h}" "GetItemCachePath" view_found)
if(NOT view_found EQUAL -1)
  list(APPEND view_link_defs NSF_VIEW_HAVE_FOLDER_OPS=1)
endif()
file(READ ${CMAKE_CURRENT_LIST_DIR}/CIconCache.h view_icons_h)
string(FIND "${view_icons_h}" "GetIconIndex" view_found)
if(NOT view_found EQUAL -1)
  list(APPEND view_link_defs NSF_VIEW_HAVE_ICON_INDEX=1)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/CLocalItemMenu.h)
  list(APPEND view_link_defs NSF_VIEW_HAVE_ITEM_MENU=1)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/CFilePropertiesDlg.h)
  list(APPEND view_link_defs NSF_VIEW_HAVE_PROPERTIES=1)
endif()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CNSFShellViewLinks.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ${view_link_defs})
set_property(DIRECTORY ${CMAKE_CURRENT_LIST_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h ${CMAKE_CURRENT_LIST_DIR}/CIconCache.h)

