# The ATL layer sits on COM, OLE Automation (error information, type
# libraries), the registry and the window manager.
target_link_libraries(atl PUBLIC ole32 oleaut32 uuid advapi32 user32)
