# Compiler COM support sits on COM, OLE Automation (BSTR, VARIANT) and the
# interface ids of the Wine SDK.
target_link_libraries(comsupport PUBLIC ole32 oleaut32 uuid)
