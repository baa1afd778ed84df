# The Properties window of an item: its General pages (file, folder), the
# Sharing page, and the texts they show.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CFilePropertiesDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFolderGeneralPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPageGeneral.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPageShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPidlHolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyTexts.cpp)
