#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// What another user, or a careless one, may have left in the shared temporary folder before
// Kelvane runs. A planted tool leaves a mark when it runs; it never may.
struct Hostile {
  std::string name;
  std::string path;  // relative to the temporary folder
  std::string reason;
  bool needsRoot;
  std::function<void(const test::Kelvane&, const std::string& planted)> arrange;
};

constexpr uid_t kNobody = 65534;

void GiveAway(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0); }

std::vector<Hostile> HostileSetups() {
  const auto tool = [](const test::Kelvane& k) { return k.temporary / "Quillfen/ffmpeg/ffmpeg"; };
  return {
      {"CompanyFolderOfAnotherUser", "Quillfen", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) { GiveAway(k.temporary / "Quillfen"); }},
      {"ToolFolderOfAnotherUser", "Quillfen/ffmpeg", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) {
         GiveAway(k.temporary / "Quillfen/ffmpeg");
       }},
      {"ToolOfAnotherUser", "Quillfen/ffmpeg/ffmpeg", "it is owned by another user", true,
       [tool](const test::Kelvane& k, const std::string&) { GiveAway(tool(k)); }},
      {"CacheOfAnotherUser", "Quillfen/ffmpeg/ffmpeg.ver", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) {
         GiveAway(k.temporary / "Quillfen/ffmpeg/ffmpeg.ver");
       }},
      {"CompanyFolderWritableByOthers", "Quillfen", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen").c_str(), 0777);
       }},
      {"ToolFolderWritableByGroup", "Quillfen/ffmpeg", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen/ffmpeg").c_str(), 0770);
       }},
      {"ToolWritableByOthers", "Quillfen/ffmpeg/ffmpeg", "other users can write to it", false,
       [tool](const test::Kelvane& k, const std::string&) { ::chmod(tool(k).c_str(), 0757); }},
      {"CacheWritableByOthers", "Quillfen/ffmpeg/ffmpeg.ver", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen/ffmpeg/ffmpeg.ver").c_str(), 0666);
       }},
      {"ToolReplacedByALink", "Quillfen/ffmpeg/ffmpeg", "it is a symbolic link", false,
       [tool](const test::Kelvane& k, const std::string& planted) {
         std::filesystem::remove(tool(k));
         std::filesystem::create_symlink(planted, tool(k));
       }},
      {"ToolFolderReplacedByALink", "Quillfen/ffmpeg", "it is a symbolic link", false,
       [](const test::Kelvane& k, const std::string& planted) {
         std::filesystem::rename(k.temporary / "Quillfen/ffmpeg", k.temporary / "Quillfen/real");
         std::filesystem::create_directory_symlink(k.temporary / "Quillfen/real",
                                                   k.temporary / "Quillfen/ffmpeg");
         std::filesystem::copy_file(planted, k.temporary / "Quillfen/real/ffmpeg",
                                    std::filesystem::copy_options::overwrite_existing);
       }},
      {"CompanyFolderIsAFile", "Quillfen", "it is not a folder", false,
       [](const test::Kelvane& k, const std::string&) {
         std::filesystem::remove_all(k.temporary / "Quillfen");
         test::WriteTextFile(k.temporary / "Quillfen", "");
       }},
  };
}

class HostileTemporaryFolderTest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileTemporaryFolderTest, IsRefusedAndNothingIsRun) {
  const Hostile& hostile = GetParam();
  if (hostile.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  test::Kelvane kelvane;
  test::ScratchFolder outside;
  const std::string mark = outside / "ran";
  const std::string planted = outside / "planted";
  test::WriteTextFile(planted, test::StandInScript("touch '" + mark + "'"), true);
  ASSERT_EQ(kelvane.Run({"-v"}).status, 0);  // a real first run: tool and cache in place
  hostile.arrange(kelvane, planted);

  const std::string refusal = "kelvane: refusing to use " + kelvane.temporary / hostile.path +
                              ": " + hostile.reason + "; set TMPDIR to a private folder\n";
  const test::RunResult version = kelvane.Run({"-v"});
  EXPECT_EQ(version.status, 2);
  EXPECT_EQ(version.output, "Kelvane: v1.0.0.0\n");
  EXPECT_EQ(version.error, refusal);
  // A check meets the same refusal, unless only the cache is wrong (a check does not read it).
  if (!hostile.path.ends_with(".ver")) {
    const test::RunResult check = kelvane.Run({test::Fixture("genuine-128.mp3")});
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(check.error, refusal);
  }
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the planted tool ran";
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Setups, HostileTemporaryFolderTest, testing::ValuesIn(HostileSetups()),
                         [](const testing::TestParamInfo<Hostile>& setup) {
                           return setup.param.name;
                         });

}  // namespace
}  // namespace kelvane
