#include "ServiceTestSession.h"

#include <gtest/gtest.h>
