// The interfaces and classes of the test COM server, shared by the server
// and the programs that use it.
#pragma once

#include <windows.h>
#include <objbase.h>

// {6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F01}
static const CLSID CLSID_ComTestObject = {0x6b1c3a52, 0x4e0b, 0x4a53, {0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x01}};
// {6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F02}
static const CLSID CLSID_ComTestNoAgg = {0x6b1c3a52, 0x4e0b, 0x4a53, {0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x02}};
// {6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F03}
static const IID IID_IComTestObject = {0x6b1c3a52, 0x4e0b, 0x4a53, {0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x03}};
// {6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F04}: a dual interface without methods of its own.
static const IID IID_IComTestDual = {0x6b1c3a52, 0x4e0b, 0x4a53, {0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x04}};
// {6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F05}: named by the server, never registered.
static const GUID LIBID_ComTestLib = {0x6b1c3a52, 0x4e0b, 0x4a53, {0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x05}};

#define COMTEST_OBJECT_CLSID "{6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F01}"
#define COMTEST_NOAGG_CLSID "{6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F02}"
#define COMTEST_PROGID "ParcelaneComTest.TestObject.1"
#define COMTEST_APPROVED_KEY "Software\\ParcelaneComTest Approved"

struct IComTestObject : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
    // Fails with E_INVALIDARG and error information carrying the text.
    virtual HRESULT STDMETHODCALLTYPE Fail(LPCOLESTR description) = 0;
    // The server module's lock count.
    virtual HRESULT STDMETHODCALLTYPE GetModuleLockCount(LONG* count) = 0;
};
__CRT_UUID_DECL(IComTestObject, 0x6b1c3a52, 0x4e0b, 0x4a53, 0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x03)

struct IComTestDual : public IDispatch
{
};
__CRT_UUID_DECL(IComTestDual, 0x6b1c3a52, 0x4e0b, 0x4a53, 0x9b, 0x52, 0x0c, 0x3d, 0x2e, 0x7a, 0x1f, 0x04)
