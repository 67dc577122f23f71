// The bank names: read from the bank that comes with Scorix and from damaged copies of it.
#include "rol/bank.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives an empty vector, not an error, so each test asserts more than
// 28 bytes before it touches the data.
std::vector<unsigned char> standardBank() {
  std::ifstream in(std::string(SCORIX_SOURCE_DIR) + "/data/standard.bnk", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BankTest, NamesOfTheStandardBankMatchIgnoringCase) {
  std::vector<unsigned char> bank = standardBank();
  ASSERT_GT(bank.size(), 28u);
  std::vector<std::string> names;
  ASSERT_TRUE(readBankNames(bank.data(), bank.size(), &names));
  EXPECT_GT(names.size(), 128u);
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"flute1", true}, {"FLUTE1", true}, {"Piano1", true}, {"bdrum1", true},
               {"FLUTEX", false}, {"flute", false}, {"flute12", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The match is of the whole name: "flute" and "flute12" both fail although "flute1" is there.
    EXPECT_EQ(bankHasName(names, c.name), c.found);
  }
}

TEST(BankTest, DamagedBanksAreRefused) {
  std::vector<unsigned char> bank = standardBank();
  ASSERT_GT(bank.size(), 28u);
  std::vector<std::string> names;
  std::vector<unsigned char> unsigned_ = bank;
  // Byte 2 is the first letter of "ADLIB-"; the two bytes before it are not compared.
  unsigned_[2] = 'X';  // signature
  EXPECT_FALSE(readBankNames(unsigned_.data(), unsigned_.size(), &names));
  EXPECT_FALSE(readBankNames(bank.data(), 20, &names));  // cut inside the header
  // At most 40 / 12 = 3 name entries fit, wherever the list starts, while the first test expects
  // more than 128 in use.
  std::vector<unsigned char> cut(bank.begin(), bank.begin() + 40);  // cut inside the name list
  EXPECT_FALSE(readBankNames(cut.data(), cut.size(), &names));
}

}  // namespace
