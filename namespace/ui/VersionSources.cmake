# The version-resource reader and the Version page of the Properties window.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CFileVersionInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPageVersion.cpp)
target_link_libraries(nsfui PUBLIC version)
