// A test over the process's one mod catalog: coverage capture (the built-in
// package's feature) switched off and writing only into a temporary folder,
// and the catalog closed again after the test.
#pragma once

#include "support/host_files.h"

#include <gtest/gtest.h>

class ModCatalogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    TempDir dir;      // the test's own files
    TempDir coverage; // coverage capture's folder
};
