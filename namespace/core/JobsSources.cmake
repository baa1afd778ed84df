# Jobs: records, the two queues and their saved jobs, the job threads and
# their dispatch, ShellInterface.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CJobQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJobThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CProcessToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobUserInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadDropList.cpp)
# ShellInterface's registry script id.
target_include_directories(nsfcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../res)
target_link_libraries(nsfcore PUBLIC atl shell32 ole32)
