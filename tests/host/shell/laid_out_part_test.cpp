#include "shell/laid_out_part.hpp"

#include <gtest/gtest.h>

namespace penvale::shell {
namespace {

TEST(LaidOutPart, IsPiecesOfTheSelectionInOrderFromItsBeginningToItsEnd) {
  const std::string_view whole = "lo one\ntwo\nthree\n\nfour\nfi";
  const struct {
    std::string_view part;
    bool laid_out;
  } cases[] = {
      {whole, true},
      {"lo one\nfi", true},
      {"lo one\ntwo\nfour\nfi", true},
      {"lo one\n\nfi", true},
      // Pieces of long lines, the rest of them left out.
      {"lo\nhre\nfi", true},
      {"lo one\ntwo\n", true},
      // Not the selection's own beginning or end.
      {"two", false},
      {"one\nfi", false},
      {"lo one\nf", false},
      {"two\nthree", false},
      // Pieces out of order, twice, or past its end.
      {"lo one\nfour\ntwo\nfi", false},
      {"lo one\ntwo\ntwo\nfi", false},
      {"lo one\nfi\nfi", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_laid_out_part(whole, c.part), c.laid_out) << c.part;
}

TEST(LaidOutPart, ASelectionOfOneLineIsLaidOutWhole) {
  EXPECT_TRUE(is_laid_out_part("beta", "beta"));
  EXPECT_FALSE(is_laid_out_part("alpha beta", "beta"));
  EXPECT_FALSE(is_laid_out_part("alpha beta", "alpha"));
  EXPECT_FALSE(is_laid_out_part("a", "a\nb"));
}

}  // namespace
}  // namespace penvale::shell
