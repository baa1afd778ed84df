# The login dialog with its expander and the hyperlink control (they need
# the framework's window layer).
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/mfc/afxwin.h)
  target_sources(nsfui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CLoginDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDialogExpander.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CHyperLink.cpp)
endif()
target_include_directories(nsfui PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../res)

# Stand-ins for classes that other work completes: each is used only while
# its file is here.
foreach(standin CNSFShellFolder.cpp CNSFShellView.cpp CRootPropSheetExt.cpp CRootContextMenu.cpp CIconCache.cpp)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${standin})
    target_sources(nsfui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${standin})
  endif()
endforeach()
target_link_libraries(nsfui PUBLIC atl comctl32)
