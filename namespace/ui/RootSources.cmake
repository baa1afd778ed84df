# The namespace root's own handlers: its context menu and property page, and
# the account dialog with its pie chart.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CAccountDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPercentPieCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPieChartWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRootContextMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRootPropSheetExt.cpp)
