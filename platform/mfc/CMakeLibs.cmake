# g++ passes a class object through "..." as a hidden pointer, so a CString
# handed to Format, printf or wsprintf prints garbage instead of its text.
# Everything that uses the framework is warned about it; pass (LPCSTR)str.
target_compile_options(mfc PUBLIC $<$<COMPILE_LANGUAGE:CXX>:-Wconditionally-supported>)

# The window layer draws and hosts common controls.
target_link_libraries(mfc PUBLIC user32 gdi32 comctl32)
