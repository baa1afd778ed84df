# Winelib toolchain: Win32 code compiled by wineg++ into ELF modules
# (Name.dll.so, Name.exe.so) that run under wine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER winegcc)
set(CMAKE_CXX_COMPILER wineg++)
# Name the real outputs, so ninja sees them and does not relink every time.
set(CMAKE_EXECUTABLE_SUFFIX ".exe.so")
find_program(PARCELANE_WRC wrc REQUIRED)
