# The context menus inside the namespace's folders.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CContextMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContextMenuFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLocalItemMenu.cpp)

# The menu reaches the folder's operations and the two Properties dialogs
# once their areas provide them.
set(menu_link_defs "")
file(READ ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h menu_folder_h)
string(FIND "${menu_folder_h}" "DeleteItemEntry" menu_found)
if(NOT menu_found EQUAL -1)
  list(APPEND menu_link_defs NSF_MENU_HAVE_FOLDER_OPS=1)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/CFolderGeneralPage.h)
  list(APPEND menu_link_defs NSF_MENU_HAVE_FOLDER_PAGE=1)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/CAccountDlg.h)
  list(APPEND menu_link_defs NSF_MENU_HAVE_ACCOUNT_DLG=1)
endif()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ContextMenuFolder.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ${menu_link_defs})
set_property(DIRECTORY ${CMAKE_CURRENT_LIST_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h)
