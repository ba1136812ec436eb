// vsnmp's command line as every command reads it: the option scanner, the
// community options, where the command word is and the names of links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vsnmp/options.h"

namespace {

using namespace vsnmp::tool;

// argv of writable strings, as main gets it: the scanner scrubs them.
class Argv {
 public:
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }
  const char* at(size_t i) const { return words_[i].c_str(); }
  size_t size(size_t i) const { return words_[i].size(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

TEST(Options, TheCommandWordAfterAnyCommandsOptions) {
  const struct {
    std::vector<std::string> words;
    int index;  // -1: none
  } cases[] = {
      {{"vsnmp", "poll", "sysName.0"}, 1},
      {{"vsnmp", "-c", "public", "poll"}, 3},
      {{"vsnmp", "-cpublic", "poll"}, 2},
      {{"vsnmp", "--community=public", "-v2c", "poll"}, 3},
      {{"vsnmp", "-f", "fleet.txt", "--pollers", "4", "poll"}, 5},
      {{"vsnmp", "--json", "-t", "2", "get", "host"}, 4},
      {{"vsnmp", "-O", "n", "walk"}, 3},
      {{"vsnmp", "--", "poll"}, 2},
      {{"vsnmp", "-c", "poll"}, -1},  // poll is -c's value
      {{"vsnmp", "-c"}, -1},
      {{"vsnmp"}, -1},
  };
  for (const auto& c : cases) {
    Argv a(c.words);
    const int want = c.index < 0 ? a.argc() : c.index;
    EXPECT_EQ(want, OptionsCommandIndex(a.argc(), a.argv())) << c.words.back();
  }
}

TEST(Options, LinkNames) {
  EXPECT_EQ("snmpget", LinkedCommand("snmpget"));
  EXPECT_EQ("snmpwalk", LinkedCommand("/usr/local/bin/snmpwalk"));
  EXPECT_EQ("snmpbulkwalk", LinkedCommand("./snmpbulkwalk"));
  EXPECT_EQ("snmptable", LinkedCommand("bin/snmptable"));
  EXPECT_EQ("", LinkedCommand("vsnmp"));
  EXPECT_EQ("", LinkedCommand("/usr/bin/snmpget.real"));
  EXPECT_EQ("", LinkedCommand("snmp"));
  EXPECT_EQ("", LinkedCommand("/snmpget/vsnmp"));
  EXPECT_EQ("", LinkedCommand(nullptr));
}

// Values joined or apart, "--" ending the options, and the words left as
// words (a negative number, an identifier with a leading dot).
TEST(Options, ScannerReadsOptionsAndWords) {
  Argv a({"vsnmp", "-cpublic", "--file=x.txt", "-v", "2c", "-5", "-.1", "--", "-q"});
  OptionScanner scan(a.argc(), a.argv(), "cv");
  std::vector<std::string> seen;
  while (scan.Next()) {
    std::string value;
    std::string item = (scan.option() ? "option " : "word ") + scan.arg();
    if (scan.option() && scan.Value(&value)) item += "=" + value;
    seen.push_back(item);
  }
  EXPECT_EQ((std::vector<std::string>{"option -c=public", "option --file=x.txt", "option -v=2c",
                                      "word -5", "word -.1", "word -q"}),
            seen);
  Argv missing({"vsnmp", "-f"});
  OptionScanner last(missing.argc(), missing.argv(), "");
  ASSERT_TRUE(last.Next());
  std::string value;
  EXPECT_FALSE(last.Value(&value));
}

// A community typed is read and overwritten in argv, joined or apart; one
// from a file is not; both together are refused.
TEST(Options, CommunityOptionsScrubWhatWasTyped) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"vsnmp", "-c", "Secret9x"}, {"vsnmp", "-cSecret9x"},
        {"vsnmp", "--community=Secret9x"}, {"vsnmp", "--community", "Secret9x"}}) {
    Argv a(words);
    OptionScanner scan(a.argc(), a.argv(), "c");
    CommunityOption community;
    std::string why;
    bool taken = false;
    ASSERT_TRUE(scan.Next());
    ASSERT_TRUE(OptionsCommunity(scan, &community, &taken, &why)) << why;
    EXPECT_TRUE(taken);
    EXPECT_EQ("Secret9x", community.text);
    for (int i = 0; i < a.argc(); ++i) {
      EXPECT_EQ(nullptr, std::strstr(a.argv()[i], "Secret")) << words[1];
    }
  }
  Argv both({"vsnmp", "-c", "x", "--community-file", "/dev/null"});
  OptionScanner scan(both.argc(), both.argv(), "c");
  CommunityOption community;
  std::string why;
  bool taken = false;
  ASSERT_TRUE(scan.Next());
  ASSERT_TRUE(OptionsCommunity(scan, &community, &taken, &why));
  ASSERT_TRUE(scan.Next());
  EXPECT_FALSE(OptionsCommunity(scan, &community, &taken, &why));
  EXPECT_EQ("-c and --community-file: give one", why);
}

}  // namespace
