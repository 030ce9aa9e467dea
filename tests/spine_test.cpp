#include <gtest/gtest.h>

#include "harness.h"

namespace cabatc::test {
namespace {

TEST(Spine, ReportsInterfaceVersion) { EXPECT_EQ(GetPluginVersion(), 131072); }

}  // namespace
}  // namespace cabatc::test
