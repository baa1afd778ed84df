# Jobs: records, the two queues and their saved jobs, the job threads and
# their dispatch, ShellInterface.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CJobQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobUserInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadDropList.cpp)
# ShellInterface's registry script id.
target_include_directories(nsfcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../res)
target_link_libraries(nsfcore PUBLIC atl shell32 ole32)
# The job windows are the user-interface library's dialogs once the
# framework has its window layer.
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/mfc/CDialog.h)
  target_compile_definitions(nsfcore PRIVATE PARCELANE_JOB_WINDOWS)
endif()
