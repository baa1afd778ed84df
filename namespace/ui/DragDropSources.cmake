# Drag and drop and the clipboard: drop target, data object, file stream,
# format enumerator and drop source, and their calls into the folder.
target_sources(nsfui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CDropTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEnumFormatEtc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDropSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDragDropFolder.cpp)

# Each of the folder's members is called once its class declares it.
file(READ ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h dragdrop_folder_h)
foreach(member DropData DeleteItems SendToView GetFolderItemId GetInstanceCookie)
  string(FIND "${dragdrop_folder_h}" "${member}(" dragdrop_found)
  if(NOT dragdrop_found EQUAL -1)
    string(TOUPPER ${member} dragdrop_macro)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CDragDropFolder.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS NSF_DD_FOLDER_${dragdrop_macro}=1)
  endif()
endforeach()
set_property(DIRECTORY ${CMAKE_CURRENT_LIST_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/CNSFShellFolder.h)
