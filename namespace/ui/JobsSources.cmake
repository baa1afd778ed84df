# The job dialogs: job progress,
# upload progress, publish result, Confirm File Replace, and the windows the
# jobs reach through IJobWindows.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CConfirmReplaceDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobProgressDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPublishResultDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUploadProgressDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardText.cpp)
