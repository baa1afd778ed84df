# The module's icon cache and the icon extractor of items.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CIconCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CExtractIcon.cpp)
# Image lists.
target_link_libraries(nsfui PUBLIC comctl32)
