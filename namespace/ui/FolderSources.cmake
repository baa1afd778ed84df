# The shell folder, its enumerator and its operations.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.cpp)
