// The headers nearly every test program includes, precompiled once for all
// of them (see tests/CMakeLists.txt): GoogleTest and the standard containers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
