/*
 * Checks that a system error text is the platform's message for an errno value, followed by "(os
 * error N)" with that value as N.
 */
#include "platform/system_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace penvale::platform {
namespace {

TEST(SystemErrorText, IsTheSystemTextWithTheCode) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace penvale::platform
