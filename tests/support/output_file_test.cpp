/*
 * Runs the open and close calls of the output file against real files in a temporary directory.
 * Neither call hands back a handle: open returns 0 or an error, and close takes no argument, so
 * the open file is state shared by the whole process. The fixture therefore closes it after each
 * test, and the tests look at the results through separate standard file streams.
 */
#include "support/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed with everything in it.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The random number keeps runs apart that share the temporary directory, and the test name
    // shows which test a leftover directory came from.
    dir_ = fs::temp_directory_path() /
           ("vsnmp_output_file_" + std::to_string(std::random_device{}()) + "_" +
            info->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Closing comes first because some systems refuse to delete a file that is still open. A test
    // that stopped at a failed assertion may have left it so.
    vsnmp::OSFileClose();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir_, ignored);
  }
  std::string PathOf(const char* name) const { return (dir_ / name).string(); }

  static void Write(const std::string& path, const std::string& content) {
    // Binary mode turns off newline translation, so the content read back can be compared byte for
    // byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(OutputFile, OpenCreatesAMissingFile) {
  const std::string path = PathOf("new.log");
  EXPECT_EQ(0, vsnmp::OSFileOpen(path.c_str()));
  EXPECT_TRUE(fs::exists(path));
  vsnmp::OSFileClose();
  EXPECT_EQ(0u, fs::file_size(path));
}

TEST_F(OutputFile, OpenKeepsTheContentOfAnExistingFile) {
  const std::string path = PathOf("old.log");
  Write(path, "earlier lines\n");
  EXPECT_EQ(0, vsnmp::OSFileOpen(path.c_str()));
  vsnmp::OSFileClose();
  EXPECT_EQ("earlier lines\n", Read(path));
}

TEST_F(OutputFile, OthersMayReadAndWriteWhileItIsOpen) {
  const std::string path = PathOf("shared.log");
  Write(path, "abc");
  ASSERT_EQ(0, vsnmp::OSFileOpen(path.c_str()));
  // The mode "r+b" needs an existing file and does not truncate it, so "abc" survives and the
  // appended byte gives "abcd".
  std::FILE* other = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(nullptr, other) << "the open file refused another opener";
  EXPECT_EQ(0, std::fseek(other, 0, SEEK_END));
  EXPECT_EQ(1u, std::fwrite("d", 1, 1, other));
  EXPECT_EQ(0, std::fclose(other));
  EXPECT_EQ("abcd", Read(path));
  vsnmp::OSFileClose();
}

TEST_F(OutputFile, RefusalGivesTheSystemsErrorAndCloseThenDoesNothing) {
  const std::string path = PathOf("missing-dir/x.log");
  EXPECT_NE(0, vsnmp::OSFileOpen(path.c_str()));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(0, vsnmp::OSFileOpen(dir_.string().c_str())) << "a directory opened for writing";
  vsnmp::OSFileClose();
  // The slot is usable again after a refusal.
  const std::string good = PathOf("good.log");
  EXPECT_EQ(0, vsnmp::OSFileOpen(good.c_str()));
  vsnmp::OSFileClose();
}

TEST_F(OutputFile, SecondCloseLeavesOtherFilesAlone) {
  const std::string ours = PathOf("ours.log");
  const std::string theirs = PathOf("theirs.log");
  vsnmp::OSFileClose();  // before any open: nothing to close
  ASSERT_EQ(0, vsnmp::OSFileOpen(ours.c_str()));
  vsnmp::OSFileClose();
  // The system hands the freed descriptor or handle value to the next open;
  // a close that kept the stale value would now close this file instead.
  std::FILE* other = std::fopen(theirs.c_str(), "wb");
  ASSERT_NE(nullptr, other);
  vsnmp::OSFileClose();
  EXPECT_EQ(5u, std::fwrite("still", 1, 5, other));
  // The five bytes may still sit in the stream's buffer after fwrite; flushing forces them through
  // the descriptor, where a wrongly closed file shows up.
  EXPECT_EQ(0, std::fflush(other)) << "the second close closed someone else's file";
  EXPECT_EQ(0, std::fclose(other));
  EXPECT_EQ("still", Read(theirs));
}

}  // namespace
