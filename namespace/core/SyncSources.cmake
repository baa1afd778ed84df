# The upload job, the server job bodies and the synchronisation, with the
# helpers they share: host paths for the client library, the archive
# attribute of cached files, the transfers into the cache.
target_sources(nsfcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveAttribute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMarkIndex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMarkStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNSFAppSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkippedItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CacheTransfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadProgressSink.cpp)
