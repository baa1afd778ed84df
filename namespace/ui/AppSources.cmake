# The login dialog with its expander and the hyperlink control.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CLoginDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDialogExpander.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHyperLink.cpp)
target_include_directories(nsfui PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../res)

target_link_libraries(nsfui PUBLIC atl comctl32)
