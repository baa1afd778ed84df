# What the shell extensions' context menus share (the root menu of
# Parcelane and Parcmenu's menu).
target_sources(nsfcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MenuHelpText.cpp)
