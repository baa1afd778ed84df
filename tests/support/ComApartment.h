// A COM apartment on the main thread around all the tests of a program:
//   const auto* const kApartment = ::testing::AddGlobalTestEnvironment(new ComApartment);
#pragma once

#include "WinTest.h"

#include <objbase.h>

class ComApartment : public ::testing::Environment
{
public:
    void SetUp() override { CoInitialize(NULL); }
    void TearDown() override { CoUninitialize(); }
};
